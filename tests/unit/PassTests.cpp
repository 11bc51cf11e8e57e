// The pass as the page runs it: in the background, each format's outcome with its
// reason, and a line for each in the install log.
#include "core/BackgroundPass.h"
#include "core/FileOps.h"
#include "helpers/DefaultPlaces.h"
#include "helpers/TestHelpers.h"

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
    return Pass::requestFor (defaultPlaces (home), selected, uninstall);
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

    // Local time, what was done, the format, the bundle path, ok, what was found.
    const auto lines = logLines (home.folder);
    ASSERT_EQ (lines.size(), 2);
    const auto fields = juce::StringArray::fromTokens (lines[0], "\t", "");
    ASSERT_EQ (fields.size(), 6) << lines[0];
    const auto when = juce::Time::fromISO8601 (fields[0].replaceCharacter (' ', 'T'));
    EXPECT_GE (when.toMilliseconds() + 1000, started.toMilliseconds()) << fields[0];
    EXPECT_EQ (fields[1], "install");
    EXPECT_EQ (fields[2], "VST3");
    EXPECT_EQ (fields[3], home.folder.getChildFile (".vst3/Halcyra.vst3").getFullPathName());
    EXPECT_EQ (fields[4], "ok");
    EXPECT_EQ (fields[5], "install");
    EXPECT_TRUE (lines[1].contains ("\tinstall\tLV2\t"));

    // The window replaces what is there without comparing it.
    runInBackground (requestFor (home.folder, { false, false, true }));
    EXPECT_TRUE (logLines (home.folder)[2].endsWith ("\tok\treplace")) << logLines (home.folder).joinIntoString ("\n");

    runInBackground (requestFor (home.folder, { false, false, true }, true));
    runInBackground (requestFor (home.folder, { false, false, true }, true));
    EXPECT_TRUE (logLines (home.folder)[3].contains ("\tuninstall\tLV2\t")) << logLines (home.folder).joinIntoString ("\n");
    EXPECT_TRUE (logLines (home.folder)[3].endsWith ("\tok\tremove")) << logLines (home.folder).joinIntoString ("\n");
    EXPECT_TRUE (logLines (home.folder)[4].endsWith ("\tok\tabsent")) << logLines (home.folder).joinIntoString ("\n");
}

TEST (Pass, EachFailureSaysWhichFormatWhereAndWhy)
{
    TemporaryHome home;
    const auto clap = home.folder.getChildFile (".clap");
    ASSERT_TRUE (clap.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + clap.getFullPathName().quoted()), 0);

    auto request = requestFor (home.folder, { true, true, true });
    request.installFolders[vst3Format] = juce::File();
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
    EXPECT_TRUE (lines[0].endsWith ("\tVST3\t-\tno install folder: the settings file names a relative path\tinstall")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith ("Operation not permitted\tinstall")) << lines[1];
    EXPECT_TRUE (lines[2].endsWith ("\tLV2\t" + home.folder.getChildFile (".lv2/Halcyra.lv2").getFullPathName() + "\tok\tinstall"))
        << lines[2];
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
    EXPECT_TRUE (logLines (home.folder)[0].endsWith ("Halcyra.so: File too large\tinstall"));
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

// One pass at a time. An owner that goes away while its pass only waits for another
// installer stops the wait at once (nothing has changed yet) rather than holding up
// the window's close, and is never called afterwards. (An owner that goes while
// the pass works waits for it: the window tests close during a slow pass.)
TEST (Pass, OneAtATimeAndAWaitStoppedOnClose)
{
    TemporaryHome home;
    const auto folder = home.folder.getChildFile (".lv2");
    HeldLock other (folder);

    std::atomic<bool> called { false }, waiting { false };
    juce::uint32 closedAfter = 0;
    {
        BackgroundPass pass;
        ASSERT_TRUE (pass.start (
            requestFor (home.folder, { false, false, true }), [&called] (const Installer::PassOutcome&) { called = true; },
            [&waiting] (const juce::File& held) { waiting = held.getFileName() == ".lv2"; }));
        EXPECT_TRUE (pass.isRunning());
        EXPECT_FALSE (pass.start (requestFor (home.folder, { true, false, false }), [] (const Installer::PassOutcome&) {}))
            << "a second pass while one runs";
        ASSERT_TRUE (waitUntil ([&waiting] { return waiting.load(); })) << "told that it waits";
        closedAfter = juce::Time::getMillisecondCounter();
    }
    closedAfter = juce::Time::getMillisecondCounter() - closedAfter;

    EXPECT_LT (closedAfter, (juce::uint32) BackgroundPass::closeWaitMs) << "the close did not wait for the pass's time limit";
    EXPECT_FALSE (FileOps::existsNoFollow (folder.getChildFile ("Halcyra.lv2"))) << "nothing changed";
    EXPECT_FALSE (called) << "an owner that has gone is not called";
}

// A pass has ended once its owner hears of it, though its log line may still wait
// for its turn (here another copy holds the log): INSTALL clicked at once starts the
// next pass rather than doing nothing, and the log keeps both lines in order.
TEST (Pass, TheNextPassStartsWhileTheLastLogLineWaitsItsTurn)
{
    TemporaryHome home;
    auto first = requestFor (home.folder, { false, false, true });
    const auto locks = first.log.getSiblingFile ("locks");
    ASSERT_TRUE (locks.createDirectory().wasOk());
    ASSERT_EQ (::chmod (locks.getFullPathName().toRawUTF8(), 0700), 0);
    const int turn = ::open (locks.getChildFile ("install.log.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TRUE (turn >= 0 && ::flock (turn, LOCK_EX | LOCK_NB) == 0) << "the log's turn held";

    std::promise<void> firstEnded, secondEnded;
    BackgroundPass pass;
    ASSERT_TRUE (pass.start (std::move (first), [&firstEnded] (const Installer::PassOutcome&) { firstEnded.set_value(); }));
    ASSERT_EQ (firstEnded.get_future().wait_for (std::chrono::seconds (60)), std::future_status::ready);
    EXPECT_FALSE (pass.isRunning()) << "ended, though its log line waits";

    ::close (turn);
    ASSERT_TRUE (pass.start (requestFor (home.folder, { true, false, false }),
                             [&secondEnded] (const Installer::PassOutcome&) { secondEnded.set_value(); }));
    ASSERT_EQ (secondEnded.get_future().wait_for (std::chrono::seconds (60)), std::future_status::ready);
    ASSERT_TRUE (pass.waitUntilFinished (60000));

    const auto lines = logLines (home.folder);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("\tinstall\tLV2\t")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("\tinstall\tVST3\t")) << lines[1];
}

// Where the system refuses a thread (a limit on processes: ulimit -u, TasksMax,
// pids.max), a pass does its formats' work on its own thread; a pass that cannot
// start a thread of its own fails with the reason. The program never ends for it.
TEST (Pass, AThreadTheSystemRefusesEndsNothing)
{
    TemporaryFolder home, other;
    const juce::String noThreads = "-o /dev/null -e inject=clone3:error=EAGAIN ";

    juce::String out;
    EXPECT_EQ (runShell (strace + noThreads + driver + " pass install " + home.folder.getFullPathName().quoted() + " 2>&1", &out), 0)
        << out;

    for (const auto& folder : Settings::defaultInstallFolders (home.folder))
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << folder.getFullPathName();

    EXPECT_EQ (
        runShell (strace + noThreads + driver + " background-pass install " + other.folder.getFullPathName().quoted() + " 2>&1", &out), 1)
        << out;
    EXPECT_TRUE (out.contains ("VST3: cannot start the install: Resource temporarily unavailable")) << out;
    EXPECT_FALSE (other.folder.getChildFile (".vst3").exists());
}

// A FIFO at the log's path is not a log: the owner hears the outcome, and the pass
// ends, without waiting for a reader that never comes.
TEST (Pass, AFifoAtTheLogsPathHoldsNothingUp)
{
    TemporaryHome home;
    auto request = requestFor (home.folder, { false, false, true });
    ASSERT_TRUE (request.log.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (request.log.getFullPathName().toRawUTF8(), 0600), 0);

    std::promise<Installer::PassOutcome> result;
    BackgroundPass pass;
    ASSERT_TRUE (pass.start (std::move (request), [&result] (const Installer::PassOutcome& outcome) { result.set_value (outcome); }));
    auto future = result.get_future();
    ASSERT_EQ (future.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    EXPECT_TRUE (future.get().succeeded());
    EXPECT_TRUE (pass.waitUntilFinished (60000)) << "the pass ended";
    EXPECT_FALSE (pass.isRunning());
}

// Formats that share a folder another copy holds wait for it once, together, and
// fail together, untouched.
TEST (Pass, FormatsSharingAHeldFolderWaitForItOnce)
{
    TemporaryFolder root;
    const auto shared = root.folder.getChildFile ("plug-ins");
    HeldLock other (shared);

    std::atomic<int> told { 0 };
    auto waiting = InstallLocks::usualWaiting();
    waiting.timeoutMs = 500;
    waiting.onWait = [&told] (const juce::File&) { ++told; };
    std::array<bool, numFormats> selected { true, true, true };
    const auto outcome =
        Installer::runPass (selected, false, { shared, shared, shared }, "Halcyra", Installer::embeddedArchives(), waiting);

    EXPECT_EQ (told, 1);
    ASSERT_EQ (outcome.formats.size(), 3u);

    for (const auto& format : outcome.formats)
        EXPECT_EQ (format.result.getErrorMessage(), "another installer is still working in " + shared.getFullPathName());

    EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A lock folder reached by two spellings (a home or state folder through a link) is
// one place: the run takes each lock file once and does not wait for itself. The
// same file locked by another run still holds it up, whichever spelling it took.
TEST (Pass, ALockFolderSpelledTwiceIsLockedOnce)
{
    struct Spelling
    {
        const char* name;
        juce::File (*link) (const juce::File& root, const juce::File& locks);
    };

    const Spelling spellings[] = {
        { "the home a link",
          [] (const juce::File& root, const juce::File& locks)
          {
              const auto link = root.getChildFile ("home-link");
              EXPECT_TRUE (root.getChildFile ("home").createSymbolicLink (link, true));
              return link.getChildFile (locks.getRelativePathFrom (root.getChildFile ("home")));
          } },
        { "the state folder a link",
          [] (const juce::File& root, const juce::File&)
          {
              const auto link = root.getChildFile ("state-link");
              EXPECT_TRUE (root.getChildFile ("home/state").createSymbolicLink (link, true));
              return link.getChildFile ("om_installer/locks");
          } },
    };

    for (const auto& spelling : spellings)
    {
        SCOPED_TRACE (spelling.name);
        TemporaryFolder root;
        const auto locks = root.folder.getChildFile ("home/state/om_installer/locks");
        root.folder.getChildFile ("home/state").createDirectory();
        const auto plugins = root.folder.getChildFile ("plug-ins");
        InstallLocks::Waiting waiting;
        waiting.lockFolders = { locks, spelling.link (root.folder, locks) };
        waiting.timeoutMs = 20000;

        {
            const InstallLocks::Held held ({ plugins }, waiting);
            EXPECT_TRUE (held.result.wasOk()) << held.result.getErrorMessage();
        }

        HeldLock other (plugins, locks);
        waiting.timeoutMs = 200;
        const InstallLocks::Held held ({ plugins }, waiting);
        EXPECT_EQ (held.result.getError(), EBUSY) << "another run's lock still counts";
    }
}

// Two copies rotating the log at once keep its history. One copy is held between
// its look at the log's size and its move of the log, and the other logs meanwhile:
// the history must still be in install.log.1 afterwards.
TEST (Pass, TwoCopiesRotatingTheLogKeepItsHistory)
{
    TemporaryFolder root;
    const auto log = root.folder.getChildFile ("install.log");
    ASSERT_TRUE (log.replaceWithText (juce::String::repeatedString ("x", 1 << 20) + "\nthe history\n"));
    const auto trace = root.folder.getChildFile ("held.trace");

    juce::ChildProcess held;
    ASSERT_TRUE (held.start (juce::StringArray { "sh", "-c",
                                                 strace + "-e trace=rename -e inject=rename:delay_enter=3000000 -o "
                                                     + trace.getFullPathName().quoted() + " " + driver + " log "
                                                     + log.getFullPathName().quoted() }));
    ASSERT_TRUE (waitUntil ([&trace] { return trace.loadFileAsString().contains ("rename("); })) << "held at its move";
    EXPECT_EQ (runShell (driver + " log " + log.getFullPathName().quoted()), 0);
    ASSERT_TRUE (held.waitForProcessToFinish (60000));
    EXPECT_EQ (held.getExitCode(), 0u);

    EXPECT_TRUE (log.getSiblingFile ("install.log.1").loadFileAsString().contains ("the history"));
    EXPECT_EQ (juce::StringArray::fromLines (log.loadFileAsString().trim()).size(), 2) << "both lines in the new log";
}

// Another user's lock on the state folder (which others may open) neither holds up
// the log nor drops its line: the log's turn is a file no one else may open.
TEST (Pass, ALockOnTheStateFolderHoldsUpNoLogLine)
{
    TemporaryFolder root;
    const auto log = root.folder.getChildFile ("install.log");
    const int folder = ::open (root.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE (folder >= 0 && ::flock (folder, LOCK_SH) == 0) << "held as another user could";

    juce::String out;
    EXPECT_EQ (runShell (driver + " log " + log.getFullPathName().quoted() + " 2>&1", &out), 0) << out;
    EXPECT_EQ (juce::StringArray::fromLines (log.loadFileAsString().trim()).size(), 1);
    ::close (folder);
}

// In a state folder shared with others (a group's, or one every user may write in),
// what another user put there is never followed: an "om_installer" that leads to
// another folder of this user's, or one of theirs whose "locks" leads into this
// user's documents. The pass installs; nothing of this user's changes.
TEST (Pass, LinksPlantedInASharedStateFolderAreNeverFollowed)
{
    TemporaryFolder shared, home;
    ASSERT_EQ (runShell ("chmod 1777 " + shared.folder.getFullPathName().quoted()), 0);
    const auto planted = shared.folder.getChildFile ("om_installer");
    const auto mine = home.folder.getChildFile ("mine"), documents = home.folder.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory().wasOk() && mine.createDirectory().wasOk());
    ASSERT_TRUE (mine.getChildFile ("install.log").replaceWithText (juce::String::repeatedString ("x", 1 << 20)));
    ASSERT_TRUE (mine.getChildFile ("install.log.1").replaceWithText ("precious"));
    const juce::String asOther = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const auto pass = "env -u XDG_RUNTIME_DIR XDG_STATE_HOME=" + shared.folder.getFullPathName().quoted() + " HOME="
        + home.folder.getFullPathName().quoted() + " " + driver + " background-pass install " + home.folder.getFullPathName().quoted();

    ASSERT_EQ (runShell (asOther + "ln -s " + mine.getFullPathName().quoted() + " " + planted.getFullPathName().quoted()), 0);
    juce::String out;
    EXPECT_EQ (runShell (pass + " 2>&1", &out), 0) << out;
    EXPECT_EQ (mine.getChildFile ("install.log.1").loadFileAsString(), "precious");
    EXPECT_EQ (mine.getChildFile ("install.log").getSize(), 1 << 20);
    EXPECT_EQ (mine.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    ASSERT_TRUE (planted.deleteFile());
    ASSERT_EQ (runShell (asOther + "sh -c 'mkdir -m 777 " + planted.getFullPathName() + " && ln -s " + documents.getFullPathName() + " "
                         + planted.getChildFile ("locks").getFullPathName() + "'"),
               0);
    EXPECT_EQ (runShell (pass + " 2>&1", &out), 0) << out;
    EXPECT_EQ (documents.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no lock file in this user's documents";
    EXPECT_TRUE (home.folder.getChildFile (".lv2/Halcyra.lv2").isDirectory());
}
