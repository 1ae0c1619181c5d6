#pragma once
/// One-shot millisecond timers run by a single background thread (POSIX stand-in for the
/// multimedia timer service).

#include <atomic>
#include <chrono>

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

/// Queues `entry` to expire `ms` milliseconds from now and stores its non-zero identifier
/// in `id` (may be null) before the expiry can run. The entry must not be queued already.
void Schedule(TimerEntry* entry, unsigned ms, std::atomic<unsigned>* id);

/// Removes `entry` if it is still queued and waits for its expiry routine if that is
/// running on the service thread right now, so the entry may be destroyed afterwards.
/// Harmless for an entry that has expired or was never queued.
void Cancel(TimerEntry* entry);

}  // namespace timer_service
