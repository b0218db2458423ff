# Build settings of the instrument.
#
# The key of this build's EWMC sample containers. The plug-in's decoder, project
# decoding and writing, the factory-project tool and the test fixture generators all
# use it. Changing it means regenerating resources/nolwe_first_release.lyrproj with
# build/tools/factory/make_factory_project, or the factory sounds will not load.
set(LYR_DECODER_KEY "0xB7E151628AED2A6B" CACHE STRING "64-bit key of the EWMC sample containers (hexadecimal)")

if(NOT LYR_DECODER_KEY MATCHES "^0x[0-9A-Fa-f]+$")
    message(FATAL_ERROR "LYR_DECODER_KEY must be a hexadecimal literal such as 0x0123456789ABCDEF")
endif()
