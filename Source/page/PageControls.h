#pragma once

#include <juce_graphics/juce_graphics.h>

// Every clickable control of the page, in the order Tab visits them: its name (the
// button's, which clicks are dispatched by), what assistive technology calls it, its
// help-line text, its place and what a click does.
namespace PageControls
{
// The page is laid out on a 100 x 100 grid; one unit is scale pixels.
struct Place
{
    float x, y, w, h;
    juce::Rectangle<int> at (float unit) const { return (juce::Rectangle<float> (x, y, w, h) * unit).toNearestInt(); }
};

enum class Click
{
    toggleFormat,
    selectAll,
    openEula,
    openManual,
    openWebsite,
    openSupport,
    install,
    openDetails
};

struct Control
{
    const char* name;
    const char* title;
    const char* help;        // null where the page words it: a format's state, the trouble DETAILS tells
    const char* description; // for assistive technology while the help text is empty
    Place place;
    Click click;
};

inline constexpr Control all[] {
    { "VST3", "VST3 format", nullptr, "", { 4.0f, 30.0f, 45.0f, 10.0f }, Click::toggleFormat },
    { "CLAP", "CLAP format", nullptr, "", { 51.0f, 30.0f, 45.0f, 10.0f }, Click::toggleFormat },
    { "LV2", "LV2 format", nullptr, "", { 4.0f, 42.0f, 45.0f, 10.0f }, Click::toggleFormat },
    { "SELECT_ALL", "Select all", "", "Select every format", { 80.0f, 22.5f, 16.0f, 4.0f }, Click::selectAll },
    { "EULA", "License agreement", "Click to read End-User License Agreement", "", { 4.0f, 73.5f, 10.0f, 10.0f }, Click::openEula },
    { "MANUAL", "Manual", "Click to open product manual in your web browser", "", { 15.5f, 73.5f, 10.0f, 10.0f }, Click::openManual },
    { "WEBSITE",
      "Website",
      "Click to open product page on the Ostrel Mave website",
      "",
      { 27.0f, 73.5f, 10.0f, 10.0f },
      Click::openWebsite },
    { "SUPPORT", "Support", "Email and Discord support", "", { 38.5f, 73.5f, 10.0f, 10.0f }, Click::openSupport },
    { "INSTALL",
      "Install",
      "Click to install selected. Shift-click to uninstall selected",
      "",
      { 86.0f, 73.5f, 10.0f, 10.0f },
      Click::install },
    // Over the help line.
    { "DETAILS", "Details", nullptr, "Details of the last trouble", { 4.0f, 90.0f, 92.0f, 3.0f }, Click::openDetails },
};

// The control of that name; null for none.
inline const Control* named (const juce::String& name)
{
    for (const auto& control : all)
        if (name == control.name)
            return &control;

    return nullptr;
}

// The control a click opens that panel from.
inline const Control& opening (Click click)
{
    for (const auto& control : all)
        if (control.click == click)
            return control;

    jassertfalse;
    return all[0];
}
} // namespace PageControls
