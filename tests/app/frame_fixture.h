#pragma once
// A main window on a settings file in a fresh folder, with a pseudo-terminal as its port.

#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "widgets/window_ids.h"
#include "app/my_frame.h"
#include "app/options.h"
#include "app/ticker.h"
#include "model/settings_store.h"
#include "model/setup.h"
#include "panels/module_rs232.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"
#include "views/console.h"
#include "views/data_view.h"

/// Collects what the program logs (installed as the active target while it lives).
class LogCollector {
public:
    LogCollector() : sink(new Sink), old(wxLog::SetActiveTarget(sink)) {}
    ~LogCollector()
    {
        wxLog::SetActiveTarget(old);
        delete sink;
    }
    /// Everything logged so far, a line a message.
    std::string Text()
    {
        wxLog::FlushActive();
        return sink->text;
    }

private:
    struct Sink : wxLog {
        std::string text;
        void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override
        {
            text += msg.ToStdString() + "\n";
        }
    };
    Sink* sink;
    wxLog* old;
};

/// A main window on a settings file in a fresh folder, with a pseudo-terminal as its port.
class Frame : public testing::Test {
protected:
    void SetUp() override
    {
        ::Setup = SetupRecord();
        settings_file = dir.file("vantri.db");
        ::Setup.winport = pty.path();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        PumpEvents();
        ::Setup = SetupRecord();
        settings_file = "vantri.db";
    }
    /// Starts the window as OnInit does; the receive timer is stopped so ticks are the test's.
    MyFrame* Start()
    {
        frame = new MyFrame("vantri 0.5.8", wxDefaultPosition, wxDefaultSize);
        frame->Show();
        frame->GetTicker()->Stop();
        PumpEvents();
        WaitForOpens();
        return frame;
    }
    /// Runs the window's loop (and its ticks, which look at network connects) until no tab
    /// is still opening in the background.
    void WaitForOpens()
    {
        if (!frame)
            return;
        PumpUntil(
            [&] {
                for (size_t i = 0; i < frame->GetTabCount(); ++i)
                    if (frame->GetTab(i).GetConnection().IsOpening()) {
                        Tick();
                        return false;
                    }
                return true;
            },
            30000);
    }
    /// Closes the window as its close box does (the settings are saved) and lets it go.
    void CloseWindow()
    {
        EXPECT_TRUE(frame->Close());
        frame = nullptr;
        PumpEvents();
    }
    /// Stores a settings file before the start.
    void Store(const SetupRecord& record)
    {
        ASSERT_TRUE(CreateSettingsFile(settings_file, record));
        ASSERT_TRUE(SaveSettingsFile(settings_file, record));
    }
    void Command(int id, bool checked = false)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        frame->GetEventHandler()->ProcessEvent(event);
        // A command that opens a dialog runs after it returned, as the window's loop would
        // run it next.
        wxTheApp->ProcessPendingEvents();
        // An instrument opens in the background: the command is done when it has.
        WaitForOpens();
    }
    void Choice(int id, int selection, const wxString& text)
    {
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetInt(selection);
        event.SetString(text);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    /// The tab the window shows.
    ConnectionTab& ActiveTab() { return frame->ActiveTab(); }
    void Tick() { frame->GetTicker()->Notify(); }
    /// Plays `bytes` as the device and runs ticks until the view holds them all.
    void Receive(const std::string& bytes)
    {
        const size_t want = ActiveTab().GetView()->GetDataLength() + bytes.size();
        pty.Send(bytes);
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return ActiveTab().GetView()->GetDataLength() >= want;
        }));
    }
    bool IsOpen() { return ActiveTab().GetConnection().GetPanel()->IsOpen() != 0; }
    wxString Field(int i) { return frame->GetStatusBar()->GetStatusText(i); }
    /// Runs ticks until status field `i` says `text` (the byte counter follows the data a
    /// few times a second, not at every drawing); false when it never does.
    bool FieldShows(int i, const wxString& text)
    {
        return PumpUntil([&] {
            Tick();
            return Field(i) == text;
        });
    }
    /// Types a key into the console as the keyboard would.
    void Key(int code)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.m_uniChar = code;
        key.SetEventObject(ActiveTab().GetConsole());
        ActiveTab().GetConsole()->GetEventHandler()->ProcessEvent(key);
    }
    void SendLine(const wxString& text)
    {
        wxConsoleEvent event;
        event.SetEventType(wxEVT_CONSOLE_LINE);
        event.SetLine(text);
        ActiveTab().GetEventHandler()->ProcessEvent(event);
    }

    TempDir dir;
    PtyPair pty;
    MyFrame* frame = nullptr;
};
