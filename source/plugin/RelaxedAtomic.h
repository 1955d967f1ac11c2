#pragma once

#include <atomic>

// A value that one thread writes while others read it, where only the value itself crosses threads
// (no other data is published with it): a relaxed atomic that still behaves like the plain value,
// copyable and assignable, so that the records holding it stay plain records. Used for the program
// slots' parameter values, which the parameter listener writes on whatever thread automates them
// (the audio thread, for VST3) while the host saves its state from another.
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic(T initial = T {}) noexcept : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value(other.load()) {}

    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
    {
        store(other.load());
        return *this;
    }

    RelaxedAtomic& operator=(T newValue) noexcept
    {
        store(newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
