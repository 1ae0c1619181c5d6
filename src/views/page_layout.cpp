#include "views/page_layout.h"

#include <algorithm>
#include <climits>

#include "views/data_buffer.h"

unsigned BytesPerLine(int mode, unsigned columns)
{
    if (mode != kHexMode)
        return 1;
    if (columns == 0)
        return 0;
    return std::min((columns - 1) / 4, kMaxHexBytes);
}

uint64_t FindTextTop(const DataBuffer& buffer, unsigned rows, unsigned columns)
{
    const uint64_t length = buffer.GetLength();
    const uint8_t* data = buffer.GetData();
    if (length == 0)
        return 0;
    columns = TextColumns(columns);
    // Walk back from the newest byte until the page is full.
    uint64_t remaining = rows, run = 1, result = 0, endsWalked = 0;
    uint64_t entered = rows;   // rows left when the walk entered the current line
    bool resultSet = false, wrappedOut = false;
    uint64_t pos = length;
    while (pos > 0 && remaining > 0) {
        --pos;
        if (IsLineEnd(data[pos])) {
            --remaining;
            result = pos + 1;
            resultSet = true;
            run = 0;
            ++endsWalked;
            entered = remaining;
        } else {
            ++run;
        }
        if (run >= columns) {
            --remaining;
            run = 0;
            wrappedOut = remaining == 0;
        }
    }
    if (remaining > 0)
        return 0;
    if (!wrappedOut || columns == 0)
        return result;
    // The page ran out inside a wrapped line: start at the row of that line which makes
    // the page end with the newest data, counting rows from the line's start.
    const LineIndex& lines = buffer.GetLines();
    uint64_t start = 0, end = length;
    if (resultSet) {
        end = result - 1;
        uint64_t before = lines.Count() - endsWalked;
        uint64_t endPos = 0;
        if (before > 0 && lines.FindEnd(data, length, before, endPos))
            start = endPos + 1;
        uint64_t lineRows = (end - start) / columns + 1;
        return start + (lineRows - std::min(entered, lineRows)) * columns;
    }
    start = lines.LastLineStart();
    uint64_t lineRows = (end - start + columns - 1) / columns;
    return start + (lineRows - std::min<uint64_t>(rows, lineRows)) * columns;
}

uint64_t HexAutoTop(uint64_t length, unsigned bytesPerLine, unsigned rows)
{
    if (bytesPerLine == 0)
        return 0;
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

ScrollBarSetting ComputeScrollBar(int mode, uint64_t length, uint64_t lineCount,
                                  unsigned columns, unsigned rows, bool autoScroll,
                                  int thumbPosition)
{
    uint64_t lines = 1, page = 1;
    unsigned perLine = BytesPerLine(mode, columns);
    if (mode == kTextMode) {
        lines = lineCount;
        page = rows;
    } else if (perLine != 0) {
        lines = length / perLine;
        page = uint64_t(perLine) * rows / perLine;
    }
    // The bar works in ints; beyond that the range is capped.
    const uint64_t cap = INT_MAX - 1;
    lines = std::min(lines, cap);
    page = std::min(std::max<uint64_t>(page, 1), cap);
    int64_t position = autoScroll ? int64_t(lines) - int64_t(page) : thumbPosition;
    if (position < 0)
        position = 0;
    return {int(position), int(page), int(lines + 1), int(page - 1)};
}
