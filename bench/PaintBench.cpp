// One full paint of the main page into an image at 600 and 1200 pixels, against
// a peer in the same run: filling the same image with one colour.
#include "page/MainComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
// Sorts the timings and takes the one at index size / 2, so 500 runs give the 251st smallest, with
// no averaging of the middle pair. The runs count must be at least 1, as an empty list has no such
// element.
double medianMicroseconds (int runs, const std::function<void()>& work)
{
    std::vector<double> times;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("om_bench_paint");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        // The inner block ends the page's life before its home folder is deleted and while JUCE is
        // still initialised.
        MainComponent page;

        for (const int size : { 600, 1200 })
        {
            page.setSize (size, size);
            juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
            juce::Graphics g (image);

            // Calls paint directly, so JUCE does not go on to the child components as it would
            // when repainting a window.
            const auto paint = medianMicroseconds (500, [&] { page.paint (g); });
            const auto fill = medianMicroseconds (500, [&] { g.fillAll (juce::Colours::black); });
            std::printf ("%d x %d: full paint %.0f us (median of 500), plain fill %.0f us, ratio %.1f\n", size, size, paint, fill,
                         paint / fill);
        }
    }

    home.deleteRecursively();
    return 0;
}
