#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

// A fresh temporary folder, removed with everything in it at the end of the test.
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("om_test_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder()
    {
        std::system (("chattr -R -i " + folder.getFullPathName().quoted() + " 2>/dev/null").toRawUTF8());
        folder.deleteRecursively (false);
    }

    juce::File folder;
};

// Points HOME at a fresh temporary folder for the test's lifetime.
struct TemporaryHome : TemporaryFolder
{
    TemporaryHome()
        : previous (std::getenv ("HOME"))
    {
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

// Runs a shell command, returning its exit status and what it printed.
inline int runShell (const juce::String& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }))
        return -1;

    const auto text = process.readAllProcessOutput();

    if (output != nullptr)
        *output = text;

    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}

// Every file and folder below root, as relative paths, sorted.
inline juce::StringArray listTree (const juce::File& root)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (root));

    paths.sort (false);
    return paths;
}
