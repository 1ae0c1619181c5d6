/*
 * Turns store lengths, window sizes and scroll positions into page tops and scroll bar numbers.
 * Text tops are found by walking rows back from the end of the data or by asking the line index,
 * while hex tops are plain arithmetic. Nothing is kept between calls.
 */
#include "views/page_layout.h"

#include <algorithm>
#include <climits>

#include "views/data_buffer.h"
#include "views/text_rows.h"

unsigned BytesPerLine(int mode, unsigned columns)
{
    if (mode != kHexMode)
        return 1;
    // Without this, columns - 1 would wrap and give 63 bytes.
    if (columns == 0)
        return 0;
    return std::min((columns - 1) / 4, kMaxHexBytes);
}

uint64_t FindTextTop(const DataBuffer& buffer, unsigned rows, unsigned columns, bool joinCrLf)
{
    RowRules rules;
    rules.width = std::max(TextColumns(columns), 1u);
    rules.joinCrLf = joinCrLf;
    return FindTextTop(buffer, rows, rules);
}

uint64_t FindTextTop(const DataBuffer& buffer, unsigned rows, const RowRules& rules)
{
    uint64_t top = LastRowStart(buffer, rules);
    // The last row is already on the page, so at most rows - 1 steps back follow.
    for (unsigned r = 1; r < rows && top > 0; ++r)
        top = PreviousRowStart(buffer, top, rules);
    return top;
}

uint64_t HexAutoTop(uint64_t length, unsigned bytesPerLine, unsigned rows)
{
    if (bytesPerLine == 0)
        return 0;
    // A partly filled row counts as a whole one: 100 bytes at 16 per row make 7 rows, and a page
    // of 5 starts at byte 32.
    uint64_t lines = (length + bytesPerLine - 1) / bytesPerLine;
    return lines > rows ? (lines - rows) * bytesPerLine : 0;
}

bool TextLineTop(const DataBuffer& buffer, uint64_t value, uint64_t& top)
{
    if (value == 0) {
        top = 0;
        return true;
    }
    uint64_t pos = 0;
    if (!buffer.GetLines().FindEnd(buffer.GetData(), buffer.GetLength(), value, pos))
        return false;
    top = pos + 1;
    return true;
}

ScrollBarSetting ComputeScrollBar(uint64_t units, uint64_t topUnit, uint64_t pageUnits)
{
    const uint64_t cap = INT_MAX;
    // The order matters: units becomes at least 1, then the page is held within units, so the
    // subtraction for topUnit cannot wrap.
    units = std::min(std::max<uint64_t>(units, 1), cap);
    pageUnits = std::min(std::max<uint64_t>(pageUnits, 1), units);
    topUnit = std::min(topUnit, units - pageUnits);
    return {int(topUnit), int(pageUnits), int(units), int(pageUnits)};
}
