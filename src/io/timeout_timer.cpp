#include "io/timeout_timer.h"

#include <errno.h>
#include <time.h>

TimeoutTimer::TimeoutTimer(unsigned int timeoutMs, int* stopFlag, ExpiryFunction onExpire)
{
    fields.timeoutMs = timeoutMs == 0 ? 1 : timeoutMs;
    fields.stopFlag = stopFlag;
    fields.onExpire = onExpire;
    entry.expire = &TimeoutTimer::Expire;
    entry.user = &fields;
}

TimeoutTimer::~TimeoutTimer()
{
    Stop();
}

bool TimeoutTimer::Start()
{
    Stop();
    // The identifier is stored under the service's lock before the routine can run, so
    // an expiry always clears the identifier of the timer it belongs to.
    started = true;
    // A refused timer leaves the identifier at 0 and never touches the flag: the caller's
    // loop then ends by its other conditions.
    return timer_service::Schedule(&entry, fields.timeoutMs, &fields.timerId);
}

int TimeoutTimer::Stop()
{
    // Cancelling also waits for an expiry that is running, so racing it is harmless.
    if (started)
        timer_service::Cancel(&entry);
    fields.timerId.store(0);
    return 0;
}

void TimeoutTimer::Expire(void* user)
{
    Fields* f = static_cast<Fields*>(user);
    if (f->onExpire)
        f->onExpire(nullptr);
    if (f->stopFlag)
        StoreStopFlag(f->stopFlag, 1);
    f->timerId.store(0);
}

void SleepMs(unsigned int ms)
{
    // An absolute deadline keeps the total right when a signal interrupts the sleep.
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
