#pragma once

#include "TextPanel.h"

// The licence agreement shown by the EULA panel: plain ASCII, paragraphs
// separated by an empty line.
extern const juce::String om_eula;

// The licence agreement laid over the whole page.
class panel_eula : public TextPanel
{
public:
    explicit panel_eula (const juce::String& agreement)
        : TextPanel ("LICENSE AGREEMENT", agreement, "License agreement", "Close the license agreement")
    {
    }
};
