#pragma once
/// The ways a broken or hostile adapter answers, for tests that a host survives them: the
/// adapter's answers pass through a HostileOutput on their way to the host.

#include <chrono>
#include <cstddef>
#include <string>

enum class Hostility {
    None,         ///< answers as a sound adapter does
    Flood,        ///< from the first byte it is sent, endless bytes without a line end
    FloodVersion, ///< ++ver is answered with endless bytes without a line end
    Endless,      ///< an instrument's answer never ends: its bytes repeat without a line end
    Late,         ///< every answer comes after the delay
    ByteByByte,   ///< answers come a byte at a time, the delay between bytes
    Mute,         ///< nothing is ever answered
    Reset,        ///< every third line resets the adapter: its settings go, its banner comes
    Cut,          ///< every answer stops halfway, its line end never comes
};

/// The mode of a --hostile argument; false for a name that is none.
bool ParseHostility(const std::string& name, Hostility* mode);

class HostileOutput {
public:
    using Clock = std::chrono::steady_clock;

    HostileOutput(Hostility mode, std::chrono::milliseconds delay) : mode(mode), delay(delay) {}

    /// The host sent `input` and a sound adapter answered `answer`: what the host is to get
    /// is queued. True when the adapter resets now (the caller starts a fresh session; its
    /// banner is queued here).
    bool Answer(const std::string& input, const std::string& answer, const std::string& banner,
                Clock::time_point now);
    /// The bytes due at `now`, at most `room` of them, taken from the queue.
    std::string Take(Clock::time_point now, size_t room);
    /// Bytes Take gave that could not be written: they go first next time (an endless
    /// answer just goes on).
    void Unsent(const std::string& bytes)
    {
        if (!endless)
            queued.insert(0, bytes);
    }
    /// True when bytes are waiting or an endless answer runs.
    bool Waiting() const { return endless || !queued.empty(); }
    /// When the next bytes are due.
    Clock::time_point NextDue() const { return due; }

private:
    void Queue(const std::string& bytes, Clock::time_point now);

    Hostility mode;
    std::chrono::milliseconds delay;
    std::string queued;        ///< bytes not yet sent
    Clock::time_point due{};   ///< when the next of them may go
    bool endless = false;      ///< `pattern` repeats for ever
    std::string pattern;
    size_t pattern_at = 0;
    int lines = 0;             ///< lines answered, for Reset
};
