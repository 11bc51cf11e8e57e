#pragma once

#include "look/ClickableArea.h"
#include "look/CloseMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A panel laid over the whole page (the licence, support and about, the details):
// drawn in units of the page's scale, with a close mark whose button takes the panel
// off the page (its owner keeps it), the focus mark on its focused control, and the
// focus given to its first control when it opens.
class OverlayPanel
    : public juce::Component
    , public juce::Button::Listener
{
public:
    float scale = 9.0f;
    bool focusMarkVisible = false;

    // The controls Tab moves through while the panel is open; the first takes the focus.
    virtual std::vector<juce::Component*> focusOrder() const = 0;

    void takeFocus (bool markVisible)
    {
        focusMarkVisible = markVisible;
        focusOrder().front()->grabKeyboardFocus();
    }

    void close()
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    void paintOverChildren (juce::Graphics& g) override { drawFocusMarkOnFocused (g, focusOrder(), focusMarkVisible, scale); }

    void resized() override { closeButton->setBounds (closeButtonBounds (scale)); }

    void buttonClicked (juce::Button* button) override
    {
        if (button == closeButton.get())
            close();
    }

protected:
    // Made by each panel among its other children, which keep their order.
    void addCloseButton (const juce::String& help) { closeButton = makeTransparentButton (*this, *this, "X", "Close", help); }

    void paintCloseMark (juce::Graphics& g) { drawCloseMark (g, *closeButton, scale); }

    std::unique_ptr<juce::TextButton> closeButton;
};
