# JUCE's VST3 client is no library the bundle links: juce_add_plugin compiles it from
# Debian's source into the module (the interface target juce_audio_plugin_client_VST3
# lists juce_audio_plugin_client_VST3.cpp, which includes VST3/juce_VST3_Wrapper.cpp).
# So the bundle compiles a copy of the wrapper with one change of ours:
#
#   JuceVST3EditController::setComponentState asks the host to re-read every value
#   (restartComponent(kParamValuesChanged)) from inside the host's own call. Ardour 7.3
#   loads a .vstpreset file in load_preset holding its non-recursive _process_lock, and
#   its restartComponent takes the same lock: Ardour waits for itself for good. The copy
#   calls the host back for nothing there and answers kResultOk (the SDK's base class,
#   which JUCE returned through, answers kNotImplemented): the controller holds every
#   restored value by then, and Ardour's load_state re-reads them itself, under its lock,
#   when told so; JUCE's host re-reads after every restore whatever the answer.
#
# The change is made for one version of the file: the configure fails when Debian's
# copy is any other, so that a new JUCE is looked at again instead of patched blindly.

set(LYR_VST3_WRAPPER_SOURCE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(LYR_VST3_WRAPPER_SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)
set(LYR_VST3_WRAPPER_PATCHED_SHA256 2cca9833f5f3f5a0310237cda94d6c6f150e8200fa5ae0f2ad51122ac9d66683)

file(SHA256 "${LYR_VST3_WRAPPER_SOURCE}" lyr_wrapper_sha256)

if(NOT lyr_wrapper_sha256 STREQUAL LYR_VST3_WRAPPER_SHA256)
    message(FATAL_ERROR "JUCE's VST3 client ${LYR_VST3_WRAPPER_SOURCE} is not the one "
        "cmake/LyrVst3Client.cmake changes (SHA-256 ${lyr_wrapper_sha256}, expected "
        "${LYR_VST3_WRAPPER_SHA256}, JUCE 7.0.5 of Debian 12). Check that its "
        "setComponentState still needs the change, then update the change and both hashes.")
endif()

file(READ "${LYR_VST3_WRAPPER_SOURCE}" lyr_wrapper)
# Debian ships the file with CRLF line ends; the copy is compiled with LF ones.
string(REPLACE "\r\n" "\n" lyr_wrapper "${lyr_wrapper}")

set(lyr_wrapper_old [=[
        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);
]=])

set(lyr_wrapper_new [=[
        // Veloran Opal Keys (cmake/LyrVst3Client.cmake): no call back to the host from
        // inside its own call; the controller holds every restored value now.
        ignoreUnused (stream);
        return kResultOk;
]=])

string(REPLACE "${lyr_wrapper_old}" "${lyr_wrapper_new}" lyr_wrapper_patched "${lyr_wrapper}")
string(SHA256 lyr_wrapper_patched_sha256 "${lyr_wrapper_patched}")

if(NOT lyr_wrapper_patched_sha256 STREQUAL LYR_VST3_WRAPPER_PATCHED_SHA256)
    message(FATAL_ERROR "The change of cmake/LyrVst3Client.cmake did not give the copy of "
        "JUCE's VST3 client it was reviewed as (SHA-256 ${lyr_wrapper_patched_sha256}, "
        "expected ${LYR_VST3_WRAPPER_PATCHED_SHA256}).")
endif()

set(LYR_VST3_CLIENT_DIR "${CMAKE_BINARY_DIR}/lyr_vst3_client")
# Written only when it differs, so that a configure alone rebuilds nothing.
function(lyr_write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" existing)

        if(existing STREQUAL content)
            return()
        endif()
    endif()

    file(WRITE "${path}" "${content}")
endfunction()

lyr_write_if_changed("${LYR_VST3_CLIENT_DIR}/VST3/juce_VST3_Wrapper.cpp" "${lyr_wrapper_patched}")
lyr_write_if_changed("${LYR_VST3_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp"
    "// JUCE's VST3 client with the change of cmake/LyrVst3Client.cmake.\n#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LYR_VST3_WRAPPER_SOURCE}")
message(STATUS "JUCE's VST3 client: compiled from ${LYR_VST3_CLIENT_DIR} with no call back from setComponentState")

# The client's sources, with the copy in place of Debian's unity file; the copy's
# "../utility/..." includes find Debian's files through its VST3 folder.
get_target_property(lyr_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND lyr_client_sources "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp" lyr_unity_at)

if(lyr_unity_at LESS 0)
    message(FATAL_ERROR "juce_audio_plugin_client_VST3 no longer lists juce_audio_plugin_client_VST3.cpp "
        "(${lyr_client_sources}): cmake/LyrVst3Client.cmake cannot put its copy in place.")
endif()

list(REMOVE_AT lyr_client_sources ${lyr_unity_at})
list(INSERT lyr_client_sources ${lyr_unity_at} "${LYR_VST3_CLIENT_DIR}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${lyr_client_sources}")
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
