#include "app/reconnect_watch.h"

namespace {
constexpr std::chrono::milliseconds interval{ReconnectWatch::INTERVAL_MS};
/// How much sooner than the steady clock's due time a tick still counts: the timer keeps its
/// time in whole microseconds, and may tick a fraction of one before `due`.
constexpr std::chrono::milliseconds tick_slack{1};
} // namespace

ReconnectWatch::ReconnectWatch(std::function<bool()> attempt_, Clock clock_)
    : attempt(std::move(attempt_)), clock(std::move(clock_))
{
}

void ReconnectWatch::SetClock(Clock clock_)
{
    clock = std::move(clock_);
    due = clock() + interval;
}

void ReconnectWatch::Begin()
{
    due = clock() + interval;
    Start(INTERVAL_MS, wxTIMER_CONTINUOUS);
}

void ReconnectWatch::End()
{
    Stop();
}

void ReconnectWatch::Notify()
{
    if (!IsRunning() || clock() + tick_slack < due)
        return;
    // From the last due time, not from now: a tick that came late does not delay the next.
    due += interval;
    if (attempt())
        Stop();
}
