#pragma once

#include "core/Pass.h"

#include <functional>
#include <memory>

// Runs one install pass at a time on a thread of its own, then records it in the
// install log, so the caller's thread stays free while the disk works.
class BackgroundPass
{
public:
    using Request = Pass::Request;

    // Called on the pass's thread, unless the owner has gone: when it ends; when it
    // starts to wait for another installer working in an install folder; and once its
    // lines are in the install log, or could not be written.
    using Finished = std::function<void (const Installer::PassOutcome&)>;
    using Waiting = std::function<void (const juce::File& installFolder)>;
    using Logged = std::function<void (const FileOps::Result&)>;

    BackgroundPass() = default;

    // Stops a pass that only waits for another installer (it has changed nothing);
    // waits for one that works, at most closeWaitMs, so a bundle is not left half
    // swapped by the program's own exit; then lets it go.
    ~BackgroundPass();

    static constexpr int closeWaitMs = 30000;

    // Starts a pass; false (and nothing done) while one is running. Where the system
    // refuses a thread for it, the pass fails at once with the reason.
    bool start (Request request, Finished finished, Waiting waiting = {}, Logged logged = {});

    // Until the pass has ended and the owner was told (its log line may follow).
    bool isRunning() const;

    // Waits at most the given time; true when no pass, and no log line, is on its way.
    bool waitUntilFinished (int timeoutMs);

private:
    struct Job;
    std::shared_ptr<Job> job;

    static void run (Job&, Request&);

    JUCE_DECLARE_NON_COPYABLE (BackgroundPass)
};
