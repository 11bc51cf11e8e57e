/*
 * The first three format names pair, index by index, with the three bundle extensions.
 */
#include "core/Tables.h"

const juce::StringArray format_names { "VST3", "CLAP", "LV2", "AAX", "AudioUnit V2", "AudioUnit V3" };
const juce::StringArray format_extensions { ".vst3", ".clap", ".lv2" };
const juce::StringArray extra_names { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS" };
