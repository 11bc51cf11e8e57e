#pragma once

#include "TextPanel.h"

// What went wrong, in full, laid over the whole page like the licence agreement:
// every format of the last pass with its outcome, full path, cause and remedy,
// where the install log is, and the settings file's trouble. The text can be
// selected and copied, not changed.
class panel_details : public TextPanel
{
public:
    explicit panel_details (const juce::String& story)
        : TextPanel ("DETAILS", story, "Details", "Close the details")
    {
        textArea->setReadOnly (true);
    }
};
