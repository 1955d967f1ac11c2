#include "dsp/ServiceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Waits for a condition that the service thread makes true; the deadline only turns a hang into
// a failure.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Counter : ServiceThread::Client
{
    std::atomic<int> calls { 0 };
    void timerCallback() override { ++calls; }
};

// A client whose callback holds on until the test lets it finish.
struct HeldClient : ServiceThread::Client
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::atomic<bool> mayFinish { false };
    std::atomic<bool> finished { false };

    void timerCallback() override
    {
        ++calls;
        inside = true;
        while (!mayFinish.load())
            std::this_thread::yield();
        finished = true;
        inside = false;
    }
};
} // namespace

// Unregistering waits for the client's running callback, and no callback follows it: a module
// can be destroyed on any thread while its background work runs.
TEST(ServiceThread, StopWaitsForTheRunningCallbackAndNothingRunsAfter)
{
    Counter clock; // keeps the thread alive and shows its rounds going on
    ServiceThread::Registration clockRegistration(clock);
    HeldClient client;
    ServiceThread::Registration registration(client);
    ASSERT_TRUE(eventually([&] { return client.inside.load(); }));

    std::atomic<bool> finishedWhenStopReturned { false };
    std::thread stopper([&] {
        registration.stop();
        finishedWhenStopReturned = client.finished.load();
    });
    client.mayFinish = true;
    stopper.join();
    EXPECT_TRUE(finishedWhenStopReturned.load());

    // Three more rounds of the thread, and the stopped client was not called in any of them.
    const int calls = client.calls.load();
    const int rounds = clock.calls.load();
    ASSERT_TRUE(eventually([&] { return clock.calls.load() >= rounds + 3; }));
    EXPECT_EQ(client.calls.load(), calls);
    registration.stop(); // a second stop is harmless
}

// Every registered client is called, round after round.
TEST(ServiceThread, CallsEveryClient)
{
    Counter a, b;
    ServiceThread::Registration ra(a);
    ServiceThread::Registration rb(b);
    EXPECT_TRUE(eventually([&] { return a.calls.load() >= 3 && b.calls.load() >= 3; }));
}
