#pragma once
/// The receive timer: each expiry sends the main window its tick; its pace follows what
/// there is to do.

#include <wx/timer.h>

class wxWindow;

class Ticker : public wxTimer {
public:
    /// A device without a receive thread is read at every tick, this far apart.
    static constexpr int poll_ms = 50;
    /// Otherwise (a receive thread wakes the window when bytes come): the byte counter, the
    /// log's health and the title are looked at four times a second.
    static constexpr int quiet_ms = 250;

    explicit Ticker(wxWindow* owner) : owner(owner) {}
    /// Hands an update-UI event with the tick id to the owner, synchronously.
    void Notify() override;
    /// A running timer goes on `ms` apart (restarted only when that differs); a stopped
    /// one stays stopped (its ticks are then someone else's).
    void Pace(int ms);

private:
    wxWindow* owner;
};
