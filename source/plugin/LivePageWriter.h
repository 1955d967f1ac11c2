#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>

// Stores into "the live page" (the current program's active page) from any thread, the audio
// thread included, without ever waiting, kept apart from switches of which page is live.
//
// A store looks the page up and writes it while holding `busy`, and so does every switch; a store
// that finds `busy` held leaves its value in `given` with its bit in `deferred`, and whoever
// releases `busy` next (a switch, another store, or the audio thread at its next block) writes it,
// to the page that is live then. So a value is never written into a page that stopped being live
// between its look-up and its store.
template <int numValues>
class LivePageWriter
{
public:
    static_assert(numValues <= 32, "one bit per value");

    // Any thread; never waits. `write(index, value)` looks up the live page and stores the value.
    template <class Write>
    void store(int index, float value, Write&& write)
    {
        given[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
        deferred.fetch_or(1u << index, std::memory_order_release);
        drain(write);
    }

    // Writes every value waiting, unless someone else holds `busy` (who then writes them).
    template <class Write>
    void drain(Write&& write)
    {
        while (deferred.load(std::memory_order_acquire) != 0 && !busy.test_and_set(std::memory_order_acquire))
        {
            const unsigned waiting = deferred.exchange(0, std::memory_order_acq_rel);
            for (int index = 0; index < numValues; ++index)
                if ((waiting & (1u << index)) != 0)
                    write(index, given[static_cast<size_t>(index)].load(std::memory_order_relaxed));
            busy.clear(std::memory_order_release);
        }
    }

    // Owner side: runs `change` (a new current program or active page) with no store in flight;
    // values that arrive meanwhile are written afterwards, to the page that is live then.
    template <class Change, class Write>
    void switchPage(Change&& change, Write&& write)
    {
        // Held only for a few stores by whoever holds it, the audio thread included: spin politely.
        while (busy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
        change();
        busy.clear(std::memory_order_release);
        drain(write);
    }

private:
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::atomic<unsigned> deferred { 0 };
    std::array<std::atomic<float>, static_cast<std::size_t>(numValues)> given {};
};
