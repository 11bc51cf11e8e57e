// The peer of the installer in the window-map benchmark: the framework's own
// window of the same size and title bar, with nothing in it, mapped once at
// its final size.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int pageSize = 600;

class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "om_installer"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        window =
            std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::black, juce::DocumentWindow::allButtons, false);
        window->setUsingNativeTitleBar (true);
        window->setResizable (true, true);
        window->centreWithSize (pageSize, pageSize);
        window->addToDesktop();
        window->setVisible (true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new BareWindowApplication(); }

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
