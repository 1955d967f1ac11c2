#include "dsp/ServiceThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The thread and its client list. Shared by the registrations; the last one to go joins the
// thread, from the destructor of this object.
struct ServiceThread::Registration::Shared
{
    std::mutex mutex;
    std::condition_variable wake;     // stop requests
    std::condition_variable finished; // a callback has ended
    std::vector<Client*> clients;
    Client* running = nullptr;
    bool stopping = false;
    std::thread thread;

    Shared()
    {
        thread = std::thread([this] { run(); });
    }

    ~Shared()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void run()
    {
        std::vector<Client*> round;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping)
        {
            wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return stopping; });
            if (stopping)
                break;

            // Clients may come and go during the round: each one is looked up again before its
            // callback, and the one running cannot leave until it has finished.
            round = clients;
            for (auto* client : round)
            {
                if (stopping)
                    break;
                if (std::find(clients.begin(), clients.end(), client) == clients.end())
                    continue;
                running = client;
                lock.unlock();
                client->timerCallback();
                lock.lock();
                running = nullptr;
                finished.notify_all();
            }
        }
    }

    static std::shared_ptr<Shared> acquire()
    {
        static std::mutex instanceMutex;
        static std::weak_ptr<Shared> instance;
        std::lock_guard<std::mutex> lock(instanceMutex);
        auto shared = instance.lock();
        if (shared == nullptr)
        {
            shared = std::make_shared<Shared>();
            instance = shared;
        }
        return shared;
    }
};

ServiceThread::Registration::Registration(Client& c) : shared(Shared::acquire()), client(&c)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->clients.push_back(client);
}

ServiceThread::Registration::~Registration()
{
    stop();
}

void ServiceThread::Registration::stop()
{
    if (shared == nullptr)
        return;
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->clients.erase(std::remove(shared->clients.begin(), shared->clients.end(), client),
                              shared->clients.end());
        shared->finished.wait(lock, [this] { return shared->running != client; });
    }
    // The last registration joins the thread here.
    shared.reset();
}
