/*
 * Spoils the answers of a simulated adapter in a chosen way, to show how a host copes with a
 * faulty device. Answer takes the host's input and the proper answer and decides what to queue;
 * Take later hands out what is due, up to the room the caller has. Once a mode turns endless, the
 * queue no longer counts and Take repeats a pattern for ever. The caller passes in the time, so
 * both calls must use the same clock.
 */
#include "hostile.h"

#include <algorithm>

// Names must match exactly, including case. For an unknown name `*mode` is left as it was.
bool ParseHostility(const std::string& name, Hostility* mode)
{
    static const struct {
        const char* name;
        Hostility mode;
    } names[] = {
        {"none", Hostility::None},          {"flood", Hostility::Flood},
        {"flood-version", Hostility::FloodVersion}, {"endless", Hostility::Endless},
        {"late", Hostility::Late},          {"byte-by-byte", Hostility::ByteByByte},
        {"mute", Hostility::Mute},          {"reset", Hostility::Reset},
        {"cut", Hostility::Cut},
    };
    for (const auto& n : names)
        if (name == n.name) {
            *mode = n.mode;
            return true;
        }
    return false;
}

namespace {
/// Garbage as a broken adapter sends it: printable text, control bytes and high bytes, and
/// never a line end.
std::string Garbage()
{
    std::string bytes;
    // 37 is odd, so the 256 steps reach each byte value exactly once, starting with 11, 48, 85.
    // Without CR and LF 254 bytes remain, the same on each run.
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<char>((i * 37 + 11) & 0xff);
        if (c != '\r' && c != '\n')
            bytes += c;
    }
    return bytes;
}

/// `answer` without its line end, as the piece an endless answer repeats.
std::string WithoutLineEnd(std::string answer)
{
    answer.erase(std::remove_if(answer.begin(), answer.end(),
                                [](char c) { return c == '\r' || c == '\n'; }),
                 answer.end());
    // The comma joins the repeats: "1.5" and a line end become "1.5,1.5," and so on, never a
    // complete line.
    return answer.empty() ? std::string("+1.234567E+00,") : answer + ",";
}
/// True when `input` holds "++read" (not "++read_tmo_ms"): the host reads the instrument.
bool AsksForARead(const std::string& input)
{
    // In "++read_tmo_ms 500", a line end and "++read eoi", the first match is followed by '_' and
    // skipped; the search goes on and finds the second at 18.
    for (size_t at = input.find("++read"); at != std::string::npos; at = input.find("++read", at + 1))
        if (at + 6 >= input.size() || input[at + 6] != '_')
            return true;
    return false;
}
} // namespace

void HostileOutput::Queue(const std::string& bytes, Clock::time_point now)
{
    if (bytes.empty())
        return;
    // Only the first bytes in an empty queue set the time. Later ones join them without putting
    // off what already waits.
    if (queued.empty())
        due = now + (mode == Hostility::Late || mode == Hostility::ByteByByte ? delay
                                                                              : Clock::duration());
    queued += bytes;
}

bool HostileOutput::Answer(const std::string& input, const std::string& answer,
                           const std::string& banner, Clock::time_point now)
{
    if (endless)
        return false;
    switch (mode) {
    case Hostility::None:
    case Hostility::Late:
    case Hostility::ByteByByte:
        Queue(answer, now);
        return false;
    case Hostility::Mute:
        return false;
    case Hostility::Cut:
        // A seven-byte answer, "1.234" with CR LF, leaves three bytes, "1.2", so the line end is
        // lost as well.
        Queue(answer.substr(0, answer.size() / 2), now);
        return false;
    case Hostility::Flood:
        // Stays silent until the host has sent something; the proper answer is then dropped.
        if (!input.empty()) {
            endless = true;
            pattern = Garbage();
        }
        return false;
    case Hostility::FloodVersion:
        if (input.find("++ver") != std::string::npos) {
            endless = true;
            pattern = Garbage();
            return false;
        }
        Queue(answer, now);
        return false;
    case Hostility::Endless:
        // The adapter itself answers soundly (++ver, ++spoll): only a read of the
        // instrument's answer goes on for ever.
        if (!answer.empty() && AsksForARead(input)) {
            endless = true;
            pattern = WithoutLineEnd(answer);
            return false;
        }
        Queue(answer, now);
        return false;
    case Hostility::Reset: {
        const int ends = static_cast<int>(std::count(input.begin(), input.end(), '\n'));
        const int before = lines;
        lines += ends;
        // True when the count passes a multiple of three: from 2 to 3 it does, from 3 to 5 it does
        // not. Several multiples passed in one input give a single reset.
        if (ends > 0 && before / 3 != lines / 3) {
            // What still waited is lost, as is the answer to this input; the host gets only the
            // banner.
            queued.clear();
            Queue(banner + "\r\n", now);
            return true;
        }
        Queue(answer, now);
        return false;
    }
    }
    return false;
}

std::string HostileOutput::Take(Clock::time_point now, size_t room)
{
    if (endless) {
        std::string bytes;
        while (bytes.size() < room) {
            // The position carries over between calls. With a pattern of 254 bytes and room for
            // 300, the next call starts at 46.
            const size_t n = std::min(room - bytes.size(), pattern.size() - pattern_at);
            bytes.append(pattern, pattern_at, n);
            pattern_at = (pattern_at + n) % pattern.size();
        }
        return bytes;
    }
    if (queued.empty() || now < due)
        return std::string();
    // Bytes beyond the room stay queued and are already due for the next call.
    const size_t n = mode == Hostility::ByteByByte ? 1 : std::min(room, queued.size());
    std::string bytes = queued.substr(0, n);
    queued.erase(0, n);
    // The wait for the next byte counts from the moment this one was taken.
    if (mode == Hostility::ByteByByte)
        due = now + delay;
    return bytes;
}
