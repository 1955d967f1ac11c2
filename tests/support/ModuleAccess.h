#pragma once

// A test's look at a module's guarded state from outside its threads: the module's gate is owned
// while the returned object lives (to the end of the full expression, used as
// `chainOf(pa)->stages`), so the accessors' thread checks pass, no block runs and the service
// waits meanwhile.

#include "dsp/cabinet/BasaltCabinet.h"
#include "dsp/poweramp/BasaltPA.h"

#include <memory>

namespace BasaltTest
{
template <class Side>
class Held
{
public:
    Held(std::unique_ptr<ProcessingGate::Ownership> o, Side& s) : owner(std::move(o)), side(s) {}
    Side* operator->() const { return &side; }
    Side& operator*() const { return side; }

private:
    std::unique_ptr<ProcessingGate::Ownership> owner;
    Side& side;
};

template <class Module, class Access>
auto hold(Module& module, Access access)
{
    auto owner = std::make_unique<ProcessingGate::Ownership>(module.gate);
    auto& side = access(module);
    return Held<std::remove_reference_t<decltype(side)>>(std::move(owner), side);
}

inline auto chainOf(BasaltPA& pa)
{
    return hold(pa, [](BasaltPA& m) -> BasaltPA::ChainSide& { return m.chain(); });
}

inline auto audioOf(BasaltCabinet& cabinet)
{
    return hold(cabinet, [](BasaltCabinet& m) -> BasaltCabinet::AudioSide& { return m.audio(); });
}

inline auto responseOf(BasaltCabinet& cabinet)
{
    return hold(cabinet, [](BasaltCabinet& m) -> BasaltCabinet::ResponseSide& { return m.response(); });
}
} // namespace BasaltTest
