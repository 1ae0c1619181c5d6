/*
 * Shows a growing byte store as text or hex rows, with a scroll bar, mouse selection, clipboard
 * copy and background search. Appending only fills the store; a later RefreshView or
 * RefreshStreaming draws it. Wheel, keys, scroll bar and found matches each work out a byte
 * position for the top row and hand it to MoveTop, which decides whether the page follows the end
 * of the data, then redraws. Selection, highlight and current match are byte positions in that
 * same store, so ClearData drops them before it empties the store. A search runs beside the window
 * and reports back through an event, matched to its request by a generation number.
 */
#include "views/data_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/time.h>

#include "views/data_win.h"
#include "views/find_bar.h"
#include "views/page_layout.h"
#include "views/store_export.h"
#include "views/text_rows.h"
#include "widgets/accessible.h"

wxDEFINE_EVENT(wxEVT_DVIEW_FOLLOWING, wxCommandEvent);

namespace {
/// Rows one notch of the mouse wheel scrolls.
constexpr int kWheelRows = 3;
} // namespace

// Scroll events are command events, so those of the child scroll bar climb to this panel.
wxBEGIN_EVENT_TABLE(wxDView, wxPanel)
    EVT_SCROLL(wxDView::OnScroll)
wxEND_EVENT_TABLE()

wxDView::wxDView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 const ColourRule* rules, long style)
    : CachedAttributes<wxPanel>(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      buffer(new DataBuffer),
      search(this)
{
    // The store is set up before the data window, which keeps working on it through the raw
    // pointer passed below. ClearData reads these two sizes back to reset the store the same way.
    buffer->Reset(65536, 0);
    dataWin = new wxDataWin(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, buffer.get(),
                            rules, style);
    scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxSB_VERTICAL, wxDefaultValidator, "scrollBar");
    // A range of one row filled by its thumb stands for an empty view until UpdateScrollBar first
    // has something to set.
    scrollBar->SetScrollbar(0, 1, 1, 1);
    auto* page = new wxBoxSizer(wxHORIZONTAL);
    page->Add(dataWin, 1, wxEXPAND | wxALL, 0);
    page->Add(scrollBar, 0, wxEXPAND | wxTOP | wxBOTTOM, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND, 0);
    SetSizer(sizer);
    SetAutoLayout(true);
    SetAccessibleName(scrollBar, "Output position");

    // Clicks, mouse moves and key presses go to the window they happen in and do not climb to its
    // parent, so they are bound on the data window with this panel as the handler.
    dataWin->Bind(wxEVT_MOUSEWHEEL, &wxDView::OnWheel, this);
    dataWin->Bind(wxEVT_KEY_DOWN, &wxDView::OnKeyDown, this);
    dataWin->Bind(wxEVT_CHAR, &wxDView::OnChar, this);
    dataWin->Bind(wxEVT_LEFT_DOWN, &wxDView::OnLeftDown, this);
    dataWin->Bind(wxEVT_MOTION, &wxDView::OnMotion, this);
    dataWin->Bind(wxEVT_LEFT_UP, &wxDView::OnLeftUp, this);
    dataWin->Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxDView::OnCaptureLost, this);
    dataWin->Bind(wxEVT_CONTEXT_MENU, &wxDView::OnContextMenu, this);
    Bind(wxEVT_STORE_SEARCH_DONE, &wxDView::OnSearchDone, this);
    // Both timers send the same event type to this panel, and the timer id tells them apart.
    // SetOwner has to come before Bind, because it gives the timer the id that GetId returns.
    searchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &wxDView::OnSearchTimer, this, searchTimer.GetId());
    barTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        UpdateScrollBar();
        dataWin->Describe();
    }, barTimer.GetId());
}

wxDView::~wxDView()
{
    // The search was started on a reference to the store, so it is cancelled while the store still
    // exists. Left to the base class, the child windows would be destroyed only after the members,
    // the store among them, were gone.
    search.Cancel();
    // The data window points into the store: let it go first.
    DestroyChildren();
}

void wxDView::AppendData(const void* bytes, size_t count)
{
    buffer->Append(bytes, count);
}

void wxDView::AppendData(const void* bytes, size_t count, int64_t arrivalMs)
{
    // An empty block must not leave an arrival time with no bytes to go with it.
    if (count == 0)
        return;
    // The time is marked before the bytes go in, while the store's length is still the position of
    // the first new byte. AppendSent keeps the same order.
    buffer->MarkArrival(arrivalMs);
    buffer->Append(bytes, count);
}

// Builds the whole note first and adds it in one call, by the store's AppendSent instead of
// Append, which keeps it distinct from received data. Sending the bytes 41 0D after a received "x"
// adds a line end, then "> A$0D" and a line end; after a received line end, or in an empty store,
// the leading line end is left out.
void wxDView::AppendSent(const void* bytes, size_t count, int64_t ms)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string note;
    note.reserve(count + 4);
    // A row of its own: a received row not ended yet is ended in the note.
    const uint64_t length = buffer->GetLength();
    uint8_t last = 0;
    // The length test comes first: in an empty store, length - 1 would wrap round to a huge
    // position.
    if (length > 0 && buffer->Read(&last, 1, length - 1) == 1 && !IsLineEnd(last))
        note += '\n';
    note += "> ";
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            note += static_cast<char>(p[i]);
        } else {
            // The high half of the byte picks the first digit and the low half the second, so 0x1B
            // becomes $1B.
            note += '$';
            note += digits[p[i] >> 4];
            note += digits[p[i] & 0x0F];
        }
    }
    note += '\n';
    buffer->MarkArrival(ms);
    buffer->AppendSent(note.data(), note.size());
}

void wxDView::ClearData()
{
    // The search reads the store, so it is cancelled before the store is reset. The match,
    // highlight and selection go too, since their positions would point at bytes no longer there.
    search.Cancel();
    searchTimer.Stop();
    if (findBar)
        findBar->ShowProgress(false, 0);
    currentMatch = UINT64_MAX;
    dataWin->ClearHighlight();
    dataWin->SetSelection(0, 0);
    buffer->Reset(buffer->GetInitialSize(), buffer->GetGrowStep());
    dataWin->ResetTop();
    RefreshView();
}

void wxDView::RefreshView()
{
    dataWin->Redraw();
    UpdateScrollBar();
}

void wxDView::RefreshStreaming()
{
    // The scroll bar and the text assistive tools read follow a few times a second, with a
    // drawing of the page (one frame for both); what they held back is set exactly once the
    // drawings stop coming.
    dataWin->Redraw(false);
    constexpr long bar_interval_ms = 250;
    const long since = (wxGetLocalTimeMillis() - lastBar).ToLong();
    if (since >= bar_interval_ms) {
        UpdateScrollBar(true);
        dataWin->Describe();
    }
    // Each call starts the wait afresh, so the timer fires only when 250 ms have passed without
    // another streaming redraw. Its handler then sets the bar without the streaming shortcut.
    barTimer.StartOnce(static_cast<int>(bar_interval_ms));
}

void wxDView::SetViewMode(int mode)
{
    dataWin->SetMode(mode);
}

// There are two flags: autoScroll holds the user's choice, while the data window's own flag says
// whether the page follows right now. Scrolling back changes only the second, so MoveTop can still
// tell that following may resume. Setting the choice here sends no wxEVT_DVIEW_FOLLOWING.
void wxDView::SetAutoScroll(bool on)
{
    autoScroll = on;
    dataWin->SetAutoScroll(on);
}

bool wxDView::IsFollowing() const
{
    return dataWin->GetAutoScroll();
}

void wxDView::SetJoinCrLf(bool on)
{
    dataWin->SetJoinCrLf(on);
}

void wxDView::SetTimestamps(bool on)
{
    dataWin->SetTimestamps(on);
}

void wxDView::UpdateScrollBar(bool streaming)
{
    ScrollBarSetting s;
    const uint64_t top = dataWin->GetTop(), length = buffer->GetLength();
    if (dataWin->GetMode() == kHexMode) {
        const unsigned n = dataWin->BytesPerLine();
        // Rows are rounded up so that a part-filled last row counts: 100 bytes at 16 a row give
        // (100 + 15) / 16 = 7. With no bytes per line there is nothing to divide by, and a one-row
        // bar is used.
        s = n == 0 ? ComputeScrollBar(1, 0, 1)
                   : ComputeScrollBar((length + n - 1) / n, top / n, dataWin->GetRows());
    } else {
        // Lines, counted by their line ends: the page shows those from its top's to its end's.
        const LineIndex& lines = buffer->GetLines();
        const uint64_t first = lines.EndsBefore(buffer->GetData(), length, top);
        const uint64_t pageEnd = dataWin->GetPageEnd();
        const uint64_t last = lines.EndsBefore(buffer->GetData(), length, pageEnd);
        // The text after the last line end is a line too, hence Count() + 1, and the page gets one
        // more when it reaches the end of the data. For "a\nb\nc" shown whole there are 2 line
        // ends: 3 lines in all, first 0, and 2 - 0 + 1 = 3 on the page.
        s = ComputeScrollBar(lines.Count() + 1, first, last - first + (pageEnd >= length ? 1 : 0));
    }
    // Setting the bar redraws it: only when something about it changed.
    if (s.position == scrollBar->GetThumbPosition() && s.thumbSize == scrollBar->GetThumbSize() &&
        s.range == scrollBar->GetRange() && s.pageSize == scrollBar->GetPageSize())
        return;
    // While data streams, a long store's thumb moves by less than a pixel for many lines; a
    // new range makes GTK lay the window out again (with the tab strip shown, the notebook
    // then paints its whole page), so the bar waits until its thumb would move. It is set
    // exactly once the stream pauses.
    lastBar = wxGetLocalTimeMillis();
    if (streaming) {
        // Compares thumb place and size in rounded pixels. On a bar 400 pixels long, going from
        // position 9960 of 10000 to 9970 of 10010 gives 398 both times, and a thumb of 40 lines
        // gives 2 both times, so the bar is left alone. The length is at least 1, for a bar that
        // has no height yet.
        const int along = std::max(1, scrollBar->GetClientSize().y);
        auto pixels = [along](int position, int thumb, int range) {
            const double scale = range > 0 ? double(along) / range : 0.0;
            return std::make_pair(std::lround(position * scale), std::lround(thumb * scale));
        };
        if (pixels(s.position, s.thumbSize, s.range) ==
            pixels(scrollBar->GetThumbPosition(), scrollBar->GetThumbSize(), scrollBar->GetRange()))
            return;
    }
    scrollBar->SetScrollbar(s.position, s.thumbSize, s.range, s.pageSize, true);
}

void wxDView::SetFollowing(bool on)
{
    // Listeners hear only of real changes, however often scrolling calls this. The event is
    // handled before the call returns, so in MoveTop a listener runs before the page has moved or
    // been redrawn.
    if (dataWin->GetAutoScroll() == on)
        return;
    dataWin->SetAutoScroll(on);
    wxCommandEvent event(wxEVT_DVIEW_FOLLOWING, GetId());
    event.SetEventObject(this);
    event.SetInt(on ? 1 : 0);
    ProcessWindowEvent(event);
}

// With auto-scroll on, a position at or past the end top means following, and the data window
// places the page itself. Otherwise following stops and the top is set by hand. With an end top of
// 480 and auto-scroll off, position 500 becomes 480 when clamped and stays 500 when not.
void wxDView::MoveTop(uint64_t pos, bool clampToEnd)
{
    const uint64_t end = dataWin->EndTop();
    if (pos >= end && autoScroll) {
        SetFollowing(true);
    } else {
        SetFollowing(false);
        dataWin->SetTop(clampToEnd ? std::min(pos, end) : pos);
    }
    RefreshView();
}

void wxDView::ScrollByRows(int64_t delta)
{
    const uint64_t end = dataWin->EndTop();
    // While the page follows the data, rows are counted from the end top.
    const uint64_t from = IsFollowing() ? end : dataWin->GetTop();
    uint64_t to = from;
    if (dataWin->GetMode() == kHexMode) {
        const uint64_t step = uint64_t(dataWin->BytesPerLine()) *
                              static_cast<uint64_t>(delta < 0 ? -delta : delta);
        // Positions are unsigned, so the step back is cut to what lies before: at 16 bytes a row,
        // 3 rows back from 32 is a step of 48, cut to 32, which lands on 0. Going down, a page
        // already at or past the end top stays where it is.
        if (delta < 0)
            to = from - std::min(from, step);
        else if (from < end)
            to = std::min(end, from + step);
    } else {
        to = MoveRows(*buffer, from, delta, end, dataWin->TextRules());
    }
    // The scroll bar can leave the top past the end top, as OnScroll does not clamp. Clamping a
    // downward scroll from there would pull the page back up, so it is done only when the scroll
    // began at or before the end top.
    MoveTop(to, delta > 0 && from <= end);
}

void wxDView::ScrollByPages(int delta)
{
    // With 20 rows a page moves 19. The signed type keeps a window of 0 rows from wrapping round,
    // and the lower bound makes it move one row anyway.
    const int64_t rows = std::max<int64_t>(1, int64_t(dataWin->GetRows()) - 1);
    ScrollByRows(rows * delta);
}

void wxDView::ScrollToStart()
{
    MoveTop(0, true);
}

void wxDView::ScrollToEnd()
{
    MoveTop(dataWin->EndTop(), true);
}

// Reverses the units of UpdateScrollBar: the thumb position is taken as a row number in hex mode
// and as a line number in text mode, then turned into a byte position. A negative position is
// raised to 0 before it becomes unsigned.
void wxDView::OnScroll(wxScrollEvent& event)
{
    const uint64_t value = static_cast<uint64_t>(std::max(0, event.GetPosition()));
    uint64_t top = dataWin->GetTop();
    if (dataWin->GetMode() == kHexMode) {
        top = value * dataWin->BytesPerLine();
    } else if (TextLineTop(*buffer, value, top)) {
        top = SkipJoinedEnd(buffer->GetData(), buffer->GetLength(), top, dataWin->GetJoinCrLf());
    }
    MoveTop(top, false);
}

void wxDView::OnWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0)
        return;
    // Turning the wheel away from the user gives a positive rotation and must go back in the data,
    // hence the minus sign: a rotation of 240 at a delta of 120 is 2 notches, or -6 rows.
    const int notches = event.GetWheelRotation() / event.GetWheelDelta();
    if (notches != 0)
        ScrollByRows(-int64_t(notches) * kWheelRows);
}

// Keys handled here are not skipped, so they produce no character event. The others must be
// skipped, or OnChar would never see what is typed.
void wxDView::OnKeyDown(wxKeyEvent& event)
{
    const bool ctrl = event.ControlDown();
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP: ScrollByPages(-1); break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN: ScrollByPages(1); break;
    case WXK_UP:
    case WXK_NUMPAD_UP: ScrollByRows(-1); break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: ScrollByRows(1); break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        if (!ctrl) {
            event.Skip();
            return;
        }
        ScrollToStart();
        break;
    case WXK_END:
    case WXK_NUMPAD_END:
        if (!ctrl) {
            event.Skip();
            return;
        }
        ScrollToEnd();
        break;
    // One press undoes one thing: the first clears the selection, the next closes the find bar.
    case WXK_ESCAPE:
        if (HasSelection())
            Select(0, 0);
        else if (IsFindBarShown())
            HideFindBar();
        break;
    default: event.Skip();
    }
}

void wxDView::SetInput(wxWindow* input, std::function<void(wxKeyEvent&)> typed)
{
    inputWindow = input;
    typedHandler = std::move(typed);
}

void wxDView::OnChar(wxKeyEvent& event)
{
    // The view shows; it takes no text. A character typed here is meant for the device.
    const wxChar ch = event.GetUnicodeKey();
    const bool printable = ch != WXK_NONE && ch >= 0x20 && ch != 0x7F;
    // Ctrl and Alt combinations are passed on, so that shortcuts are not taken for typed text.
    if (typedHandler && printable && !event.ControlDown() && !event.AltDown()) {
        typedHandler(event);
        return;
    }
    event.Skip();
}

void wxDView::ExtendSelection(const wxPoint& point)
{
    const uint64_t at = dataWin->PositionAt(point);
    if (dataWin->GetMode() == kHexMode) {
        if (buffer->GetLength() == 0)
            return;
        // In hex the bytes under both ends belong to the selection, hence the + 1: anchor 5 and
        // pointer 2 select [2, 6). In text the same two positions select [2, 5). A plain click
        // therefore selects one byte in hex and nothing in text.
        Select(std::min(anchor, at), std::max(anchor, at) + 1);
    } else {
        Select(std::min(anchor, at), std::max(anchor, at));
    }
}

void wxDView::OnLeftDown(wxMouseEvent& event)
{
    dataWin->FocusFromClick();
    // Shift with a selection present keeps the old anchor, so the click extends that selection
    // instead of starting a new one.
    if (!event.ShiftDown() || !HasSelection())
        anchor = dataWin->PositionAt(event.GetPosition());
    selecting = true;
    // Capture keeps motion events coming once the pointer leaves the window, which scrolling past
    // the edges in OnMotion depends on.
    if (!dataWin->HasCapture())
        dataWin->CaptureMouse();
    ExtendSelection(event.GetPosition());
}

void wxDView::OnMotion(wxMouseEvent& event)
{
    if (!selecting || !event.LeftIsDown())
        return;
    // Dragging past the top or bottom edge scrolls the page with the selection.
    const wxPoint p = event.GetPosition();
    if (p.y < 0)
        ScrollByRows(-1);
    else if (p.y >= dataWin->GetClientSize().y)
        ScrollByRows(1);
    // Comes after the scroll, so that the selection reaches into the row just brought into sight.
    ExtendSelection(p);
}

void wxDView::OnLeftUp(wxMouseEvent& event)
{
    if (selecting)
        ExtendSelection(event.GetPosition());
    selecting = false;
    if (dataWin->HasCapture())
        dataWin->ReleaseMouse();
}

// The toolkit requires a window that captures the mouse to handle this event. The capture is
// already gone, so nothing is released; the drag ends and the selection stays as it was.
void wxDView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    selecting = false;
}

void wxDView::OnContextMenu(wxContextMenuEvent& event)
{
    // The commands go up to the main window, which also has them in its menus.
    // Its commands act where the keyboard is: here.
    dataWin->FocusFromClick();
    wxMenu menu;
    menu.Append(wxID_COPY, "&Copy\tCtrl+C");
    menu.Append(wxID_SAVEAS, "Save selection &as...");
    menu.Append(wxID_SELECTALL, "Select &all\tCtrl+A");
    menu.AppendSeparator();
    menu.Append(wxID_FIND, "&Find...\tCtrl+F");
    menu.Enable(wxID_COPY, HasSelection());
    menu.Enable(wxID_SAVEAS, HasSelection());
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard has no position; the default is passed through, and the
    // toolkit chooses the place. A mouse position comes in screen coordinates and is converted for
    // the data window.
    at = at == wxDefaultPosition ? wxDefaultPosition : dataWin->ScreenToClient(at);
    dataWin->PopupMenu(&menu, at);
}

void wxDView::Select(uint64_t start, uint64_t end)
{
    // Only the end is cut to the data held, so callers may pass one beyond it, as ExtendSelection
    // can with its + 1.
    dataWin->SetSelection(start, std::min<uint64_t>(end, buffer->GetLength()));
    RefreshView();
}

void wxDView::SelectAll()
{
    Select(0, buffer->GetLength());
}

bool wxDView::HasSelection() const
{
    return dataWin->HasSelection();
}

uint64_t wxDView::GetSelectionStart() const
{
    return dataWin->GetSelectionStart();
}

uint64_t wxDView::GetSelectionEnd() const
{
    return dataWin->GetSelectionEnd();
}

std::string wxDView::SelectionText() const
{
    // Bytes per line can be 0, as UpdateScrollBar allows for, so at least 1 is passed.
    if (dataWin->GetMode() == kHexMode)
        return SelectionAsHex(*buffer, GetSelectionStart(), GetSelectionEnd(),
                              std::max(dataWin->BytesPerLine(), 1u));
    return SelectionAsText(*buffer, GetSelectionStart(), GetSelectionEnd(),
                           dataWin->GetJoinCrLf());
}

bool wxDView::CopySelection(wxString* why)
{
    auto fail = [why](const wxString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (!HasSelection())
        return fail("Nothing is selected in the output view");
    // Measured in stored bytes and checked before the text is built, so an oversized selection
    // costs no memory. The hex text of a selection is longer than this count.
    const uint64_t size = GetSelectionEnd() - GetSelectionStart();
    if (size > kMaxCopyBytes)
        return fail(wxString::Format("The selection (%llu bytes) is too large for the clipboard "
                                     "(at most %llu): use Save selection as...",
                                     static_cast<unsigned long long>(size),
                                     static_cast<unsigned long long>(kMaxCopyBytes)));
    // The locker opens the clipboard and closes it on every return below. SetData takes over the
    // new data object, so it is not deleted here.
    wxClipboardLocker lock;
    if (!lock)
        return fail("The clipboard cannot be opened");
    const std::string text = SelectionText();
    if (!wxTheClipboard->SetData(new wxTextDataObject(wxString::FromAscii(text.data(), text.size()))))
        return fail("The clipboard did not take the selection");
    // Keeps the copied text available after the program exits.
    wxTheClipboard->Flush();
    return true;
}

FindBar* wxDView::MakeFindBar()
{
    // Made at its first use: until then it is not among the window's controls at all.
    if (findBar)
        return findBar;
    findBar = new FindBar(this);
    findBar->Hide();
    GetSizer()->Add(findBar, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
    findBar->onFind = [this](bool forward) { Find(forward); };
    findBar->onStop = [this] { StopSearch(); };
    findBar->onClose = [this] { HideFindBar(); };
    return findBar;
}

void wxDView::ShowFindBar()
{
    MakeFindBar();
    if (!findBar->IsShown()) {
        findBar->Show();
        // Showing the bar takes height from the page, so the layout is redone before the page and
        // scroll bar are refreshed.
        Layout();
        RefreshView();
    }
    findBar->FocusText();
}

void wxDView::HideFindBar()
{
    StopSearch();
    currentMatch = UINT64_MAX;
    dataWin->ClearHighlight();
    if (findBar && findBar->IsShown()) {
        findBar->Hide();
        Layout();
    }
    if (inputWindow)
        inputWindow->SetFocus();
    else if (dataWin->AcceptsFocus())
        dataWin->SetFocus();
    RefreshView();
}

bool wxDView::IsFindBarShown() const
{
    return findBar && findBar->IsShown();
}

// Turns the bar's text into bytes, picks a starting position and launches the search; the outcome
// arrives later in OnSearchDone. True means only that a search was started.
bool wxDView::Find(bool forward)
{
    MakeFindBar();
    SearchPattern pattern;
    const wxString text = findBar->GetText();
    if (findBar->IsHex()) {
        if (!ParseHexBytes(std::string(text.mb_str()), pattern.bytes)) {
            findBar->SetStatus("Type hex bytes, such as 0D 0A");
            return false;
        }
    } else {
        // Each character becomes one byte: é (U+00E9) is searched as E9, and anything above U+00FF
        // as a question mark.
        for (wxUniChar c : text)
            pattern.bytes += c.GetValue() <= 0xFF ? static_cast<char>(c.GetValue()) : '?';
        pattern.matchCase = findBar->MatchCase();
        if (pattern.bytes.empty()) {
            findBar->SetStatus("Type the text to find");
            return false;
        }
    }
    // Compared before searchPattern is overwritten below. Repeating a search moves on by one byte,
    // not by the match's length, so overlapping matches are found: "aa" in "aaa" is found at 0,
    // then at 1. After a changed pattern the old match still counts as the selection, and a
    // forward search starts at its first byte, so extending "ab" to "abc" can match in the same
    // place.
    const bool samePattern = pattern.bytes == searchPattern.bytes &&
                             pattern.matchCase == searchPattern.matchCase;
    uint64_t from;
    if (currentMatch != UINT64_MAX && samePattern)
        from = forward ? currentMatch + 1 : currentMatch;
    else if (HasSelection())
        from = forward ? GetSelectionStart() : GetSelectionEnd();
    else
        from = forward ? dataWin->GetTop() : dataWin->GetPageEnd();
    searchPattern = pattern;
    findBar->SetStatus("Searching...");
    searchGeneration = search.Start(*buffer, buffer->GetLength(), pattern, forward, from);
    searchTimer.Start(100);
    return true;
}

void wxDView::StopSearch()
{
    search.Cancel();
}

void wxDView::OnSearchTimer(wxTimerEvent&)
{
    // Progress is passed on before the timer stops, so the last tick tells the bar that the search
    // has ended. This also covers StopSearch, which leaves the timer running.
    MakeFindBar()->ShowProgress(search.IsRunning(), search.Progress());
    if (!search.IsRunning())
        searchTimer.Stop();
}

void wxDView::OnSearchDone(wxThreadEvent& event)
{
    const SearchResult result = event.GetPayload<SearchResult>();
    // A result from an earlier search may still be queued when a new one starts; it is dropped,
    // because searchPattern already belongs to the new one.
    if (result.generation != searchGeneration)
        return;
    searchTimer.Stop();
    MakeFindBar()->ShowProgress(false, 1);
    if (result.cancelled) {
        findBar->SetStatus("Search stopped");
        return;
    }
    if (!result.found) {
        currentMatch = UINT64_MAX;
        dataWin->ClearHighlight();
        findBar->SetStatus("Not found");
        RefreshView();
        return;
    }
    currentMatch = result.hit;
    dataWin->SetHighlight(searchPattern, currentMatch);
    // A hit at 10 with a 3-byte pattern selects [10, 13). Set directly on the data window, it is
    // drawn by the refresh at the end of ShowPosition.
    dataWin->SetSelection(currentMatch, currentMatch + searchPattern.bytes.size());
    findBar->SetStatus(wxString::Format("Found at byte %llu%s",
                                        static_cast<unsigned long long>(currentMatch),
                                        result.wrapped ? " (search went round)" : ""));
    ShowPosition(currentMatch);
}

// Finds the row that holds pos, then goes back a third of the page so the rows before it are
// visible too. Going through MoveTop, it also pauses following unless the new top reaches the end.
void wxDView::ShowPosition(uint64_t pos)
{
    uint64_t top;
    if (dataWin->GetMode() == kHexMode) {
        const unsigned n = std::max(dataWin->BytesPerLine(), 1u);
        // Integer division rounds down to the row's first byte: 1000 at 16 a row gives 992. With
        // 30 rows the page starts 10 rows, or 160 bytes, higher, at 832; near the start it stops
        // at 0.
        const uint64_t row = pos / n * n;
        const uint64_t above = uint64_t(n) * (dataWin->GetRows() / 3);
        top = row - std::min(row, above);
    } else {
        const RowRules rules = dataWin->TextRules();
        const uint64_t line = LineStartBefore(*buffer, pos);
        // A long line wraps every rules.width bytes: with a line start of 200, a width of 80 and
        // pos 530, 330 / 80 is 4 whole rows, so the row starts at 520.
        const uint64_t row = line + (pos - line) / rules.width * rules.width;
        top = MoveRows(*buffer, row, -int64_t(dataWin->GetRows() / 3), row, rules);
    }
    MoveTop(top, true);
}
