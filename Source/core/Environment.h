#pragma once

#include "core/UserDatabase.h"
#include "core/Utf8.h"

#include <cstdlib>
#include <juce_core/juce_core.h>

// An environment variable's value as text: empty where it is unset or is not UTF-8
// text without control characters (both programs refuse to start with such a folder
// variable; an unreadable search path is passed over).
inline juce::String environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr && isCleanText (value) ? juce::String::fromUTF8 (value) : juce::String();
}

// This process's home folder (HOME, else the account's), as the framework's own
// userHomeDirectory gives it, but found without the C library's name service.
inline juce::File homeFolder() { return juce::File (juce::String::fromUTF8 (UserDatabase::homeFolder().c_str())); }
