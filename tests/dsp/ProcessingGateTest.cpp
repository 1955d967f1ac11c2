#include "dsp/ProcessingGate.h"
#include "dsp/ServiceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// An owner waits for the block in progress; while it owns the gate no block enters; owners take
// turns; the audio thread's tryTurn never waits.
TEST(ProcessingGate, OwnersWaitForTheBlockAndKeepBlocksOut)
{
    ProcessingGate gate;
    std::atomic<bool> blockRunning { false };
    std::atomic<bool> ownerIn { false };

    std::thread owner;
    {
        ProcessingGate::Block block(gate);
        ASSERT_TRUE(block);
        blockRunning = true;

        owner = std::thread([&] {
            ProcessingGate::Ownership own(gate);
            ownerIn = true;
            EXPECT_FALSE(blockRunning.load()); // never together with a block
            std::this_thread::sleep_for(50ms);
            ownerIn = false;
        });
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(ownerIn.load()); // still waiting for this block
        EXPECT_TRUE(gate.isClosed());
        blockRunning = false;
    } // leaving the block lets the owner in
    while (!ownerIn.load())
        std::this_thread::yield();
    {
        ProcessingGate::Block refused(gate);
        EXPECT_FALSE(refused);
        auto turn = gate.tryTurn();
        EXPECT_FALSE(turn.owns_lock()); // the owner has the turn: no waiting for it
    }
    owner.join();

    ProcessingGate::Block again(gate);
    EXPECT_TRUE(again);
    EXPECT_FALSE(gate.isClosed());
}

TEST(ProcessingGate, OwnershipsNestOnOneThread)
{
    ProcessingGate gate;
    {
        ProcessingGate::Ownership outer(gate);
        {
            ProcessingGate::Ownership inner(gate);
            auto turn = gate.takeTurn();
            EXPECT_TRUE(gate.isClosed());
        }
        EXPECT_TRUE(gate.isClosed()); // the outer one still holds it
    }
    EXPECT_FALSE(gate.isClosed());
}

namespace
{
struct SlowClient : ServiceThread::Client
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::atomic<bool> finished { false };

    void timerCallback() override
    {
        inside = true;
        ++calls;
        std::this_thread::sleep_for(80ms);
        finished = true;
        inside = false;
    }
};
} // namespace

// Unregistering waits for the client's running callback, and no callback follows it: a module
// can be destroyed on any thread while its background work runs.
TEST(ServiceThread, StopWaitsForTheRunningCallbackAndNothingRunsAfter)
{
    SlowClient client;
    ServiceThread::Registration registration(client);
    const auto start = std::chrono::steady_clock::now();
    while (!client.inside.load())
    {
        ASSERT_LT(std::chrono::steady_clock::now() - start, 2s);
        std::this_thread::sleep_for(1ms);
    }
    registration.stop();
    EXPECT_TRUE(client.finished.load());
    EXPECT_FALSE(client.inside.load());

    const int calls = client.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * ServiceThread::periodMs));
    EXPECT_EQ(client.calls.load(), calls);
    registration.stop(); // a second stop is harmless
}

// Every registered client is called, about every period.
TEST(ServiceThread, CallsEveryClient)
{
    struct Counter : ServiceThread::Client
    {
        std::atomic<int> calls { 0 };
        void timerCallback() override { ++calls; }
    };
    Counter a, b;
    {
        ServiceThread::Registration ra(a);
        ServiceThread::Registration rb(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * ServiceThread::periodMs));
    }
    EXPECT_GE(a.calls.load(), 3);
    EXPECT_GE(b.calls.load(), 3);
}
