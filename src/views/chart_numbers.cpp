#include "views/chart_numbers.h"

#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsFieldSeparator(char c)
{
    return c == ',' || c == ';' || c == '\t' || c == ' ';
}

/// The length of the number at `p` (0 when none starts there).
size_t NumberLength(const char* p, const char* end)
{
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    const char* digits = q;
    while (q < end && IsDigit(*q))
        ++q;
    bool any = q > digits;
    if (q < end && *q == '.') {
        const char* fraction = q + 1;
        const char* r = fraction;
        while (r < end && IsDigit(*r))
            ++r;
        if (any || r > fraction) {
            any = true;
            q = r;
        }
    }
    if (!any)
        return 0;
    // An exponent counts only when complete ("1e" is 1 followed by a letter).
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* r = q + 1;
        if (r < end && (*r == '+' || *r == '-'))
            ++r;
        const char* exponent = r;
        while (r < end && IsDigit(*r))
            ++r;
        if (r > exponent)
            q = r;
    }
    return static_cast<size_t>(q - p);
}

/// Converts the number found at `p` (`length` bytes); false when it is not finite.
bool Convert(const char* p, size_t length, double& value)
{
    char buffer[64];
    std::string longer;
    const char* text = buffer;
    if (length < sizeof buffer) {
        std::copy(p, p + length, buffer);
        buffer[length] = '\0';
    } else {
        longer.assign(p, length);
        text = longer.c_str();
    }
    value = std::strtod(text, nullptr);
    return std::isfinite(value);
}

/// Calls `found` with each finite number of [begin, end), until it returns false.
template <typename Found>
void ScanNumbers(const char* begin, const char* end, Found found)
{
    const char* p = begin;
    while (p < end) {
        const bool can_start = p == begin || !IsWordChar(p[-1]);
        const size_t length = can_start ? NumberLength(p, end) : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        double value;
        if (Convert(p, length, value) && !found(value))
            return;
        p += length;
        // The rest of a word that a number began ("12abc") is no number.
        while (p < end && IsWordChar(*p) && *p != '.')
            ++p;
    }
}

} // namespace

void NumbersInLine(const char* begin, const char* end, std::vector<double>& out)
{
    ScanNumbers(begin, end, [&](double v) {
        out.push_back(v);
        return true;
    });
}

void PickNumbers(const char* begin, const char* end, const NumberPick& pick,
                 std::vector<double>& out)
{
    out.clear();
    if (pick.mode == NumberPick::every_number) {
        NumbersInLine(begin, end, out);
        return;
    }
    if (pick.mode == NumberPick::first_only) {
        ScanNumbers(begin, end, [&](double v) {
            out.push_back(v);
            return false;
        });
        return;
    }
    // Fields: runs of separators count as one, leading ones start no field.
    const char* p = begin;
    int number = 0;
    while (p < end) {
        while (p < end && IsFieldSeparator(*p))
            ++p;
        if (p == end)
            break;
        const char* field_end = p;
        while (field_end < end && !IsFieldSeparator(*field_end))
            ++field_end;
        if (++number == pick.field) {
            ScanNumbers(p, field_end, [&](double v) {
                out.push_back(v);
                return false;
            });
            return;
        }
        p = field_end;
    }
}

void LineNumbers::Feed(const char* bytes, size_t n, int64_t ms, std::vector<Line>& lines)
{
    std::vector<double> values;
    const char* p = bytes;
    const char* end = bytes + n;
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        if (stop > p && !begun) {
            // A poll's answer is the first line that its bytes begin after the poll went out.
            begun = true;
            answer = expecting && ms >= expected_ms;
            if (answer)
                expecting = false;
        }
        if (!overlong) {
            if (partial.size() + static_cast<size_t>(stop - p) > longest_line) {
                overlong = true;
                partial.clear();
            } else {
                partial.append(p, stop);
            }
        }
        if (stop == end)
            return;
        // A line ends here.
        if (!overlong && !partial.empty() && (answer || !answers_only)) {
            PickNumbers(partial.data(), partial.data() + partial.size(), pick, values);
            if (!values.empty())
                lines.push_back(Line{ms, values});
        }
        partial.clear();
        overlong = false;
        begun = false;
        answer = false;
        p = stop + 1;
    }
}
