/*
 * Draws one page of a data buffer into a backing bitmap, as text rows or as a hex dump, which the
 * paint handler then copies to the window. Redraw runs Render, which settles the page top, lays
 * out the rows, finds the search matches and draws. Rows shared with the page drawn before are
 * copied instead of drawn again, as long as drawnReusable still holds, so a setter that changes
 * how rows already drawn look has to clear that flag. The page text for assistive tools is built
 * in the same pass. PositionAt turns a point back into a data position with the geometry used for
 * drawing, so the two must change together.
 */
#include "views/data_win.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "views/data_buffer.h"
#include "views/page_bitmap.h"
#include "views/page_layout.h"
#include "widgets/accessible.h"
#include "views/store_export.h"

namespace {
const wxColour kSelectionColour(173, 214, 255);
const wxColour kMatchColour(255, 236, 110);
const wxColour kCurrentMatchColour(255, 160, 60);
const wxColour kTimeColour(110, 110, 110);
/// What was sent: its text, and the ground of its row or bytes.
const wxColour kSentColour(0, 90, 160);
const wxColour kSentGround(226, 238, 250);
} // namespace

wxBEGIN_EVENT_TABLE(wxDataWin, wxWindow)
    EVT_PAINT(wxDataWin::OnPaint)
    EVT_SIZE(wxDataWin::OnSize)
wxEND_EVENT_TABLE()

wxDataWin::wxDataWin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     DataBuffer* buffer, const ColourRule* rules, long style)
    : CachedAttributes<wxWindow>(parent, id, pos, size, style | wxWANTS_CHARS, "panel"),
      buffer(buffer),
      rules(rules),
      backing(10, 12),
      font(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString)
{
    // The paint handler covers the whole client area, so the toolkit need not erase it first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    lineEnds.set(0x0A);
    lineEnds.set(0x0D);
    for (int b = 0; b < 256; ++b)
        printable[b] = (b >= 0x20 && b <= 0x7D) ? static_cast<char>(b) : '.';
    wxBitmap scratch(100, 100);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxSize xg = dc.GetTextExtent("Xg");
    // At least one pixel each way, because OnSize and PositionAt divide by these sizes.
    charSize = wxSize(std::max(1, xg.x / 2), std::max(1, xg.y));
    // A hex cell is three characters wide: two digits and a blank.
    cellWidth = dc.GetTextExtent("XXX").x;
    // Measured over 100 characters to keep the fraction of a pixel: 960 pixels give 9.6 for each,
    // where measuring one character would give a whole number.
    advance = std::max(1.0, dc.GetTextExtent(wxString('X', 100)).x / 100.0);
    // With an advance of 9.6 a cell may measure 29 pixels, yet ten cells drawn as one string take
    // 288 and not 290. Whole rows may be drawn as one string only where both ways agree, or the
    // digits would drift away from the marks behind them.
    uniformCells = dc.GetTextExtent(wxString('X', 3 * kMaxHexBytes)).x ==
                   static_cast<int>(kMaxHexBytes) * cellWidth;
    dc.SelectObject(wxNullBitmap);
    // Assistive tools read the page as text: the window is named, its text follows each drawing.
    SetAccessibleRole(this, AccessibleRole::text);
    SetAccessibleName(this, "Output");
}

unsigned wxDataWin::BytesPerLine() const
{
    // The time column takes its characters from the row first: 80 columns leave 67 for the bytes.
    // The test keeps the unsigned subtraction from wrapping in a narrow window.
    if (mode == kHexMode && timestamps)
        return ::BytesPerLine(mode, columns > kStampChars ? columns - kStampChars : 0);
    return ::BytesPerLine(mode, columns);
}

unsigned wxDataWin::BytesPerPage() const
{
    return BytesPerLine() * rows;
}

// The time column is taken off the width here too, and the width never falls below 1, so a row can
// hold a character even in a very narrow window: 20 columns of text leave 7, while 13 or fewer
// leave 1.
RowRules wxDataWin::TextRules() const
{
    RowRules r;
    unsigned width = TextColumns(columns);
    if (timestamps)
        width = width > kStampChars ? width - kStampChars : 1;
    r.width = std::max(width, 1u);
    r.joinCrLf = joinCrLf;
    return r;
}

// Starts from a margin of 4 pixels. With timestamps and an advance of 9.6 the column adds 124.8,
// rounded to 125, so the rows begin at 129.
int wxDataWin::TextLeft() const
{
    return 4 + (timestamps ? static_cast<int>(std::lround(kStampChars * advance)) : 0);
}

void wxDataWin::Redraw(bool describe)
{
    Render();
    // Shown with the toolkit's next frame, together with whatever else changed.
    Refresh(false);
    // Render has marked the new text as not yet described, so a caller passing false can still
    // hand it over later with Describe.
    if (describe)
        Describe();
}

// Render clears the described flag, so repeated calls for one page do the work once. Data bytes
// beyond ASCII were replaced by blanks or dots while the page text was made, which is what lets
// FromAscii take it.
void wxDataWin::Describe()
{
    if (described)
        return;
    described = true;
    SetAccessibleDescription(this, wxString::FromAscii(pageText.data(), pageText.size()));
}

void wxDataWin::Render()
{
    wxSize client = GetClientSize();
    // A bitmap needs at least one pixel each way. OnSize applies the same limits when it compares
    // sizes, so the two must stay alike.
    client.x = std::max(client.x, 1);
    client.y = std::max(client.y, 1);
    const bool resized = backing.GetWidth() != client.x || backing.GetHeight() != client.y;
    if (resized)
        backing = wxBitmap(client.x, client.y);
    // The rows of the page drawn last may be taken over by the new page when nothing but new
    // data came since (no selection or marks, same size, rules and colours).
    const bool keep = drawnReusable && !resized && !HasSelection() && highlight.bytes.empty() &&
                      buffer->GetLength() >= drawnLength &&
                      std::equal(drawnRules, drawnRules + kColourRuleCount, CurrentRules());
    // The old rows are moved out before pageRows is cleared. When nothing may be kept this stays
    // empty, and RenderTextFrom then finds no shared row and draws the whole page.
    std::vector<TextRow> before;
    if (mode != kHexMode && keep)
        before.swap(pageRows);
    pageText.clear();
    pageMatches.clear();
    pageRows.clear();
    if (mode == kHexMode) {
        RenderHexFrom(keep);
    } else {
        LayOutText();
        RenderTextFrom(before);
    }
    // This is set even for a page drawn with a selection or matches. Such rows are still not
    // copied later: while the marks last the test above refuses, and the calls that remove them
    // clear the flag.
    drawnReusable = true;
    drawnLength = buffer->GetLength();
    // The rules are copied by value because their owner can change the table in place without
    // calling this window; the comparison in the next Render notices it.
    std::copy(CurrentRules(), CurrentRules() + kColourRuleCount, drawnRules);
    described = false;
}

// The zero table gives the comparing and copying in Render a full set of entries to read when
// rules is null.
const ColourRule* wxDataWin::CurrentRules() const
{
    static const ColourRule none[kColourRuleCount] = {};
    return rules ? rules : none;
}

void wxDataWin::RenderTextFrom(const std::vector<TextRow>& before)
{
    // The new page's first rows that the old page showed, in the same order, are copied.
    size_t first = 0, same = 0;
    // Old rows starting at 0, 80, 160 and 240 and new ones at 80, 160, 240 and 320 give first = 1
    // and same = 3. Ends are compared as well because the last old row may have grown since. A
    // changed next alone does not matter: it shows only as a selected blank, and nothing is kept
    // while there is a selection.
    if (!pageRows.empty()) {
        while (first < before.size() && before[first].start != pageRows[0].start)
            ++first;
        while (same < pageRows.size() && first + same < before.size() &&
               before[first + same].start == pageRows[same].start &&
               before[first + same].end == pageRows[same].end)
            ++same;
    }
    DrawKeeping(first, same, &wxDataWin::RenderText);
}

void wxDataWin::RenderHexFrom(bool keep)
{
    const unsigned n = BytesPerLine();
    const uint64_t length = buffer->GetLength();
    if (autoScroll && n > 0)
        top = HexAutoTop(length, n, rows);
    // Rows that were whole when drawn never change; a page moved on by whole rows keeps them.
    size_t first = 0, same = 0;
    // With 16 bytes per row, an old top of 0, 100 bytes held then and a new top of 32, six rows
    // were whole and the page moved by two, so first = 2 and same = 4. The seventh row, with 4
    // bytes, is drawn again because it may have filled up. Scrolling back, or by part of a row,
    // draws everything afresh.
    if (keep && n > 0 && n == drawnPerLine && top >= drawnTop && (top - drawnTop) % n == 0) {
        const uint64_t moved = (top - drawnTop) / n;
        const uint64_t whole =
            std::min<uint64_t>(rows, drawnLength > drawnTop ? (drawnLength - drawnTop) / n : 0);
        if (whole > moved) {
            first = static_cast<size_t>(moved);
            same = static_cast<size_t>(whole - moved);
        }
    }
    drawnTop = top;
    drawnPerLine = n;
    DrawKeeping(first, same, &wxDataWin::RenderHex);
}

// Tries three ways in turn: a full drawing when no row is shared, moving the rows inside the
// backing bitmap, and copying them into the spare bitmap when they cannot be moved in place.
void wxDataWin::DrawKeeping(size_t first, size_t same, void (wxDataWin::*draw)(wxDC&, size_t))
{
    // The rows' text is drawn by the painter in its own font: the contexts need none.
    if (same == 0) {
        wxMemoryDC dc(backing);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        (this->*draw)(dc, 0);
        return;
    }
    const int y = static_cast<int>(same) * charSize.y;
    if (MoveRowsToTop(backing, static_cast<int>(first) * charSize.y, y, *wxWHITE)) {
        spare = wxBitmap();
        wxMemoryDC dc(backing);
        (this->*draw)(dc, same);
        return;
    }
    if (!spare.IsOk() || spare.GetSize() != backing.GetSize())
        spare = wxBitmap(backing.GetWidth(), backing.GetHeight());
    {
        wxMemoryDC dc(spare);
        {
            wxMemoryDC old(backing);
            dc.Blit(0, 0, backing.GetWidth(), y, &old, 0, static_cast<int>(first) * charSize.y);
        }
        // The spare may still show an older page, so everything below the copied rows is painted
        // white before the new rows go on.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, y, backing.GetWidth(), backing.GetHeight() - y);
        (this->*draw)(dc, same);
    }
    // Both contexts are gone by now, as the inner scopes ensure; a bitmap should not be exchanged
    // while a context has it selected. The old backing becomes the spare for the next page.
    std::swap(backing, spare);
}

uint64_t wxDataWin::FindTextTop() const
{
    return ::FindTextTop(*buffer, rows, TextRules());
}

// Uses the same calculations as a drawing with autoscroll on, so the result can be compared with
// GetTop.
uint64_t wxDataWin::EndTop() const
{
    if (mode == kHexMode)
        return HexAutoTop(buffer->GetLength(), BytesPerLine(), rows);
    return FindTextTop();
}

// A reversed range becomes an empty one at its start: 10 and 4 are stored as 10 and 10. The screen
// changes with the next Redraw.
void wxDataWin::SetSelection(uint64_t start, uint64_t end)
{
    drawnReusable = false;
    selStart = start;
    selEnd = std::max(start, end);
}

// Pass UINT64_MAX as current when no match is the current one.
void wxDataWin::SetHighlight(const SearchPattern& pattern, uint64_t current)
{
    drawnReusable = false;
    highlight = pattern;
    currentMatch = current;
}

void wxDataWin::FindPageMatches(uint64_t from, uint64_t to)
{
    const size_t n = highlight.bytes.size();
    if (n == 0)
        return;
    const uint64_t length = buffer->GetLength();
    // Starts n - 1 bytes early to find a match that begins before the page and runs into it: for 4
    // bytes and a page at 100 the search begins at 97. Near the start of the data it begins at 0.
    from = from > n - 1 ? from - (n - 1) : 0;
    to = std::min(length, to);
    for (uint64_t p = from; p < to; ++p)
        if (MatchAt(buffer->GetData(), length, p, highlight))
            pageMatches.push_back(p);
}

// Later fills cover earlier ones, so the current match shows over the selection, and the selection
// over the other matches. Each range is clipped to the row, which lets a match that crosses rows
// be marked in pieces.
void wxDataWin::MarkRow(wxDC& dc, uint64_t rowStart, uint64_t start, uint64_t end, int x,
                        double step, int y)
{
    auto fill = [&](uint64_t a, uint64_t b, const wxColour& colour) {
        a = std::max(a, start);
        b = std::min(b, end);
        if (a >= b)
            return;
        // Both edges are rounded from the row's start, so neighbouring ranges meet without a gap:
        // with a step of 9.6, bytes 2 to 5 fill from 19 to 48.
        const int x0 = x + static_cast<int>(std::lround((a - rowStart) * step));
        const int x1 = x + static_cast<int>(std::lround((b - rowStart) * step));
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(x0, y, x1 - x0, charSize.y);
    };
    dc.SetPen(*wxTRANSPARENT_PEN);
    const size_t n = highlight.bytes.size();
    for (uint64_t m : pageMatches)
        if (m != currentMatch)
            fill(m, m + n, kMatchColour);
    fill(selStart, selEnd, kSelectionColour);
    // After ClearHighlight the pattern is empty and n is 0, so a position left in currentMatch
    // fills nothing.
    if (currentMatch != UINT64_MAX)
        fill(currentMatch, currentMatch + n, kCurrentMatchColour);
}

void wxDataWin::LayOutText()
{
    const RowRules rowRules = TextRules();
    const uint8_t* data = buffer->GetData();
    const uint64_t length = buffer->GetLength();
    if (autoScroll)
        top = ::FindTextTop(*buffer, rows, rowRules);
    else
        top = SkipJoinedEnd(data, length, std::min(top, length), joinCrLf);
    // Lay the page out first: its matches are looked for once, over the whole page.
    uint64_t pos = top;
    // Data that ends early leaves fewer entries than rows, and an empty buffer leaves none, with
    // pageEnd equal to top.
    for (unsigned r = 0; r < rows && pos < length; ++r) {
        pageRows.push_back(RowAt(data, length, pos, rowRules));
        pos = pageRows.back().next;
    }
    pageEnd = pos;
    FindPageMatches(top, pageEnd);
}

// Goes through the copied rows too, because Render emptied the page text and it has to be built
// again in full. Within a row the order matters: ground, marks, then characters, or the fills
// would cover the text.
void wxDataWin::RenderText(wxDC& dc, size_t from)
{
    const uint8_t* data = buffer->GetData();
    const int left = TextLeft();
    // Rows must fit this array, so the width given by TextRules has to stay within
    // kMaxTextColumns.
    char row[kMaxTextColumns + 1];
    for (size_t r = 0; r < pageRows.size(); ++r) {
        const TextRow& tr = pageRows[r];
        const int y = static_cast<int>(r) * charSize.y;
        const bool draw = r >= from; // the rows before are on the page already
        // A row of what was sent stands apart on a ground of its own, across the page.
        const bool sent = buffer->IsSent(tr.start);
        if (draw && sent) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kSentGround));
            dc.DrawRectangle(0, y, backing.GetWidth(), charSize.y);
        }
        // A selected line end shows as one selected blank after the row's characters.
        if (draw)
            MarkRow(dc, tr.start, tr.start, tr.end + (tr.next > tr.end ? 1 : 0), left, advance,
                    y);
        if (r > 0)
            pageText += '\n';
        if (timestamps) {
            int64_t ms;
            if (buffer->ArrivalAt(tr.start, ms)) {
                const std::string time = FormatArrival(ms);
                if (draw)
                    painter.Draw(dc, time.data(), time.size(), kTimeColour, 4, y);
                // Assistive tools read the page as it is shown: the time before the row.
                pageText += time + ' ';
            }
        }
        unsigned n = 0;
        for (uint64_t p = tr.start; p < tr.end; ++p) {
            const uint8_t b = data[p];
            // Each byte takes exactly one column, with control and non-ASCII bytes as blanks;
            // PositionAt relies on this to turn a column into a byte.
            row[n++] = (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : ' ';
        }
        pageText.append(row, n);
        if (draw && n > 0)
            painter.Draw(dc, row, n, sent ? kSentColour : *wxBLACK, left, y);
    }
}

void wxDataWin::RenderHex(wxDC& dc, size_t from)
{
    const unsigned n = BytesPerLine();
    pageEnd = top;
    if (n == 0)
        return;
    const uint64_t length = buffer->GetLength();
    const uint8_t* data = buffer->GetData();
    const uint64_t end = std::min<uint64_t>(length, top + uint64_t(n) * rows);
    // When top lies past the end of the data the page is empty and ends at its own top, never
    // before it.
    pageEnd = std::max(top, end);
    FindPageMatches(top, pageEnd);
    char chars[kMaxHexBytes + 1];
    const int left = TextLeft();
    // PositionAt computes this same edge; change both together.
    const int charX = left + static_cast<int>(n) * cellWidth + 8;
    uint64_t pos = top;
    for (unsigned r = 0; r < rows && pos < length; ++r) {
        unsigned count = static_cast<unsigned>(std::min<uint64_t>(n, length - pos));
        const uint8_t* bytes = data + pos;
        for (unsigned i = 0; i < count; ++i)
            chars[i] = printable[bytes[i]];
        uint64_t burst;
        int64_t ms;
        const bool stamped = timestamps && buffer->BurstIn(pos, pos + count, burst, ms);
        // Assistive tools read the time before the row, where it is drawn.
        AppendHexRow(stamped ? FormatArrival(ms) + ' ' : std::string(), bytes,
                     chars, count);
        if (r >= from) { // the rows before are on the page already
            int y = static_cast<int>(r) * charSize.y;
            // The bytes of what was sent stand apart on a ground of their own.
            uint64_t sentStart, sentEnd;
            // A sent range may start before the row or end after it, so it is clipped: in the row
            // 32 to 48, a range from 40 to 60 gives a = 8 and b = 16. It is filled under the cells
            // and under the characters.
            for (uint64_t p = pos; buffer->SentFrom(p, sentStart, sentEnd) && sentStart < pos + count;
                 p = sentEnd) {
                const uint64_t a = std::max(sentStart, pos) - pos;
                const uint64_t b = std::min<uint64_t>(sentEnd, pos + count) - pos;
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(kSentGround));
                dc.DrawRectangle(left + static_cast<int>(a) * cellWidth, y,
                                 static_cast<int>(b - a) * cellWidth, charSize.y);
                dc.DrawRectangle(charX + static_cast<int>(std::lround(a * advance)), y,
                                 static_cast<int>(std::lround((b - a) * advance)), charSize.y);
            }
            MarkRow(dc, pos, pos, pos + count, left, cellWidth, y);
            MarkRow(dc, pos, pos, pos + count, charX, advance, y);
            if (stamped) {
                // The time of the first burst in the row, and a bar before its first byte.
                const std::string time = FormatArrival(ms);
                painter.Draw(dc, time.data(), time.size(), kTimeColour, 4, y);
                dc.SetPen(wxPen(kTimeColour, 2));
                // For a burst at 35 in a row starting at 32, the bar stands 2 pixels left of the
                // fourth cell.
                const int bx = left + static_cast<int>(burst - pos) * cellWidth - 2;
                dc.DrawLine(bx, y + 1, bx, y + charSize.y - 1);
            }
            DrawHexCells(dc, bytes, count, left, y);
            painter.Draw(dc, chars, count, *wxBLUE, charX, y);
        }
        pos += count;
    }
}

void wxDataWin::AppendHexRow(const std::string& time, const uint8_t* bytes, const char* chars,
                             unsigned n)
{
    static const char digits[] = "0123456789ABCDEF";
    // The line break goes before each row but the first, which relies on Render having emptied the
    // text. The bytes 48 69 become "48 69", two blanks and "Hi"; a short last row is not padded.
    if (!pageText.empty())
        pageText += '\n';
    pageText += time;
    for (unsigned i = 0; i < n; ++i) {
        pageText += digits[bytes[i] >> 4];
        pageText += digits[bytes[i] & 0x0F];
        pageText += ' ';
    }
    pageText += ' ';
    pageText.append(chars, n);
}

void wxDataWin::DrawHexCells(wxDC& dc, const uint8_t* bytes, unsigned n, int x, int y)
{
    static const char digits[] = "0123456789ABCDEF";
    auto colourOf = [](int colour) {
        if (colour < 0)
            return *wxBLACK;
        const PaletteColour& c = RulePalette[colour];
        return wxColour(c.red, c.green, c.blue);
    };
    if (!uniformCells) {
        for (unsigned i = 0; i < n; ++i, x += cellWidth) {
            const char cell[3] = {digits[bytes[i] >> 4], digits[bytes[i] & 0x0F], ' '};
            painter.Draw(dc, cell, 3, colourOf(RuleColourFor(rules, bytes[i])), x, y);
        }
        return;
    }
    // Cells of one font advance each: draw the cells of each colour as one string, with
    // blanks (which draw nothing) in the places of the other colours.
    int colours[kMaxHexBytes];
    unsigned used = 0;
    for (unsigned i = 0; i < n; ++i) {
        colours[i] = RuleColourFor(rules, bytes[i]);
        // Bit 0 stands for no rule (-1) and bit colour + 1 for a palette entry: a row using -1 and
        // 2 gives 9. Colours absent from the row then cost no drawing.
        used |= 1u << (colours[i] + 1);
    }
    char text[3 * kMaxHexBytes];
    for (int colour = -1; colour < 8; ++colour) {
        if (!(used & (1u << (colour + 1))))
            continue;
        unsigned end = 0;
        for (unsigned i = 0; i < n; ++i) {
            bool mine = colours[i] == colour;
            text[3 * i] = mine ? digits[bytes[i] >> 4] : ' ';
            text[3 * i + 1] = mine ? digits[bytes[i] & 0x0F] : ' ';
            text[3 * i + 2] = ' ';
            // The string is cut after the last digit in this colour: if that is cell 4, 14
            // characters are drawn.
            if (mine)
                end = 3 * i + 2;
        }
        painter.Draw(dc, text, end, colourOf(colour), x, y);
    }
}

uint64_t wxDataWin::PositionAt(const wxPoint& point) const
{
    const uint64_t length = buffer->GetLength();
    // Division rounds towards zero, so a point just above the page would otherwise count as row 0.
    const int row = point.y < 0 ? -1 : point.y / charSize.y;
    const int left = TextLeft();
    if (mode == kHexMode) {
        const unsigned n = BytesPerLine();
        if (n == 0)
            return std::min(top, length);
        if (row < 0)
            return std::min(top, length);
        const int charX = left + static_cast<int>(n) * cellWidth + 8;
        long index;
        // The border lies in the middle of the 8 pixel gap between cells and characters.
        if (point.x >= charX - 4)
            index = static_cast<long>((point.x - charX) / advance);
        else
            index = (point.x - left) / std::max(cellWidth, 1);
        // Points in the time column or margin count as the first byte of the row, points far to
        // the right as the last.
        index = std::max(0L, std::min(index, static_cast<long>(n) - 1));
        const uint64_t pos = top + uint64_t(row) * n + static_cast<uint64_t>(index);
        return std::min(pos, length > 0 ? length - 1 : 0);
    }
    if (row < 0 || pageRows.empty())
        return row < 0 ? top : pageEnd;
    if (static_cast<size_t>(row) >= pageRows.size())
        return pageEnd;
    const TextRow& tr = pageRows[row];
    // Rounds to the nearest gap: with an advance of 10, 24 pixels give gap 2 and 26 give gap 3.
    // The result is held to the row's end, so it never lands beyond its line end.
    const long column = std::lround((point.x - left) / advance);
    const uint64_t gap = static_cast<uint64_t>(std::max(0L, column));
    return std::min(tr.start + gap, tr.end);
}

// Turn autoscroll off before calling this, since Render otherwise moves the top back to the end of
// the data.
void wxDataWin::ScrollToLine(uint64_t value)
{
    if (mode == kHexMode)
        top = value;
    else
        TextLineTop(*buffer, value, top);
    Redraw();
}

void wxDataWin::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(backing, 0, 0, false);
}

void wxDataWin::OnSize(wxSizeEvent& event)
{
    wxSize size = event.GetSize();
    // Counts whole rows, so a strip at the bottom too low for a row stays blank. Both counts are
    // set before the early return below, as other methods read them.
    rows = size.y > 0 ? static_cast<unsigned>(size.y / charSize.y) : 0;
    columns = size.x > 0 ? static_cast<unsigned>(size.x / charSize.x) : 0;
    // The toolkit repeats size events at one size while the window is laid out and shown:
    // a page drawn at this size, with nothing come since, stays as it is.
    const wxSize client = GetClientSize();
    if (drawnReusable && buffer->GetLength() == drawnLength &&
        backing.GetSize() == wxSize(std::max(client.x, 1), std::max(client.y, 1)))
        return;
    Redraw();
}
