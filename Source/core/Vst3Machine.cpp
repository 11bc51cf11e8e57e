/*
 * Works out which library folder a system's hosts open and renames that folder in an archive's
 * entry list. The kernel's answer passes from folderHere to folderFor, and placeForHere applies
 * the result to entry names in memory.
 */
#include "core/Vst3Machine.h"

#include "core/Tables.h"

#include <sys/utsname.h>

namespace Vst3Machine
{
namespace
{
#if OM_VST3_FOLDER_FROM_UNAME
    constexpr bool followsKernel = true;
#else
    constexpr bool followsKernel = false;
#endif
} // namespace

juce::String builtFolder() { return OM_VST3_ARCH_FOLDER; }

juce::String folderFor (const juce::String& machine, bool follows)
{
    // Without this test a name such as "../x" would put extra path steps into the entry names. The
    // empty name that folderHere passes when uname fails is also caught.
    const auto plainWord = machine.isNotEmpty() && machine.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return follows && plainWord ? machine + "-linux" : builtFolder();
}

juce::String folderHere()
{
    struct utsname names;
    return folderFor (followsKernel && ::uname (&names) == 0 ? juce::String (names.machine) : juce::String(), followsKernel);
}

void placeForHere (ZipArchive& zip, const juce::String& bundleName)
{
    if (! bundleName.endsWith (format_extensions[vst3Format]))
        return;

    const auto contents = bundleName + "/Contents/";
    zip.moveFolder (contents + builtFolder(), contents + folderHere());
}
} // namespace Vst3Machine
