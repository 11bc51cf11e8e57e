#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a window square where the desktop lets it. The framework hands a resize
// made through the native frame straight to the window, past its constrainer: once
// the resizing has paused, this asks for the square the constrainer gives. Where
// the desktop decides the size (maximised, full-screen, tiled), it asks nothing;
// where a manager refuses without a word (i3's tiles), the window reads the size it
// was given after a while, and keeps it. The page is drawn whole in any size.
class SquareKeeper : private juce::Timer
{
public:
    explicit SquareKeeper (juce::ResizableWindow& windowToKeep)
        : window (windowToKeep)
    {
    }

    ~SquareKeeper() override { stopTimer(); }

    // From the window's resized().
    void windowResized();

    static constexpr int settleMs = 300, answerWaitMs = 300;

private:
    void timerCallback() override;

    juce::ResizableWindow& window;
    bool asked = false;                 // waiting for the answer to a request to square
    juce::Rectangle<int> askedToSquare; // the last size given that the window asked to square

    JUCE_DECLARE_NON_COPYABLE (SquareKeeper)
};
