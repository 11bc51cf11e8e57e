/*
 * One timer serves two waits, told apart by asked: first for the resizing to pause, then for the
 * desktop's answer to the square that was asked for.
 */
#include "app/SquareKeeper.h"

#include "app/DesktopHints.h"

void SquareKeeper::windowResized()
{
    if (! window.isOnDesktop() || window.getWidth() == window.getHeight() || window.getLocalBounds() == askedToSquare)
        return;

    asked = false;
    startTimer (settleMs);
}

void SquareKeeper::timerCallback()
{
    stopTimer();

    if (asked)
    {
        asked = false;
        readTheGivenSize (window);
        return;
    }

    if (window.getWidth() == window.getHeight() || window.getLocalBounds() == askedToSquare || sizeIsTheDesktops (window))
        return;

    // Remembered before asking, so that the same size given back starts no second request.
    askedToSquare = window.getLocalBounds();
    asked = true;
    window.getConstrainer()->checkComponentBounds (&window);
    startTimer (answerWaitMs);
}
