#include "views/line_index.h"

#include <algorithm>
#include <cstring>

void LineIndex::Clear()
{
    std::vector<uint64_t>().swap(blocks);
    std::vector<std::pair<uint64_t, uint64_t>>().swap(longEnds);
    count = 0;
    lastStart = 0;
}

void LineIndex::Add(const uint8_t* bytes, size_t n, uint64_t base)
{
    // Most bytes end no line: look at a word at a time and stop only at words that hold a
    // line end (received data arrives at up to hundreds of MB/s).
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        uint64_t ends = LineEndBytes(word);
        while (ends) {
            // The lowest marked byte is the first in memory.
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(ends)) / 8;
            AddEnd(base + i + at);
            ends &= ends - 1;
        }
    }
    for (; i < n; ++i)
        if (IsLineEnd(bytes[i]))
            AddEnd(base + i);
}

uint64_t LineIndex::LineEndBytes(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    // The high bit of each byte that is zero in x, exactly (no borrow between bytes).
    auto zeroBytes = [](uint64_t x) { return ~(((x & low7) + low7) | x | low7); };
    uint64_t found = zeroBytes(word ^ (ones * 0x0A)) | zeroBytes(word ^ (ones * 0x0D));
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        found = __builtin_bswap64(found);
    return found;
}

void LineIndex::AddEnd(uint64_t pos)
{
    ++count;
    if (count % kBlock == 0)
        blocks.push_back(pos);
    else if (pos - lastStart >= kLongLine)
        longEnds.emplace_back(count, pos);
    lastStart = pos + 1;
}

bool LineIndex::FindEnd(const uint8_t* data, uint64_t length, uint64_t n, uint64_t& pos) const
{
    if (n == 0 || n > count)
        return false;
    // The latest mark at or before the n-th end: a regular one or a long line's end.
    uint64_t number = 0, at = 0;
    bool marked = false;
    uint64_t k = n / kBlock;
    if (k > 0) {
        number = k * kBlock;
        at = blocks[k - 1];
        marked = true;
    }
    auto it = std::upper_bound(longEnds.begin(), longEnds.end(),
                               std::make_pair(n, UINT64_MAX));
    if (it != longEnds.begin() && std::prev(it)->first > number) {
        number = std::prev(it)->first;
        at = std::prev(it)->second;
        marked = true;
    }
    if (number == n) {
        pos = at;
        return true;
    }
    // Every line between the mark and the n-th end is shorter than kLongLine.
    for (uint64_t p = marked ? at + 1 : 0; p < length; ++p) {
        if (IsLineEnd(data[p]) && ++number == n) {
            pos = p;
            return true;
        }
    }
    return false;
}

uint64_t LineIndex::EndsBefore(const uint8_t* data, uint64_t length, uint64_t pos) const
{
    pos = std::min(pos, length);
    if (count == 0 || pos == 0)
        return 0;
    if (pos >= lastStart)
        return count;
    // The latest mark before pos, regular or a long line's end.
    uint64_t number = 0, at = 0;
    bool marked = false;
    const size_t k = std::lower_bound(blocks.begin(), blocks.end(), pos) - blocks.begin();
    if (k > 0) {
        number = k * kBlock;
        at = blocks[k - 1];
        marked = true;
    }
    auto byPosition = [](const std::pair<uint64_t, uint64_t>& e, uint64_t p) {
        return e.second < p;
    };
    auto it = std::lower_bound(longEnds.begin(), longEnds.end(), pos, byPosition);
    if (it != longEnds.begin() && std::prev(it)->first > number) {
        number = std::prev(it)->first;
        at = std::prev(it)->second;
        marked = true;
    }
    // The next mark at or after pos: ends before pos are fewer than its number, and the
    // lines between the two marks are short, except perhaps the one that holds pos.
    uint64_t limit = count;
    if (k < blocks.size())
        limit = (k + 1) * kBlock - 1;
    if (it != longEnds.end())
        limit = std::min(limit, it->first - 1);
    for (uint64_t p = marked ? at + 1 : 0; p < pos && number < limit; ++p)
        if (IsLineEnd(data[p]))
            ++number;
    return number;
}

size_t LineIndex::MemoryUsed() const
{
    return blocks.capacity() * sizeof(uint64_t) +
           longEnds.capacity() * sizeof(std::pair<uint64_t, uint64_t>);
}
