# Data compiled into the module as constant byte arrays, in two catalogues of their own:
#
#   lyr_editor_resources   the files the editor finds by name (fonts, vector documents,
#                          JSON texts), in the order of the editor's resource table;
#                          the vector documents are written by tools/make_lyrui.py;
#                          append new entries to LYR_EDITOR_RESOURCE_FILES in that order
#   lyr_project_resources  the factory project, which the preset library loads
#
# juce_add_binary_data names each array after its file name ("." becomes "_", "-" is
# dropped); library/EmbeddedResources.cpp wraps the generated lookups. Both targets go
# into lyr_formats, which ends up in a shared module, so they are compiled as PIC.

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

# The generator reruns only when its list of inputs is rewritten, which happens at
# configure time: editing a resource must therefore reconfigure.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LYR_EDITOR_RESOURCE_FILES})

juce_add_binary_data(lyr_editor_resources
    HEADER_NAME EmbeddedEditorResourceData.h
    NAMESPACE EmbeddedEditorResourceData
    SOURCES ${LYR_EDITOR_RESOURCE_FILES})
set_target_properties(lyr_editor_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(lyr_formats PRIVATE lyr_editor_resources)

# The factory project is written by tools/factory; until it has been made once the
# module carries no built-in project.
if(EXISTS ${LYR_FACTORY_PROJECT_FILE})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LYR_FACTORY_PROJECT_FILE})
    juce_add_binary_data(lyr_project_resources
        HEADER_NAME EmbeddedProjectData.h
        NAMESPACE EmbeddedProjectData
        SOURCES ${LYR_FACTORY_PROJECT_FILE})
    set_target_properties(lyr_project_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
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
