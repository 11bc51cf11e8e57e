/*
 * Carries out one parsed command line and turns its result into an exit status. Commands that only
 * print text are answered first; the rest pass through the refusals, then the umask and the
 * folders are settled and gathered in a Context that the chosen command reads. Install and
 * uninstall share one pass, which plans or runs; status and verify only look. A run with --json
 * puts one document on stdout in place of the lines for a person, so the lines go through the
 * Context, which is silent then.
 */
#include "cli/Commands.h"

#include "cli/SandboxedHosts.h"
#include "core/Accounts.h"
#include "core/Environment.h"
#include "core/HomeCheck.h"
#include "core/Inspect.h"
#include "core/JsonText.h"
#include "core/Pass.h"
#include "core/Reasons.h"
#include "product/Eula.h"
#include "product/ProjectInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace Commands
{
namespace
{
    const juce::String productName = OM_PRODUCT_NAME;
    const juce::String carriedVersion = OM_PLUGIN_VERSION;

    // Text and newline go out in one call, and the flush keeps lines on stdout and stderr in the
    // order they were said when both end in the same pipe or file.
    void print (std::FILE* stream, const juce::String& text)
    {
        std::fputs ((text + "\n").toRawUTF8(), stream);
        std::fflush (stream);
    }

    void say (const juce::String& text) { print (stdout, text); }
    void complain (const juce::String& text) { print (stderr, text); }

    // Words from the system's user database or environment, which the framework must only see as UTF-8.
    juce::String text (const std::string& bytes)
    {
        // The bytes are checked before fromUTF8 sees them; a name that fails is replaced whole by
        // the phrase, so messages built from it stay valid text.
        return isCleanText (bytes.c_str()) ? juce::String::fromUTF8 (bytes.c_str()) : juce::String ("(a name that is not UTF-8 text)");
    }

    // Who may do what: a refusal says what to run instead.
    juce::String refusal (const Options& options)
    {
        // An empty answer means nothing is refused. The tests run from the broadest to the
        // narrowest and the first that objects gives the message, so their order decides which
        // advice a person reads.
        const bool underARoot = options.layout.root != juce::File();
        const bool changes =
            (options.command == Options::Command::install || options.command == Options::Command::uninstall) && ! options.check;

        // Unlike changes, this is true for --check as well: a plan is held to the rules about
        // folders and homes, but needs no root rights.
        const bool passes = options.command == Options::Command::install || options.command == Options::Command::uninstall;

        // Asked before the user id is: under fakeroot geteuid() answers 0, so the next test would
        // let the run through.
        if (changes && options.layout.system && ! underARoot && isFakeRoot())
            return "not really root (fakeroot?): --system installs for every account and needs root: add --root DIR to stage the "
                   "files for a package";

        if (changes && options.layout.system && ! underARoot && ::geteuid() != 0)
            return "--system installs for every account and needs root: run it with sudo (or add --root DIR to stage the "
                   "files for a package)";

        // Root's folders keep out of every home: a plan is refused as its run would be.
        if (passes)
        {
            // The running account is added with the home this run really uses, which the
            // environment can set differently from the user database.
            auto homes = Accounts::peoplesHomes();
            homes.push_back ({ text (UserDatabase::nameOf (::geteuid())), homeFolder() });

            // The verdict on the staging root is final for a pass, empty or not: with a root
            // given, the tests below for --system and for a home folder do not apply.
            if (underARoot)
                return Accounts::whyNotAStagingRoot (options.layout.root, homes);

            // A prefix is judged only together with --system. Without it the prefix is the
            // person's own choice and may lie in a home.
            if (options.layout.system && options.layout.prefix != juce::File())
                if (const auto why = Accounts::whyNotSystemWide ("--prefix", options.layout.prefix, homes); why.isNotEmpty())
                    return why;

            // Folders given one by one are judged as the prefix is, each under the name of its own
            // option, so the message points at the option to change. A format with no folder given
            // is passed over.
            if (options.layout.system)
                for (int format = 0; format < numFormats; ++format)
                    if (const auto& given = options.layout.folders[(size_t) format])
                        if (const auto why = Accounts::whyNotSystemWide (CommandLine::folderOption (format),
                                                                         Settings::folderFromSetting (*given), homes);
                            why.isNotEmpty())
                            return why;
        }

        // Nothing of a home folder's is written for every account, nor for a package.
        if (options.layout.system || underARoot || options.layout.prefix != juce::File())
            return {};

        // Not limited to passes: status and verify are refused here too when root runs with
        // another user's folder in its environment.
        if (const auto others = rootInAnotherUsersFolder())
        {
            const auto variable = text (others->variable), path = text (others->path), owner = text (others->owner);

            // HOME gets its own wording because the remedy differs: the person is told to become
            // that user or use --system, while another variable can also simply be unset.
            return variable == "HOME" ? "root with another user's home folder (" + path + ", " + owner
                    + "'s) would leave files of root's there: run it as that user, or add --system to install "
                      "for every account"
                                      : "root with " + variable + " naming " + path + ", a folder of " + owner
                    + "'s, would leave files of root's there: run it as " + owner + ", or unset " + variable
                    + ", or add --system to install for every account";
        }

        // Only a pass, planned or real, needs a usable home; status and verify go on without one.
        if (const auto why = whyNoUsableHome(); passes && ! why.empty())
            return text (why);

        // Only a real change is refused here, so a plan made with sudo still prints, for root's
        // own folders.
        const auto user = rootStartedForUser();

        if (changes && ! user.empty())
            return "started as root for " + juce::String (user) + ", it would install for root alone: run it without sudo to install for "
                + juce::String (user) + ", or add --system to install for every account";

        return {};
    }

    // What a command needs to know about its run, settled once in run() and read only from then
    // on. It refers to the options rather than copying them, so they must outlive it.
    struct Context
    {
        const Options& options;
        Layout::Places places;
        juce::File userHome;         // where hosts look for a user's own plug-ins
        std::optional<mode_t> umask; // the one every install here runs under (--system's), or none: each run's own
        juce::File shownHome;        // written "~" in what is printed; none where "~" would read as another user's

        juce::String shown (const juce::File& path) const { return Reasons::shownPath (path, shownHome); }

        juce::File bundleOf (int format) const
        {
            // The settings' folder may be empty when there is a problem with it. Callers compare
            // the result with juce::File() before they use it, and take the reason from
            // settings.problems.
            return bundlePathFor (places.settings.installFolders[(size_t) format], productName, format);
        }

        bool selected (int format) const { return options.formats[(size_t) format]; }

        // Lines for a person: none when the run prints a JSON document instead.
        void say (const juce::String& text) const
        {
            if (! options.json)
                print (stdout, text);
        }

        // With --json the same facts stand in the document, as an entry's cause, a warning or the
        // message, so nothing is said twice.
        void complain (const juce::String& text) const
        {
            if (! options.json)
                print (stderr, text);
        }
    };

    juce::String name (int format) { return format_names[format]; }

    juce::String versionOrUnknown (const juce::String& version) { return version.isNotEmpty() ? version : "version unknown"; }

    // How long a pass waits for another installer, and what it says while it waits.
    InstallLocks::Waiting waitingAsOptionsSay (const Context& context)
    {
        // A negative waitMs means that no time was given, and Waiting keeps its own timeout. Zero
        // is a time given, and is passed on.
        InstallLocks::Waiting waiting;

        if (context.options.waitMs >= 0)
            waiting.timeoutMs = context.options.waitMs;

        // The callback keeps a reference to the context, so the Waiting must not be used after the
        // context is gone. The limit is shown in whole seconds, rounded down: a waitMs of 2500
        // reads "at most 2 s".
        waiting.onWait = [&context] (const juce::File& folder)
        {
            context.complain (
                Reasons::waitingFor (folder, context.shownHome) + " (at most "
                + juce::String (context.options.waitMs < 0 ? InstallLocks::defaultTimeoutMs / 1000 : context.options.waitMs / 1000)
                + " s)");
        };

        return waiting;
    }

    // A newer version kept: the whole of what is said of it.
    juce::String keptNewer (const Context& context, const Installer::FormatOutcome& format)
    {
        return context.shown (format.bundlePath) + " holds " + format.before + ", newer than the carried " + carriedVersion
            + ": kept (add --allow-downgrade to replace it)";
    }

    // What a plan says a format needs: "update from 1.0.3", "repair (2 differences)", ...
    juce::String planned (const Installer::FormatOutcome& format)
    {
        using Installer::Action;
        // The count is worded for the repair case alone: 1 gives "repair (1 difference)", 2 gives
        // "repair (2 differences)".
        const auto differences =
            juce::String ((juce::int64) format.differences) + (format.differences == 1 ? " difference" : " differences");

        switch (format.action)
        {
            case Action::update: return "update from " + format.before;
            case Action::repair: return "repair (" + differences + ")";
            case Action::replace: return "replace (" + versionOrUnknown (format.before) + ")";
            case Action::downgrade: return "downgrade from " + format.before;
            case Action::keepNewer: return "downgrade from " + format.before + ": refused";
            // These need no version or count beside them, so the action's plain name below is
            // enough. They are listed rather than left to a default, so a compiler that warns of
            // unhandled enumerators points here when an action is added.
            case Action::install:
            case Action::reinstall:
            case Action::unchanged:
            case Action::remove:
            case Action::absent: break;
        }

        return Plan::nameOf (format.action);
    }

    // What a pass did with a format that succeeded, as its line says it.
    juce::String done (const Context& context, const Installer::FormatOutcome& format)
    {
        using Installer::Action;
        // Every sentence names the bundle as the person would write it, with "~" where that reads
        // as their own home.
        const auto bundle = context.shown (format.bundlePath);

        switch (format.action)
        {
            case Action::install: return "installed " + bundle + " (" + carriedVersion + ")";
            case Action::update: return "updated " + bundle + " from " + format.before + " to " + carriedVersion;
            case Action::repair:
                return "repaired " + bundle + " (" + carriedVersion + "; " + juce::String ((juce::int64) format.differences)
                    + (format.differences == 1 ? " difference)" : " differences)");
            case Action::replace: return "replaced " + bundle + " (" + versionOrUnknown (format.before) + ") with " + carriedVersion;
            case Action::reinstall: return "reinstalled " + bundle + " (" + carriedVersion + ", as carried)";
            case Action::downgrade: return "downgraded " + bundle + " from " + format.before + " to " + carriedVersion;
            case Action::unchanged: return "unchanged " + bundle + " (" + carriedVersion + ", as carried)";
            // Reached from the summary of the JSON document; tellFormatDone handles a kept version
            // itself, since that line belongs on stderr.
            case Action::keepNewer: return keptNewer (context, format);
            case Action::remove: return "removed " + bundle;
            case Action::absent: break;
        }

        return "nothing to remove at " + bundle;
    }

    // A newer version kept has a result that is ok, yet the person did not get what was asked for,
    // so it counts as failed in the document. exitStatusOf tells the two apart again.
    bool failed (const Installer::FormatOutcome& format) { return format.result.failed() || format.action == Installer::Action::keepNewer; }

    // A format's entry in the JSON document of an install, an uninstall or a plan.
    juce::var entryFor (const Context& context, const Installer::FormatOutcome& format, bool uninstallMode)
    {
        // The pointer counts references: the var returned at the end takes its own, and the object
        // lives on in the document after this one is gone.
        const juce::DynamicObject::Ptr entry = new juce::DynamicObject();
        // An empty version becomes null in the document, so a reader can tell "none or unknown"
        // from a version that is text.
        const auto version = [] (const juce::String& v) { return v.isNotEmpty() ? juce::var (v) : juce::var(); };
        // In a plan this means "would change". A failed format never counts as changed, whatever
        // its action was going to be.
        const bool changes = ! failed (format) && Plan::changes (format.action);
        const bool removes = format.action == Installer::Action::remove || format.action == Installer::Action::absent;

        entry->setProperty ("format", name (format.format));
        entry->setProperty ("bundle", format.bundlePath == juce::File() ? juce::var() : juce::var (format.bundlePath.getFullPathName()));
        entry->setProperty ("action", Plan::nameOf (format.action));
        entry->setProperty ("before", version (format.before));
        // Three cases: 1.0.3 updated has the carried version after it; 1.0.3 removed has null; and
        // where nothing changed, or the format failed, the version before is repeated.
        entry->setProperty ("after", version (! changes ? format.before : removes ? juce::String() : juce::String (carriedVersion)));
        entry->setProperty ("changed", changes);
        entry->setProperty ("failed", failed (format));

        // Cause, remedy and system are set only for a format that failed or was kept; other
        // entries lack the three keys altogether.
        if (format.result.failed())
        {
            const auto told = Reasons::tell (format, uninstallMode, context.shownHome);
            entry->setProperty ("cause", told.cause);
            entry->setProperty ("remedy", told.remedy.isNotEmpty() ? juce::var (told.remedy) : juce::var());
            // The system's own words stay apart from the cause, which is written for a person.
            entry->setProperty ("system", format.result.getErrorMessage());
        }
        else if (format.action == Installer::Action::keepNewer)
        {
            // The sentence is split in two here, cause and remedy, where keptNewer gives both in
            // one line. No system call failed, so system is null.
            entry->setProperty ("cause",
                                context.shown (format.bundlePath) + " holds " + format.before + ", newer than the carried " + carriedVersion
                                    + ": kept");
            entry->setProperty ("remedy", "add --allow-downgrade to replace it");
            entry->setProperty ("system", juce::var());
        }

        return juce::var (entry.get());
    }

    // The document every command prints with --json: whether anything was (or would
    // be) changed, whether anything failed, one line for a person, and each format.
    void printDocument (bool changed, bool anyFailed, const juce::String& msg, const juce::var& formats, const juce::StringArray& warnings)
    {
        const juce::DynamicObject::Ptr document = new juce::DynamicObject();
        document->setProperty ("changed", changed);
        document->setProperty ("failed", anyFailed);
        document->setProperty ("msg", msg);
        // A var that nothing was appended to is void and would be written as null. The empty array
        // in its place lets a reader loop over formats without a test.
        document->setProperty ("formats", formats.isArray() ? formats : juce::var (juce::Array<juce::var>()));
        juce::Array<juce::var> notes;

        for (const auto& warning : warnings)
            notes.add (warning);

        document->setProperty ("warnings", notes);
        // The document goes to stdout for failures as well; the exit status tells them from
        // successes.
        print (stdout, jsonText (juce::var (document.get())));
    }

    // One format's line as it finishes; a failure's cause, remedy and the system's words on stderr.
    void tellFormatDone (const Context& context, bool uninstallMode, const Installer::FormatOutcome& format)
    {
        if (format.result.failed())
        {
            // The cause leads the format's line; the rest follow as the details panel shows them.
            const auto told = Reasons::tell (format, uninstallMode, context.shownHome);
            auto lines = Reasons::failureLines (told, format.result);
            // Only the first line is replaced, to put the format's name before the cause. The join
            // then indents the lines after it, so they read as belonging to this format.
            lines.set (0, name (format.format) + ": failed: " + told.cause);
            context.complain (lines.joinIntoString ("\n    "));
        }
        else if (format.action == Installer::Action::keepNewer)
            context.complain (name (format.format) + ": " + keptNewer (context, format));
        else if (! context.options.quiet)
            context.say (name (format.format) + ": " + done (context, format)
                         + (context.options.layout.system && context.options.layout.root == juce::File()
                                    && context.options.layout.prefix == juce::File() && format.format == clapFormat && ! uninstallMode
                                ? "; " + Layout::systemInstallFolders()[clapFormat].getFullPathName()
                                    + " is the only system-wide folder CLAP hosts scan"
                                : juce::String()));
    }

    // A failed format fails the run; a format that only waited too long makes it busy;
    // a newer version kept refuses it.
    int exitStatusOf (const Installer::PassOutcome& outcome)
    {
        // The flags are gathered over all formats before one is chosen, so the order of the
        // formats has no say. The gravest wins: with one format busy and another kept, the status
        // is exitBusy; add one that failed otherwise and it is exitFailed.
        bool busy = false, failure = false, refused = false;

        for (const auto& format : outcome.formats)
            if (format.result.failed())
                (format.result.getError() == EBUSY ? busy : failure) = true;
            else if (format.action == Installer::Action::keepNewer)
                refused = true;

        return failure ? exitFailed : busy ? exitBusy : refused ? exitRefused : exitDone;
    }

    // The JSON document's summary line: each format and what became of it.
    juce::String summaryOf (const Context& context, const Installer::PassOutcome& outcome, bool planOnly)
    {
        // A failure gives the result's message instead of the told cause, in a plan and after a
        // run alike. The others are worded as a plan or as a deed, since nothing has been done yet
        // when planning.
        juce::StringArray parts;

        for (const auto& format : outcome.formats)
            parts.add (name (format.format) + ": "
                       + (format.result.failed() ? "failed: " + format.result.getErrorMessage()
                              : planOnly         ? planned (format)
                                                 : done (context, format)));

        return parts.joinIntoString ("; ");
    }

    // The document of a pass, or of its plan.
    void printPassDocument (const Context& context, const Installer::PassOutcome& outcome, bool uninstallMode, bool planOnly,
                            const juce::StringArray& warnings)
    {
        // Left void until the first append, which makes it an array; printDocument deals with a
        // pass that has no outcomes.
        juce::var formats;

        for (const auto& format : outcome.formats)
            formats.append (entryFor (context, format, uninstallMode));

        // The rule for changed is the one entryFor uses, so the document says changed exactly when
        // one of its entries does.
        printDocument (std::any_of (outcome.formats.begin(), outcome.formats.end(),
                                    [] (const Installer::FormatOutcome& f) { return ! failed (f) && Plan::changes (f.action); }),
                       std::any_of (outcome.formats.begin(), outcome.formats.end(), failed), summaryOf (context, outcome, planOnly),
                       formats, warnings);
    }

    int runPass (const Context& context, bool uninstallMode, const juce::StringArray& warnings)
    {
        const auto& options = context.options;
        auto request = Pass::requestFor (context.places, options.formats, uninstallMode);
        // The policy holds what decides between the actions: the version carried, the umask to
        // judge by, and whether reinstalling or downgrading was asked for.
        request.policy = Plan::Policy { carriedVersion, context.umask, options.reinstall, options.allowDowngrade };

        // A plan ends in this branch, before the lock, the sandbox notes and the log: those belong
        // to a run that writes.
        if (options.check)
        {
            const auto plan = Pass::plan (request);

            for (const auto& format : plan.formats)
            {
                if (format.result.failed())
                    context.complain (name (format.format) + ": " + format.result.getErrorMessage());
                else
                    context.say (name (format.format) + " " + context.shown (format.bundlePath) + ": " + planned (format));
            }

            if (options.json)
                printPassDocument (context, plan, uninstallMode, true, warnings);

            // The status of a plan follows the same rule as that of a run: a downgrade it would
            // refuse gives exitRefused already here.
            return exitStatusOf (plan);
        }

        const auto waiting = waitingAsOptionsSay (context);

        // A staging root, or a prefix of one's own, is locked itself: no lock file may be left in it or elsewhere.
        std::optional<InstallLocks::HeldFolder> rootLock;

        // Held until the function returns, so it covers the pass and the log written after it.
        // With no such folder the optional stays empty and nothing is locked here.
        if (context.places.lockedItself != juce::File())
        {
            rootLock.emplace (context.places.lockedItself, waiting);

            if (rootLock->result.failed())
            {
                // Exactly one of the two speaks: the document with --json, the line on stderr
                // without it. The formats are empty because none was begun.
                if (options.json)
                    printDocument (false, true, rootLock->result.getErrorMessage(), {}, warnings);

                context.complain ("om_installer-cli: " + rootLock->result.getErrorMessage());
                return rootLock->result.getError() == EBUSY ? exitBusy : exitFailed;
            }
        }

        // Formats finish on several threads, in any order: each is told as soon as every
        // format before it has been, so the lines come in format order, one at a time.
        std::mutex printing;
        // These two are shared by the threads that finish formats, and touched only with printing
        // held. Each outcome is copied in, as it may have to wait for earlier formats after its
        // own thread has moved on.
        std::map<int, Installer::FormatOutcome> finished;
        int nextToTell = 0;
        const auto formatDone = [&] (const Installer::FormatOutcome& format)
        {
            const std::lock_guard<std::mutex> lock (printing);
            finished.emplace (format.format, format);

            // With formats 0, 1 and 2 selected and 2 done first, the loop stops at 0 and prints
            // nothing. When 0 is done it prints 0 and stops at 1; when 1 is done it prints 1 and
            // then the waiting 2.
            for (; nextToTell < numFormats; ++nextToTell)
            {
                // A format that was not selected never gets an outcome. Without the skip the loop
                // would stop at it for good and the later formats would go untold.
                if (! options.formats[(size_t) nextToTell])
                    continue;

                const auto told = finished.find (nextToTell);

                // nextToTell stays at this format, so the next call takes up from here and no line
                // is printed twice.
                if (told == finished.end())
                    break;

                tellFormatDone (context, uninstallMode, told->second);
            }
        };

        // The callback refers to locals of this function, so it may be called only while the run
        // lasts.
        const auto outcome = Pass::run (request, waiting, formatDone);
        // A copy, because the warnings from before the pass are not ours to change and the pass
        // may add its own.
        auto notes = warnings;

        // Hosts installed in a sandbox for every account may not see what was installed for every account.
        if (options.layout.system && options.layout.root == juce::File() && ! uninstallMode)
        {
            std::vector<SandboxedHosts::Installed> installed;

            // Formats whose result is ok count, and so a bundle left unchanged or kept does too:
            // it stands in the folder as well as a new one.
            for (const auto& format : outcome.formats)
                if (format.result.wasOk())
                    installed.push_back ({ format.format, format.bundlePath, request.installFolders[(size_t) format.format] });

            for (const auto& line :
                 SandboxedHosts::unseenAfterSystemInstall (installed, [&context] (const juce::File& path) { return context.shown (path); }))
            {
                notes.add (line);
                context.complain (line);
            }
        }

        // A log that cannot be written becomes a warning and leaves the exit status alone, since
        // the plug-ins themselves are in place or gone by then.
        if (const auto logged = Pass::log (request, outcome); logged.failed())
        {
            notes.add ("The install log could not be written: " + logged.getErrorMessage());
            context.complain (notes[notes.size() - 1]);
        }

        if (options.json)
            printPassDocument (context, outcome, uninstallMode, false, notes);

        return exitStatusOf (outcome);
    }

    int status (const Context& context)
    {
        // With a staging root the other copies and sandboxed hosts of this machine say nothing
        // about the files staged, so both looks are left out.
        const bool withOtherCopies = context.options.layout.root == juce::File();
        const juce::DynamicObject::Ptr document = new juce::DynamicObject();
        juce::var formats;
        std::vector<SandboxedHosts::Installed> installedBundles;

        document->setProperty ("changed", false);
        document->setProperty ("installer", ProjectInfo::versionString);
        document->setProperty ("product", productName);
        document->setProperty ("carriedVersion", carriedVersion);

        // Covers every format, whichever were selected on the command line.
        for (int format = 0; format < numFormats; ++format)
        {
            const auto bundle = context.bundleOf (format);
            const auto problem = context.places.settings.problems[(size_t) format];
            const bool installed = isBundlePresent (bundle);
            const auto version = installed ? Inspect::versionOf (bundle, format) : juce::String();
            // Version and library are looked at only in a bundle that is there; otherwise both
            // stay empty, and the tests below read that as "nothing to report".
            const auto misplaced = installed ? Inspect::misplacedLibrary (bundle, format) : juce::String();
            const juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            juce::var copies;

            if (installed)
                installedBundles.push_back ({ format, bundle, context.places.settings.installFolders[(size_t) format] });

            entry->setProperty ("format", name (format));
            entry->setProperty ("bundle", bundle == juce::File() ? juce::var() : juce::var (bundle.getFullPathName()));
            entry->setProperty ("installed", installed);
            entry->setProperty ("version", installed && version.isNotEmpty() ? juce::var (version) : juce::var());
            // Current means that the version text equals the carried one and the library is in its
            // place. The contents are not compared here; verify does that.
            entry->setProperty ("current", installed && version == carriedVersion && misplaced.isEmpty());

            // One key serves both troubles, and the settings' problem goes first. The key is
            // absent when there is neither.
            if (problem.isNotEmpty() || misplaced.isNotEmpty())
                entry->setProperty ("problem", problem.isNotEmpty() ? problem : misplaced);

            juce::StringArray lines;

            // The empty bundle is tested first, as there is no path to show and the reason stands
            // in problem.
            if (bundle == juce::File())
                lines.add (name (format) + ": no install folder: " + problem);
            else if (! installed)
                lines.add (name (format) + ": not installed (it would go to " + context.shown (bundle) + "; carried: " + carriedVersion
                           + ")");
            else
                lines.add (name (format) + ": installed at " + context.shown (bundle) + ", version "
                           + (version.isNotEmpty() ? version : juce::String ("unknown")) + " (carried: " + carriedVersion
                           + (version == carriedVersion && misplaced.isEmpty() ? ", the same)" : ")")
                           + (misplaced.isNotEmpty() ? ", but " + misplaced : juce::String()));

            if (withOtherCopies)
            {
                // A system-wide look reads no account's home: root would read what its user planted there.
                for (const auto& copy :
                     Inspect::otherCopies (format, bundle, productName, context.options.layout.system ? juce::File() : context.userHome))
                {
                    const juce::DynamicObject::Ptr other = new juce::DynamicObject();
                    other->setProperty ("bundle", copy.bundlePath.getFullPathName());
                    other->setProperty ("version", copy.version.isNotEmpty() ? juce::var (copy.version) : juce::var());
                    copies.append (juce::var (other.get()));
                    lines.add ("    another copy: " + copy.bundlePath.getFullPathName() + ", version "
                               + (copy.version.isNotEmpty() ? copy.version : juce::String ("unknown"))
                               + " (hosts scanning that folder may load it instead)");
                }
            }

            // Void when no copy was found or none was looked for; written as an empty array, so
            // the key has the same type in every entry.
            entry->setProperty ("otherCopies", copies.isArray() ? copies : juce::var (juce::Array<juce::var>()));
            formats.append (juce::var (entry.get()));

            for (const auto& line : lines)
                context.say (line);
        }

        document->setProperty ("formats", formats);

        // What hosts in a sandbox see of it; a staging root's files are for another machine.
        if (withOtherCopies)
        {
            const auto told = SandboxedHosts::status (installedBundles, context.options.layout.system, context.userHome,
                                                      [&context] (const juce::File& path) { return context.shown (path); });

            for (const auto& line : told.lines)
                context.say (line);

            document->setProperty ("sandboxedHosts", told.hosts);
            document->setProperty ("passedOver", juce::var (told.passedOver));
        }

        // The plain say, not the context's: that one is silent with --json and would swallow the
        // document.
        if (context.options.json)
            say (jsonText (juce::var (document.get())));

        // Status reports and does not judge: a format that is missing, old or misplaced still ends
        // in exitDone. Scripts that need a verdict have verify.
        return exitDone;
    }

    int verify (const Context& context, const juce::StringArray& warnings)
    {
        const auto archives = Installer::embeddedArchives();
        // Neither reinstalling nor downgrading is allowed, so the action decided for a bundle is
        // what a plain install would do with it.
        const Plan::Policy policy { carriedVersion, context.umask, false, false };
        bool differs = false;
        juce::var formats;
        juce::StringArray summary;

        for (int format = 0; format < numFormats; ++format)
        {
            if (! context.selected (format))
                continue;

            const auto bundle = context.bundleOf (format);
            Installer::FormatOutcome looked { format, bundle, FileOps::Result::ok() };
            // A new one for each format, so a format that is never compared does not take over the
            // counts of the one before.
            Inspect::Comparison comparison;

            if (bundle == juce::File())
            {
                looked.result = FileOps::Result::fail ("no install folder: " + context.places.settings.problems[(size_t) format]);
                context.complain (name (format) + ": " + looked.result.getErrorMessage());
            }
            else if (! isBundlePresent (bundle))
            {
                // Set by hand, since a bundle that is not there has nothing to compare. The action
                // also keeps it from passing as the same further down.
                looked.action = Installer::Action::install;
                context.say (name (format) + ": not installed at " + context.shown (bundle));
            }
            else if (const auto compared = Inspect::compare (bundle, archives[(size_t) format], context.umask, comparison);
                     compared.failed())
            {
                looked.result = compared.withMore (" (the carried archive cannot be read)");
                context.complain (name (format) + ": the carried archive cannot be read: " + compared.getErrorMessage());
            }
            else
            {
                // The comparison just made is handed over with the archive, so the decision rests
                // on the same look at the bundle that the lines below report.
                Plan::decide (looked, archives[(size_t) format], policy, false, &comparison);

                if (comparison.same() && ! context.options.quiet)
                    context.say (name (format) + ": " + context.shown (bundle) + " is as carried (" + carriedVersion + ")");

                if (const auto misplaced = Inspect::misplacedLibrary (bundle, format); misplaced.isNotEmpty())
                    context.say (name (format) + ": " + context.shown (bundle) + ": " + misplaced);

                if (! comparison.same())
                {
                    context.say (name (format) + ": " + context.shown (bundle) + " differs from the carried bundle in "
                                 + juce::String ((juce::int64) comparison.count) + (comparison.count == 1 ? " place" : " places")
                                 + " ('install' repairs it):");

                    for (const auto& difference : comparison.named)
                        context.say ("    " + context.shown (difference.path) + ": " + difference.what);

                    // Named may hold fewer differences than were counted: with 25 counted and 20
                    // named, the last line says "and 5 more".
                    if (comparison.count > comparison.named.size())
                        context.say ("    and " + juce::String ((juce::int64) (comparison.count - comparison.named.size())) + " more");
                }
            }

            // All three are needed: a comparison that failed or was never made proves nothing, so
            // the result and the action are asked before it.
            const bool same = looked.result.wasOk() && looked.action != Installer::Action::install && comparison.same();
            differs = differs || ! same;
            summary.add (name (format) + (same ? ": as carried" : looked.result.failed() ? ": failed" : ": " + planned (looked)));

            // entryFor describes what an install would do. Verify changes nothing, so changed and
            // after are overwritten to say so, and failed becomes true for any bundle that is not
            // as carried, even where no cause is given.
            auto entry = entryFor (context, looked, false);
            entry.getDynamicObject()->setProperty ("changed", false);
            entry.getDynamicObject()->setProperty ("failed", ! same);
            entry.getDynamicObject()->setProperty ("after", entry["before"]);
            entry.getDynamicObject()->setProperty ("differences", (juce::int64) comparison.count);
            formats.append (entry);
        }

        if (context.options.json)
            printDocument (false, differs, summary.joinIntoString ("; "), formats, warnings);

        // A missing or differing bundle ends in exitFailed just as an unreadable archive does; the
        // entries tell which it was.
        return differs ? exitFailed : exitDone;
    }
} // namespace

int run (const Options& options)
{
    // These answers need no folders and no rights, so they come before the refusals and work for
    // any account, even one without a home.
    switch (options.command)
    {
        case Options::Command::help: std::fputs (CommandLine::usage().toRawUTF8(), stdout); return exitDone;
        case Options::Command::version:
            say (juce::String ("om_installer-cli ") + ProjectInfo::versionString + ", carrying " + productName + " " + carriedVersion);
            return exitDone;
        case Options::Command::licence: say (om_eula); return exitDone;
        case Options::Command::install:
        case Options::Command::uninstall:
        case Options::Command::status:
        case Options::Command::verify: break;
    }

    // Comes before the umask is changed or any place is worked out, so a refused run has touched
    // nothing.
    if (const auto why = refusal (options); why.isNotEmpty())
    {
        if (options.json)
            printDocument (false, true, why, {}, {});

        // No Context exists yet, so this line goes to stderr with --json too, beside the document
        // on stdout.
        complain ("om_installer-cli: " + why);
        return exitRefused;
    }

    // Files any account may read, folders any account may enter, whatever the umask:
    // for every account, or for a package.
    const bool everyAccount = options.layout.system || options.layout.prefix != juce::File();

    if (everyAccount)
        ::umask (022);

    // Only install and uninstall write, and not when they only plan.
    auto choice = options.layout;
    choice.readOnly = options.check || options.command == Options::Command::status || options.command == Options::Command::verify;

    const auto home = homeFolder();
    // Under sudo a person reads "~" as their own home, not root's: root's paths are printed whole.
    auto places = Layout::placesFor (choice, home);
    const auto shownHome = rootStartedForUser().empty() ? places.home : juce::File();
    // places is moved from here, so shownHome had to be taken from it first. The umask is handed
    // on as a value as well, for the policy and the comparison to judge modes by the one the files
    // are written under.
    const Context context { options, std::move (places), home, everyAccount ? std::optional<mode_t> (022) : std::nullopt, shownHome };
    juce::StringArray warnings;

    // Only the settings are given, so what comes back concerns them alone. It does not stop the
    // command: it is told at once, and kept for the document's warnings.
    if (const auto trouble = Reasons::details ({ nullptr, false, {}, {}, &context.places.settings }, shownHome); trouble.isNotEmpty())
    {
        warnings.add (trouble.trim());
        context.complain (trouble);
    }

    switch (options.command)
    {
        case Options::Command::install: return runPass (context, false, warnings);
        case Options::Command::uninstall: return runPass (context, true, warnings);
        case Options::Command::status: return status (context);
        // Verify leaves the switch to be run below. The other three returned from the first switch
        // and are named only to keep the list complete.
        case Options::Command::verify:
        case Options::Command::help:
        case Options::Command::version:
        case Options::Command::licence: break;
    }

    return verify (context, warnings);
}
} // namespace Commands
