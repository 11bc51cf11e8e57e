#pragma once

// The command-line program run as users, administrators and scripts run it.
#include "helpers/TestHelpers.h"

#include <gtest/gtest.h>

// A shell command that runs the program with the given arguments, as root or as
// user 65534, with HOME at the given folder and an environment of the test's (not
// the one of a developer who started the tests with sudo).
inline juce::String runCli (const juce::String& arguments, const juce::File& home, const juce::String& environment = {},
                            bool asNobody = false)
{
    return juce::String (asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "")
        + "env -u SUDO_USER -u DOAS_USER -u PKEXEC_UID " + environment + " HOME=" + home.getFullPathName().quoted() + " " + cli + " "
        + arguments;
}

// What a run printed on stdout and stderr, apart, and its exit status.
struct Printed
{
    int status = -1;
    juce::String out, err;
};

inline Printed printed (const juce::String& command)
{
    TemporaryFolder scratch;
    const auto err = scratch.folder.getChildFile ("stderr");
    Printed result;
    result.status = runShell (command + " 2>" + err.getFullPathName().quoted(), &result.out);
    result.err = err.loadFileAsString();
    return result;
}

inline void chownToNobody (const juce::File& path) { ASSERT_EQ (runShell ("chown -R 65534:65534 " + path.getFullPathName().quoted()), 0); }
