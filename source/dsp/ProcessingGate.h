#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Who may touch a module's processing state, and when. This is the whole threading rule of the
// power amp, the cabinet and the processor; each owns one gate.
//
//  1. The audio thread brackets every block with a Block. It enters when nobody else owns the
//     state; otherwise it leaves the state alone for that block (the owner of the gate says whether
//     the block then passes or is silenced). It never waits, locks or allocates for this.
//  2. Every other party — the host's prepare, release, state and program calls, the editor's preset
//     and page loads, the background service's rebuilds, settling runs and response loads, and the
//     destructor — takes a Turn: one party at a time, through one mutex that the audio thread never
//     waits for. Turns nest on one thread.
//  3. A party that changes what the audio thread reads takes Ownership: its turn, plus the gate
//     closed, after waiting for the block in progress, if any, to end (at most one block's
//     processing time). While an Ownership is held no block enters. A party that only prepares data
//     which the audio thread picks up through a lock-free hand-off of its own (a new cabinet
//     response) takes a plain Turn and lets the blocks run.
//  4. Inside a block the audio thread may only try for a turn (tryTurn), never wait for one: an
//     offline render does a rebuild within the block when nobody else has the turn, and hands it to
//     the service otherwise. It never takes Ownership, which would wait for its own block, nor a
//     waiting turn. The gate records which thread is inside a block, and debug builds stop with a
//     message when either is asked for on it.
//
// Lock order. A party holding several gates takes them in this order and never the other way:
//   processor's turn -> the framework's callback lock -> power amp's gate -> cabinet's gate.
// (The processor's full recalculation holds its own Ownership and then both modules'; a host holds
// the framework's callback lock around processBlock, which only ever enters Blocks; the service
// takes one module's turn at a time and nothing else.) The audio thread takes no lock at all.
//
// Module state is grouped by this rule, and its accessors say which group a call site touches:
// atomics (any thread), the audio side (the audio thread inside a Block, or a party holding the
// turn while blocks stay out), the owner side (turn holders only).
//
// Entering and closing form a Dekker pair on two sequentially consistent flags: either the audio
// thread sees the gate closed, or the owner sees the block and waits for it. Leaving a block
// (release) and the owner's wait (acquire), opening the gate (release) and the next entry
// (acquire) publish each side's writes to the other.

// A broken thread contract in a debug build: says what was broken and stops. Release builds keep
// the rule unchecked (the checks read thread ids on the audio thread's path).
#ifdef NDEBUG
#define BASALT_EXPECT_THREAD(condition, what) ((void) 0)
#else
#define BASALT_EXPECT_THREAD(condition, what)                                                         \
    ((condition) ? (void) 0                                                                           \
                 : (std::fprintf(stderr, "thread contract broken: %s (%s:%d)\n", what, __FILE__, __LINE__), \
                    std::abort()))
#endif

class ProcessingGate
{
public:
    ProcessingGate() = default;
    ProcessingGate(const ProcessingGate&) = delete;
    ProcessingGate& operator=(const ProcessingGate&) = delete;

    // The audio thread's side: one per block, tested with `if (block)`.
    class Block
    {
    public:
        explicit Block(ProcessingGate& g) noexcept : gate(g)
        {
            gate.inBlock.store(true, std::memory_order_seq_cst);
            entered = !gate.closed.load(std::memory_order_seq_cst);
            if (entered)
                gate.blockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            else
                gate.inBlock.store(false, std::memory_order_release);
        }

        ~Block()
        {
            if (!entered)
                return;
            gate.blockThread.store(std::thread::id(), std::memory_order_relaxed);
            gate.inBlock.store(false, std::memory_order_release);
        }

        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        explicit operator bool() const noexcept { return entered; }

    private:
        ProcessingGate& gate;
        bool entered = false;
    };

    // A party's turn among the non-audio parties; the blocks go on. Empty when tryTurn() found
    // the turn taken.
    class Turn
    {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : gate(other.gate) { other.gate = nullptr; }
        Turn& operator=(Turn&& other) noexcept
        {
            if (this != &other)
            {
                unlock();
                gate = other.gate;
                other.gate = nullptr;
            }
            return *this;
        }
        ~Turn() { unlock(); }

        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        bool owns_lock() const noexcept { return gate != nullptr; }
        explicit operator bool() const noexcept { return owns_lock(); }

        // Gives the turn back before the end of the scope (a test letting the service go on).
        void unlock()
        {
            if (gate != nullptr)
                gate->release();
            gate = nullptr;
        }

    private:
        friend class ProcessingGate;
        explicit Turn(ProcessingGate* g) : gate(g) {}
        ProcessingGate* gate = nullptr;
    };

    // Waits for the turn. Never on the thread inside a block of this gate.
    Turn takeTurn()
    {
        BASALT_EXPECT_THREAD(!isInBlockOnThisThread(), "a waiting turn asked for inside a block");
        mutex.lock();
        acquired();
        return Turn(this);
    }

    // For the audio thread inside a block: the turn if nobody has it, else an empty turn.
    Turn tryTurn()
    {
        if (!mutex.try_lock())
            return Turn();
        acquired();
        return Turn(this);
    }

    // A turn with the gate closed: no block runs while it is held.
    class Ownership
    {
    public:
        explicit Ownership(ProcessingGate& g) : gate(g)
        {
            BASALT_EXPECT_THREAD(!gate.isInBlockOnThisThread(),
                                 "Ownership asked for inside a block: it would wait for that very block");
            turn = gate.takeTurn();
            if (gate.depth++ > 0)
                return;
            gate.closed.store(true, std::memory_order_seq_cst);
            for (int spins = 0; gate.inBlock.load(std::memory_order_seq_cst); ++spins)
            {
                if (spins < 64)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }

        ~Ownership()
        {
            if (--gate.depth == 0)
                gate.closed.store(false, std::memory_order_release);
        }

        Ownership(const Ownership&) = delete;
        Ownership& operator=(const Ownership&) = delete;

    private:
        ProcessingGate& gate;
        Turn turn;
    };

    // True while an Ownership is held (for tests and assertions; racy by nature elsewhere).
    bool isClosed() const noexcept { return closed.load(std::memory_order_acquire); }

    // The calling thread is inside an entered block of this gate.
    bool isInBlockOnThisThread() const noexcept
    {
        return blockThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // The calling thread holds the turn (a plain Turn, an Ownership, or a tryTurn that got it).
    bool holdsTurnOnThisThread() const noexcept
    {
        return turnThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // The calling thread holds an Ownership: blocks stay out until it ends.
    bool isOwnedByThisThread() const noexcept { return holdsTurnOnThisThread() && depth > 0; }

private:
    void acquired()
    {
        if (turnDepth++ == 0)
            turnThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    void release()
    {
        if (--turnDepth == 0)
            turnThread.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }

    std::recursive_mutex mutex;
    std::atomic<bool> inBlock { false };
    std::atomic<bool> closed { false };
    // Who is where: the thread inside an entered block, the thread holding the turn. A thread only
    // ever compares them with its own id, which only it can store, so relaxed order is enough.
    std::atomic<std::thread::id> blockThread {};
    std::atomic<std::thread::id> turnThread {};
    int turnDepth = 0; // nested turns of the thread holding the mutex
    int depth = 0;     // nested Ownerships of the thread holding the mutex
};
