# The system's own code: one static library that the plug-in, the tests, the
# benchmarks and the tools link. New source files are picked up by the glob.
file(GLOB_RECURSE LYR_CORE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/engine/*.cpp
    ${PROJECT_SOURCE_DIR}/library/*.cpp
    ${PROJECT_SOURCE_DIR}/presets/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)

add_library(lyr_core STATIC ${LYR_CORE_SOURCES})
target_include_directories(lyr_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lyr_core PUBLIC lyr_juce)
target_compile_definitions(lyr_core PUBLIC "LYR_DECODER_KEY=${LYR_DECODER_KEY}ULL")
target_compile_options(lyr_core PRIVATE -Wall -Wextra -Wno-unused-parameter)

if(LYR_SANITIZE)
    set(LYR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_compile_options(lyr_core PUBLIC ${LYR_SANITIZER_FLAGS})
    target_link_options(lyr_core PUBLIC -fsanitize=address,undefined)
endif()
