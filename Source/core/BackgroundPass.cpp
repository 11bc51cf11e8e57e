#include "BackgroundPass.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared by the owner and the pass's thread, so either may go first.
struct BackgroundPass::Job
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, abandoned = false;
    Finished finished;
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

    if (! waitUntilFinished (closeWaitMs))
        job->thread.detach(); // it holds its job; the process's end stops it
}

bool BackgroundPass::start (Request request, Finished finished)
{
    if (isRunning())
        return false;

    if (job != nullptr && job->thread.joinable())
        job->thread.join();

    job = std::make_shared<Job>();
    job->finished = std::move (finished);
    job->thread = std::thread (
        [shared = job, request = std::move (request)]() mutable
        {
            auto outcome =
                Installer::runPass (request.selected, request.uninstallMode, request.installFolders, request.productName, request.archives);

            for (auto& format : outcome.formats)
                if (format.bundlePath == juce::File() && request.folderProblems[(size_t) format.format].isNotEmpty())
                    format.result =
                        juce::Result::fail (format.result.getErrorMessage() + ": " + request.folderProblems[(size_t) format.format]);

            // A log that cannot be written changes nothing.
            InstallLog::append (request.log, outcome, request.uninstallMode, juce::Time::getCurrentTime());

            // The owner's callback runs under the lock, so an owner that is going
            // away either waits for it or is never called.
            const std::lock_guard<std::mutex> lock (shared->mutex);

            if (! shared->abandoned)
                shared->finished (outcome);

            shared->done = true;
            shared->ended.notify_all();
        });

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
