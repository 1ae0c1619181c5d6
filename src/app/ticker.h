#pragma once
/// The 50 ms receive timer: each expiry sends the main window its tick.

#include <wx/timer.h>

class wxWindow;

class Ticker : public wxTimer {
public:
    explicit Ticker(wxWindow* owner) : owner(owner) {}
    /// Hands an update-UI event with the tick id to the owner, synchronously.
    void Notify() override;

private:
    wxWindow* owner;
};
