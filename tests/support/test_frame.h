#pragma once
/// A top-level frame that lives as long as the test (or fixture) that holds it.

#include <wx/frame.h>

#include "support/test_helpers.h"

/// A top-level frame for one test's windows. On destruction it is destroyed and the events
/// that deletes it with its children are handled, so nothing of it outlives its holder (a
/// fixture declares it last: its windows go before what they use).
class TestFrame {
public:
    explicit TestFrame(const wxString& title = "test", const wxPoint& pos = wxPoint(0, 0),
                       const wxSize& size = wxSize(640, 300))
        : frame(new wxFrame(nullptr, wxID_ANY, title, pos, size))
    {
    }
    ~TestFrame()
    {
        frame->Destroy();
        PumpEvents();
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    wxFrame* operator->() const { return frame; }
    wxFrame* get() const { return frame; }

private:
    wxFrame* frame;
};
