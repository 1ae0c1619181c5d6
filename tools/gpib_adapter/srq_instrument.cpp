/*
 * Carries out the text commands of a small IEEE 488.2 instrument and decides when it asks for
 * service. Execute normalizes a command, changes the registers or hands over an answer, and then
 * has the request worked out anew from the summary and the enable mask. A serial poll reports the
 * request and ends it. Pending output is part of the summary, so the registers alone do not
 * determine it.
 */
#include "srq_instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

SrqInstrument::SrqInstrument(int address_) : address(address_) {}

int SrqInstrument::Summary() const
{
    return (HasOutput() ? 0x10 : 0) | ((esr & ese) ? 0x20 : 0);
}

int SrqInstrument::SerialPoll()
{
    int stb = Summary() | (requesting ? 0x40 : 0);
    requesting = false;
    return stb;
}

void SrqInstrument::UpdateRequest()
{
    const bool summary = (Summary() & sre) != 0;
    // Only the change from no match to a match raises a request, so an event that stays set does
    // not ask again after a serial poll. With the default masks "*OPC" gives summary 0x20, which
    // matches; "*ESR?" clears the event and rearms this.
    if (summary && !summaryWas)
        requesting = true;
    if (!summary)
        requesting = false;
    summaryWas = summary;
}

void SrqInstrument::Execute(std::string command)
{
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    command.erase(command.begin(), std::find_if_not(command.begin(), command.end(), blank));
    while (!command.empty() && blank(static_cast<unsigned char>(command.back())))
        command.pop_back();
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (command.empty())
        return;
    std::string head = command.substr(0, command.find(' '));
    const std::string arg =
        command.find(' ') == std::string::npos ? "" : command.substr(command.find(' ') + 1);

    char answer[80] = "";
    if (head == "*IDN?") {
        std::snprintf(answer, sizeof answer, "VANTRI,GPIB SIMULATED SRQ SOURCE,%d,1.0", address);
    } else if (head == "*OPC") {
        esr |= 0x01;
    } else if (head == "*OPC?") {
        std::snprintf(answer, sizeof answer, "1");
    } else if (head == "*ESR?") {
        std::snprintf(answer, sizeof answer, "%d", esr);
        esr = 0;
    } else if (head == "*ESE" && !arg.empty()) {
        ese = std::atoi(arg.c_str()) & 0xFF;
    } else if (head == "*ESE?") {
        std::snprintf(answer, sizeof answer, "%d", ese);
    } else if (head == "*SRE" && !arg.empty()) {
        // Bit 6 cannot be enabled, as it is the request bit itself: "*SRE 255" stores 191.
        sre = std::atoi(arg.c_str()) & 0xBF;
    } else if (head == "*SRE?") {
        std::snprintf(answer, sizeof answer, "%d", sre);
    } else if (head == "*STB?") {
        std::snprintf(answer, sizeof answer, "%d", Summary() | ((Summary() & sre) ? 0x40 : 0));
    } else if (head == "*CLS") {
        esr = 0;
    } else if (head == "*RST") {
        esr = 0;
        triggers = 0;
    } else if (head == "*TRG") {
        Trigger();
    } else if (head == "TRG?") {
        std::snprintf(answer, sizeof answer, "%u", triggers);
    } else {
        esr |= 0x20;  // command error
    }
    if (*answer) {
        Answer(answer);
    }
    UpdateRequest();
}
