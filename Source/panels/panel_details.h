#pragma once

#include "panels/TextPanel.h"

// What went wrong, in full, laid over the whole page like the licence agreement:
// every format of the last pass with its outcome, full path, cause and remedy,
// where the install log is, and the settings file's trouble. The text can be
// selected and copied, not changed. It is what a user reads closely and sends on,
// so it is drawn as large as the help line and in the title's colour.
class panel_details : public TextPanel
{
public:
    explicit panel_details (const juce::String& story)
        : TextPanel ("DETAILS", story, "Details", "Close the details")
    {
        textArea->setReadOnly (true);
        textArea->applyColourToAllText (colorLight1, true);
    }

    void resized() override
    {
        TextPanel::resized();
        textArea->applyFontToAllText (juce::Font (bodyTextHeight * scale), true);
    }

private:
    // In units of scale, as the help line's text.
    static constexpr float bodyTextHeight = 3.0f;
};
