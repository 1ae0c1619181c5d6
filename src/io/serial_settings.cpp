/*
 * Checks, rounds and formats serial line settings. The two standard-rate functions search one
 * table, which must stay ascending for their binary searches to work. ParseBaudrate does not
 * consult it: any whole number from kMinBaudrate to kMaxBaudrate passes, so typed text may yield a
 * free rate.
 */
#include "io/serial_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

/// The rates a serial driver has a speed code for, ascending.
const int kStandardRates[] = {50,      75,      110,     134,     150,     200,     300,
                              600,     1200,    1800,    2400,    4800,    9600,    19200,
                              38400,   57600,   115200,  230400,  460800,  500000,  576000,
                              921600,  1000000, 1152000, 1500000, 2000000, 2500000, 3000000,
                              3500000, 4000000};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// The value indexes the letters, so 0 gives 'N' and 2 gives 'E'; anything outside 0 to 4 gives
// '?'.
char ParityLetter(int parity)
{
    static const char letters[] = "NOEMS";
    return parity >= 0 && parity <= 4 ? letters[parity] : '?';
}

std::string SerialSettings::Text() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%i%c%i %i", static_cast<int>(wordlen), ParityLetter(parity),
                  static_cast<int>(stopbits), baudrate);
    return text;
}

bool IsStandardBaudrate(int rate)
{
    return std::binary_search(std::begin(kStandardRates), std::end(kStandardRates), rate);
}

// Rates beyond either end get the end value: 10 gives 50. In between the closer neighbour wins and
// a tie goes to the lower one, so 175 gives 150.
int NearestStandardBaudrate(int rate)
{
    const int* above = std::lower_bound(std::begin(kStandardRates), std::end(kStandardRates), rate);
    if (above == std::begin(kStandardRates))
        return *above;
    if (above == std::end(kStandardRates))
        return *(above - 1);
    const int* below = above - 1;
    return static_cast<long long>(rate) - *below <= static_cast<long long>(*above) - rate ? *below
                                                                                       : *above;
}

// Writes `rate` only on success and `why` only on failure; `why` may be null.
bool ParseBaudrate(const std::string& text, int* rate, std::string* why)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    const std::string digits = text.substr(begin, end - begin);
    const char* problem = nullptr;
    if (digits.empty())
        problem = "Type a baud rate";
    else if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        problem = "The baud rate takes digits only";
    if (!problem) {
        // More digits than the highest rate has (leading zeros aside) are out of range.
        const size_t first = digits.find_first_not_of('0');
        // Keeps atoll away from numbers too big for it. "0009600" has four digits after its zeros
        // and is read as 9600; ten such digits become kMaxBaudrate + 1, which fails the range
        // check below.
        const bool tooLong = first != std::string::npos && digits.size() - first > 9;
        const long long value = tooLong ? kMaxBaudrate + 1LL : std::atoll(digits.c_str());
        if (value >= kMinBaudrate && value <= kMaxBaudrate) {
            *rate = static_cast<int>(value);
            return true;
        }
    }
    if (why) {
        char range[96];
        std::snprintf(range, sizeof range, "The baud rate must lie between %d and %d", kMinBaudrate,
                      kMaxBaudrate);
        *why = problem ? problem : range;
    }
    return false;
}
