#include "widgets/short_text.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {
/// The ellipsis that stands for the folders left out.
const char* const ellipsis = "\xE2\x80\xA6";
} // namespace

std::string ByteCountText(uint64_t bytes)
{
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
        return text;
    }
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    // 999,999 B would print as "1000 kB": a value that rounds to 1000 takes the next unit.
    while (value >= 999.5 && unit + 1 < sizeof units / sizeof *units) {
        value /= 1000.0;
        ++unit;
    }
    const char* format = value < 9.995 ? "%.2f %s" : value < 99.95 ? "%.1f %s" : "%.0f %s";
    std::snprintf(text, sizeof text, format, value, units[unit]);
    return text;
}

std::string GroupedCount(uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string FitPathText(const std::string& text,
                        const std::function<bool(const std::string&)>& fits)
{
    if (fits(text))
        return text;
    // The last word with a folder in it is the path; what stands before and after it stays.
    size_t end = text.size();
    size_t start = std::string::npos;
    while (end > 0) {
        const size_t space = text.rfind(' ', end - 1);
        const size_t begin = space == std::string::npos ? 0 : space + 1;
        if (text.find('/', begin) < end) {
            start = begin;
            break;
        }
        if (space == std::string::npos)
            break;
        end = space;
    }
    if (start == std::string::npos)
        return text;
    const std::string before = text.substr(0, start);
    const std::string after = text.substr(end);
    std::vector<std::string> parts;
    for (size_t from = start;;) {
        const size_t slash = text.find('/', from);
        if (slash == std::string::npos || slash >= end) {
            parts.push_back(text.substr(from, end - from));
            break;
        }
        parts.push_back(text.substr(from, slash - from));
        from = slash + 1;
    }
    // parts[0] is "" for an absolute path, the last part is the name; between them the
    // folders that may go, more of them each round, from the middle outwards.
    if (parts.size() < 3)
        return text;
    const size_t middle = parts.size() - 2;
    std::string shortest;
    for (size_t kept = middle; kept-- > 0;) {
        const size_t head = (kept + 1) / 2;
        const size_t tail = kept / 2;
        std::string path = parts[0];
        for (size_t i = 1; i <= head; ++i)
            path += "/" + parts[i];
        path += (parts[0].empty() && head == 0 ? "/" : (path.empty() ? "" : "/"));
        path += ellipsis;
        for (size_t i = parts.size() - 1 - tail; i < parts.size(); ++i)
            path += "/" + parts[i];
        shortest = before + path + after;
        if (fits(shortest))
            return shortest;
    }
    return shortest;
}
