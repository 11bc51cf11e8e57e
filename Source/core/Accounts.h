#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <vector>

// The accounts whose home folders hold people's files, and the rules for the folders
// root is given: a system-wide install and a staging root keep out of every home.
namespace Accounts
{
struct Home
{
    juce::String user;
    juce::File folder;
};

// A user id's account name as text, or "user N" where it has none that is.
juce::String nameOf (uid_t uid);

// The home folders of people's accounts in a user database file (passwd(5)): root's,
// and those of user ids from 1000 up but nobody's. Read as a file, a line at a time
// and at most a few MiB, so a huge or odd file costs no more; lines that are not
// UTF-8 text or name no absolute folder are passed over.
std::vector<Home> peoplesHomes (const juce::File& passwd = juce::File ("/etc/passwd"));

// Why root may not install system-wide in a folder given by an option ("--lv2-dir"):
// it lies in a home folder, where no other account's hosts look and where root's
// files would stop that user's own installs, or a folder on its way belongs to
// someone else. Empty when it may.
juce::String whyNotSystemWide (const juce::String& option, const juce::File& folder, const std::vector<Home>& homes);

// Why a folder may not be a staging root: the file system's own root, a home folder,
// or a folder that holds one. Empty when it may.
juce::String whyNotAStagingRoot (const juce::File& root, const std::vector<Home>& homes);
} // namespace Accounts
