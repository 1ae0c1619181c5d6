/*
 * Plays a meter on top of MessageInstrument, which delivers each complete command to Execute.
 * Execute normalizes the text, updates the flags and the reading counter, and queues at most one
 * answer. StatusByte is worked out from those flags and the unread answer each time it is asked
 * for.
 */
#include "sim_instrument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

SimInstrument::SimInstrument(int address_) : address(address_) {}

int SimInstrument::StatusByte() const
{
    // The bits add up: after "INIT" with an unread answer the byte is 0x90.
    return (HasOutput() ? 0x10 : 0) | (queryError ? 0x04 : 0) | (initiated ? 0x80 : 0);
}

void SimInstrument::Execute(std::string command)
{
    // Upper case, without surrounding blanks or a carriage return.
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    command.erase(command.begin(), std::find_if_not(command.begin(), command.end(), blank));
    while (!command.empty() && blank(static_cast<unsigned char>(command.back())))
        command.pop_back();
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (command.empty())
        return;

    char answer[80] = "";
    if (command == "*IDN?") {
        std::snprintf(answer, sizeof answer, "VANTRI,GPIB SIMULATED METER,%d,1.0", address);
    } else if (command == "MEAS?" || command == "READ?") {
        std::snprintf(answer, sizeof answer, "%+.6E", Measure());
    } else if (command == "INIT") {
        // Just the flag is set; the value is computed when "FETC?" arrives.
        initiated = true;
    } else if (command == "FETC?" && initiated) {
        // Cleared here, so a second "FETC?" without a new "INIT" falls through to the query error.
        initiated = false;
        std::snprintf(answer, sizeof answer, "%+.6E", Measure());
    } else if (command == "*OPC?") {
        std::snprintf(answer, sizeof answer, "1");
    } else if (command == "SYST:ERR?") {
        std::snprintf(answer, sizeof answer, "%s",
                      queryError ? "-113,\"Undefined header\"" : "+0,\"No error\"");
        queryError = false;
    } else if (command == "*RST") {
        readings = 0;
        initiated = false;
    } else if (command == "*CLS") {
        queryError = false;
    } else {
        queryError = true;
    }
    if (answer[0]) {
        // A new query replaces an answer nobody read.
        Answer(answer);
    }
}

double SimInstrument::Measure()
{
    // A slowly drifting voltage with a little ripple: each reading differs.
    double volts = 1.0 + 0.25 * std::sin(0.5 * readings) + 1e-4 * readings;
    // Counter 0 gives "+1.000000E+00", counter 1 gives "+1.119956E+00"; "*RST" restarts the
    // sequence.
    ++readings;
    return volts;
}
