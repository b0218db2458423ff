# The system's own code, in layers. Each target links only the layers beneath it, and
# a test (tests/layers) fails any #include that reaches up a layer:
#
#   lyr_shared     shared/     the records every subsystem uses: tone parameters and
#                              their table, sample banks, presets, the status record
#   lyr_dsp        engine/     the voices, the bank store and the stages after them
#   lyr_formats    library/    containers, projects, JSON preflight, the bank loader,
#                              embedded resources
#   lyr_presets    presets/    presets, programs and host state
#   lyr_processor  processor/  the plug-in instance
#   lyr_editor     editor/     the editor; its window and X11 code in editor/window/
#
# lyr_dsp and lyr_formats stand side by side: neither links the other. The VST3
# adapter (plugin/) links lyr_editor; tools, tests and benchmarks link lyr_core,
# which gathers every layer.

# Settings every target of ours compiles with.
add_library(lyr_options INTERFACE)
target_include_directories(lyr_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(lyr_options INTERFACE "LYR_DECODER_KEY=${LYR_DECODER_KEY}ULL")

if(LYR_SANITIZE)
    target_compile_options(lyr_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(lyr_options INTERFACE -fsanitize=address,undefined)
endif()

# Warnings for the code of ours only (JUCE's headers come in as system headers), on
# every target of ours: the layers, the adapter, tools, tests and benchmarks.
add_library(lyr_warnings INTERFACE)
target_link_libraries(lyr_warnings INTERFACE juce::juce_recommended_warning_flags)
target_compile_options(lyr_warnings INTERFACE -Wall -Wextra -Wshadow -Werror)

# ThreadSanitizer models no standalone fences and says so for each one; the shared
# tone block's fences are checked by the concurrency tests' own assertions instead.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    target_compile_options(lyr_warnings INTERFACE -Wno-tsan)
endif()

function(lyr_add_layer target folder)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    target_link_libraries(${target} PRIVATE lyr_warnings)
endfunction()

lyr_add_layer(lyr_shared shared LINKS lyr_options lyr_juce)
lyr_add_layer(lyr_dsp engine LINKS lyr_shared)
# The speaker stage's real FFT runs on Debian's FFTW (single precision) through plans of
# our own for aligned arrays (engine/RealFft), whatever LYR_FFTW says of JUCE's FFT.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LYR_DSP_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(lyr_dsp PUBLIC PkgConfig::LYR_DSP_FFTW3F)
# The convolution's spectrum products must round as JUCE's vector operations do: a
# product and a sum each rounded, never fused, whatever the target offers.
set_source_files_properties(${PROJECT_SOURCE_DIR}/engine/SplitComplexProducts.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
lyr_add_layer(lyr_formats library LINKS lyr_shared)
lyr_add_layer(lyr_presets presets LINKS lyr_dsp lyr_formats)
lyr_add_layer(lyr_processor processor LINKS lyr_presets)
lyr_add_layer(lyr_editor editor LINKS lyr_processor)

add_library(lyr_core INTERFACE)
target_link_libraries(lyr_core INTERFACE lyr_editor)
