#pragma once
/// What a tab and its commands ask of the window that shows the tabs.

#include <cstddef>

#include <wx/string.h>

class ConnectionTab;
class MyStatusBar;
class Ticker;
class wxMenuBar;

/// The window around the tabs as a tab sees it: the other tabs, the status bar, message line,
/// menus and tools the tabs share, the receive tick and the guard of a running send or save.
/// The main window implements it; a tab and its command groups know the window only so.
class TabHost {
public:
    virtual ~TabHost();

    /// True when `tab` is the tab shown now.
    virtual bool IsActiveTab(const ConnectionTab& tab) const = 0;
    /// The number of tabs (none while the first is being made).
    virtual size_t GetTabCount() const = 0;
    /// The tab's number as the user counts them (1 the first; 0 when it is not one of them).
    virtual int TabNumber(const ConnectionTab& tab) const = 0;
    /// Another tab that holds the device (or port) `tab` would open, or nullptr.
    virtual const ConnectionTab* TabHolding(const ConnectionTab& tab) const = 0;
    /// Another tab that holds the instrument at GPIB address `pad` of `tab`'s board or
    /// adapter, or nullptr.
    virtual const ConnectionTab* TabHoldingAddress(const ConnectionTab& tab, int pad) const = 0;
    /// Where a device another tab holds is open, as the messages say it.
    virtual wxString OpenInTab(const ConnectionTab& tab) const = 0;
    /// True when a GPIB board answered at the start.
    virtual bool IsGpibPresent() const = 0;

    /// The status bar: the shown tab's fields, tips, lamps and answer time.
    virtual MyStatusBar* GetMyStatusBar() const = 0;
    /// The menu bar whose items the shown tab's commands tick and enable.
    virtual wxMenuBar* TabMenuBar() const = 0;
    /// Presses or releases a toolbar tool.
    virtual void SetToolPressed(int id, bool pressed) = 0;
    /// Says something in the message line; `about` is the tab it is about (it goes with it).
    virtual void ShowMessage(const wxString& text, const wxString& full = wxString(),
                             const ConnectionTab* about = nullptr) = 0;
    /// What the message line says now; empty when it is hidden.
    virtual wxString GetMessageText() const = 0;
    /// Hides the message line.
    virtual void DismissMessage() = 0;
    /// Makes the title say where the shown tab is connected now.
    virtual void UpdateTitle() = 0;
    /// Runs a command of the window's menus, as if chosen there.
    virtual bool RunCommand(int id) = 0;
    /// Opens the settings dialog for `tab` on page `page`.
    virtual void EditSettings(ConnectionTab& tab, int page) = 0;
    /// Makes the window's minimum hold every part of its contents, and grows it to that.
    virtual void KeepContentsVisible() = 0;

    /// The receive timer.
    virtual Ticker* GetTicker() const = 0;
    /// Sets the receive timer's pace for what the tabs have to do now.
    virtual void PaceTicks() = 0;

    /// A send or save starts its progress loop: a close waits for its end.
    virtual void BeginTransfer() = 0;
    /// A send or save ended: a close asked for meanwhile is carried out now.
    virtual void EndTransfer() = 0;
    /// True when a close arrived during the running send or save (it should stop).
    virtual bool IsCloseRequested() = 0;
};
