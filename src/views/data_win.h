#pragma once
/// The drawing window of the output view: draws one page of the store into a backing bitmap.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

#include "model/colour_rule.h"
#include "views/store_search.h"
#include "views/text_painter.h"
#include "views/text_rows.h"
#include "widgets/cached_attributes.h"

class DataBuffer;
class wxDC;

/// Draws the current page of a DataBuffer as text rows or a coloured hex dump, with the
/// selection, the search matches and the arrival times marked.
class wxDataWin : public CachedAttributes<wxWindow> {
public:
    /// Characters of the time column: "hh:mm:ss.mmm" and a space.
    static constexpr unsigned kStampChars = 13;

    /// buffer and rules (five consecutive words, may be null) are not owned.
    wxDataWin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
              DataBuffer* buffer, const ColourRule* rules, long style = 0);

    /// The keyboard comes here only when the user clicks into the page (the console keeps
    /// it otherwise: it is not in the tab order and never the window's first focus).
    bool AcceptsFocus() const override { return clickFocus; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    /// Takes the keyboard, as a click into the page does.
    void FocusFromClick()
    {
        clickFocus = true;
        SetFocus();
    }

    /// 1 in text mode; in hex mode the bytes per row that fit (at most 63).
    unsigned BytesPerLine() const;
    /// BytesPerLine() times the rows that fit.
    unsigned BytesPerPage() const;
    /// Renders the page; the screen shows it with the next frame. Assistive tools are told
    /// the new page text unless `describe` is false (then Describe() does it later).
    void Redraw(bool describe = true);
    /// Draws the current page into the backing bitmap.
    void Render();
    /// Gives assistive tools the text of the page drawn last, when they do not have it yet.
    void Describe();
    /// Sets the top from a line number (text) or byte offset (hex), then redraws.
    void ScrollToLine(uint64_t value);
    /// Top of the page that shows the end of the data in text mode.
    uint64_t FindTextTop() const;
    /// Top of the page that shows the end of the data in the current mode.
    uint64_t EndTop() const;
    /// Moves the page to the start of the data.
    void ResetTop() { top = 0; }
    /// Puts the page top at pos (a row start); drawn by the next Render.
    void SetTop(uint64_t pos) { top = pos; }
    /// Width and line-end rules of the text rows now.
    RowRules TextRules() const;

    void SetMode(int m)
    {
        mode = m;
        drawnReusable = false;
    }
    int GetMode() const { return mode; }
    /// On: every drawing moves the page to the end of the data.
    void SetAutoScroll(bool on) { autoScroll = on; }
    bool GetAutoScroll() const { return autoScroll; }
    void SetJoinCrLf(bool on)
    {
        joinCrLf = on;
        drawnReusable = false;
    }
    bool GetJoinCrLf() const { return joinCrLf; }
    void SetTimestamps(bool on)
    {
        timestamps = on;
        drawnReusable = false;
    }
    bool GetTimestamps() const { return timestamps; }
    uint64_t GetTop() const { return top; }
    /// Position after the last byte of the page drawn last.
    uint64_t GetPageEnd() const { return pageEnd; }
    unsigned GetColumns() const { return columns; }
    unsigned GetRows() const { return rows; }
    wxSize GetCharSize() const { return charSize; }
    int GetCellWidth() const { return cellWidth; }
    /// The bitmap the page is drawn into.
    const wxBitmap& GetBacking() const { return backing; }
    /// The text of the page as last drawn, one line per row (what assistive tools read).
    const std::string& GetPageText() const { return pageText; }
    /// Character shown for a byte in the hex view's character column.
    char Printable(uint8_t byte) const { return printable[byte]; }

    /// Marks the bytes [start, end) as selected (nothing when start >= end).
    void SetSelection(uint64_t start, uint64_t end);
    uint64_t GetSelectionStart() const { return selStart; }
    uint64_t GetSelectionEnd() const { return selEnd; }
    bool HasSelection() const { return selEnd > selStart; }
    /// Marks every match of the pattern on the page, the one at current more strongly.
    void SetHighlight(const SearchPattern& pattern, uint64_t current);
    void ClearHighlight()
    {
        highlight.bytes.clear();
        drawnReusable = false;
    }
    /// Matches marked on the page drawn last (for tests).
    const std::vector<uint64_t>& GetPageMatches() const { return pageMatches; }

    /// Position of the point in the store: in text mode the gap between characters
    /// nearest to it, in hex mode the byte under it (cell or character).
    uint64_t PositionAt(const wxPoint& point) const;
    /// Left edge of the text or hex cells (after the time column when it is shown).
    int TextLeft() const;

private:
    /// Lays the text page out from its top: its rows, its end and its matches.
    void LayOutText();
    /// Draws the laid-out page, taking over the rows it shares with the page drawn last
    /// (`before`, its rows) from the backing bitmap.
    void RenderTextFrom(const std::vector<TextRow>& before);
    /// Draws the page's rows from `from` on (those before are drawn already) and makes the
    /// page text of every row.
    void RenderText(wxDC& dc, size_t from);
    /// Draws the hex page from its top, taking over from the backing bitmap the whole rows
    /// the page drawn last showed (when `keep`, nothing but new data came since).
    void RenderHexFrom(bool keep);
    /// Draws the hex page's rows from `from` on and makes the page text of every row.
    void RenderHex(wxDC& dc, size_t from);
    /// Draws the page with `draw`, its first `same` rows copied from rows `first` on of the
    /// page drawn last (none: the whole page is drawn afresh).
    void DrawKeeping(size_t first, size_t same, void (wxDataWin::*draw)(wxDC&, size_t));
    /// The colour rules in use (none: all zero).
    const ColourRule* CurrentRules() const;
    /// Adds a hex row (its arrival time when it shows one, the cells, then the characters)
    /// to the page text.
    void AppendHexRow(const std::string& time, const uint8_t* bytes, const char* chars, unsigned n);
    void DrawHexCells(wxDC& dc, const uint8_t* bytes, unsigned n, int x, int y);
    /// Finds the matches of the highlight among [from, to).
    void FindPageMatches(uint64_t from, uint64_t to);
    /// Fills the background of [start, end) of a row: selection, matches and current match.
    void MarkRow(wxDC& dc, uint64_t rowStart, uint64_t start, uint64_t end, int x,
                 double advance, int y);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    DataBuffer* buffer;
    const ColourRule* rules;
    wxBitmap backing;
    wxBitmap spare;             ///< where rows cannot move in place: the next page, then the two swap
    bool drawnReusable = false; ///< the backing shows rows a next page may take over
    uint64_t drawnLength = 0;   ///< bytes held when the page was drawn last
    uint64_t drawnTop = 0;      ///< top of the hex page drawn last
    unsigned drawnPerLine = 0;  ///< bytes per row of the hex page drawn last
    ColourRule drawnRules[kColourRuleCount] = {}; ///< the colour rules the page was drawn with
    wxFont font;
    TextPainter painter{font}; ///< draws the page's text runs
    wxSize charSize;
    int cellWidth = 0;
    double advance = 1;         ///< exact width of one character
    bool uniformCells = false;  ///< a row of cells is as wide as its cells one by one
    unsigned columns = 80;
    unsigned rows = 25;
    uint64_t top = 0;
    uint64_t pageEnd = 0;
    int mode = 0;
    bool autoScroll = true;
    std::string pageText;
    bool described = true;      ///< assistive tools have the page text drawn last
    bool joinCrLf = false;
    bool timestamps = false;
    bool clickFocus = false;   ///< the user clicked into the page: it may have the keyboard
    uint64_t selStart = 0, selEnd = 0;
    SearchPattern highlight;
    uint64_t currentMatch = UINT64_MAX;
    std::vector<uint64_t> pageMatches;
    std::vector<TextRow> pageRows; ///< text rows of the page drawn last
    std::bitset<256> lineEnds;
    char printable[256];

    wxDECLARE_EVENT_TABLE();
};
