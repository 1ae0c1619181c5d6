/*
 * Turns timer expiries into events for the owner and changes the interval of a running timer.
 */
#include "app/ticker.h"

#include <wx/event.h>
#include <wx/window.h>

#include "widgets/window_ids.h"

void Ticker::Notify()
{
    wxUpdateUIEvent event(ID_TICK);
    event.SetEventObject(owner);
    owner->GetEventHandler()->ProcessEvent(event);
}

void Ticker::Pace(int ms)
{
    // Starting again begins a new interval, so an unchanged pace must not delay the next tick.
    if (IsRunning() && GetInterval() != ms)
        Start(ms, wxTIMER_CONTINUOUS);
}
