// The scale a desktop asks of X11 programs through its X resources (xrdb), as the
// window reads it.
#include "app/DesktopHints.h"

#include <gtest/gtest.h>

TEST (DesktopHints, TheScaleComesFromXftDpi)
{
    struct Case
    {
        const char* resources;
        std::optional<double> scale;
    };

    for (const auto& c : {
             Case { "Xft.dpi:\t192\n", 2.0 },                                                 // KDE Plasma at 200 %
             Case { "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t144\n", 1.5 },           // among others, at 150 %
             Case { "Xft.dpi: 120", 1.25 },                                                   // no line end, a space
             Case { "Xft.dpi:\t96\n", std::nullopt },                                         // scale 1
             Case { "Xft.dpi:\t72\n", std::nullopt },                                         // never smaller than the page
             Case { "Xft.dpi:\t960\n", 4.0 },                                                 // at most 4
             Case { "", std::nullopt },                                                       // no resources
             Case { "Xft.dpix:\t192\n*dpi:\t192\n", std::nullopt },                           // other names
             Case { "Xft.dpi:\t192 dots\n", std::nullopt },                                   // not a number alone
             Case { "Xft.dpi:\t\n", std::nullopt }, Case { "Xft.dpi:\tnan\n", std::nullopt }, // nothing usable
         })
    {
        SCOPED_TRACE (c.resources);
        EXPECT_EQ (scaleAskedBy (c.resources), c.scale);
    }
}
