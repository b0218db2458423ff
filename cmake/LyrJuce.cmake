# JUCE is compiled once per configuration into a static library of its own, so the
# system's code, the plug-in, the tests and the tools all link one copy of it.
#
#   lyr_juce       the modules the instrument uses (no plug-in hosting)
#   lyr_juce_host  the same modules with VST3 hosting, for the headless host only;
#                  it never ends up in the plug-in

set(LYR_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_dsp)

set(LYR_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# juce::dsp::FFT on Debian's FFTW (single precision) instead of JUCE's own radix code.
# The speaker stage no longer uses JUCE's FFT (engine/RealFft plans FFTW itself, for
# aligned arrays); what still does is the factory tools and the tests' comparisons with
# juce::dsp::Convolution, whose output the stage's is checked against. OFF is for
# comparison only.
option(LYR_FFTW "Run JUCE's FFT on FFTW" ON)

function(lyr_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    add_library(${target} STATIC)
    # Linked privately so the module sources compile into this library only.
    target_link_libraries(${target} PRIVATE ${LYR_JUCE_MODULES})
    target_link_libraries(${target} PUBLIC juce::juce_recommended_config_flags)
    foreach(module IN LISTS LYR_JUCE_MODULES)
        target_include_directories(${target} SYSTEM PUBLIC
            $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PUBLIC
            $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_compile_definitions(${target} PUBLIC
        ${LYR_JUCE_DEFINITIONS} ${ARG_DEFINITIONS}
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LYR_FREETYPE REQUIRED IMPORTED_TARGET freetype2 fontconfig)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(ZLIB REQUIRED)
    # Debian's JUCE uses the system's image and compression libraries.
    target_link_libraries(${target} PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB PkgConfig::LYR_FREETYPE
        ${CMAKE_DL_LIBS} pthread rt)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(LYR_FFTW)
        # juce::dsp::FFT then runs on Debian's FFTW (a runtime dependency on
        # libfftw3f.so.3) instead of its own slower radix transform.
        pkg_check_modules(LYR_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
        target_compile_definitions(${target} PUBLIC JUCE_DSP_USE_STATIC_FFTW=1)
        target_link_libraries(${target} PUBLIC PkgConfig::LYR_FFTW3F)
    endif()
endfunction()

lyr_add_juce_library(lyr_juce DEFINITIONS JUCE_PLUGINHOST_VST3=0)
if(LYR_BUILD_PLUGIN AND NOT LYR_SANITIZE)
    lyr_add_juce_library(lyr_juce_host DEFINITIONS JUCE_PLUGINHOST_VST3=1)
endif()
