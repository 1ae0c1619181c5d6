#include "io/poll_scheduler.h"

#include <algorithm>

namespace {
/// Whole milliseconds from `now` to `when`, rounded up: a wake-up never comes early.
PollScheduler::Duration Until(PollScheduler::Clock::time_point when,
                              PollScheduler::Clock::time_point now)
{
    return std::max(std::chrono::ceil<PollScheduler::Duration>(when - now),
                    PollScheduler::Duration(1));
}
} // namespace

void PollScheduler::Start(Duration every, Duration timeout)
{
    Stop();
    period = std::max(every, Duration(1));
    answer_timeout = std::max(timeout, Duration(1));
    running = true;
    sent = skipped = timed_out = 0;
    const Clock::time_point now = hooks.now();
    SendNow(now, now);
}

void PollScheduler::Stop()
{
    if (!running)
        return;
    running = false;
    waiting = false;
    hooks.cancel_wake();
}

void PollScheduler::SendNow(Clock::time_point now, Clock::time_point due)
{
    // The slots stay on the grid of the start; a slot passed over entirely is skipped.
    next_due = due + period;
    if (next_due <= now) {
        const auto behind = (now - due) / period; // whole periods missed
        skipped += static_cast<long>(behind);
        next_due = due + period * (behind + 1);
    }
    waiting = true;
    deadline = now + answer_timeout;
    if (!hooks.send()) {
        Stop();
        return;
    }
    ++sent;
    if (!running) // the send itself stopped the polling
        return;
    hooks.wake_in(Until(deadline, now));
}

void PollScheduler::AfterAnswer(Clock::time_point now)
{
    waiting = false;
    if (now >= next_due) {
        // The answer came after the slot: that slot goes out late, once; those before it
        // are skipped.
        SendNow(now, next_due);
        return;
    }
    hooks.wake_in(Until(next_due, now));
}

void PollScheduler::Answered()
{
    if (!running || !waiting)
        return;
    AfterAnswer(hooks.now());
}

void PollScheduler::Wake()
{
    if (!running)
        return;
    const Clock::time_point now = hooks.now();
    if (waiting) {
        if (now < deadline) { // woken early: keep waiting
            hooks.wake_in(Until(deadline, now));
            return;
        }
        ++timed_out;
        AfterAnswer(now);
        return;
    }
    if (now < next_due) {
        hooks.wake_in(Until(next_due, now));
        return;
    }
    SendNow(now, next_due);
}
