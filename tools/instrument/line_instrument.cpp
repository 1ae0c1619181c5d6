/*
 * Cuts received bytes into lines and collects the answers to them. Receive keeps an unfinished
 * line between calls, so a command may arrive in any number of pieces. Each finished line goes
 * through Answer, which picks a fixed text, a reading from Measure, an echo or nothing.
 */
#include "line_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

LineInstrument::LineInstrument(std::string line_end_) : line_end(std::move(line_end_)) {}

std::string LineInstrument::Receive(const char* data, size_t len)
{
    std::string out;
    auto finish = [&] {
        std::string answer = Answer(line);
        line.clear();
        if (!answer.empty()) {
            out += answer;
            out += line_end;
            ++answered;
        }
    };
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        // The flag outlives the call, so a CR ending one read and an LF starting the next still
        // count as one line end.
        if (c == '\n' && after_cr) {
            after_cr = false; // the second half of CR LF
            continue;
        }
        after_cr = c == '\r';
        if (c == '\r' || c == '\n') {
            finish();
        } else {
            line += c;
            if (line.size() >= max_line)
                finish();
        }
    }
    return out;
}

std::string LineInstrument::Answer(const std::string& received)
{
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    std::string command(std::find_if_not(received.begin(), received.end(), blank),
                        received.end());
    while (!command.empty() && blank(static_cast<unsigned char>(command.back())))
        command.pop_back();
    // A line of blanks alone gets no echo either.
    if (command.empty())
        return std::string();
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

    if (command == "*TRG") {
        ++triggers;
        return std::string();
    }
    if (command == "*IDN?")
        return identification;
    if (command == "MEAS?" || command == "MEAS:VOLT?" || command == "READ?") {
        char reading[32];
        std::snprintf(reading, sizeof reading, "%+.6E", Measure());
        return reading;
    }
    // The untrimmed text goes back: " abc " keeps its blanks and case.
    return received;
}

double LineInstrument::Measure()
{
    // A slowly drifting voltage with a little ripple: no two readings in a row are equal.
    const double volts = 5.0 + 0.5 * std::sin(0.7 * readings) + 1e-3 * readings;
    // The first two readings are "+5.000000E+00" and "+5.323109E+00".
    ++readings;
    return volts;
}
