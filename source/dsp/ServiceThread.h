#pragma once

#include <memory>

// One background thread for the whole process, for the modules' work that must not run on the
// audio thread and must not depend on a message loop: rebuilding the oversampling filters, the
// power amp's settling runs and loading cabinet responses. Every `periodMs` it calls each
// registered client's timerCallback(), in which the client looks at the atomic requests its audio
// thread raised and does what they ask (taking its gate's turn, see ProcessingGate).
//
// The thread exists while at least one client is registered: the first registration starts it,
// the last one to go stops and joins it. Hosts create and destroy plug-in instances on threads of
// their own, so none of this relies on JUCE's message thread; unlike a juce::Timer, unregistering
// waits for a callback of that client that is running, so nothing of a client runs after it.
class ServiceThread
{
public:
    static constexpr int periodMs = 25;

    class Client
    {
    public:
        virtual ~Client() = default;
        // Runs on the service thread, never for two clients at once.
        virtual void timerCallback() = 0;
    };

    // A client's place on the thread, from construction until stop() or destruction.
    class Registration
    {
    public:
        explicit Registration(Client& client);
        ~Registration();

        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        // Unregisters; returns once a running callback of this client has finished. Idempotent.
        // Must not be called from the client's own callback.
        void stop();

    private:
        struct Shared;
        std::shared_ptr<Shared> shared;
        Client* client = nullptr;
    };
};
