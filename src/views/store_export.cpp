/*
 * Turns ranges of the store into strings for display text or hex, and streams the whole store with
 * arrival times through a callback. The selection functions clamp the end to the store's length
 * and return an empty string for an empty range. The export copies runs of bytes unchanged,
 * inserts a time at each line start and hands the output over in chunks, so it needs no second
 * copy of the whole store.
 */
#include "views/store_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "views/data_buffer.h"
#include "views/text_rows.h"

std::string FormatArrival(int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The text takes 12 characters and the terminator, which fits in 16.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

std::string SelectionAsText(const DataBuffer& buffer, uint64_t start, uint64_t end,
                            bool joinCrLf)
{
    const uint8_t* data = buffer.GetData();
    end = std::min<uint64_t>(end, buffer.GetLength());
    std::string text;
    if (start >= end)
        return text;
    text.reserve(end - start);
    for (uint64_t p = start; p < end; ++p) {
        const uint8_t b = data[p];
        if (IsLineEnd(b)) {
            // A joined pair adds one newline, because the byte that IsJoinedEnd reports is
            // dropped.
            if (!IsJoinedEnd(data, p, joinCrLf))
                text += '\n';
        } else {
            text += (b >= 0x20 && b <= 0x7E) || b == '\t' ? static_cast<char>(b) : ' ';
        }
    }
    return text;
}

std::string SelectionAsHex(const DataBuffer& buffer, uint64_t start, uint64_t end,
                           unsigned perRow)
{
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t* data = buffer.GetData();
    end = std::min<uint64_t>(end, buffer.GetLength());
    // A row length of 0 would make the remainder below divide by zero.
    perRow = std::max(perRow, 1u);
    std::string text;
    if (start >= end)
        return text;
    text.reserve((end - start) * 3);
    for (uint64_t p = start; p < end; ++p) {
        text += digits[data[p] >> 4];
        text += digits[data[p] & 0x0F];
        // Breaks follow store positions, not the selection's start: with 16 per row and start 14,
        // the first row holds bytes 14 and 15. The last byte gets no separator.
        if (p + 1 < end)
            text += (p + 1) % perRow == 0 ? '\n' : ' ';
    }
    return text;
}

bool WriteWithTimestamps(const DataBuffer& buffer, bool joinCrLf,
                         const std::function<bool(const char*, size_t)>& write)
{
    const uint8_t* data = buffer.GetData();
    const uint64_t length = buffer.GetLength();
    std::string out;
    constexpr size_t kFlush = 1 << 20;
    bool lineStart = true;
    uint64_t from = 0; // bytes [from, p) are not in out yet
    for (uint64_t p = 0; p < length; ++p) {
        if (lineStart) {
            // The bytes of the line before must go out ahead of this line's time.
            out.append(reinterpret_cast<const char*>(data + from), p - from);
            from = p;
            int64_t ms;
            if (buffer.ArrivalAt(p, ms))
                out += FormatArrival(ms) + ' ';
            lineStart = false;
            if (out.size() >= kFlush) {
                if (!write(out.data(), out.size()))
                    return false;
                out.clear();
            }
        }
        const uint8_t b = data[p];
        if (IsLineEnd(b)) {
            // The two bytes must differ, so CR LF and LF CR are one end, while LF LF stays two
            // lines and the empty one gets its own time.
            const bool pairFollows = joinCrLf && p + 1 < length && IsLineEnd(data[p + 1]) &&
                                     data[p + 1] != b;
            // Steps onto the second byte of the pair, so the loop goes on at the next line's first
            // byte.
            if (pairFollows)
                ++p;
            lineStart = true;
        } else if (p - from >= kFlush) {
            // A very long line goes out in parts to keep the buffer bounded. lineStart stays
            // false, so the line gets no second time.
            out.append(reinterpret_cast<const char*>(data + from), p - from);
            from = p;
            if (!write(out.data(), out.size()))
                return false;
            out.clear();
        }
    }
    // Sends what is left, including a last line without an end. An empty store writes nothing and
    // succeeds.
    out.append(reinterpret_cast<const char*>(data + from), length - from);
    return out.empty() || write(out.data(), out.size());
}
