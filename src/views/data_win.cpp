#include "views/data_win.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "views/data_buffer.h"
#include "views/page_layout.h"
#include "widgets/accessible.h"

wxBEGIN_EVENT_TABLE(wxDataWin, wxWindow)
    EVT_PAINT(wxDataWin::OnPaint)
    EVT_SIZE(wxDataWin::OnSize)
wxEND_EVENT_TABLE()

wxDataWin::wxDataWin(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     DataBuffer* buffer, const ColourRule* rules, long style)
    : wxWindow(parent, id, pos, size, style, "panel"),
      buffer(buffer),
      rules(rules),
      backing(10, 12),
      font(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, wxEmptyString)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    lineEnds.set(0x0A);
    lineEnds.set(0x0D);
    for (int b = 0; b < 256; ++b)
        printable[b] = (b >= 0x20 && b <= 0x7D) ? static_cast<char>(b) : '.';
    wxBitmap scratch(100, 100);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxSize xg = dc.GetTextExtent("Xg");
    charSize = wxSize(std::max(1, xg.x / 2), std::max(1, xg.y));
    cellWidth = dc.GetTextExtent("XXX").x;
    uniformCells = dc.GetTextExtent(wxString('X', 3 * kMaxHexBytes)).x ==
                   static_cast<int>(kMaxHexBytes) * cellWidth;
    dc.SelectObject(wxNullBitmap);
    // Assistive tools read the page as text: the window is named, its text follows each drawing.
    SetAccessibleRole(this, AccessibleRole::text);
    SetAccessibleName(this, "Output");
}

unsigned wxDataWin::BytesPerLine() const
{
    return ::BytesPerLine(mode, columns);
}

unsigned wxDataWin::BytesPerPage() const
{
    return BytesPerLine() * rows;
}

void wxDataWin::Redraw()
{
    Render();
    Refresh(false);
    Update();
}

void wxDataWin::Render()
{
    wxSize client = GetClientSize();
    client.x = std::max(client.x, 1);
    client.y = std::max(client.y, 1);
    if (backing.GetWidth() != client.x || backing.GetHeight() != client.y)
        backing = wxBitmap(client.x, client.y);
    wxMemoryDC dc(backing);
    dc.SetFont(font);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    pageText.clear();
    if (mode == kHexMode)
        RenderHex(dc);
    else
        RenderText(dc);
    dc.SelectObject(wxNullBitmap);
    SetAccessibleDescription(this, wxString::FromAscii(pageText.data(), pageText.size()));
}

uint64_t wxDataWin::FindTextTop() const
{
    return ::FindTextTop(*buffer, rows, columns);
}

void wxDataWin::RenderText(wxDC& dc)
{
    if (autoScroll)
        top = FindTextTop();
    const uint8_t* data = buffer->GetData();
    const uint64_t length = buffer->GetLength();
    const unsigned width = TextColumns(columns);
    char row[kMaxTextColumns + 1];
    dc.SetTextForeground(*wxBLACK);
    uint64_t pos = top;
    for (unsigned r = 0; r < rows && pos < length; ++r) {
        unsigned n = 0;
        while (n < width && pos < length) {
            uint8_t b = data[pos++];
            if (lineEnds[b])
                break;
            row[n++] = (b >= 0x20 && b <= 0x7F) ? static_cast<char>(b) : ' ';
        }
        if (r > 0)
            pageText += '\n';
        pageText.append(row, n);
        if (n > 0)
            dc.DrawText(wxString::FromAscii(row, n), 4, static_cast<int>(r) * charSize.y);
    }
}

void wxDataWin::RenderHex(wxDC& dc)
{
    const unsigned n = BytesPerLine();
    if (n == 0)
        return;
    const uint64_t length = buffer->GetLength();
    if (autoScroll)
        top = HexAutoTop(length, n, rows);
    const uint8_t* data = buffer->GetData();
    char chars[kMaxHexBytes + 1];
    const int charX = static_cast<int>(n) * cellWidth + 12;
    uint64_t pos = top;
    for (unsigned r = 0; r < rows && pos < length; ++r) {
        unsigned count = static_cast<unsigned>(std::min<uint64_t>(n, length - pos));
        const uint8_t* bytes = data + pos;
        for (unsigned i = 0; i < count; ++i)
            chars[i] = printable[bytes[i]];
        AppendHexRow(bytes, chars, count);
        int y = static_cast<int>(r) * charSize.y;
        DrawHexCells(dc, bytes, count, 4, y);
        dc.SetTextForeground(*wxBLUE);
        dc.DrawText(wxString::FromAscii(chars, count), charX, y);
        pos += count;
    }
}

void wxDataWin::AppendHexRow(const uint8_t* bytes, const char* chars, unsigned n)
{
    static const char digits[] = "0123456789ABCDEF";
    if (!pageText.empty())
        pageText += '\n';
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
    auto setColour = [&](int colour) {
        if (colour < 0) {
            dc.SetTextForeground(*wxBLACK);
        } else {
            const PaletteColour& c = RulePalette[colour];
            dc.SetTextForeground(wxColour(c.red, c.green, c.blue));
        }
    };
    if (!uniformCells) {
        for (unsigned i = 0; i < n; ++i, x += cellWidth) {
            const char cell[3] = {digits[bytes[i] >> 4], digits[bytes[i] & 0x0F], ' '};
            setColour(RuleColourFor(rules, bytes[i]));
            dc.DrawText(wxString::FromAscii(cell, 3), x, y);
        }
        return;
    }
    // Cells of one font advance each: draw the cells of each colour as one string, with
    // blanks (which draw nothing) in the places of the other colours.
    int colours[kMaxHexBytes];
    unsigned used = 0;
    for (unsigned i = 0; i < n; ++i) {
        colours[i] = RuleColourFor(rules, bytes[i]);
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
            if (mine)
                end = 3 * i + 2;
        }
        setColour(colour);
        dc.DrawText(wxString::FromAscii(text, end), x, y);
    }
}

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
    rows = size.y > 0 ? static_cast<unsigned>(size.y / charSize.y) : 0;
    columns = size.x > 0 ? static_cast<unsigned>(size.x / charSize.x) : 0;
    Render();
    Refresh(false);
}
