#pragma once

#include <atomic>
#include <chrono>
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
//     the service otherwise. It never takes Ownership, which would wait for its own block.
//
// Entering and closing form a Dekker pair on two sequentially consistent flags: either the audio
// thread sees the gate closed, or the owner sees the block and waits for it. Leaving a block
// (release) and the owner's wait (acquire), opening the gate (release) and the next entry
// (acquire) publish each side's writes to the other.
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
            if (!entered)
                gate.inBlock.store(false, std::memory_order_release);
        }

        ~Block()
        {
            if (entered)
                gate.inBlock.store(false, std::memory_order_release);
        }

        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        explicit operator bool() const noexcept { return entered; }

    private:
        ProcessingGate& gate;
        bool entered = false;
    };

    // A party's turn among the non-audio parties; the blocks go on.
    using Turn = std::unique_lock<std::recursive_mutex>;

    Turn takeTurn() { return Turn(mutex); }

    // For the audio thread inside a block: the turn if nobody has it, else an empty lock.
    Turn tryTurn() { return Turn(mutex, std::try_to_lock); }

    // A turn with the gate closed: no block runs while it is held.
    class Ownership
    {
    public:
        explicit Ownership(ProcessingGate& g) : gate(g), turn(g.mutex)
        {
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

private:
    std::recursive_mutex mutex;
    std::atomic<bool> inBlock { false };
    std::atomic<bool> closed { false };
    int depth = 0; // nested Ownerships of the thread holding the mutex
};
