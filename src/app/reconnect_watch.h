#pragma once
/// Waits for a lost device to come back by trying to reopen it every half second.

#include <functional>

#include <wx/timer.h>

/// Keeps time for the reopening of a lost device: one attempt every half second until one
/// succeeds or the watch ends. What an attempt does is up to the panel that owns the device.
class ReconnectWatch : public wxTimer {
public:
    /// Milliseconds between two attempts.
    static constexpr int INTERVAL_MS = 500;

    /// `attempt` tries once and says whether the device is open again.
    explicit ReconnectWatch(std::function<bool()> attempt);

    /// Starts (or restarts) the watch; the first attempt comes after one interval.
    void Begin();
    /// Ends the watch; harmless when it does not run.
    void End();
    bool IsWatching() const { return IsRunning(); }
    /// One attempt; a successful one ends the watch.
    void Notify() override;

private:
    std::function<bool()> attempt;
};
