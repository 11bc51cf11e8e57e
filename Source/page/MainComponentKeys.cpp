// The page from the keyboard: Tab and Shift+Tab move the focus through the
// controls in reading order, Space and Enter activate the focused one as a click
// would, Escape closes the panel in front. The focus mark shows once
// the keyboard is used and hides again at the next click, as desktop toolkits do.
#include "page/MainComponent.h"

std::vector<juce::Component*> MainComponent::focusOrder() const
{
    if (auto* panel = openPanel())
        return panel->focusOrder();

    std::vector<juce::Component*> controls;

    for (const auto& control : PageControls::all)
        if (auto* button = buttonFor (control); button->isVisible())
            controls.push_back (button);

    return controls;
}

// The licence, support or details panel on the page, the one in front when several are.
OverlayPanel* MainComponent::openPanel() const
{
    OverlayPanel* front = nullptr;

    for (auto* panel : overlays())
        if (panel != nullptr && panel->getParentComponent() == this && panel->isVisible()
            && (front == nullptr || getIndexOfChildComponent (panel) > getIndexOfChildComponent (front)))
            front = panel;

    return front;
}

juce::Button* MainComponent::openerOf (const juce::Component& panel) const
{
    using PageControls::Click;
    const auto click = &panel == eulaPanel.get() ? Click::openEula : &panel == supportPanel.get() ? Click::openSupport : Click::openDetails;
    return buttonFor (PageControls::opening (click));
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        const auto controls = focusOrder();
        const auto current =
            std::find_if (controls.begin(), controls.end(), [] (juce::Component* c) { return c->hasKeyboardFocus (true); });
        const auto count = (int) controls.size();
        auto index = current == controls.end() ? (key.getModifiers().isShiftDown() ? 0 : -1) : (int) (current - controls.begin());
        index = (index + (key.getModifiers().isShiftDown() ? count - 1 : 1)) % count;

        showFocusMark (true);
        auto* control = controls[(size_t) index];
        control->grabKeyboardFocus();

        // A page control the focus reaches says on the help line what it does, as the pointer's arrival does.
        if (control->getParentComponent() == this)
            if (const auto text = helpTextFor (control->getName()); text.isNotEmpty())
                helpLabel->setText (text, juce::dontSendNotification);

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (auto* panel = openPanel())
        {
            removeChildComponent (panel);
            return true;
        }

        return false;
    }

    // (Enter reaches a button first: it clicks itself.)
    if (key.isKeyCode (juce::KeyPress::spaceKey))
    {
        if (auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent()); button != nullptr && isParentOf (button))
        {
            showFocusMark (true);

            // The page's own controls act at once, with Shift held INSTALL uninstalls
            // as Shift-click does; a panel's button clicks itself.
            if (button->getParentComponent() == this)
            {
                modifierKeysChanged (key.getModifiers());
                buttonClicked (button);
            }
            else
            {
                button->triggerClick();
            }

            return true;
        }
    }

    return false;
}

// Shift pressed with the pointer outside the window reaches the focused control,
// not the page: follow it here too.
bool MainComponent::keyStateChanged (bool)
{
    modifierKeysChanged (juce::ModifierKeys::getCurrentModifiersRealtime());
    return false;
}

void MainComponent::focusOfChildComponentChanged (FocusChangeType) { repaint(); }

void MainComponent::childrenChanged()
{
    // A panel that closed gives the focus back to the control that opened it.
    if (lastPanel != nullptr && lastPanel->getParentComponent() != this)
    {
        auto* opener = openerOf (*lastPanel);
        lastPanel = openPanel();

        if (hasKeyboardFocus (false))
            opener->grabKeyboardFocus();
    }
}

void MainComponent::mouseDown (const juce::MouseEvent&) { showFocusMark (false); }

void MainComponent::showFocusMark (bool shouldShow)
{
    if (focusMarkVisible == shouldShow)
        return;

    focusMarkVisible = shouldShow;

    for (auto* panel : overlays())
        if (panel != nullptr)
            panel->focusMarkVisible = shouldShow;

    repaint();
}
