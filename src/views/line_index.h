#pragma once
/// A compact index of the line ends (LF, CR) of a byte store, kept as bytes are appended.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/// Whether a byte ends a text row and counts as a line end.
constexpr bool IsLineEnd(uint8_t byte) { return byte == 0x0A || byte == 0x0D; }

/// Finds the n-th line end of a store in O(log n) plus a scan bounded by 63 short lines:
/// it keeps every 64th line end, and every line end that closes a line of 1 KiB or more.
class LineIndex {
public:
    static constexpr uint64_t kBlock = 64;       ///< line ends between two regular marks
    static constexpr uint64_t kLongLine = 1024;  ///< lines this long get a mark of their own

    /// Forgets every line end.
    void Clear();
    /// Records the line ends among bytes that the store placed at position base onwards.
    void Add(const uint8_t* bytes, size_t n, uint64_t base);
    /// Number of line ends recorded.
    uint64_t Count() const { return count; }
    /// Position just after the last line end (0 when there is none): start of the last line.
    uint64_t LastLineStart() const { return lastStart; }
    /// Position of the n-th line end (1-based) in data, which must be the indexed bytes;
    /// false when n is 0 or above Count().
    bool FindEnd(const uint8_t* data, uint64_t length, uint64_t n, uint64_t& pos) const;
    /// Number of line ends before pos in data (the number of the line that holds pos,
    /// counted from 0); O(log n) plus a scan bounded by 63 short lines.
    uint64_t EndsBefore(const uint8_t* data, uint64_t length, uint64_t pos) const;
    /// Bytes the index itself allocates.
    size_t MemoryUsed() const;

private:
    /// Records one line end at pos.
    void AddEnd(uint64_t pos);
    /// The eight bytes of a word as loaded from memory: the high bit of every byte that is a
    /// line end, in memory order from the lowest bit up.
    static uint64_t LineEndBytes(uint64_t word);

    std::vector<uint64_t> blocks;                        ///< blocks[k]: position of end (k+1)*64
    std::vector<std::pair<uint64_t, uint64_t>> longEnds; ///< (number, position) of long lines' ends
    uint64_t count = 0;
    uint64_t lastStart = 0;
};
