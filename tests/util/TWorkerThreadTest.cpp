#include "util/TWorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A job that waits until it is stopped, the way a connection waits for a
// server: the hook is what wakes it.
class TWaitingJob : public TWorkerThread {
  public:
    ~TWaitingJob() override { Wait(); }

    void Run() override {
        runThread = std::this_thread::get_id();
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return stopFlag_; });
        sawCancel = CancelRequested();
    }

    std::thread::id runThread;
    bool sawCancel = false;
    std::atomic<int> hookCalls{0};

  protected:
    void OnCancelRequested() override {
        ++hookCalls;
        {
            std::lock_guard lock(mutex_);
            stopFlag_ = true;
        }
        woken_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopFlag_ = false;
};

TEST(TWorkerThreadTest, CancelFromAnotherThreadEndsTheRunAndCallsOnEndedLast) {
    TWaitingJob job;
    std::promise<bool> endedSeen;
    job.Start([&] { endedSeen.set_value(job.Ended()); });
    EXPECT_FALSE(job.Ended());

    std::thread([&] { job.RequestCancel(); }).join();
    job.RequestCancel(); // a second request changes nothing
    job.Wait();

    EXPECT_TRUE(job.Ended());
    EXPECT_TRUE(job.sawCancel);
    EXPECT_EQ(job.hookCalls.load(), 1);
    EXPECT_NE(job.runThread, std::this_thread::get_id());
    EXPECT_TRUE(endedSeen.get_future().get()); // onEnded runs after Ended turned true
}

TEST(TWorkerThreadTest, CancelBeforeStartAndDestroyingFromOnEnded) {
    // A stop pressed before the thread ran is not lost; the owner destroys
    // the job from its own onEnded, and the thread returns without it.
    auto* job = new TWaitingJob;
    job->RequestCancel();
    std::promise<void> destroyed;
    job->Start([&] {
        delete job;
        destroyed.set_value();
    });
    EXPECT_EQ(destroyed.get_future().wait_for(10s), std::future_status::ready);
}

TEST(TWorkerThreadTest, DestructorWaitsForTheRun) {
    std::atomic<bool> finished{false};
    struct TSlowJob : TWorkerThread {
        std::atomic<bool>* finished;
        ~TSlowJob() override { Wait(); }
        void Run() override {
            std::this_thread::sleep_for(50ms);
            *finished = true;
        }
    };
    {
        TSlowJob job;
        job.finished = &finished;
        job.Start();
    }
    EXPECT_TRUE(finished.load());
}

} // namespace
