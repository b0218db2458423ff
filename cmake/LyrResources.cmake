# Data compiled into the module as constant byte arrays, in two catalogues of their own:
#
#   lyr_editor_resources   the files the editor finds by name (fonts, vector documents,
#                          JSON texts), in the order of the editor's resource table;
#                          the vector documents are written by tools/make_lyrui.py;
#                          append new entries to LYR_EDITOR_RESOURCE_FILES in that order
#   lyr_project_resources  the factory project, which the preset library loads
#
# juceaide names each array after its file name ("." becomes "_", "-" is dropped);
# library/EmbeddedResources.cpp wraps the generated lookups. Both targets go into
# lyr_formats, which ends up in a shared module, so they are compiled as PIC.

# JUCE 7's juce_add_binary_data, with the regeneration driven by the inputs: JUCE's
# own rewrites its list of inputs at every configure, so a second configure with the
# same files (scripts/test.sh after scripts/demo.sh) regenerated the arrays and relinked
# everything above them. Here the list is rewritten only when it differs, and the arrays
# also depend on the files themselves, so an edited resource regenerates them at the
# next build without a configure.
function(lyr_add_binary_data target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "SOURCES" ${ARGN})
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/lyr_binarydata_${target}")
    file(MAKE_DIRECTORY ${folder})

    list(LENGTH ARG_SOURCES count)
    set(outputs)
    foreach(index RANGE 1 ${count})
        list(APPEND outputs "${folder}/BinaryData${index}.cpp")
    endforeach()
    list(APPEND outputs "${folder}/${ARG_HEADER_NAME}")

    set(list_text "")
    foreach(name IN LISTS ARG_SOURCES)
        string(APPEND list_text "${name}\n")
    endforeach()
    file(WRITE "${folder}/input_file_list.new" "${list_text}")
    configure_file("${folder}/input_file_list.new" "${folder}/input_file_list" COPYONLY)

    add_custom_command(OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata "${ARG_NAMESPACE}" "${ARG_HEADER_NAME}" "${folder}" "${folder}/input_file_list"
        DEPENDS "${folder}/input_file_list" ${ARG_SOURCES}
        VERBATIM)

    add_library(${target} STATIC ${outputs})
    target_include_directories(${target} INTERFACE ${folder})
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

set(LYR_EDITOR_RESOURCE_FILES
    ${PROJECT_SOURCE_DIR}/resources/fonts/Arimo-Regular.ttf
    ${PROJECT_SOURCE_DIR}/resources/fonts/NotoSans-Light.ttf
    ${PROJECT_SOURCE_DIR}/resources/fonts/NotoSans-Medium.ttf
    ${PROJECT_SOURCE_DIR}/resources/fonts/NotoSansSC-Medium.ttf
    ${PROJECT_SOURCE_DIR}/resources/ZephraLogo.lyrui
    ${PROJECT_SOURCE_DIR}/resources/VeloranLabsLogo.lyrui
    ${PROJECT_SOURCE_DIR}/resources/UiTranslations.json
    ${PROJECT_SOURCE_DIR}/resources/AboutLayout.json
    ${PROJECT_SOURCE_DIR}/resources/PresetTranslations.json
    ${PROJECT_SOURCE_DIR}/resources/VeloranOpalKeysUI.lyrui
    ${PROJECT_SOURCE_DIR}/resources/DuridU1.lyrui
    ${PROJECT_SOURCE_DIR}/resources/DuridU2.lyrui
    ${PROJECT_SOURCE_DIR}/resources/RarodI.lyrui
    ${PROJECT_SOURCE_DIR}/resources/DizazirOrazIdada.lyrui)

set(LYR_FACTORY_PROJECT_FILE ${PROJECT_SOURCE_DIR}/resources/nolwe_first_release.lyrproj)

lyr_add_binary_data(lyr_editor_resources
    HEADER_NAME EmbeddedEditorResourceData.h
    NAMESPACE EmbeddedEditorResourceData
    SOURCES ${LYR_EDITOR_RESOURCE_FILES})
target_link_libraries(lyr_formats PRIVATE lyr_editor_resources)

# The factory project is written by tools/factory; until it has been made once the
# module carries no built-in project.
if(EXISTS ${LYR_FACTORY_PROJECT_FILE})
    lyr_add_binary_data(lyr_project_resources
        HEADER_NAME EmbeddedProjectData.h
        NAMESPACE EmbeddedProjectData
        SOURCES ${LYR_FACTORY_PROJECT_FILE})
    target_link_libraries(lyr_formats PRIVATE lyr_project_resources)
    target_compile_definitions(lyr_formats PRIVATE LYR_HAS_FACTORY_PROJECT=1)
else()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources)
endif()

# The factory project's index (library/ProjectIndex.h): lyr-index-project runs every
# check an instance would make on the project and writes what its catalogs hold as a
# source, so that instances neither parse them nor check the project again. The tool
# links lyr_formats, so the index goes into a target of its own that the presets layer
# links (getBuiltInProjectIndexes in library/EmbeddedResources.h).
set(LYR_PROJECT_INDEX_SOURCE ${CMAKE_BINARY_DIR}/generated/FactoryProjectIndex.cpp)
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/index ${CMAKE_BINARY_DIR}/tools/index)
if(EXISTS ${LYR_FACTORY_PROJECT_FILE})
    get_filename_component(LYR_FACTORY_PROJECT_NAME ${LYR_FACTORY_PROJECT_FILE} NAME)
    string(REPLACE "." "_" LYR_FACTORY_RESOURCE_NAME ${LYR_FACTORY_PROJECT_NAME})
    string(REPLACE "-" "" LYR_FACTORY_RESOURCE_NAME ${LYR_FACTORY_RESOURCE_NAME})
    add_custom_command(OUTPUT ${LYR_PROJECT_INDEX_SOURCE}
        COMMAND lyr-index-project ${LYR_FACTORY_PROJECT_FILE} ${LYR_FACTORY_RESOURCE_NAME} ${LYR_PROJECT_INDEX_SOURCE}
        DEPENDS lyr-index-project ${LYR_FACTORY_PROJECT_FILE}
        COMMENT "Checking the factory project and writing its index"
        VERBATIM)
else()
    file(WRITE ${LYR_PROJECT_INDEX_SOURCE}.in
        "// No factory project: no index.\n#include \"library/EmbeddedResources.h\"\n\n"
        "std::vector<lyr::BuiltInProjectIndex> lyr::getBuiltInProjectIndexes() { return {}; }\n")
    configure_file(${LYR_PROJECT_INDEX_SOURCE}.in ${LYR_PROJECT_INDEX_SOURCE} COPYONLY)
endif()
add_library(lyr_project_index STATIC ${LYR_PROJECT_INDEX_SOURCE})
target_link_libraries(lyr_project_index PRIVATE lyr_options lyr_juce)
target_link_libraries(lyr_presets PRIVATE lyr_project_index)

# The tool that synthesises the factory project's sounds and writes the project.
if(NOT LYR_SANITIZE AND EXISTS ${PROJECT_SOURCE_DIR}/tools/factory/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/factory ${CMAKE_BINARY_DIR}/tools/factory)
endif()
