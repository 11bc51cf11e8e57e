#include "core/BackgroundPass.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Shared by the owner and the pass's thread, so either may go first.
struct BackgroundPass::Job
{
    std::mutex mutex;
    std::condition_variable ended;
    bool reported = false, done = false, abandoned = false;
    std::atomic<bool> stop { false };
    Finished finished;
    Waiting waiting;
    Logged logged;
    std::thread thread;
};

BackgroundPass::~BackgroundPass()
{
    if (job == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (job->mutex);
        job->abandoned = true;
    }

    job->stop = true;

    if (! waitUntilFinished (closeWaitMs))
        job->thread.detach(); // it holds its job; the process's end stops it
}

namespace
{
// A pass the system refused a thread for (a limit on processes): nothing is done,
// and every selected format says why.
Installer::PassOutcome refused (const Pass::Request& request, const std::system_error& error)
{
    Installer::PassOutcome outcome;

    for (int format = 0; format < numFormats; ++format)
        if (request.selected[(size_t) format])
            outcome.formats.push_back (
                { format, bundlePathFor (request.installFolders[(size_t) format], request.productName, format),
                  FileOps::Result::fail ("cannot start the install: " + juce::String (error.code().message()), error.code().value()) });

    return outcome;
}
} // namespace

bool BackgroundPass::start (Request request, Finished finished, Waiting waiting, Logged logged)
{
    if (isRunning())
        return false;

    // The last pass has ended and its owner has heard; its log line may still be on
    // its way (its turn at the log is waited for a few seconds at most): the logs
    // keep their order, and a click right after a result is never lost.
    if (job != nullptr && job->thread.joinable())
        job->thread.join();

    job = std::make_shared<Job>();
    job->finished = std::move (finished);
    job->waiting = std::move (waiting);
    job->logged = std::move (logged);

    try
    {
        job->thread = std::thread ([shared = job, request]() mutable { run (*shared, request); });
    }
    catch (const std::system_error& error)
    {
        job->reported = job->done = true;
        job->finished (refused (request, error));
    }

    return true;
}

// The pass's thread: the pass, the owner told, then the log. The job is held by the
// thread's function, so the owner may go first.
void BackgroundPass::run (Job& job, Request& request)
{
    InstallLocks::Waiting locks;
    locks.stop = &job.stop;
    locks.onWait = [&job] (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> lock (job.mutex);

        if (! job.abandoned && job.waiting)
            job.waiting (folder);
    };

    const auto outcome = Pass::run (request, locks);

    // The owner hears first: the log can never hold it up. The owner's callback
    // runs under the lock, so an owner that is going away either waits for it or
    // is never called.
    {
        const std::lock_guard<std::mutex> lock (job.mutex);

        if (! job.abandoned)
            job.finished (outcome);

        job.reported = true;
    }

    // A log that cannot be written changes nothing; the owner only hears why.
    const auto written = Pass::log (request, outcome);

    const std::lock_guard<std::mutex> lock (job.mutex);

    if (! job.abandoned && job.logged)
        job.logged (written);

    job.done = true;
    job.ended.notify_all();
}

bool BackgroundPass::isRunning() const
{
    if (job == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (job->mutex);
    return ! job->reported;
}

bool BackgroundPass::waitUntilFinished (int timeoutMs)
{
    if (job == nullptr)
        return true;

    {
        std::unique_lock<std::mutex> lock (job->mutex);

        if (! job->ended.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return job->done; }))
            return false;
    }

    if (job->thread.joinable())
        job->thread.join();

    return true;
}
