#include "cli/SandboxedHosts.h"

#include "cli/Options.h"
#include "core/Tables.h"

namespace SandboxedHosts
{
namespace
{
    Sandboxes::Sight sightOf (const Sandboxes::Host& host, const Installed& bundle, const Sandboxes::UserFolders& user, bool systemWide)
    {
        return Sandboxes::sightOf (host, bundle.bundle, bundle.installFolder, user, systemWide, CommandLine::folderOption (bundle.format));
    }

    // Why not, then what would let it.
    juce::String unseen (const Sandboxes::Sight& sight)
    {
        return sight.why + (sight.command.isNotEmpty() ? "; to let it, run: " + sight.command : "; " + sight.remedy);
    }
} // namespace

Told status (const std::vector<Installed>& installed, bool systemWide, const juce::File& home, const Shown& shown)
{
    const auto user = Sandboxes::userFoldersFor (systemWide ? juce::File() : home);
    const auto found = Sandboxes::findHosts (Sandboxes::usualPlaces (systemWide, user));
    Told told;
    told.hosts = juce::Array<juce::var>();
    told.passedOver = found.passedOver;

    if (! found.hosts.empty())
        told.lines.add ("Hosts in a sandbox (they see only the folders they are let see):");

    for (const auto& host : found.hosts)
    {
        const juce::DynamicObject::Ptr entry = new juce::DynamicObject();
        juce::var formats = juce::Array<juce::var>();
        entry->setProperty ("kind", host.kind == Sandboxes::Kind::flatpak ? "flatpak" : "snap");
        entry->setProperty ("id", host.id);
        entry->setProperty ("installedFor", host.forEveryAccount ? "system" : "user");
        told.lines.add ("    " + Sandboxes::describe (host) + ":");

        for (const auto& bundle : installed)
        {
            const auto sight = sightOf (host, bundle, user, systemWide);
            const juce::DynamicObject::Ptr seen = new juce::DynamicObject();
            seen->setProperty ("format", format_names[bundle.format]);
            seen->setProperty ("bundle", bundle.bundle.getFullPathName());
            seen->setProperty ("sees", sight.sees);
            seen->setProperty ("why", sight.sees ? juce::var() : juce::var (sight.why));
            seen->setProperty ("command", sight.command.isNotEmpty() ? juce::var (sight.command) : juce::var());
            seen->setProperty ("remedy", sight.remedy.isNotEmpty() ? juce::var (sight.remedy) : juce::var());
            formats.append (juce::var (seen.get()));
            told.lines.add ("        " + format_names[bundle.format] + ": " + (sight.sees ? "sees " : "cannot see ") + shown (bundle.bundle)
                            + (sight.sees ? juce::String() : ": " + unseen (sight)));
        }

        entry->setProperty ("formats", formats);
        told.hosts.append (juce::var (entry.get()));
    }

    for (const auto& file : found.passedOver)
        told.lines.add ("    passed over: " + file);

    return told;
}

juce::StringArray unseenAfterSystemInstall (const std::vector<Installed>& installed, const Shown& shown)
{
    const auto found = Sandboxes::findHosts (Sandboxes::usualPlaces (true, {}));
    juce::StringArray lines;

    for (const auto& host : found.hosts)
        for (const auto& bundle : installed)
            if (const auto sight = sightOf (host, bundle, {}, true); ! sight.sees)
                lines.add (Sandboxes::describe (host) + " will not see " + shown (bundle.bundle) + ": " + unseen (sight));

    return lines;
}
} // namespace SandboxedHosts
