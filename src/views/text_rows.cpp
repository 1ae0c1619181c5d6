#include "views/text_rows.h"

#include <algorithm>

#include "views/data_buffer.h"

namespace {
/// The pairs of a run of alternating CR and LF are counted from its start; a run longer
/// than this (a flood of empty lines) is counted from this far back.
constexpr uint64_t kPairRunLimit = 1 << 16;
/// Bytes looked at one by one for a line start before the line index is asked.
constexpr uint64_t kShortScan = 4096;
} // namespace

bool IsJoinedEnd(const uint8_t* data, uint64_t pos, bool joinCrLf)
{
    if (!joinCrLf || pos == 0 || !IsLineEnd(data[pos]))
        return false;
    uint64_t q = pos, run = 0;
    while (q > 0 && run < kPairRunLimit && IsLineEnd(data[q - 1]) && data[q - 1] != data[q]) {
        --q;
        ++run;
    }
    return run % 2 == 1;
}

uint64_t SkipJoinedEnd(const uint8_t* data, uint64_t length, uint64_t pos, bool joinCrLf)
{
    return pos < length && IsJoinedEnd(data, pos, joinCrLf) ? pos + 1 : pos;
}

TextRow RowAt(const uint8_t* data, uint64_t length, uint64_t start, const RowRules& rules)
{
    const unsigned width = std::max(rules.width, 1u);
    uint64_t pos = start;
    for (unsigned n = 0; n < width && pos < length; ++n, ++pos) {
        const uint8_t b = data[pos];
        if (!IsLineEnd(b))
            continue;
        uint64_t next = pos + 1;
        if (rules.joinCrLf && next < length && IsLineEnd(data[next]) && data[next] != b)
            ++next;
        return {start, pos, next};
    }
    return {start, pos, pos};
}

uint64_t LineStartBefore(const DataBuffer& buffer, uint64_t pos)
{
    const uint8_t* data = buffer.GetData();
    pos = std::min<uint64_t>(pos, buffer.GetLength());
    const uint64_t stop = pos > kShortScan ? pos - kShortScan : 0;
    for (uint64_t q = pos; q > stop; --q)
        if (IsLineEnd(data[q - 1]))
            return q;
    if (stop == 0)
        return 0;
    // A long line: the index knows its start.
    const LineIndex& lines = buffer.GetLines();
    const uint64_t before = lines.EndsBefore(data, buffer.GetLength(), pos);
    uint64_t end = 0;
    if (before == 0 || !lines.FindEnd(data, buffer.GetLength(), before, end))
        return 0;
    return end + 1;
}

uint64_t PreviousRowStart(const DataBuffer& buffer, uint64_t pos, const RowRules& rules)
{
    if (pos == 0)
        return 0;
    const uint8_t* data = buffer.GetData();
    const uint64_t width = std::max(rules.width, 1u);
    pos = std::min<uint64_t>(pos, buffer.GetLength());
    uint64_t lineEnd = pos; // the row above ends before this
    if (IsLineEnd(data[pos - 1])) {
        // pos starts a line: the row above is the last row of the line before.
        lineEnd = pos - 1;
        if (lineEnd > 0 && IsJoinedEnd(data, lineEnd, rules.joinCrLf))
            --lineEnd;
        const uint64_t start = LineStartBefore(buffer, lineEnd);
        return start + (lineEnd - start) / width * width;
    }
    const uint64_t start = LineStartBefore(buffer, pos);
    return start + (pos - start - 1) / width * width;
}

uint64_t LastRowStart(const DataBuffer& buffer, const RowRules& rules)
{
    const uint64_t length = buffer.GetLength();
    if (length == 0 || IsLineEnd(buffer.GetData()[length - 1]))
        return length;
    const uint64_t width = std::max(rules.width, 1u);
    const uint64_t start = LineStartBefore(buffer, length);
    return start + (length - 1 - start) / width * width;
}

uint64_t MoveRows(const DataBuffer& buffer, uint64_t top, int64_t delta, uint64_t last,
                  const RowRules& rules)
{
    const uint8_t* data = buffer.GetData();
    const uint64_t length = buffer.GetLength();
    if (delta > 0) {
        if (top >= last)
            return top;
        for (; delta > 0 && top < last; --delta)
            top = RowAt(data, length, top, rules).next;
        return std::min(top, last);
    }
    for (; delta < 0 && top > 0; ++delta)
        top = PreviousRowStart(buffer, top, rules);
    return top;
}
