#include "BackgroundPass.h"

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
    bool done = false, abandoned = false;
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

bool BackgroundPass::start (Request request, Finished finished, Waiting waiting, Logged logged)
{
    if (isRunning())
        return false;

    if (job != nullptr && job->thread.joinable())
        job->thread.join();

    job = std::make_shared<Job>();
    job->finished = std::move (finished);
    job->waiting = std::move (waiting);
    job->logged = std::move (logged);

    auto run = [shared = job, request]() mutable
    {
        InstallLocks::Waiting locks;
        locks.stop = &shared->stop;
        locks.onWait = [&shared] (const juce::File& folder)
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);

            if (! shared->abandoned && shared->waiting)
                shared->waiting (folder);
        };

        const auto outcome = Pass::run (request, locks);

        // The owner hears first: the log can never hold it up. The owner's callback
        // runs under the lock, so an owner that is going away either waits for it or
        // is never called.
        {
            const std::lock_guard<std::mutex> lock (shared->mutex);

            if (! shared->abandoned)
                shared->finished (outcome);
        }

        // A log that cannot be written changes nothing; the owner only hears why.
        const auto written = Pass::log (request, outcome);

        const std::lock_guard<std::mutex> lock (shared->mutex);

        if (! shared->abandoned && shared->logged)
            shared->logged (written);

        shared->done = true;
        shared->ended.notify_all();
    };

    try
    {
        job->thread = std::thread (std::move (run));
    }
    catch (const std::system_error& error)
    {
        // The system refuses a thread (a limit on processes): nothing is done, and the
        // owner hears why, for every selected format.
        Installer::PassOutcome outcome;

        for (int format = 0; format < numFormats; ++format)
            if (request.selected[(size_t) format])
                outcome.formats.push_back (
                    { format, bundlePathFor (request.installFolders[(size_t) format], request.productName, format),
                      FileOps::Result::fail ("cannot start the install: " + juce::String (error.code().message()), error.code().value()) });

        job->done = true;
        job->finished (outcome);
    }

    return true;
}

bool BackgroundPass::isRunning() const
{
    if (job == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock (job->mutex);
    return ! job->done;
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
