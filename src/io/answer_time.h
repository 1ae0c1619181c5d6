#pragma once
/// How long a device took to answer a line: from the moment the line's last byte had left
/// to the first read after it that brought bytes.

#include <chrono>

/// The measurement itself; not thread-safe (its owner guards it).
class AnswerTime {
public:
    using Clock = std::chrono::steady_clock;

    /// The last byte of a line left at `when`: the first arrival at or after it is the answer.
    /// Bytes that were already read by then (a quick answer read before this was noted) count
    /// from the latest such read.
    void Sent(Clock::time_point when);
    /// A read brought bytes; `when` is when the reader learnt they were there.
    void Arrived(Clock::time_point when);
    /// Once per answer: true and its time in `out` when one was measured since the last call.
    bool Take(Clock::duration& out);
    /// True while the last line sent has no answer yet.
    bool IsWaiting() const { return waiting; }
    /// Forgets everything (a new connection).
    void Reset() { *this = AnswerTime(); }

private:
    Clock::time_point sent{};
    Clock::time_point last_arrival{};
    bool any_arrival = false; ///< last_arrival holds a read
    bool waiting = false;     ///< a line was sent and no answer came yet
    bool measured = false;    ///< `answer` holds a time not taken yet
    Clock::duration answer{};
};
