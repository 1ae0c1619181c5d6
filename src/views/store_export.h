#pragma once
/// Bytes of the output store made into text: for the clipboard and for saving with times.

#include <cstdint>
#include <functional>
#include <string>

class DataBuffer;

/// Local time of day of an arrival time (milliseconds since the epoch): "hh:mm:ss.mmm".
std::string FormatArrival(int64_t ms);

/// The bytes [start, end) as the text view shows them: printable ASCII and tabs as they
/// are, each line end (a joined CR LF or LF CR once) as a newline, other bytes as spaces.
std::string SelectionAsText(const DataBuffer& buffer, uint64_t start, uint64_t end,
                            bool joinCrLf);

/// The bytes [start, end) as hex pairs ("41 42 0D"), a row per perRow bytes of the store
/// (rows begin at multiples of perRow, as in the hex view).
std::string SelectionAsHex(const DataBuffer& buffer, uint64_t start, uint64_t end,
                           unsigned perRow);

/// Writes every byte held, each line preceded by its arrival time and a space (lines end
/// after LF or CR, after the pair when joinCrLf); bytes without a time get none. Stops and
/// returns false when write does.
bool WriteWithTimestamps(const DataBuffer& buffer, bool joinCrLf,
                         const std::function<bool(const char*, size_t)>& write);
