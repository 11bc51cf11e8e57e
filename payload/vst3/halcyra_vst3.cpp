// Halcyra, VST3 edition: the module entry points and a plug-in factory that
// describes the product. Written against the VST3 module ABI (COM-style vtables).
#include <cstdint>
#include <cstring>

// Exports the three functions a VST3 host on Linux looks up by name, with C linkage so the names
// are not mangled. GetPluginFactory hands out one static object whose virtual functions the host
// calls by vtable position. That factory describes the vendor and reports no classes.
#define EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
using tresult = int32_t;
using TUID = char[16];

constexpr tresult resultOk = 0, noInterface = -1, resultFalse = 1, invalidArgument = 2;

// Interface ids are compared as 16 raw bytes, so the byte order matters.
constexpr TUID funknownIid = { 0, 0, 0, 0, 0, 0, 0, 0, (char) 0xC0, 0, 0, 0, 0, 0, 0, 0x46 };
constexpr TUID factoryIid = { 0x7A,        0x4D,        (char) 0x81, 0x1C,        0x52, 0x11, 0x4A,        0x1F,
                              (char) 0xAE, (char) 0xD9, (char) 0xD2, (char) 0xEE, 0x0B, 0x43, (char) 0xBF, (char) 0x9F };

// The host allocates this struct and reads it by offset, so the array sizes are part of the ABI.
struct FactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct ClassInfo
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

struct PluginFactory
{
    // The order of the virtual functions is the binary interface: inserting or moving one makes
    // the host call the wrong function.
    virtual tresult queryInterface (const TUID iid, void** object)
    {
        // Both ids can return the same pointer because the base interface's functions come first
        // in the one vtable.
        if (std::memcmp (iid, funknownIid, 16) == 0 || std::memcmp (iid, factoryIid, 16) == 0)
        {
            *object = this;
            return resultOk;
        }

        *object = nullptr;
        return noInterface;
    }

    // The factory is a static object: reference counting is a formality.
    virtual uint32_t addRef() { return 1; }
    virtual uint32_t release() { return 1; }

    virtual tresult getFactoryInfo (FactoryInfo* info)
    {
        if (info == nullptr)
            return invalidArgument;

        // Leaves no stale host bytes behind the strings copied next.
        std::memset (info, 0, sizeof (*info));
        std::strcpy (info->vendor, "Ostrel Mave");
        std::strcpy (info->url, "https://ostrelmave.com");
        std::strcpy (info->email, "mailto:support@ostrelmave.com");
        info->flags = 1 << 4; // strings are UTF-8
        return resultOk;
    }

    // With a count of zero no index is valid, so getClassInfo rejects them all and createInstance
    // has nothing to create.
    virtual int32_t countClasses() { return 0; }
    virtual tresult getClassInfo (int32_t, ClassInfo*) { return invalidArgument; }

    virtual tresult createInstance (const char*, const char*, void** object)
    {
        *object = nullptr;
        return resultFalse;
    }

    // Declared last so that its vtable entries come after the slots the host uses.
    virtual ~PluginFactory() = default;
};

PluginFactory factory;
} // namespace

EXPORT bool ModuleEntry (void*) { return true; }
EXPORT bool ModuleExit() { return true; }
// Returns the same object on each call; the host must not delete it.
EXPORT PluginFactory* GetPluginFactory() { return &factory; }
