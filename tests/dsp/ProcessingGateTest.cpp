#include "dsp/ProcessingGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

// An owner waits for the block in progress; while it owns the gate no block enters; owners take
// turns; the audio thread's tryTurn never waits. Every wait here is for an event, not for time.
TEST(ProcessingGate, OwnersWaitForTheBlockAndKeepBlocksOut)
{
    ProcessingGate gate;
    std::atomic<bool> blockRunning { false };
    std::atomic<bool> ownerIn { false };
    std::atomic<bool> ownerMayLeave { false };

    std::thread owner;
    {
        ProcessingGate::Block block(gate);
        ASSERT_TRUE(block);
        blockRunning = true;

        owner = std::thread([&] {
            ProcessingGate::Ownership own(gate);
            ownerIn = true;
            EXPECT_FALSE(blockRunning.load()); // never together with a block
            while (!ownerMayLeave.load())
                std::this_thread::yield();
            ownerIn = false;
        });
        // The owner has closed the gate and now waits for this block.
        while (!gate.isClosed())
            std::this_thread::yield();
        EXPECT_FALSE(ownerIn.load());
        blockRunning = false;
    } // leaving the block lets the owner in
    while (!ownerIn.load())
        std::this_thread::yield();
    {
        ProcessingGate::Block refused(gate);
        EXPECT_FALSE(refused);
        EXPECT_FALSE(gate.isInBlockOnThisThread());
        auto turn = gate.tryTurn();
        EXPECT_FALSE(turn.owns_lock()); // the owner has the turn: no waiting for it
    }
    ownerMayLeave = true;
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
        EXPECT_TRUE(gate.isOwnedByThisThread());
    }
    EXPECT_FALSE(gate.isClosed());
    EXPECT_FALSE(gate.holdsTurnOnThisThread());
}

// The gate knows which thread is inside a block and which holds the turn: the module accessors
// check their groups against it.
TEST(ProcessingGate, KnowsWhichThreadIsWhere)
{
    ProcessingGate gate;
    auto elsewhere = [&](auto question) { return std::async(std::launch::async, question).get(); };

    EXPECT_FALSE(gate.isInBlockOnThisThread());
    {
        ProcessingGate::Block block(gate);
        EXPECT_TRUE(gate.isInBlockOnThisThread());
        EXPECT_FALSE(elsewhere([&] { return gate.isInBlockOnThisThread(); }));

        // Offline, the audio thread may try for the turn inside its block.
        auto turn = gate.tryTurn();
        ASSERT_TRUE(turn);
        EXPECT_TRUE(gate.holdsTurnOnThisThread());
        EXPECT_FALSE(gate.isOwnedByThisThread());
        EXPECT_FALSE(elsewhere([&] { return gate.holdsTurnOnThisThread(); }));
        EXPECT_FALSE(elsewhere([&] { return static_cast<bool>(gate.tryTurn()); }));
    }
    EXPECT_FALSE(gate.isInBlockOnThisThread());
    EXPECT_FALSE(gate.holdsTurnOnThisThread());

    auto turn = gate.takeTurn();
    turn.unlock();
    EXPECT_FALSE(gate.holdsTurnOnThisThread());
    EXPECT_TRUE(elsewhere([&] { return static_cast<bool>(gate.tryTurn()); }));
}

#ifndef NDEBUG
// Debug builds stop at a broken rule instead of waiting forever for the thread's own block.
TEST(ProcessingGateDeathTest, OwnershipOrAWaitingTurnInsideABlockStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ProcessingGate gate;
            ProcessingGate::Block block(gate);
            ProcessingGate::Ownership owner(gate);
        },
        "Ownership asked for inside a block");
    EXPECT_DEATH(
        {
            ProcessingGate gate;
            ProcessingGate::Block block(gate);
            auto turn = gate.takeTurn();
        },
        "waiting turn asked for inside a block");
}
#endif
