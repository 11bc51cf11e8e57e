#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether bytes are UTF-8 as the standard defines it, and hold no NUL: no overlong
// forms (C0 80 would read as a NUL the byte check never sees), no surrogates,
// nothing above U+10FFFF. The framework's own check lets those through, and its
// strings then disagree with themselves about their length.
inline bool isStrictUtf8WithoutNul (const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text);

    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence, and the range its second byte must fall in.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;

        i += length;
    }

    return true;
}

// Text fit to name a file or folder and to be shown in one line (a C string, as
// arguments and the environment hold it): strict UTF-8, with no control character
// (none below U+0020, nor DEL).
inline bool isCleanText (const char* text)
{
    const auto size = std::strlen (text);

    if (! isStrictUtf8WithoutNul (text, size))
        return false;

    for (size_t i = 0; i < size; ++i)
        if (static_cast<uint8_t> (text[i]) < 0x20 || text[i] == 0x7f)
            return false;

    return true;
}
