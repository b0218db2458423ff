include(${CMAKE_CURRENT_LIST_DIR}/LyrVst3Client.cmake)

# The VST3 bundle: a thin adapter over the editor layer and all beneath it. Building it copies the bundle
# into ~/.vst3.
juce_add_plugin(VeloranOpalKeys
    COMPANY_NAME "ZEPHRA Tonecraft"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    PRODUCT_NAME "Veloran Opal Keys"
    VERSION 1.0.4
    PLUGIN_MANUFACTURER_CODE Vlrn
    PLUGIN_CODE Vopk
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD TRUE)

target_sources(VeloranOpalKeys PRIVATE ${PROJECT_SOURCE_DIR}/plugin/PluginEntry.cpp
    ${PROJECT_SOURCE_DIR}/plugin/QueuedEditEchoes.cpp ${PROJECT_SOURCE_DIR}/plugin/BlockingMessageLoop.cpp)
target_include_directories(VeloranOpalKeys PRIVATE ${PROJECT_SOURCE_DIR}/plugin)
target_link_libraries(VeloranOpalKeys PRIVATE lyr_editor lyr_warnings)

# JUCE's calls to shmat() inside the module, for the shared images it draws its windows
# into, go through plugin/SharedImagePagesWrap.cpp, which puts each segment's pages in
# at once instead of one fault at a time (editor/window/SharedImagePages.h). The wrapper is an
# object of the module itself, so it is there whichever archive JUCE's calls come from.
target_sources(VeloranOpalKeys_VST3 PRIVATE ${PROJECT_SOURCE_DIR}/plugin/SharedImagePagesWrap.cpp)
target_include_directories(VeloranOpalKeys_VST3 PRIVATE ${PROJECT_SOURCE_DIR})
target_link_options(VeloranOpalKeys_VST3 PRIVATE "LINKER:--wrap=shmat")

# The bundled SDK is 3.7.2; the header lets a definition name the version string
# the factory reports.
target_compile_definitions(VeloranOpalKeys_VST3 PRIVATE "kVstVersionString=\"VST 3.8.0\"")

set(LYR_VST3_BUNDLE "${CMAKE_BINARY_DIR}/VeloranOpalKeys_artefacts/$<CONFIG>/VST3/Veloran Opal Keys.vst3")
