#include "views/line_index.h"

#include <algorithm>

void LineIndex::Clear()
{
    std::vector<uint64_t>().swap(blocks);
    std::vector<std::pair<uint64_t, uint64_t>>().swap(longEnds);
    count = 0;
    lastStart = 0;
}

void LineIndex::Add(const uint8_t* bytes, size_t n, uint64_t base)
{
    for (size_t i = 0; i < n; ++i) {
        if (!IsLineEnd(bytes[i]))
            continue;
        uint64_t pos = base + i;
        ++count;
        if (count % kBlock == 0)
            blocks.push_back(pos);
        else if (pos - lastStart >= kLongLine)
            longEnds.emplace_back(count, pos);
        lastStart = pos + 1;
    }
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

size_t LineIndex::MemoryUsed() const
{
    return blocks.capacity() * sizeof(uint64_t) +
           longEnds.capacity() * sizeof(std::pair<uint64_t, uint64_t>);
}
