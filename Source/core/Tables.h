#pragma once

#include <juce_core/juce_core.h>

// Format index 0 VST3, 1 CLAP, 2 LV2 indexes these tables and the page's per-format fields.
// The last three names are formats this installer does not carry.
extern const juce::StringArray format_names;
extern const juce::StringArray format_extensions;
extern const juce::StringArray extra_names;

constexpr int numFormats = 3;
constexpr int vst3Format = 0, clapFormat = 1, lv2Format = 2;
