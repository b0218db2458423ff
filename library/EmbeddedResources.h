#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyr
{
// One project image compiled into the module. The pointers refer to constant data
// that lives as long as the module; nothing here is ever freed.
struct BuiltInResourceDescriptor
{
    const char* name = nullptr;    // zero-terminated resource name
    const uint8_t* data = nullptr; // first byte of the image
    size_t size = 0;               // byte count
};

// The projects compiled into the module, in load order: the factory project. A new
// list on every call; any thread.
std::vector<BuiltInResourceDescriptor> getBuiltInProjectResources();

// The index the build made of one of those projects (library/ProjectIndex.h, written by
// tools/index after checking the project), under the project's resource name. Constant
// data that lives as long as the module.
struct BuiltInProjectIndex
{
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The indexes of the projects compiled into the module; a new list on every call, any
// thread. Defined in the source the build generates (cmake/LyrResources.cmake), which
// the layers that take programs from the module link (presets and above): code of this
// layer never calls it, so the tool that generates it can link this layer.
std::vector<BuiltInProjectIndex> getBuiltInProjectIndexes();
} // namespace lyr

// The editor's resource table: fonts, vector documents and JSON texts, each under a
// resource name made from its file name ("NotoSans-Light.ttf" is "NotoSansLight_ttf").
// The data is constant and the functions keep no state: any thread.
namespace EmbeddedResources
{
// The bytes of the entry with this resource name, with their count in
// dataSizeInBytes; null (and a count of 0) for a null, empty or unknown name.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

// The file name of the first entry, in table order, whose resource name equals the
// argument byte for byte; null for a null or unknown name.
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);

// The resource names in table order; namedResourceListSize entries.
extern const char* const* const namedResourceList;
extern const int namedResourceListSize;
} // namespace EmbeddedResources
