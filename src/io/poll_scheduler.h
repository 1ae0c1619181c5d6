#pragma once
/// When to send the next poll of an instrument: at a fixed interval, never before the last
/// poll was answered (or its answer timed out), and without catching up on missed periods.

#include <chrono>
#include <functional>

/// Decides when a repeated command goes out. It owns no timer and no clock of its own: the
/// owner gives it the time now, sends when it says so, and wakes it when it asks to be woken.
class PollScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    /// What the scheduler asks of its owner.
    struct Hooks {
        /// The time now.
        std::function<Clock::time_point()> now;
        /// Sends the command once; false when it could not be sent (polling stops then).
        std::function<bool()> send;
        /// Calls Wake after `delay` (replacing any earlier request).
        std::function<void(Duration delay)> wake_in;
        /// Stops the wake-up asked for, if any.
        std::function<void()> cancel_wake;
    };

    explicit PollScheduler(Hooks hooks) : hooks(std::move(hooks)) {}

    /// Sends at once, then every `period` (at least 1 ms); an answer awaited longer than
    /// `answer_timeout` counts as missing. Restarts a poll that runs already.
    void Start(Duration period, Duration answer_timeout);
    /// Stops polling; nothing more is sent. Harmless when not polling.
    void Stop();
    /// The device answered the last poll (bytes arrived after it).
    void Answered();
    /// The wake-up asked for through the hooks has come.
    void Wake();

    bool IsRunning() const { return running; }
    /// True while the last poll's answer is awaited.
    bool IsWaiting() const { return waiting; }
    Duration GetPeriod() const { return period; }
    /// Polls sent since the start.
    long GetSent() const { return sent; }
    /// Periods that passed without a send since the start (the answer came late).
    long GetSkipped() const { return skipped; }
    /// Polls whose answer did not come within the timeout.
    long GetTimedOut() const { return timed_out; }

private:
    /// Sends now (the slot due at `due`) and plans the wait for its answer.
    void SendNow(Clock::time_point now, Clock::time_point due);
    /// The wait for an answer ended at `now`: sends when the next slot has come, else
    /// sleeps until it.
    void AfterAnswer(Clock::time_point now);

    Hooks hooks;
    bool running = false;
    bool waiting = false;
    Duration period{0};
    Duration answer_timeout{0};
    Clock::time_point next_due{};   ///< when the next poll is due
    Clock::time_point deadline{};   ///< when the awaited answer times out
    long sent = 0;
    long skipped = 0;
    long timed_out = 0;
};
