#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The framework handles X events when the connection becomes readable. When it
// waits for a reply elsewhere (after every paint it asks whether the paint is
// done), Xlib reads whatever events came meanwhile into its queue, and nothing is
// left on the connection to wake the loop: a click or a close request then waits
// for the next event from the server, forever on a quiet desktop. This looks at
// the queue a few times a second and, when events wait there, sends the window an
// event of its own, whose arrival makes the framework handle them all in order.
class XEventQueueWatch : private juce::Timer
{
public:
    explicit XEventQueueWatch (juce::Component& window);
    ~XEventQueueWatch() override;

    static constexpr int intervalMs = 50;

private:
    void timerCallback() override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (XEventQueueWatch)
};
