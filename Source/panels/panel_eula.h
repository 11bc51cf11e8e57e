#pragma once

#include "panels/TextPanel.h"
#include "product/Eula.h"

// The licence agreement laid over the whole page.
class panel_eula : public TextPanel
{
public:
    explicit panel_eula (const juce::String& agreement)
        : TextPanel ("LICENSE AGREEMENT", agreement, "License agreement", "Close the license agreement")
    {
    }
};
