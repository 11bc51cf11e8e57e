// The pass as the page runs it: in the background, each format's outcome with its
// reason, and a line for each in the install log.
#include "BackgroundPass.h"
#include "TestHelpers.h"

#include <csignal>
#include <future>
#include <sys/resource.h>

namespace
{
// Runs a pass in the background and waits for its outcome.
Installer::PassOutcome runInBackground (BackgroundPass::Request request)
{
    std::promise<Installer::PassOutcome> result;
    BackgroundPass pass;
    EXPECT_TRUE (pass.start (std::move (request), [&result] (const Installer::PassOutcome& outcome) { result.set_value (outcome); }));
    auto future = result.get_future();
    EXPECT_EQ (future.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    return future.get();
}

BackgroundPass::Request requestFor (const juce::File& home, std::array<bool, numFormats> selected, bool uninstall = false)
{
    return { selected,
             uninstall,
             Settings::defaultInstallFolders (home),
             {},
             "Halcyra",
             Installer::embeddedArchives(),
             InstallLog::fileFor (home) };
}

juce::StringArray logLines (const juce::File& home)
{
    return juce::StringArray::fromLines (InstallLog::fileFor (home).loadFileAsString().trim());
}

// For the test's lifetime: a file size limit, as a disk that fills up at that size.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        const rlimit limit { bytes, previous.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit() { ::setrlimit (RLIMIT_FSIZE, &previous); }

    rlimit previous {};
};
} // namespace

TEST (Pass, RunsInTheBackgroundAndLogsEachFormat)
{
    TemporaryHome home;
    const auto started = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
    const auto outcome = runInBackground (requestFor (home.folder, { true, false, true }));

    EXPECT_TRUE (outcome.succeeded());
    ASSERT_EQ (outcome.formats.size(), 2u);
    EXPECT_TRUE (home.folder.getChildFile (".vst3/Halcyra.vst3").isDirectory());
    EXPECT_TRUE (home.folder.getChildFile (".lv2/Halcyra.lv2").isDirectory());

    // Local time, what was done, the format, the bundle path, ok.
    const auto lines = logLines (home.folder);
    ASSERT_EQ (lines.size(), 2);
    const auto fields = juce::StringArray::fromTokens (lines[0], "\t", "");
    ASSERT_EQ (fields.size(), 5) << lines[0];
    const auto when = juce::Time::fromISO8601 (fields[0].replaceCharacter (' ', 'T'));
    EXPECT_GE (when.toMilliseconds() + 1000, started.toMilliseconds()) << fields[0];
    EXPECT_EQ (fields[1], "install");
    EXPECT_EQ (fields[2], "VST3");
    EXPECT_EQ (fields[3], home.folder.getChildFile (".vst3/Halcyra.vst3").getFullPathName());
    EXPECT_EQ (fields[4], "ok");
    EXPECT_TRUE (lines[1].contains ("\tinstall\tLV2\t"));

    runInBackground (requestFor (home.folder, { false, false, true }, true));
    EXPECT_TRUE (logLines (home.folder)[2].contains ("\tuninstall\tLV2\t")) << logLines (home.folder).joinIntoString ("\n");
}

TEST (Pass, EachFailureSaysWhichFormatWhereAndWhy)
{
    TemporaryHome home;
    const auto clap = home.folder.getChildFile (".clap");
    ASSERT_TRUE (clap.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + clap.getFullPathName().quoted()), 0);

    auto request = requestFor (home.folder, { true, true, true });
    request.installFolders[0] = juce::File();
    request.folderProblems[0] = Settings::whyRefused ("Music/plugins");
    const auto outcome = runInBackground (request);

    ASSERT_EQ (outcome.formats.size(), 3u);
    EXPECT_FALSE (outcome.succeeded());
    EXPECT_EQ (outcome.formats[0].result.getErrorMessage(), "no install folder: the settings file names a relative path");
    EXPECT_EQ (outcome.formats[1].result.getErrorMessage(),
               "cannot create a staging folder in " + clap.getFullPathName() + ": Operation not permitted");
    EXPECT_TRUE (outcome.formats[2].result.wasOk());

    const auto lines = logLines (home.folder);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].endsWith ("\tVST3\t-\tno install folder: the settings file names a relative path")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("Operation not permitted")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("\tLV2\t" + home.folder.getChildFile (".lv2/Halcyra.lv2").getFullPathName() + "\tok")) << lines[2];
}

// A full disk names the file as the user knows it, not its place in the staging folder.
TEST (Pass, AFullDiskNamesTheFileAndTheSystemsReason)
{
    TemporaryHome home;
    Installer::PassOutcome outcome;
    {
        const FileSizeLimit limit (100000);
        outcome = runInBackground (requestFor (home.folder, { true, false, false }));
    }

    ASSERT_EQ (outcome.formats.size(), 1u);
    EXPECT_EQ (outcome.formats[0].result.getErrorMessage(),
               "cannot write "
                   + home.folder.getChildFile (".vst3/Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so").getFullPathName()
                   + ": File too large");
    EXPECT_TRUE (logLines (home.folder)[0].endsWith ("Halcyra.so: File too large"));
}

// The log is a record, never a condition: a state folder that cannot be written
// changes nothing about the pass.
TEST (Pass, AnUnwritableLogChangesNothing)
{
    TemporaryHome home;
    const auto state = home.folder.getChildFile (".local/state");
    ASSERT_TRUE (state.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + state.getFullPathName().quoted()), 0);

    const auto outcome = runInBackground (requestFor (home.folder, { false, true, false }));
    EXPECT_TRUE (outcome.succeeded());
    EXPECT_TRUE (home.folder.getChildFile (".clap/Halcyra.clap").existsAsFile());
    EXPECT_FALSE (InstallLog::fileFor (home.folder).exists());

    Installer::PassOutcome one;
    one.formats.push_back ({ 1, home.folder.getChildFile (".clap/Halcyra.clap"), juce::Result::ok() });
    EXPECT_TRUE (InstallLog::append (InstallLog::fileFor (home.folder), one, false, juce::Time::getCurrentTime()).failed());
}

TEST (Pass, TheLogLivesInTheStateFolderAndIsRotatedOnceAtOneMebibyte)
{
    TemporaryHome home;
    EXPECT_EQ (InstallLog::fileFor (home.folder), home.folder.getChildFile (".local/state/om_installer/install.log"));

    for (const auto& [value, expected] :
         { std::pair { home.folder.getChildFile ("state").getFullPathName(), home.folder.getChildFile ("state") },
           std::pair { juce::String ("relative/state"), home.folder.getChildFile (".local/state") } })
    {
        ::setenv ("XDG_STATE_HOME", value.toRawUTF8(), 1);
        EXPECT_EQ (InstallLog::fileFor (home.folder), expected.getChildFile ("om_installer/install.log")) << value;
    }

    ::unsetenv ("XDG_STATE_HOME");

    const auto log = InstallLog::fileFor (home.folder);
    Installer::PassOutcome one;
    one.formats.push_back ({ 1, home.folder.getChildFile (".clap/Halcyra.clap"), juce::Result::ok() });

    ASSERT_TRUE (InstallLog::append (log, one, false, juce::Time::getCurrentTime()).wasOk());
    const auto firstLine = log.loadFileAsString();
    ASSERT_TRUE (log.appendText (juce::String::repeatedString ("x", (1 << 20) - firstLine.length()), false, false, nullptr));

    ASSERT_TRUE (InstallLog::append (log, one, true, juce::Time::getCurrentTime()).wasOk());
    EXPECT_EQ (log.getSiblingFile ("install.log.1").getSize(), 1 << 20);
    EXPECT_EQ (logLines (home.folder).size(), 1);
    EXPECT_TRUE (logLines (home.folder)[0].contains ("\tuninstall\tCLAP\t"));
}

// One pass at a time; an owner that goes away waits for the running one, so the
// program's own exit never leaves a bundle half swapped.
TEST (Pass, OneAtATimeAndWaitedForOnClose)
{
    TemporaryHome home;
    const auto folder = home.folder.getChildFile (".lv2");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // Another run holds the folder for a second: the pass waits its turn.
    juce::ChildProcess holder;
    ASSERT_TRUE (holder.start (juce::StringArray { "flock", folder.getFullPathName(), "sleep", "1" }));
    juce::Thread::sleep (200);

    std::atomic<bool> called { false };
    {
        BackgroundPass pass;
        ASSERT_TRUE (
            pass.start (requestFor (home.folder, { false, false, true }), [&called] (const Installer::PassOutcome&) { called = true; }));
        EXPECT_TRUE (pass.isRunning());
        EXPECT_FALSE (pass.start (requestFor (home.folder, { true, false, false }), [] (const Installer::PassOutcome&) {}))
            << "a second pass while one runs";
    }

    EXPECT_TRUE (home.folder.getChildFile (".lv2/Halcyra.lv2/manifest.ttl").existsAsFile()) << "the pass finished before its owner went";
    EXPECT_FALSE (home.folder.getChildFile (".vst3").exists());
    EXPECT_FALSE (called) << "an owner that has gone is not called";
    holder.waitForProcessToFinish (10000);
}
