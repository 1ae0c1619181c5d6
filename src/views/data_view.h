#pragma once
/// The output view: keeps every received byte and shows it as text or hex beside a scroll bar.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include <wx/panel.h>
#include <wx/timer.h>

#include "model/colour_rule.h"
#include "views/data_buffer.h"
#include "views/store_search.h"
#include "widgets/cached_attributes.h"

class FindBar;
class wxDataWin;
class wxScrollBar;
class wxScrollEvent;

/// Sent (a command event, int 1 or 0) when the page starts or stops following the end of
/// the data because the user scrolled.
wxDECLARE_EVENT(wxEVT_DVIEW_FOLLOWING, wxCommandEvent);

/// Panel holding the data store, the drawing window, a vertical scroll bar and the find bar.
class wxDView : public CachedAttributes<wxPanel> {
public:
    /// rules points to the five colour rule words (c1 to c5); style is the data window's.
    wxDView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
            const ColourRule* rules, long style = 0);
    ~wxDView() override;

    /// Counts line ends and stores the bytes (drawn by the next RefreshView); bytes are
    /// dropped if memory runs out.
    void AppendData(const void* bytes, size_t count);
    /// The same, for bytes that arrived at arrivalMs (milliseconds since the epoch).
    void AppendData(const void* bytes, size_t count, int64_t arrivalMs);
    /// Shows what was sent at `ms` (ms since the epoch) on a row of its own, marked apart:
    /// "> " and the bytes, those outside printable ASCII as $XX. The received data before it
    /// is ended for the display only; saving the received data leaves the note out.
    void AppendSent(const void* bytes, size_t count, int64_t ms);
    /// Empties the store and shows the start of the (empty) data.
    void ClearData();
    /// Redraws the page and re-ranges the scroll bar.
    void RefreshView();
    /// Redraws the page while data streams in; the scroll bar (each new range makes the
    /// toolkit lay the whole window out again) and the page text assistive tools read follow
    /// a few times a second.
    void RefreshStreaming();
    /// 0 text, 1 hex; the caller calls RefreshView afterwards.
    void SetViewMode(int mode);
    /// On: the page follows the end of the data. Scrolling back pauses the following until
    /// the page is back at the end; off: the page stays where the user puts it.
    void SetAutoScroll(bool on);
    /// Whether the page follows the end of the data now (auto-scroll on and not paused).
    bool IsFollowing() const;
    /// CR LF and LF CR end one text row together; the caller calls RefreshView.
    void SetJoinCrLf(bool on);
    /// Arrival times at the start of text rows and of hex bursts; the caller calls RefreshView.
    void SetTimestamps(bool on);
    /// Where the keyboard goes from the view: a printable key typed in the output view is
    /// handed to `typed` (the input line takes it), and `input` gets the keyboard when the
    /// find bar closes.
    void SetInput(wxWindow* input, std::function<void(wxKeyEvent&)> typed);
    /// Bytes held.
    uint64_t GetDataLength() const { return buffer->GetLength(); }
    /// Line ends (LF, CR) held.
    uint64_t GetLineCount() const { return buffer->GetLines().Count(); }
    /// Copies up to count bytes from pos into dest, advances pos by that many, returns it.
    template <typename Position>
    size_t ReadData(void* dest, size_t count, Position& pos) const
    {
        static_assert(std::is_integral<Position>::value, "position must be an integer");
        size_t n = buffer->Read(dest, count, static_cast<uint64_t>(pos));
        pos = static_cast<Position>(pos + n);
        return n;
    }
    /// Recomputes and sets the scroll bar's range and position; while `streaming`, only when
    /// its thumb would move on the screen.
    void UpdateScrollBar(bool streaming = false);

    /// Scrolls by rows (negative: back towards the start), as the wheel and arrow keys do.
    void ScrollByRows(int64_t delta);
    /// Scrolls by pages (a page less one row, so one row stays in sight).
    void ScrollByPages(int delta);
    /// Shows the start of the data.
    void ScrollToStart();
    /// Shows the end of the data, and follows it again when auto-scroll is on.
    void ScrollToEnd();

    /// Selects the bytes [start, end) and redraws.
    void Select(uint64_t start, uint64_t end);
    void SelectAll();
    bool HasSelection() const;
    uint64_t GetSelectionStart() const;
    uint64_t GetSelectionEnd() const;
    /// The selection as the clipboard gets it: text as the text view shows it, or hex pairs
    /// in the hex view.
    std::string SelectionText() const;
    /// Largest selection put on the clipboard (the clipboard holds a copy).
    static constexpr uint64_t kMaxCopyBytes = 16u << 20;
    /// Puts the selection on the clipboard; false with the reason in why when it cannot.
    bool CopySelection(wxString* why = nullptr);

    /// Opens the find bar with its text field focused.
    void ShowFindBar();
    void HideFindBar();
    bool IsFindBarShown() const;
    /// Starts looking for the find bar's text after (forward) or before the current match,
    /// the selection, or the page; false when there is nothing valid to look for.
    bool Find(bool forward);
    /// Stops a running search.
    void StopSearch();
    bool IsSearching() const { return search.IsRunning(); }
    /// Position of the current match, or UINT64_MAX.
    uint64_t GetCurrentMatch() const { return currentMatch; }

    /// The store, for save and measurement.
    DataBuffer& GetBuffer() { return *buffer; }
    const DataBuffer& GetBuffer() const { return *buffer; }
    wxDataWin* GetDataWin() const { return dataWin; }
    wxScrollBar* GetScrollBar() const { return scrollBar; }
    /// The find bar; null until it was first shown or used.
    FindBar* GetFindBar() const { return findBar; }

private:
    void OnScroll(wxScrollEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    /// A printable key typed in the output view goes to the input line.
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnSearchDone(wxThreadEvent& event);
    void OnSearchTimer(wxTimerEvent& event);
    /// The user put the page top at pos: following pauses when it is back from the end and
    /// resumes (auto-scroll on) when it is at the end; then redraws.
    void MoveTop(uint64_t pos, bool clampToEnd);
    void SetFollowing(bool on);
    /// The find bar, made when first needed.
    FindBar* MakeFindBar();
    /// Selection from the anchor to the point, by character (text) or byte (hex).
    void ExtendSelection(const wxPoint& point);
    /// Brings pos onto the page, some rows below its top.
    void ShowPosition(uint64_t pos);

    std::unique_ptr<DataBuffer> buffer;
    wxDataWin* dataWin = nullptr;
    wxScrollBar* scrollBar = nullptr;
    FindBar* findBar = nullptr;
    wxWindow* inputWindow = nullptr;               ///< takes the keyboard from the find bar
    std::function<void(wxKeyEvent&)> typedHandler; ///< takes keys typed in the view
    bool autoScroll = true;      ///< the user's choice; the data window follows when not paused
    bool selecting = false;      ///< a drag selects
    uint64_t anchor = 0;         ///< where the drag began
    StoreSearch search;
    SearchPattern searchPattern; ///< of the search running or last done
    unsigned searchGeneration = 0;
    uint64_t currentMatch = UINT64_MAX;
    wxTimer searchTimer;         ///< shows the progress of a running search
    wxTimer barTimer;            ///< sets the scroll bar held back while data streams
    wxLongLong lastBar = 0;      ///< when the scroll bar was last set (ms)

    wxDECLARE_EVENT_TABLE();
};
