// What configuration tools (Ansible, Salt, Puppet) rely on: an install that finds
// the carried bundle writes nothing, a plan (--check) writes nothing anywhere, every
// command can answer in one JSON document, and a newer version is not replaced by
// accident. The real executable, on real folders.
#include "cli/Options.h"
#include "core/FileOps.h"
#include "core/InstallLog.h"
#include "helpers/BundleHelpers.h"
#include "helpers/CliHelpers.h"

#include <sys/stat.h>

namespace
{
// Runs the built program in throwaway homes and compares its output, exit status and effect on
// disk with what is expected; the last test holds the README and the usage text to the program's
// own tables instead. The tests on disk prepare a state, take stamps, run a plan or a command, and
// take stamps again. JSON answers pass through strictJson before their fields are read. The
// version in carried comes from the build: expected lines are made from it, and setLv2Version
// searches for it to make a bundle look older or newer.
const juce::String carried = OM_PLUGIN_VERSION;

// Each path below root with its inode, times, size and mode: equal lists mean
// nothing below root was written, replaced, made or removed.
juce::StringArray stamps (const juce::File& root)
{
    juce::StringArray lines;

    for (const auto& path : listTree (root))
    {
        // lstat describes a symbolic link itself, not its target, so a replaced link shows. The
        // change time is listed beside the modification time because a program can set the latter
        // back but not the former. The access time is left out, so reading a file does not count
        // as a write.
        struct stat info;

        if (::lstat (root.getChildFile (path).getFullPathName().toRawUTF8(), &info) == 0)
            lines.add (path + " " + juce::String ((juce::int64) info.st_ino) + " " + juce::String ((juce::int64) info.st_mtim.tv_sec) + "."
                       + juce::String ((juce::int64) info.st_mtim.tv_nsec) + " " + juce::String ((juce::int64) info.st_ctim.tv_sec) + "."
                       + juce::String ((juce::int64) info.st_ctim.tv_nsec) + " " + juce::String ((juce::int64) info.st_size) + " "
                       + juce::String ((int) info.st_mode));
    }

    return lines;
}

// The LV2 bundle's version, as its description says it.
void setLv2Version (const juce::File& bundle, const juce::String& version)
{
    // The bundle must still state the carried version when this is called, because that quoted
    // text is what gets replaced. The edit also makes dsp.ttl differ from the carried file. A
    // failed ASSERT here leaves this function but not the test that called it.
    const auto description = bundle.getChildFile ("dsp.ttl");
    ASSERT_TRUE (description.replaceWithText (description.loadFileAsString().replace ("\"" + carried + "\"", "\"" + version + "\"")));
}

// The document a run printed, checked by Python's strict reader: one JSON value and
// nothing else on stdout. Returns it as the framework reads it.
juce::var strictJson (const juce::String& out)
{
    // The document goes through a file, so its quotes and backslashes need no escaping for the
    // shell. Python exits with an error on text after the first value, which a lenient parser
    // might let pass; 2>&1 brings its traceback into the failure message. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    TemporaryFolder scratch;
    const auto file = scratch.folder.getChildFile ("document.json");
    EXPECT_TRUE (file.replaceWithText (out));
    juce::String said;
    EXPECT_EQ (runShell ("python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' " + file.getFullPathName().quoted()
                             + " 2>&1",
                         &said),
               0)
        << said << "\n"
        << out;
    return juce::JSON::parse (out);
}
} // namespace

// Each state a machine can be in, the plan --check prints for it (writing nothing),
// the action in the JSON plan, and what install then does and says.
TEST (Configuration, EachStartingStateHasItsPlanActionAndLine)
{
    using Prepare = std::function<void (const juce::File& bundle)>;
    // Calls the installer directly instead of the program, so the starting state does not depend
    // on the command under test.
    const Prepare asCarried = [] (const juce::File& bundle)
    { ASSERT_TRUE (Installer::installBundle (bundle, archives[lv2Format]).wasOk()); };
    // Builds a Prepare for a given version. The inner lambda captures by value because it is kept
    // in the table and runs long after this call has returned. It installs first, since
    // setLv2Version needs the carried text to replace.
    const auto withVersion = [asCarried] (const juce::String& version)
    {
        return [asCarried, version] (const juce::File& bundle)
        {
            asCarried (bundle);
            setLv2Version (bundle, version);
        };
    };

    // The options are added to all three runs of a case. plan is the exact text after the bundle's
    // path, while line need only be the start of what install prints. status is expected from the
    // text plan and from the install alike, so a refused downgrade gives 4 even with --check.
    struct Case
    {
        juce::String name;
        Prepare prepare;
        juce::String options, plan, action, line;
        int status;
    };

    const juce::String bundle = "~/.lv2/Halcyra.lv2";
    // The rows hold while the carried version lies above 1.0.3 and below 1.0.10; a release outside
    // that range needs other numbers here. The two-digit row makes sure that parts are compared as
    // numbers: as text, "1.0.10" sorts before "1.0.3" and would pass for an older version.
    const Case cases[] = {
        { "nothing there", [] (const juce::File&) {}, "", "install", "install", "LV2: installed " + bundle + " (" + carried + ")", 0 },
        { "as carried", asCarried, "", "unchanged", "unchanged", "LV2: unchanged " + bundle + " (" + carried + ", as carried)", 0 },
        { "older", withVersion ("1.0.3"), "", "update from 1.0.3", "update", "LV2: updated " + bundle + " from 1.0.3 to " + carried, 0 },
        { "damaged",
          [asCarried] (const juce::File& b)
          {
              // Overwrites the one byte at offset 100; conv=notrunc keeps the rest of the library,
              // so its size stays the same and a check of sizes alone would miss the damage. This
              // is the first of the two differences the plan counts.
              asCarried (b);
              ASSERT_EQ (runShell ("printf X | dd of=" + b.getChildFile ("libHalcyra.so").getFullPathName().quoted()
                                   + " bs=1 seek=100 conv=notrunc status=none"),
                         0);
              // The second difference: a file that the carried bundle does not have. The version
              // is untouched, which is why the action is a repair and not an update.
              ASSERT_TRUE (b.getChildFile ("stray.ttl").replaceWithText ("@prefix x: <x#> ."));
          },
          "", "repair (2 differences)", "repair", "LV2: repaired " + bundle + " (" + carried + "; 2 differences)", 0 },
        { "version unreadable",
          [asCarried] (const juce::File& b)
          {
              // The version text stays in the file but under another property, so no revision can
              // be read from it. The bundle is then replaced as unknown, without being ranked as
              // older or newer.
              asCarried (b);
              const auto description = b.getChildFile ("dsp.ttl");
              ASSERT_TRUE (description.replaceWithText (description.loadFileAsString().replace ("doap:revision", "doap:name")));
          },
          "", "replace (version unknown)", "replace", "LV2: replaced " + bundle + " (version unknown) with " + carried, 0 },
        { "newer", withVersion ("1.1.0"), "", "downgrade from 1.1.0: refused", "keep",
          "LV2: " + bundle + " holds 1.1.0, newer than the carried " + carried + ": kept (add --allow-downgrade to replace it)", 4 },
        { "newer by a two-digit number", withVersion ("1.0.10"), "", "downgrade from 1.0.10: refused", "keep",
          "LV2: " + bundle + " holds 1.0.10, newer than the carried", 4 },
        { "newer, downgrade allowed", withVersion ("1.1.0"), "--allow-downgrade", "downgrade from 1.1.0", "downgrade",
          "LV2: downgraded " + bundle + " from 1.1.0 to " + carried, 0 },
        { "as carried, reinstall asked", asCarried, "--reinstall", "reinstall", "reinstall",
          "LV2: reinstalled " + bundle + " (" + carried + ", as carried)", 0 },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        const auto lv2 = bundleIn (home.folder.getChildFile (".lv2"), lv2Format);
        c.prepare (lv2);
        // Two lists, because the real install may write elsewhere in the home, its log for one.
        // The plan is held to the whole home, the install to the folder around the bundle.
        const auto before = stamps (home.folder), lv2Before = stamps (lv2.getParentDirectory());

        // Both plans come before the install because they must see the prepared state, which the
        // install may change.
        auto run = printed (runCli ("install lv2 --check " + c.options, home.folder));
        EXPECT_EQ (run.status, c.status) << c.name << ": " << run.out << run.err;
        EXPECT_EQ (run.out, "LV2 " + bundle + ": " + c.plan + "\n") << c.name;
        EXPECT_EQ (stamps (home.folder), before) << c.name << ": a plan wrote";

        run = printed (runCli ("install lv2 --check --json " + c.options, home.folder));
        EXPECT_EQ (strictJson (run.out)["formats"][0]["action"].toString(), c.action) << c.name << ": " << run.out;
        EXPECT_TRUE (run.err.isEmpty()) << c.name << ": " << run.err;

        run = printed (runCli ("install lv2 " + c.options, home.folder));
        EXPECT_EQ (run.status, c.status) << c.name << ": " << run.out << run.err;
        // A successful action is reported on standard output, a refused one on standard error.
        EXPECT_TRUE ((c.status == 0 ? run.out : run.err).startsWith (c.line)) << c.name << ": " << run.out << run.err;

        // The folder compared is the bundle's parent, so a staging folder left beside the bundle
        // would show as well.
        if (c.action == "keep" || c.action == "unchanged")
        {
            EXPECT_EQ (stamps (lv2.getParentDirectory()), lv2Before) << c.name << ": the bundle was written";
        }

        // A kept bundle must still differ from the carried one, as setLv2Version changed its
        // description. The other actions, "unchanged" among them, must end with exactly the
        // carried files.
        if (c.action == "keep")
        {
            EXPECT_NE (snapshot (lv2), expectedBundle (lv2Format)) << c.name << ": the newer bundle was replaced";
        }
        else
        {
            EXPECT_EQ (snapshot (lv2), expectedBundle (lv2Format)) << c.name;
        }

        // The log records every action, a bundle left as it was included.
        const auto log = InstallLog::fileFor (home.folder).loadFileAsString().trim();
        // The action opens the last tab-separated field of the log's last line: a line ending in
        // "\tok\tunchanged from 1.0.3" would yield "unchanged from 1.0.3". trim() takes off the
        // final line break first.
        EXPECT_TRUE (log.fromLastOccurrenceOf ("\t", false, false).startsWith (c.action)) << c.name << ": " << log;
    }
}

// An install that finds every bundle as carried writes nothing: no staging folder,
// no swap, the same inodes and times everywhere but the log. --reinstall replaces them.
TEST (Configuration, AnInstallThatFindsEveryBundleAsCarriedWritesNothing)
{
    TemporaryFolder home;
    ASSERT_EQ (printed (runCli ("install", home.folder)).status, 0);
    // Lists the home without .local, where the log is kept, since even an install that changes
    // nothing adds to the log. Each stamp line starts with its relative path, so the prefix test
    // is enough.
    const auto withoutState = [&]
    {
        juce::StringArray lines;

        for (const auto& line : stamps (home.folder))
            if (! line.startsWith (".local"))
                lines.add (line);

        return lines;
    };
    const auto before = withoutState();
    // Makes sure the first install left a settings file to compare; without it, the equal lists
    // below would say nothing about settings.
    ASSERT_TRUE (before.joinIntoString ("\n").contains ("Music/Ostrel Mave/")) << "the settings file is part of the picture";

    auto run = printed (runCli ("install", home.folder));
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.out,
               "VST3: unchanged ~/.vst3/Halcyra.vst3 (" + carried + ", as carried)\n" + "CLAP: unchanged ~/.clap/Halcyra.clap (" + carried
                   + ", as carried)\n" + "LV2: unchanged ~/.lv2/Halcyra.lv2 (" + carried + ", as carried)\n")
        << "in format order, whichever finishes first";
    EXPECT_EQ (withoutState(), before);

    run = printed (runCli ("install --json", home.folder));
    const auto document = strictJson (run.out);
    EXPECT_FALSE ((bool) document["changed"]) << run.out;
    EXPECT_FALSE ((bool) document["failed"]) << run.out;
    EXPECT_EQ (document["formats"].size(), 3);

    for (int format = 0; format < numFormats; ++format)
    {
        EXPECT_EQ (document["formats"][format]["action"].toString(), "unchanged") << run.out;
        EXPECT_EQ (document["formats"][format]["before"].toString(), carried) << run.out;
        EXPECT_EQ (document["formats"][format]["after"].toString(), carried) << run.out;
    }

    EXPECT_EQ (withoutState(), before);
    EXPECT_TRUE (InstallLog::fileFor (home.folder).loadFileAsString().trim().endsWith ("\tok\tunchanged from " + carried));

    // The version put back is the one already there, so it is new inodes and times that make the
    // lists differ.
    run = printed (runCli ("install vst3 --reinstall", home.folder));
    EXPECT_TRUE (run.out.startsWith ("VST3: reinstalled")) << run.out;
    EXPECT_NE (withoutState(), before) << "--reinstall replaces the bundle";
    EXPECT_TRUE (noStagingLeft (home.folder.getChildFile (".vst3")));
}

// A plan writes nothing, anywhere: no settings file, log, lock file or folder, not
// even where it would take a lock; seen in the listings and in every call it makes.
TEST (Configuration, APlanWritesNothingAnywhere)
{
    // installedFirst puts a bundle set in place and then marks the LV2 one as 1.0.3, so the plan
    // has something to update or remove.
    struct Case
    {
        juce::String name, arguments;
        bool installedFirst;
    };

    const Case cases[] = {
        { "install on a new machine", "install --check", false },
        { "install over an older version", "install --check --json", true },
        { "uninstall", "uninstall --check", true },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder home, places;
        // State and runtime folders are moved out of the home so that writes there are seen too.
        // state is not created here: on a new machine, a plan that made it would show in the list.
        // The runtime folder gets mode 0700, as the XDG specification requires.
        const auto state = places.folder.getChildFile ("state"), runtime = places.folder.getChildFile ("runtime");
        ASSERT_TRUE (runtime.createDirectory().wasOk());
        ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
        const auto environment =
            "XDG_STATE_HOME=" + state.getFullPathName().quoted() + " XDG_RUNTIME_DIR=" + runtime.getFullPathName().quoted();

        if (c.installedFirst)
        {
            ASSERT_EQ (printed (runCli ("install", home.folder, environment)).status, 0);
            setLv2Version (bundleIn (home.folder.getChildFile (".lv2"), lv2Format), "1.0.3");
        }

        // Taken after the preparation, whose own install writes to both places.
        const auto homeBefore = stamps (home.folder), placesBefore = stamps (places.folder);
        // The trace lies beside places, not inside it, or strace's own output would change the
        // list being compared. For that reason it is also deleted by hand at the end of the loop.
        const auto trace = places.folder.getSiblingFile (places.folder.getFileName() + ".trace");
        const auto run = printed (strace + "-y -o " + trace.getFullPathName().quoted()
                                  + " -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,link,linkat,"
                                    "symlink,symlinkat,truncate,ftruncate,chmod,fchmod,fchmodat,chown,fchown,fchownat,utimensat,fallocate,"
                                    "flock,write,pwrite64,writev "
                                  + runCli (c.arguments, home.folder, environment));
        EXPECT_EQ (run.status, 0) << c.name << ": " << run.out << run.err;
        EXPECT_EQ (stamps (home.folder), homeBefore) << c.name;
        EXPECT_EQ (stamps (places.folder), placesBefore) << c.name;

        // Every call that could change a file: none but writing to standard output and error.
        ASSERT_TRUE (trace.loadFileAsString().contains ("write(1<")) << "the trace sees the plan's own lines";
        for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
        {
            // Drops the first word, the process number strace writes before each call when it
            // follows several processes, and the padding after it.
            const auto call = line.fromFirstOccurrenceOf (" ", false, false).trimStart();
            // The flags decide, not the result: an open with O_CREAT counts even if the file was
            // already there or the call failed.
            const bool opensToWrite = (call.startsWith ("open") || call.startsWith ("creat"))
                && (call.contains ("O_WRONLY") || call.contains ("O_RDWR") || call.contains ("O_CREAT") || call.startsWith ("creat"));
            // A write names its descriptor's file (-y): a path is a file; a pipe or an
            // eventfd (the sanitizers' own) is none. Standard output and error are the run's.
            const auto descriptor = call.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (",", false, false);
            // For example, "5</tmp/a.log>" contains "</" and counts as a write to a file, while
            // "8<pipe:[123]>" does not. Descriptors 1 and 2 are let through even when they lead to
            // a file.
            const bool writesElsewhere = (call.startsWith ("write") || call.startsWith ("pwrite")) && descriptor.contains ("</")
                && ! descriptor.startsWith ("1<") && ! descriptor.startsWith ("2<");
            // What remains of the traced calls, such as mkdir, rename or chmod, counts by its name
            // alone. flock is among them, since a plan must not take a lock. Lines starting with
            // "+++" or "---" are strace's notes on exits and signals, not calls.
            const bool changesFiles = ! call.startsWith ("open") && ! call.startsWith ("write") && ! call.startsWith ("pwrite")
                && ! call.startsWith ("+++") && ! call.startsWith ("---") && call.containsChar ('(');
            EXPECT_FALSE (opensToWrite || writesElsewhere || changesFiles) << c.name << ": " << line;
        }

        trace.deleteFile();
    }
}

// Every command answers in one JSON document that a strict reader takes, whatever
// the paths hold; a failure carries the details panel's words and keeps its status.
TEST (Configuration, EveryCommandAnswersInOneJsonDocument)
{
    TemporaryFolder home;
    // Quotes and the backslash need escaping in JSON, the accents and the tick need correct UTF-8,
    // and $HOME and `x` would be expanded by a careless shell command.
    const auto odd = home.folder.getChildFile ("we\"ird \\ «dir» ✓ $HOME `x`");
    // Single quotes hand the path to the program as it stands. A single quote within it is written
    // as '\'', which closes the quoted part, adds an escaped quote and opens a new part.
    const auto folder = "--lv2-dir '" + odd.getFullPathName().replace ("'", "'\\''") + "'";

    struct Case
    {
        juce::String arguments;
        int status;
        bool changed, failed;
        juce::String action; // of the one format
    };

    // The rows share one home and run in order, each starting from what the one before left: the
    // second install finds the first one's bundle, and the second uninstall finds nothing. With
    // --check, changed tells what the command would do, so it is true although nothing is written.
    // The last verify finds the bundle missing, which is a failure whose action is "install".
    const Case cases[] = {
        { "install lv2 --check --json", 0, true, false, "install" },  { "install lv2 --json", 0, true, false, "install" },
        { "install lv2 --json", 0, false, false, "unchanged" },       { "verify lv2 --json", 0, false, false, "unchanged" },
        { "uninstall lv2 --check --json", 0, true, false, "remove" }, { "uninstall lv2 --json", 0, true, false, "remove" },
        { "uninstall lv2 --json", 0, false, false, "absent" },        { "verify lv2 --json", 1, false, true, "install" },
    };

    for (const auto& c : cases)
    {
        const auto run = printed (runCli (c.arguments + " " + folder, home.folder));
        EXPECT_EQ (run.status, c.status) << c.arguments << ": " << run.out << run.err;
        EXPECT_TRUE (run.err.isEmpty()) << c.arguments << ": " << run.err;
        const auto document = strictJson (run.out);
        EXPECT_EQ ((bool) document["changed"], c.changed) << c.arguments << ": " << run.out;
        EXPECT_EQ ((bool) document["failed"], c.failed) << c.arguments << ": " << run.out;
        EXPECT_TRUE (document["msg"].toString().isNotEmpty()) << run.out;
        // An ASSERT, because the lines below read element 0, and a JUCE var may be indexed only
        // within its array.
        ASSERT_EQ (document["formats"].size(), 1) << run.out;
        const auto entry = document["formats"][0];
        EXPECT_EQ (entry["action"].toString(), c.action) << c.arguments << ": " << run.out;
        // The full path must come back character for character, which shows that the escaping in
        // the document is right.
        EXPECT_EQ (entry["bundle"].toString(), bundleIn (odd, lv2Format).getFullPathName()) << run.out;

        // Asks whether the fields are present, not what they hold, so a script can read them even
        // where a bundle is absent.
        for (const auto* field : { "format", "bundle", "action", "before", "after", "changed", "failed" })
            EXPECT_TRUE (entry.hasProperty (field)) << c.arguments << ": no " << field << " in " << run.out;
    }

    const auto status = printed (runCli ("status --json " + folder, home.folder));
    EXPECT_FALSE ((bool) strictJson (status.out)["changed"]) << status.out;

    // A format that fails and one that is newer: status 1, each with its words.
    const auto clap = home.folder.getChildFile (".clap");
    ASSERT_TRUE (clap.createDirectory().wasOk());
    // The immutable flag stops even root from creating files in the folder, which permission bits
    // would not. Setting it needs the privilege and a file system that supports it, or the test
    // ends here. The resulting error is the "Operation not permitted" looked for below.
    ASSERT_EQ (runShell ("chattr +i " + clap.getFullPathName().quoted()), 0);
    // The table ended with the bundle removed, so it is installed again before its version is
    // raised to 2.0.
    ASSERT_TRUE (Installer::installBundle (bundleIn (odd, lv2Format), archives[lv2Format]).wasOk());
    setLv2Version (bundleIn (odd, lv2Format), "2.0");

    const auto run = printed (runCli ("install clap lv2 --json " + folder, home.folder));
    // A real failure outranks a refused downgrade: LV2 alone would give 4, as in the first test,
    // but together with the failed CLAP the run gives 1.
    EXPECT_EQ (run.status, 1) << run.out << run.err;
    const auto document = strictJson (run.out);
    EXPECT_TRUE ((bool) document["failed"]);
    EXPECT_FALSE ((bool) document["changed"]);
    const auto failedClap = document["formats"][0], keptLv2 = document["formats"][1];
    EXPECT_TRUE ((bool) failedClap["failed"]);
    EXPECT_TRUE (failedClap["cause"].toString().contains ("~/.clap")) << run.out;
    EXPECT_TRUE (failedClap["system"].toString().contains ("Operation not permitted")) << run.out;
    EXPECT_TRUE (failedClap.hasProperty ("remedy")) << run.out;
    EXPECT_EQ (keptLv2["action"].toString(), "keep");
    EXPECT_TRUE ((bool) keptLv2["failed"]);
    EXPECT_EQ (keptLv2["before"].toString(), "2.0");
    EXPECT_EQ (keptLv2["after"].toString(), "2.0");
    EXPECT_EQ (keptLv2["remedy"].toString(), "add --allow-downgrade to replace it");
}

// The README's tables of commands and options are the program's own table, row for row.
TEST (Configuration, TheReadmeTablesAreTheProgramsTable)
{
    const auto readme = juce::File (OM_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    juce::StringArray expected, found;

    // Commands without help text are left out of the expected rows, so the README must not list
    // them. trim() removes the space left behind when a command has no arguments.
    for (const auto& command : CommandLine::commands)
        if (command.help != nullptr)
            expected.add ("| `" + (juce::String (command.name) + " " + command.arguments).trim() + "` | " + command.help + " |");

    // A row reads "| `name value`, `short` | commands | help |"; the value and the short name
    // appear only where the option has them.
    for (const auto& option : CommandLine::options)
        expected.add ("| `" + juce::String (option.name) + (option.value != nullptr ? " " + juce::String (option.value) : "") + "`"
                      + (option.shortName != nullptr ? ", `" + juce::String (option.shortName) + "`" : "") + " | "
                      + CommandLine::commandsTaking (option) + " | " + option.help + " |");

    // The rows of the two tables, each from its header to the blank line after it.
    bool inTable = false;

    // A header must match to the letter to open a table, so rewording one in the README makes its
    // rows go missing from found. Both tables are gathered into one list, commands before options,
    // and the README has to keep that order.
    for (const auto& line : juce::StringArray::fromLines (readme))
    {
        if (line == "| command | what it does |" || line == "| option | commands | what it does |")
            inTable = true;
        else if (line.trim().isEmpty())
            inTable = false;
        else if (inTable && ! line.startsWith ("|---"))
            found.add (line);
    }

    EXPECT_EQ (found.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // The usage text is written from the same table.
    juce::String usage;
    EXPECT_EQ (runShell (cli + " --help", &usage), 0);
    EXPECT_EQ (usage, CommandLine::usage());
}
