#pragma once
/// One-shot millisecond timers run by a single background thread (POSIX stand-in for the
/// multimedia timer service).

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/// A timer slot owned by the caller: the service links it into its list, so scheduling
/// never allocates.
struct TimerEntry {
    using Expiry = void (*)(void* user);

    Expiry expire = nullptr;   ///< routine run once on the service thread at expiry
    void* user = nullptr;      ///< argument of `expire`
    std::chrono::steady_clock::time_point deadline;  ///< when `expire` runs
    TimerEntry* prev = nullptr;  ///< neighbours in the service's deadline-ordered list
    TimerEntry* next = nullptr;
    bool linked = false;         ///< true while waiting in the list
};

/// Schedules and cancels timer entries; the thread starts on first use.
namespace timer_service {

/// Starts a thread running `body`; throws (as std::thread does) when the system refuses.
using ThreadLauncher = std::thread (*)(std::function<void()> body);

/// Queues `entry` to expire `ms` milliseconds from now and stores its non-zero identifier
/// in `id` (may be null) before the expiry can run; true. When the service thread cannot
/// be started the entry is not queued, `id` gets 0 and the result is false; a later call
/// tries again. The entry must not be queued already.
bool Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id);

/// Removes `entry` if it is still queued and waits for its expiry routine if that is
/// running on the service thread right now, so the entry may be destroyed afterwards.
/// Harmless for an entry that has expired or was never queued.
void Cancel(TimerEntry* entry);

/// Replaces how the service starts its thread (null: the ordinary std::thread); returns
/// the launcher that was in use. Lets a test make thread creation fail.
ThreadLauncher SetThreadLauncher(ThreadLauncher launcher);

/// Ends the service thread when no timer is queued, so that the next Schedule starts a new
/// one; true when no thread runs afterwards. False while timers are queued or when called
/// from an expiry routine.
bool StopThread();

}  // namespace timer_service
