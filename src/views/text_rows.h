#pragma once
/// How the text view cuts the store into rows: line ends, joined CR LF pairs and wrapping.

#include <cstdint>

class DataBuffer;

/// What decides where text rows end.
struct RowRules {
    unsigned width = 80;   ///< characters per row (at least 1)
    bool joinCrLf = false; ///< CR LF and LF CR end one row together
};

/// One text row: the characters drawn are [start, end); the next row starts at next.
struct TextRow {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t next = 0;
};

/// Whether the byte at pos is the second half of a CR LF or LF CR pair (pairs are taken
/// from the left: CR LF CR LF is two pairs, CR CR LF a lone CR and a pair).
bool IsJoinedEnd(const uint8_t* data, uint64_t pos, bool joinCrLf);

/// pos, or the byte after it when pos holds the second half of a pair (no row starts there).
uint64_t SkipJoinedEnd(const uint8_t* data, uint64_t length, uint64_t pos, bool joinCrLf);

/// The row that starts at start.
TextRow RowAt(const uint8_t* data, uint64_t length, uint64_t start, const RowRules& rules);

/// Start of the line that holds pos: just after the last line end before pos, or 0.
uint64_t LineStartBefore(const DataBuffer& buffer, uint64_t pos);

/// Start of the row above the row that starts at pos (0 stays 0).
uint64_t PreviousRowStart(const DataBuffer& buffer, uint64_t pos, const RowRules& rules);

/// Start of the last row: the one that shows the newest byte, or the empty row after a
/// final line end.
uint64_t LastRowStart(const DataBuffer& buffer, const RowRules& rules);

/// The row start `delta` rows below (positive) or above (negative) the row at top; never
/// beyond `last` going down, never before 0 going up.
uint64_t MoveRows(const DataBuffer& buffer, uint64_t top, int64_t delta, uint64_t last,
                  const RowRules& rules);
