#pragma once

#include "core/ZipArchive.h"

// Where a VST3 bundle keeps its library: Contents/<machine>-linux/, with the machine
// name the host's own uname() gives. The x86-64 and 64-bit ARM builds carry theirs in
// the one folder such hosts look in. A 32-bit ARM host takes the kernel's name, which
// a 32-bit program cannot know when it is built: armv7l on a 32-bit kernel, aarch64 on
// a 64-bit kernel, armv8l under linux32. So the 32-bit ARM build asks uname() too,
// when it installs, and moves the library to the folder a host on that system opens.
namespace Vst3Machine
{
// The folder the library was built into ("x86_64-linux", "armv7l-linux", ...).
juce::String builtFolder();

// The folder hosts on a system whose uname() says machine look in: the machine's own
// name where followsKernel (the 32-bit ARM build), else the built one. A name that is
// not a plain word keeps the built folder.
juce::String folderFor (const juce::String& machine, bool followsKernel);

// The folder hosts on this system look in.
juce::String folderHere();

// Moves a VST3 archive's library folder to folderHere(); another bundle's archive
// (its top-level name not ending ".vst3") is left as it is.
void placeForHere (ZipArchive& zip, const juce::String& bundleName);
} // namespace Vst3Machine
