#pragma once
/// One-shot millisecond timer that raises a stop flag, and a 1 ms-resolution sleep.

#include <atomic>

#include "io/timer_service.h"

/// Reads a stop flag that another thread may set.
inline int LoadStopFlag(const int* flag)
{
    return __atomic_load_n(flag, __ATOMIC_ACQUIRE);
}

/// Writes a stop flag that another thread may read.
inline void StoreStopFlag(int* flag, int value)
{
    __atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

/// One-shot timer, created on the caller's stack for one blocking call, that sets the
/// caller's int flag to 1 when its delay has passed.
class TimeoutTimer {
public:
    /// Optional routine run at expiry (with a null argument) before the flag is set.
    using ExpiryFunction = void (*)(void*);

    /// Stores the delay (0 becomes 1 ms), the flag (may be null) and the routine; does not start.
    TimeoutTimer(unsigned int timeoutMs, int* stopFlag, ExpiryFunction onExpire = nullptr);
    /// Cancels a timer that has not fired and waits for an expiry that is running.
    ~TimeoutTimer();
    TimeoutTimer(const TimeoutTimer&) = delete;
    TimeoutTimer& operator=(const TimeoutTimer&) = delete;

    /// Stops a running timer, then starts a new one-shot delay; false when the system
    /// refuses the timer (it then never fires and the flag is left alone).
    bool Start();
    /// Cancels the timer if one runs; harmless when idle or already expired; always 0.
    int Stop();
    /// Identifier of the running timer, 0 when idle (after expiry or Stop).
    unsigned TimerId() const { return fields.timerId.load(); }

private:
    /// What the expiry routine needs, handed to the timer service as its user data.
    struct Fields {
        unsigned int timeoutMs;            ///< delay, at least 1
        int* stopFlag;                     ///< set to 1 at expiry, may be null
        std::atomic<unsigned> timerId{0};  ///< running timer, 0 when idle
        ExpiryFunction onExpire;           ///< run at expiry, may be null
    };

    /// Runs on the timer thread: only calls `onExpire`, sets the flag and clears `timerId`.
    static void Expire(void* user);

    Fields fields;
    TimerEntry entry;      ///< the service's slot for this timer (no heap use)
    bool started = false;  ///< Start was called at least once, so Stop must ask the service
};

/// Blocks the calling thread for `ms` milliseconds (monotonic clock, 1 ms resolution).
void SleepMs(unsigned int ms);
