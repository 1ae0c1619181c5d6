#pragma once
/// When a tab takes what its connection received and draws it.

#include <chrono>

/// Decides the pace of a tab's drawing. The first bytes after a pause (an answer) are drawn
/// at once; a steady stream at most ten times a second; a polled device's answers up to
/// twenty times a second; a hidden tab draws nothing and takes its bytes at most four times
/// a second. It keeps no clock and no timer: the tab passes the time in, and draws or starts
/// its drawing timer as told.
class DrawPacer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    /// Drawings while data streams are at least this far apart: ten a second is as fast as
    /// anyone reads a scrolling stream, and each frame costs the toolkit about a millisecond
    /// and a half whatever it shows.
    static constexpr std::chrono::milliseconds redraw_interval{100};
    /// A polled device's answers are drawn as they come up to this often: a poll every 100 ms
    /// would otherwise meet the pace above just too early and wait for a timer of its own.
    static constexpr std::chrono::milliseconds answer_interval{50};
    /// A hidden tab takes what came at most this often (its log is written as the bytes
    /// arrive), so that it does not wake the window as often as the shown one.
    static constexpr std::chrono::milliseconds hidden_interval{250};
    /// The byte counter and the answer field change at most this often while data streams.
    static constexpr std::chrono::milliseconds count_interval{250};

    /// What the tab does now.
    struct Step {
        bool take = false; ///< takes the queued bytes now, then says so with Taken
        bool draw = false; ///< draws what came now
        /// Above zero: the drawing timer fires in this, unless it runs already.
        std::chrono::milliseconds timer{0};
    };

    /// Why the tab took bytes: each has its own pace.
    enum class Take {
        tick,    ///< the receive tick
        wake,    ///< a wake-up of the receive thread
        answer,  ///< a wake-up of the receive thread while a macro polls: the poll's answer
        backlog, ///< a step through bytes an earlier take left queued
    };

    /// Bytes (or notes of what was sent) came that are not drawn yet.
    void Changed() { pending = true; }
    /// True when the shown tab has something to draw.
    bool Due(bool shown) const { return pending && shown; }

    /// The receive thread queued bytes at `now`: they are taken now, or when the timer fires.
    /// A poll's answer is taken at once (the next poll waits for it); otherwise one take per
    /// interval at most, and the bytes wait in the queue meanwhile.
    Step Wake(TimePoint now, bool shown, bool polling) const;
    /// The tab took bytes for `why` at `now`: says whether it draws now, later or not.
    Step Taken(Take why, TimePoint now, bool shown);
    /// The tab draws at `now`.
    void Drawn(TimePoint now);
    /// How long after a drawing the tab takes and draws by its timer, not woken by the
    /// receive thread for each line (each wake-up costs the event loop a turn): while bytes
    /// stream through a receive thread (`thread`). Zero while a macro polls: its answer is
    /// awaited and wakes the tab.
    static std::chrono::milliseconds HoldAfterDrawing(bool thread, bool polling);
    /// At a tick at `now`: true when the tick shows the byte count and the answer field. While
    /// drawings come they show them (one frame for all); the tick only when no drawing came
    /// for a while, or while the tab is hidden.
    bool TickShowsCounts(TimePoint now, bool shown) const;

    /// A take left bytes queued (`more`): true when the tab is to post a step through them,
    /// to run at the next turn of the event loop (none is on its way yet). A flood so goes
    /// in in short steps with paints and keys between them.
    bool PostBacklog(bool more);
    /// The step posted runs.
    void BacklogStepRuns() { backlog_posted = false; }

private:
    /// Draws now when the last drawing is `interval` old, else when it will be.
    Step Paced(TimePoint now, Duration interval) const;
    /// The timer to fire when `left` has passed.
    static std::chrono::milliseconds TimerFor(Duration left);

    bool pending = false;        ///< something came that is not drawn yet
    bool backlog_posted = false; ///< a step through bytes left queued is on its way
    TimePoint last_draw{};       ///< the last drawing (or, hidden, the last take by a wake-up)
};
