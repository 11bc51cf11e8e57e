#include "app/DesktopHints.h"
#include "app/DisplayCheck.h"
#include "app/SquareKeeper.h"
#include "app/XEventQueueWatch.h"
#include "core/HomeCheck.h"
#include "page/PageFrame.h"
#include "product/ProjectInfo.h"

#include <cstdio>
#include <cstdlib>

class om_installerApplication : public juce::JUCEApplication
{
public:
    om_installerApplication() = default;
    ~om_installerApplication() override = default;

    const juce::String getApplicationName() override { return ProjectInfo::projectName; }
    const juce::String getApplicationVersion() override { return ProjectInfo::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Without a display the framework cannot make a window: say why and end, writing nothing.
        if (const auto trouble = displayTrouble(); trouble != DisplayTrouble::none)
        {
            std::fputs (messageFor (trouble).c_str(), stderr);
            setApplicationReturnValue (1);
            quit();
            return;
        }

        followDesktopScale();
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }
    void shutdown() override { mainWindow = nullptr; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons, false)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new PageFrame(), true);
            setResizable (true, true);
            getConstrainer()->setFixedAspectRatio (1.0);
            centreWithSize (getWidth(), getHeight());

            // On the desktop only once it is set up: the framework would otherwise show
            // an empty 128 x 128 window in the screen's corner while the page is built,
            // and replace it when the window becomes resizable.
            addToDesktop();
            askToFloat (*this);

            // The keys go to the page, which moves the focus through its controls.
            setWantsKeyboardFocus (false);
            setVisible (true);
            static_cast<PageFrame*> (getContentComponent())->page.grabKeyboardFocus();
        }

        ~MainWindow() override = default;

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

        void resized() override
        {
            DocumentWindow::resized();
            squareKeeper.windowResized();
        }

    private:
        SquareKeeper squareKeeper { *this };
        XEventQueueWatch eventQueueWatch { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new om_installerApplication(); }

int main (int argc, char* argv[])
{
    if (const auto* variable = unusableFolderVariable())
    {
        std::fputs (unusableFolderVariableMessage ("om_installer", variable).c_str(), stderr);
        return 1;
    }

    treatAnEmptyHomeAsUnset();

    if (const auto others = rootInAnotherUsersFolder())
    {
        std::fputs (rootInAnotherUsersFolderMessage (*others).c_str(), stderr);
        return 1;
    }

    // The page writes its settings file in the home folder at start.
    if (const auto why = whyNoUsableHome(); ! why.empty())
    {
        std::fprintf (stderr, "om_installer: %s\n", why.c_str());
        return 1;
    }

    // Plain sudo gives root its own home: the plug-ins would go to root's folders,
    // where the user's hosts never look.
    if (const auto user = rootStartedForUser(); ! user.empty())
    {
        std::fprintf (stderr,
                      "om_installer installs for one user: run it without sudo, as %s "
                      "(to install for every account: sudo om_installer-cli install --system)\n",
                      user.c_str());
        return 1;
    }

    // The page draws only with the typefaces it carries. The framework opens every
    // font file of the system (hundreds on a desktop) when the first typeface is
    // made, unless this names the folders to look in: name one that holds none.
    ::setenv ("JUCE_FONT_PATH", "/nonexistent", 1);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
