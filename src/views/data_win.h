#pragma once
/// The drawing window of the output view: draws one page of the store into a backing bitmap.

#include <bitset>
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

#include "views/colour_rule.h"

class DataBuffer;
class wxDC;

/// Draws the current page of a DataBuffer as text rows or a coloured hex dump.
class wxDataWin : public wxWindow {
public:
    /// buffer and rules (five consecutive words, may be null) are not owned.
    wxDataWin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
              DataBuffer* buffer, const ColourRule* rules, long style = 0);

    /// 1 in text mode; in hex mode the bytes per row that fit (at most 63).
    unsigned BytesPerLine() const;
    /// BytesPerLine() times the rows that fit.
    unsigned BytesPerPage() const;
    /// Renders the page and shows it at once.
    void Redraw();
    /// Draws the current page into the backing bitmap.
    void Render();
    /// Sets the top from a line number (text) or byte offset (hex), then redraws.
    void ScrollToLine(uint64_t value);
    /// Top of the page that shows the end of the data in text mode.
    uint64_t FindTextTop() const;
    /// Moves the page to the start of the data.
    void ResetTop() { top = 0; }

    void SetMode(int m) { mode = m; }
    int GetMode() const { return mode; }
    void SetAutoScroll(bool on) { autoScroll = on; }
    bool GetAutoScroll() const { return autoScroll; }
    uint64_t GetTop() const { return top; }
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

private:
    void RenderText(wxDC& dc);
    void RenderHex(wxDC& dc);
    /// Adds a hex row (cells, then the characters) to the page text.
    void AppendHexRow(const uint8_t* bytes, const char* chars, unsigned n);
    void DrawHexCells(wxDC& dc, const uint8_t* bytes, unsigned n, int x, int y);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    DataBuffer* buffer;
    const ColourRule* rules;
    wxBitmap backing;
    wxFont font;
    wxSize charSize;
    int cellWidth = 0;
    bool uniformCells = false;  ///< a row of cells is as wide as its cells one by one
    unsigned columns = 80;
    unsigned rows = 25;
    uint64_t top = 0;
    int mode = 0;
    bool autoScroll = true;
    std::string pageText;
    std::bitset<256> lineEnds;
    char printable[256];

    wxDECLARE_EVENT_TABLE();
};
