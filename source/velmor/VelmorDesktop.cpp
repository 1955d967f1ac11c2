#include "velmor/VelmorDesktop.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
    #include <csignal>
    #include <ctime>
    #include <fcntl.h>
    #include <string>
    #include <sys/syscall.h>
    #include <sys/wait.h>
    #include <unistd.h>
    #include <vector>

extern char** environ;
#endif

namespace Velmor::Desktop
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
const juce::String openerName { "xdg-open" };

// The watching process's exit status when the opener could not be run at all (as a shell does).
constexpr int exitCannotRun = 127;

// An exit status of xdg-open in words: 1 a bad command line, 2 the target does not exist, 3 no
// program to open it with (no application for the file type, no browser), 4 the program failed.
juce::String describeExit(int status)
{
    switch (status)
    {
        case 2: return "it does not exist";
        case 3: return "no application on this computer opens it";
        case 4: return "the application meant to open it failed";
        case exitCannotRun: return openerName + " could not be started";
        default: return openerName + " failed (exit status " + juce::String(status) + ")";
    }
}

// Closes every file descriptor from `first` on, in a freshly forked child: the host's files,
// sockets and devices must not stay open in a viewer that outlives it. Only async-signal-safe calls.
void closeFrom(int first, int limit)
{
   #ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0)
        return;
   #endif
    for (int fd = first; fd < limit; ++fd)
        ::close(fd);
}

// Starts the opener on `target` under a watching process and returns the watcher's id (-1 when
// fork failed). The watcher exits with the opener's status when the opener ends within the watch
// time, and with 0 when it is still running then; the opener, orphaned, goes on. Between fork and
// exec only async-signal-safe calls are made, as the host's other threads may hold any lock.
pid_t startWatched(const std::string& opener, const std::string& target)
{
    const char* const argv[] = { opener.c_str(), target.c_str(), nullptr };
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int limit = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    const pid_t watcher = ::fork();
    if (watcher != 0)
        return watcher;

    // The watcher: a session of its own (no terminal, out of the host's process group), standard
    // streams on /dev/null, none of the host's other files.
    ::setsid();
    if (const int null = ::open("/dev/null", O_RDWR); null >= 0)
    {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    closeFrom(3, limit);

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execve(argv[0], const_cast<char* const*>(argv), environ);
        ::_exit(exitCannotRun);
    }
    if (child < 0)
        ::_exit(exitCannotRun);

    constexpr int stepMilliseconds = 50;
    for (int waited = 0; waited < watchMilliseconds; waited += stepMilliseconds)
    {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        const timespec pause { 0, stepMilliseconds * 1000000L };
        ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
}

// Collects the watching processes from the message thread and reports the failures. Deleted with
// the framework at shutdown (the last plug-in instance closing): watchers still running are then
// stopped and collected, while the openers they started go on.
class Watcher : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    Watcher() = default;

    ~Watcher() override
    {
        stopTimer();
        for (const auto& w : watched)
        {
            ::kill(w.pid, SIGKILL);
            ::waitpid(w.pid, nullptr, 0);
        }
        clearSingletonInstance();
    }

    void add(pid_t pid, FailureCallback callback)
    {
        watched.push_back({ pid, std::move(callback) });
        if (!isTimerRunning())
            startTimer(100);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(Watcher)

private:
    struct Watched
    {
        pid_t pid;
        FailureCallback callback;
    };

    void timerCallback() override
    {
        // The callbacks run after the list is settled: one may open something else.
        std::vector<std::pair<FailureCallback, juce::String>> failures;
        for (auto it = watched.begin(); it != watched.end();)
        {
            int status = 0;
            const auto result = ::waitpid(it->pid, &status, WNOHANG);
            if (result == 0)
            {
                ++it;
                continue;
            }
            // Collected: a non-zero exit is the opener's failure. A watcher that is gone without a
            // status (the host reaps children itself) tells nothing.
            if (result == it->pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
                failures.emplace_back(std::move(it->callback), describeExit(WEXITSTATUS(status)));
            it = watched.erase(it);
        }
        if (watched.empty())
            stopTimer();

        for (auto& [callback, reason] : failures)
            if (callback)
                callback(reason);
    }

    std::vector<Watched> watched;
};

JUCE_IMPLEMENT_SINGLETON(Watcher)
} // namespace

juce::File findOpener()
{
    const auto* path = std::getenv("PATH");
    const auto folders = juce::StringArray::fromTokens(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", {});
    for (const auto& folder : folders)
    {
        if (folder.isEmpty() || !juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(openerName);
        if (candidate.existsAsFile() && ::access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool open(const juce::String& target, FailureCallback onFailure)
{
    const auto fail = [&onFailure](const juce::String& reason) {
        if (onFailure)
            onFailure(reason);
        return false;
    };

    const auto opener = findOpener();
    if (opener == juce::File())
        return fail(openerName + " is not installed");

    const auto pid = startWatched(opener.getFullPathName().toStdString(), target.toStdString());
    if (pid < 0)
        return fail(openerName + " could not be started");

    Watcher::getInstance()->add(pid, std::move(onFailure));
    return true;
}

#else

juce::File findOpener()
{
    return {};
}

// Elsewhere the system's own calls report whether the target was handed on.
bool open(const juce::String& target, FailureCallback onFailure)
{
    const bool opened = juce::File::isAbsolutePath(target) ? juce::File(target).startAsProcess()
                                                           : juce::URL(target).launchInDefaultBrowser();
    if (!opened && onFailure)
        onFailure("the system could not open it");
    return opened;
}

#endif
} // namespace Velmor::Desktop
