// The page from the keyboard: Tab and Shift+Tab move the focus through the
// controls in reading order, Space and Enter activate the focused one as a click
// would, Escape closes the panel in front. The focus mark shows once
// the keyboard is used and hides again at the next click, as desktop toolkits do.
#include "MainComponent.h"

std::vector<juce::Component*> MainComponent::focusOrder() const
{
    if (auto* panel = openPanel())
    {
        if (panel == eulaPanel.get())
            return eulaPanel->focusOrder();

        if (panel == detailsPanel.get())
            return detailsPanel->focusOrder();

        return supportPanel->focusOrder();
    }

    std::vector<juce::Component*> controls { formatButtons[0].get(), formatButtons[1].get(), formatButtons[2].get(),
                                             selectAllButton.get(),  extraButtons[0].get(),  extraButtons[1].get(),
                                             extraButtons[2].get(),  extraButtons[3].get(),  installButton.get() };

    if (detailsButton->isVisible())
        controls.push_back (detailsButton.get());

    return controls;
}

// The licence, support or details panel on the page, the one in front when several are.
juce::Component* MainComponent::openPanel() const
{
    juce::Component* front = nullptr;

    for (auto* panel : { static_cast<juce::Component*> (eulaPanel.get()), static_cast<juce::Component*> (supportPanel.get()),
                         static_cast<juce::Component*> (detailsPanel.get()) })
        if (panel != nullptr && panel->getParentComponent() == this && panel->isVisible()
            && (front == nullptr || getIndexOfChildComponent (panel) > getIndexOfChildComponent (front)))
            front = panel;

    return front;
}

juce::Button* MainComponent::openerOf (const juce::Component& panel) const
{
    if (&panel == detailsPanel.get())
        return detailsButton.get();

    return &panel == eulaPanel.get() ? extraButtons[0].get() : extraButtons[3].get();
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

    if (eulaPanel != nullptr)
        eulaPanel->focusMarkVisible = shouldShow;

    if (supportPanel != nullptr)
        supportPanel->focusMarkVisible = shouldShow;

    if (detailsPanel != nullptr)
        detailsPanel->focusMarkVisible = shouldShow;

    repaint();
}
