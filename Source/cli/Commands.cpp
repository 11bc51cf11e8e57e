#include "cli/Commands.h"

#include "core/Environment.h"
#include "core/HomeCheck.h"
#include "core/Inspect.h"
#include "core/JsonText.h"
#include "core/Pass.h"
#include "core/Reasons.h"
#include "product/Eula.h"
#include "product/ProjectInfo.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace Commands
{
namespace
{
    const juce::String productName = "Halcyra";
    const juce::String carriedVersion = OM_PLUGIN_VERSION;

    void print (std::FILE* stream, const juce::String& text)
    {
        std::fputs ((text + "\n").toRawUTF8(), stream);
        std::fflush (stream);
    }

    void say (const juce::String& text) { print (stdout, text); }
    void complain (const juce::String& text) { print (stderr, text); }

    // Who may do what: a refusal says what to run instead.
    juce::String refusal (const Options& options)
    {
        const bool underARoot = options.layout.root != juce::File();
        const bool changes = options.command == Options::Command::install || options.command == Options::Command::uninstall;

        if (changes && options.layout.system && ! underARoot && ::geteuid() != 0)
            return "--system installs for every account and needs root: run it with sudo (or add --root DIR to stage the "
                   "files for a package)";

        if (options.layout.system || underARoot)
            return {};

        if (isRootInAnotherUsersHome())
            return "root with another user's home folder (" + environmentText ("HOME")
                + ") would leave files of root's there: run it as that user, or add --system to install for every account";

        const auto user = rootStartedForUser();

        if (changes && ! user.empty())
            return "started as root for " + juce::String (user) + ", it would install for root alone: run it without sudo to install for "
                + juce::String (user) + ", or add --system to install for every account";

        return {};
    }

    struct Context
    {
        const Options& options;
        Layout::Places places;
        juce::File userHome; // where hosts look for a user's own plug-ins

        juce::String shown (const juce::File& path) const { return Reasons::shownPath (path, places.home); }

        juce::File bundleOf (int format) const
        {
            return bundlePathFor (places.settings.installFolders[(size_t) format], productName, format);
        }

        bool selected (int format) const { return options.formats[(size_t) format]; }
    };

    juce::String name (int format) { return format_names[format]; }

    // How long a pass waits for another installer, and what it says while it waits.
    InstallLocks::Waiting waitingAsOptionsSay (const Context& context)
    {
        InstallLocks::Waiting waiting;

        if (context.options.waitMs >= 0)
            waiting.timeoutMs = context.options.waitMs;

        waiting.onWait = [&context] (const juce::File& folder)
        {
            complain (Reasons::waitingFor (folder, context.places.home) + " (at most "
                      + juce::String (context.options.waitMs < 0 ? InstallLocks::defaultTimeoutMs / 1000 : context.options.waitMs / 1000)
                      + " s)");
        };

        return waiting;
    }

    // One format's line as it finishes; a failure's cause, remedy and the system's words on stderr.
    void tellFormatDone (const Context& context, bool uninstallMode, bool wasThere, const Installer::FormatOutcome& done)
    {
        const auto bundle = context.shown (done.bundlePath);

        if (done.result.failed())
        {
            const auto told = Reasons::tell (done, uninstallMode, context.places.home);
            complain (name (done.format) + ": failed: " + told.cause);

            if (told.remedy.isNotEmpty())
                complain ("    Remedy: " + told.remedy);

            complain ("    The system said: " + done.result.getErrorMessage());
        }
        else if (! context.options.quiet)
        {
            if (uninstallMode)
                say (name (done.format) + (wasThere ? ": removed " : ": nothing to remove at ") + bundle);
            else
                say (name (done.format) + ": installed " + bundle + " (" + carriedVersion + ")"
                     + (context.options.layout.system && done.format == 1
                            ? "; " + Layout::systemInstallFolders()[1].getFullPathName() + " is the only system-wide folder CLAP hosts scan"
                            : juce::String()));
        }
    }

    // A failed format fails the run; a format that only waited too long makes it busy.
    int exitStatusOf (const Installer::PassOutcome& outcome)
    {
        bool busy = false, failed = false;

        for (const auto& format : outcome.formats)
            if (format.result.failed())
                (format.result.getError() == EBUSY ? busy : failed) = true;

        return failed ? exitFailed : busy ? exitBusy : exitDone;
    }

    int runPass (const Context& context, bool uninstallMode)
    {
        const auto& options = context.options;
        const auto& places = context.places;
        Pass::Request request { options.formats,
                                uninstallMode,
                                places.settings.installFolders,
                                places.settings.problems,
                                productName,
                                Installer::embeddedArchives(),
                                places.log,
                                places.lockFolders,
                                places.madeWithin,
                                places.home };
        const auto waiting = waitingAsOptionsSay (context);

        // A staging root is locked itself: no lock file may be left in it or elsewhere.
        std::optional<InstallLocks::HeldFolder> rootLock;

        if (options.layout.root != juce::File())
        {
            rootLock.emplace (options.layout.root, waiting);

            if (rootLock->result.failed())
            {
                complain ("om_installer-cli: " + rootLock->result.getErrorMessage());
                return rootLock->result.getError() == EBUSY ? exitBusy : exitFailed;
            }
        }

        std::array<bool, numFormats> wasThere {};

        for (int format = 0; format < numFormats; ++format)
            wasThere[(size_t) format] = isBundlePresent (context.bundleOf (format));

        // Formats finish on several threads: one line at a time.
        std::mutex printing;
        const auto formatDone = [&] (const Installer::FormatOutcome& done)
        {
            const std::lock_guard<std::mutex> lock (printing);
            tellFormatDone (context, uninstallMode, wasThere[(size_t) done.format], done);
        };

        const auto outcome = Pass::run (request, waiting, formatDone);

        if (const auto logged = Pass::log (request, outcome); logged.failed())
            complain ("The install log could not be written: " + logged.getErrorMessage());

        return exitStatusOf (outcome);
    }

    int status (const Context& context)
    {
        const bool withOtherCopies = context.options.layout.root == juce::File();
        const juce::DynamicObject::Ptr document = new juce::DynamicObject();
        juce::var formats;

        document->setProperty ("installer", ProjectInfo::versionString);
        document->setProperty ("product", productName);
        document->setProperty ("carriedVersion", carriedVersion);

        for (int format = 0; format < numFormats; ++format)
        {
            const auto bundle = context.bundleOf (format);
            const auto problem = context.places.settings.problems[(size_t) format];
            const bool installed = isBundlePresent (bundle);
            const auto version = installed ? Inspect::versionOf (bundle, format) : juce::String();
            const juce::DynamicObject::Ptr entry = new juce::DynamicObject();
            juce::var copies;

            entry->setProperty ("format", name (format));
            entry->setProperty ("bundle", bundle == juce::File() ? juce::var() : juce::var (bundle.getFullPathName()));
            entry->setProperty ("installed", installed);
            entry->setProperty ("version", installed && version.isNotEmpty() ? juce::var (version) : juce::var());
            entry->setProperty ("current", installed && version == carriedVersion);

            if (problem.isNotEmpty())
                entry->setProperty ("problem", problem);

            juce::StringArray lines;

            if (bundle == juce::File())
                lines.add (name (format) + ": no install folder: " + problem);
            else if (! installed)
                lines.add (name (format) + ": not installed (it would go to " + context.shown (bundle) + "; carried: " + carriedVersion
                           + ")");
            else
                lines.add (name (format) + ": installed at " + context.shown (bundle) + ", version "
                           + (version.isNotEmpty() ? version : juce::String ("unknown")) + " (carried: " + carriedVersion
                           + (version == carriedVersion ? ", the same)" : ")"));

            if (withOtherCopies)
            {
                for (const auto& copy : Inspect::otherCopies (format, bundle, productName, context.userHome))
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

            entry->setProperty ("otherCopies", copies.isArray() ? copies : juce::var (juce::Array<juce::var>()));
            formats.append (juce::var (entry.get()));

            if (! context.options.json)
                for (const auto& line : lines)
                    say (line);
        }

        document->setProperty ("formats", formats);

        if (context.options.json)
            say (jsonText (juce::var (document.get())));

        return exitDone;
    }

    int verify (const Context& context)
    {
        const auto mask = ::umask (0);
        ::umask (mask);
        const auto archives = Installer::embeddedArchives();
        bool differs = false;

        for (int format = 0; format < numFormats; ++format)
        {
            if (! context.selected (format))
                continue;

            const auto bundle = context.bundleOf (format);

            if (bundle == juce::File())
            {
                complain (name (format) + ": no install folder: " + context.places.settings.problems[(size_t) format]);
                differs = true;
                continue;
            }

            if (! isBundlePresent (bundle))
            {
                say (name (format) + ": not installed at " + context.shown (bundle));
                differs = true;
                continue;
            }

            std::vector<Inspect::Difference> differences;

            if (const auto compared = Inspect::compare (bundle, archives[(size_t) format], mask, differences); compared.failed())
            {
                complain (name (format) + ": the carried archive cannot be read: " + compared.getErrorMessage());
                differs = true;
                continue;
            }

            if (differences.empty())
            {
                if (! context.options.quiet)
                    say (name (format) + ": " + context.shown (bundle) + " is as carried (" + carriedVersion + ")");

                continue;
            }

            differs = true;
            say (name (format) + ": " + context.shown (bundle) + " differs from the carried bundle in "
                 + juce::String ((int) differences.size()) + (differences.size() == 1 ? " place" : " places") + " ('install' repairs it):");

            for (const auto& difference : differences)
                say ("    " + context.shown (difference.path) + ": " + difference.what);
        }

        return differs ? exitFailed : exitDone;
    }
} // namespace

int run (const Options& options)
{
    switch (options.command)
    {
        case Options::Command::help: std::fputs (usageText, stdout); return exitDone;
        case Options::Command::version:
            say (juce::String ("om_installer-cli ") + ProjectInfo::versionString + ", carrying " + productName + " " + carriedVersion);
            return exitDone;
        case Options::Command::licence: say (om_eula); return exitDone;
        case Options::Command::install:
        case Options::Command::uninstall:
        case Options::Command::status:
        case Options::Command::verify: break;
    }

    if (const auto why = refusal (options); why.isNotEmpty())
    {
        complain ("om_installer-cli: " + why);
        return exitRefused;
    }

    // Files any account may read, folders any account may enter, whatever the umask.
    if (options.layout.system)
        ::umask (022);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const Context context { options, Layout::placesFor (options.layout, home), home };

    if (const auto trouble = Reasons::details ({ nullptr, false, {}, {}, &context.places.settings }, home); trouble.isNotEmpty())
        complain (trouble);

    switch (options.command)
    {
        case Options::Command::install: return runPass (context, false);
        case Options::Command::uninstall: return runPass (context, true);
        case Options::Command::status: return status (context);
        case Options::Command::verify:
        case Options::Command::help:
        case Options::Command::version:
        case Options::Command::licence: break;
    }

    return verify (context);
}
} // namespace Commands
