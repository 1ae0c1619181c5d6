#include "app/draw_pacer.h"

DrawPacer::Step DrawPacer::Wake(TimePoint now, bool shown, bool polling) const
{
    Step step;
    if (polling) {
        step.take = true;
        return step;
    }
    // Soon after a drawing the bytes wait in the queue (and the thread sends no more
    // wake-ups) until the next drawing is due.
    const Duration since = now - last_draw;
    const Duration interval = shown ? Duration(redraw_interval) : Duration(hidden_interval);
    if (since >= interval)
        step.take = true;
    else
        step.timer = TimerFor(interval - since);
    return step;
}

DrawPacer::Step DrawPacer::Taken(Take why, TimePoint now, bool shown)
{
    Step step;
    switch (why) {
    case Take::tick:
        step.draw = Due(shown) && now - last_draw >= redraw_interval;
        break;
    case Take::wake:
        if (Due(shown))
            step.draw = true;
        else
            last_draw = now; // a hidden tab takes at that pace too
        break;
    case Take::answer:
        // Drawings keep their own pace.
        if (Due(shown))
            step = Paced(now, answer_interval);
        break;
    case Take::backlog:
        // Drawings keep their pace while the rest is taken.
        if (Due(shown))
            step = Paced(now, redraw_interval);
        break;
    }
    return step;
}

void DrawPacer::Drawn(TimePoint now)
{
    pending = false;
    last_draw = now;
}

std::chrono::milliseconds DrawPacer::HoldAfterDrawing(bool thread, bool polling)
{
    return thread && !polling ? redraw_interval + std::chrono::milliseconds(1)
                              : std::chrono::milliseconds(0);
}

bool DrawPacer::TickShowsCounts(TimePoint now, bool shown) const
{
    return !shown || now - last_draw >= count_interval;
}

bool DrawPacer::PostBacklog(bool more)
{
    if (!more || backlog_posted)
        return false;
    backlog_posted = true;
    return true;
}

DrawPacer::Step DrawPacer::Paced(TimePoint now, Duration interval) const
{
    Step step;
    const Duration since = now - last_draw;
    if (since >= interval)
        step.draw = true;
    else
        step.timer = TimerFor(interval - since);
    return step;
}

std::chrono::milliseconds DrawPacer::TimerFor(Duration left)
{
    // A millisecond more: the timer never fires just before the time has come.
    using std::chrono::milliseconds;
    return std::chrono::duration_cast<milliseconds>(left) + milliseconds(1);
}
