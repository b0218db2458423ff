#include "library/EmbeddedResources.h"

#include <EmbeddedEditorResourceData.h>

#if LYR_HAS_FACTORY_PROJECT
#include <EmbeddedProjectData.h>
#endif

#include <cstring>

namespace
{
// The hash of the generated lookup (31 x h + byte, wrapping at 32 bits), taken over
// unsigned bytes. A hash is only a hint: the name itself decides.
uint32_t hashResourceName (const char* name) noexcept
{
    uint32_t hash = 0;

    for (auto* p = reinterpret_cast<const unsigned char*> (name); *p != 0; ++p)
        hash = 31u * hash + (uint32_t) *p;

    return hash;
}

bool isEmptyName (const char* name) noexcept
{
    return name == nullptr || *name == 0;
}
} // namespace

namespace lyr
{
std::vector<BuiltInResourceDescriptor> getBuiltInProjectResources()
{
    std::vector<BuiltInResourceDescriptor> list;

#if LYR_HAS_FACTORY_PROJECT
    list.reserve ((size_t) EmbeddedProjectData::namedResourceListSize);

    for (int i = 0; i < EmbeddedProjectData::namedResourceListSize; ++i)
    {
        const char* name = EmbeddedProjectData::namedResourceList[i];
        int size = 0;
        const char* data = EmbeddedProjectData::getNamedResource (name, size);
        list.push_back ({ name, reinterpret_cast<const uint8_t*> (data), data != nullptr && size > 0 ? (size_t) size : 0 });
    }
#endif

    return list;
}
} // namespace lyr

namespace EmbeddedResources
{
const char* const* const namedResourceList = EmbeddedEditorResourceData::namedResourceList;
const int namedResourceListSize = EmbeddedEditorResourceData::namedResourceListSize;

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;

    if (isEmptyName (resourceNameUTF8))
        return nullptr;

    const uint32_t hash = hashResourceName (resourceNameUTF8);

    for (int i = 0; i < namedResourceListSize; ++i)
    {
        const char* entryName = namedResourceList[i];

        if (hashResourceName (entryName) != hash)
            continue;

        // The first entry with this hash is the only candidate: a different name
        // that merely collides with it finds nothing.
        if (std::strcmp (entryName, resourceNameUTF8) != 0)
            return nullptr;

        int size = 0;
        const char* data = EmbeddedEditorResourceData::getNamedResource (entryName, size);

        if (data == nullptr || size <= 0)
            return nullptr;

        dataSizeInBytes = size;
        return data;
    }

    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    if (resourceNameUTF8 == nullptr)
        return nullptr;

    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return EmbeddedEditorResourceData::originalFilenames[i];

    return nullptr;
}
} // namespace EmbeddedResources
