/*
 * Paces a stream by the clock its caller passes in: Take turns the elapsed seconds into a byte
 * count and returns what lies between that and `given`, which it then moves forward.
 */
#include "stream_source.h"

#include <algorithm>
#include <cstdio>

StreamSource::StreamSource(Kind kind_, uint64_t total_, double rate_, std::string line_end_,
                           uint32_t seed)
    : kind(kind_), total(total_), rate(rate_), line_end(std::move(line_end_)),
      line_size(Line(1, line_end).size()), random(seed)
{
    // Rounds down to whole lines so that `given` ends exactly on `total`: with 53-byte lines, 120
    // becomes 106 and 20 becomes 53.
    if (kind == Kind::lines)
        total = std::max<uint64_t>(1, total / line_size) * line_size;
}

std::string StreamSource::Line(uint64_t number, const std::string& line_end)
{
    char text[64];
    std::snprintf(text, sizeof text, "%08llu The quick brown fox jumps over the lazy dog",
                  static_cast<unsigned long long>(number % 100000000));
    return text + line_end;
}

std::string StreamSource::Take(double elapsed, size_t limit)
{
    uint64_t due = elapsed <= 0 ? 0 : static_cast<uint64_t>(elapsed * rate);
    // Without the lower bound, an `elapsed` smaller than the last one would make the unsigned `due
    // - given` wrap to a huge count.
    due = std::min(std::max(due, given), total);
    std::string out;
    if (kind == Kind::lines) {
        // Whole lines only: a line goes out once its first byte is due.
        while (given < due && out.size() < limit) {
            out += Line(given / line_size + 1, line_end);
            given += line_size;
        }
    } else {
        const uint64_t count = std::min<uint64_t>(due - given, limit);
        out.resize(count);
        for (auto& c : out)
            c = static_cast<char>(random() & 0xff);
        given += count;
    }
    return out;
}

double StreamSource::NextDue() const
{
    if (Done())
        return -1;
    return static_cast<double>(given + 1) / rate;
}
