#pragma once
/// Lets time pass for a reconnect watch at once, instead of waiting for it.

#include <algorithm>
#include <chrono>

#include "app/reconnect_watch.h"
#include "support/test_helpers.h"

/// Lets `span` pass for the watch without waiting: its clock is moved on one interval at a
/// time, and after each its timer ticks as it would have meanwhile and the window handles
/// what that brought. The watch reads the steady clock again afterwards.
inline void PassWatchTime(ReconnectWatch& watch, std::chrono::milliseconds span)
{
    const std::chrono::milliseconds interval(ReconnectWatch::INTERVAL_MS);
    auto now = std::chrono::steady_clock::now();
    watch.SetClock([&now] { return now; });
    for (std::chrono::milliseconds passed(0); passed < span; passed += interval) {
        now += std::min(interval, span - passed);
        watch.Notify(); // the timer's tick: nothing while no watch runs
        PumpEvents();
    }
    watch.SetClock(&std::chrono::steady_clock::now);
}
