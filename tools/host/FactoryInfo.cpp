/*
 * Reads a VST3 module's own factory details by loading its shared library directly with dlopen,
 * apart from JUCE's hosting. readFactoryInfo finds the binary with findModuleBinary, resolves the
 * three exported entry points and calls ModuleEntry. It then copies the factory's info and each
 * class's info into the caller's FactoryInfo, calls ModuleExit and unloads the library. Class
 * details come from IPluginFactory2 when the factory answers for it, else from the plain
 * IPluginFactory, which leaves the extra fields empty. Failures come back as text.
 */
#include "host/FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace lyr::host
{
namespace
{
// The SDK's info fields are fixed-size char arrays that need not end in a null byte; strnlen stops
// at the array's capacity, so a 64-byte field filled to the brim is read as 64 characters and no
// further.
juce::String fromUtf8 (const char* text, size_t capacity)
{
    return juce::String::fromUTF8 (text, (int) ::strnlen (text, capacity));
}
} // namespace

// Only the Linux x86_64 layout is looked up: for Foo.vst3 the result is
// Foo.vst3/Contents/x86_64-linux/Foo.so. The file may not exist; the caller checks.
juce::File findModuleBinary (const juce::File& bundle)
{
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux")
                            .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    return binary;
}

juce::String readFactoryInfo (const juce::File& bundle, FactoryInfo& out)
{
    const auto binary = findModuleBinary (bundle);

    if (! binary.existsAsFile())
        return "No module binary at " + binary.getFullPathName();

    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the module's symbols out of the global namespace.
    void* module = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        return "dlopen failed: " + juce::String (::dlerror());

    using ModuleEntryFn = bool (*) (void*);
    using ModuleExitFn = bool (*)();
    using GetFactoryFn = Steinberg::IPluginFactory* (*) ();

    auto entry = reinterpret_cast<ModuleEntryFn> (::dlsym (module, "ModuleEntry"));
    auto exitFn = reinterpret_cast<ModuleExitFn> (::dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFn> (::dlsym (module, "GetPluginFactory"));

    juce::String error;

    // All three symbols must resolve before any of them is called.
    if (entry == nullptr || exitFn == nullptr || getFactory == nullptr)
        error = "The module does not export ModuleEntry, ModuleExit and GetPluginFactory";
    else if (! entry (module))
        error = "ModuleEntry returned false";
    else
    {
        // A null factory is an error, but ModuleExit still runs below because ModuleEntry
        // succeeded.
        if (auto* factory = getFactory())
        {
            // Zero-initialised so any field the factory leaves unwritten reads as empty.
            Steinberg::PFactoryInfo info {};
            factory->getFactoryInfo (&info);
            out.vendor = fromUtf8 (info.vendor, sizeof (info.vendor));
            out.url = fromUtf8 (info.url, sizeof (info.url));
            out.email = fromUtf8 (info.email, sizeof (info.email));
            out.flags = (int) info.flags;

            // IPluginFactory2's iid, spelt out so this file needs none of the SDK's sources.
            const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
            // Starts null, so a factory that does not offer the interface leaves the fallback
            // branch chosen for every class.
            Steinberg::IPluginFactory2* factory2 = nullptr;
            factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2));

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                FactoryClass c;

                if (factory2 != nullptr)
                {
                    Steinberg::PClassInfo2 ci {};
                    factory2->getClassInfo2 (i, &ci);
                    c.name = fromUtf8 (ci.name, sizeof (ci.name));
                    c.category = fromUtf8 (ci.category, sizeof (ci.category));
                    c.subCategories = fromUtf8 (ci.subCategories, sizeof (ci.subCategories));
                    c.vendor = fromUtf8 (ci.vendor, sizeof (ci.vendor));
                    c.version = fromUtf8 (ci.version, sizeof (ci.version));
                    c.sdkVersion = fromUtf8 (ci.sdkVersion, sizeof (ci.sdkVersion));
                    c.cardinality = (int) ci.cardinality;
                }
                else
                {
                    // PClassInfo has no subcategories, vendor, version or SDK version; those
                    // members of c stay empty.
                    Steinberg::PClassInfo ci {};
                    factory->getClassInfo (i, &ci);
                    c.name = fromUtf8 (ci.name, sizeof (ci.name));
                    c.category = fromUtf8 (ci.category, sizeof (ci.category));
                    c.cardinality = (int) ci.cardinality;
                }

                out.classes.add (c);
            }

            // Both references are released before ModuleExit, so no factory object is held when
            // the module is told to shut down.
            if (factory2 != nullptr)
                factory2->release();

            factory->release();
        }
        else
        {
            error = "GetPluginFactory returned null";
        }

        // Reached on every path where ModuleEntry returned true.
        exitFn();
    }

    ::dlclose (module);
    // Empty on success; on an early failure `out` is left as it was.
    return error;
}
} // namespace lyr::host
