#pragma once

// Running JUCE's message loop from a test: timers, asynchronous updates and window events are
// dispatched while a test waits for something to happen.

#include <juce_events/juce_events.h>

namespace juce
{
// The platform's message dispatch, as the framework's own run loops use it (Linux).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace BasaltTest
{
// Dispatches messages for the given time.
inline void pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
}

// Dispatches messages until done() holds; false when the timeout passed first.
template <typename Predicate>
bool pumpUntil(Predicate done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump(10);
    }
    return true;
}
} // namespace BasaltTest
