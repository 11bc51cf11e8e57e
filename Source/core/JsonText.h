#pragma once

#include <juce_core/juce_core.h>

// A value as a JSON document. The framework's writer escapes BEL as \a, which JSON
// has not: this writes it as \u0007, as every other character below U+0020 is
// written already. Escapes are read in pairs, so an escaped backslash before an "a"
// stays as it is.
inline juce::String jsonText (const juce::var& value)
{
    const auto written = juce::JSON::toString (value, false);
    juce::String json;
    json.preallocateBytes (written.getNumBytesAsUTF8() + 16);

    for (auto p = written.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != '\\' || p.isEmpty())
        {
            json << juce::String::charToString (c);
            continue;
        }

        const auto escaped = p.getAndAdvance();
        json << (escaped == 'a' ? juce::String ("\\u0007") : "\\" + juce::String::charToString (escaped));
    }

    return json;
}
