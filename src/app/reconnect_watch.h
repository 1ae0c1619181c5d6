#pragma once
/// Waits for a lost device to come back by trying to reopen it every half second.

#include <chrono>
#include <functional>

#include <wx/timer.h>

/// Keeps time for the reopening of a lost device: one attempt every half second until one
/// succeeds or the watch ends. What an attempt does is up to the panel that owns the device.
class ReconnectWatch : public wxTimer {
public:
    /// Milliseconds between two attempts.
    static constexpr int INTERVAL_MS = 500;
    /// Where the watch reads the time: the steady clock, or one a test moves by hand.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// `attempt` tries once and says whether the device is open again.
    explicit ReconnectWatch(std::function<bool()> attempt,
                            Clock clock = &std::chrono::steady_clock::now);

    /// Reads the time from `clock` from now on; a watch under way counts its interval afresh.
    void SetClock(Clock clock);
    /// Starts (or restarts) the watch; the first attempt comes after one interval.
    void Begin();
    /// Ends the watch; harmless when it does not run.
    void End();
    bool IsWatching() const { return IsRunning(); }
    /// The timer's tick: one attempt once an interval has passed on the clock since the last
    /// (on the steady clock the timer never ticks sooner); a successful one ends the watch.
    void Notify() override;

private:
    std::function<bool()> attempt;
    Clock clock;
    std::chrono::steady_clock::time_point due; ///< when the next attempt may be made
};
