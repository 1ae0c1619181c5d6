/*
 * Simulates the adapter's command parser and routes bus traffic to one of two instruments. Feed
 * collects host bytes into lines, and Line sends each one either to Command or, as data, to the
 * instrument at the current address. Answers are appended to one output string that Feed returns,
 * while bus actions are also noted in the event list. The address and the line-end settings stay
 * in force from one line to the next until a command changes them.
 */
#include "adapter_sim.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

const char ESC = 27;

/// Words of a command line after its name.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

/// Printable form of data bytes for the event list.
std::string Visible(const std::string& data)
{
    std::string s;
    for (unsigned char c : data) {
        // The backslash is written as hex too, so an escape in the event list cannot be confused
        // with the same characters sent as data.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

} // namespace

AdapterSim::AdapterSim(int meterAddress, int srqAddress, std::string version_)
    : meter(meterAddress), srqSource(srqAddress), version(std::move(version_))
{
}

bool AdapterSim::Srq() const
{
    return srqSource.RequestsService();
}

bool AdapterSim::Present(int a) const
{
    return a == meter.Address() || a == srqSource.Address();
}

std::string AdapterSim::Feed(const char* data, size_t len)
{
    // The unfinished line and the escape flag are members, so a line, or an ESC and the byte after
    // it, may be split over two calls.
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        if (escape) {
            line.emplace_back(c, true);
            escape = false;
        } else if (c == ESC) {
            escape = true;
        } else if (c == '\r' || c == '\n') {
            // With CR LF the CR runs the line and the LF then finds it empty, so nothing runs
            // twice.
            if (!line.empty())
                Line(line, out);
            line.clear();
        } else {
            line.emplace_back(c, false);
        }
    }
    return out;
}

void AdapterSim::Line(const std::vector<std::pair<char, bool>>& bytes, std::string& out)
{
    // The text is a copy, which matters for ++rst: it replaces the whole object, including the
    // line that `bytes` refers to.
    std::string text;
    for (const auto& b : bytes)
        text += b.first;
    // Both plus signs must have come unescaped. Escaping either one sends the line to the
    // instrument as data.
    if (bytes.size() >= 2 && text.compare(0, 2, "++") == 0 && !bytes[0].second &&
        !bytes[1].second) {
        Command(text.substr(2), out);
        return;
    }
    Data(text);
    if (autoRead)
        Read(-1, out);
}

void AdapterSim::Data(const std::string& data)
{
    std::string bytes = data;
    static const char* const endings[] = {"\r\n", "\r", "\n", ""};
    // With eos 0, "*IDN?" goes out as seven bytes, CR LF included; with eos 3 it stays at five.
    // The event shows the bytes with this ending.
    bytes += endings[eos & 3];
    events.push_back("data " + std::to_string(address) + (eoi ? " eoi: " : ": ") +
                     Visible(bytes));
    // Data for an address where neither instrument sits is dropped, but the event above is still
    // recorded.
    if (address == meter.Address())
        meter.Receive(bytes.data(), bytes.size(), eoi);
    else if (address == srqSource.Address())
        srqSource.Receive(bytes.data(), bytes.size(), eoi);
}

void AdapterSim::Read(int stop, std::string& out)
{
    char c;
    bool last = false;
    bool any = false;
    while (!last) {
        bool got = false;
        if (address == meter.Address())
            got = meter.Take(&c, &last);
        else if (address == srqSource.Address())
            got = srqSource.Take(&c, &last);
        // The first attempt that yields no byte ends the read. If nothing came before it, the
        // event is marked as a timeout.
        if (!got)
            break;
        any = true;
        out += c;
        // The stop character has already been added to the answer. The cast keeps bytes from 0x80
        // up comparable with `stop`, which is 0 to 255.
        if (stop >= 0 && static_cast<unsigned char>(c) == stop)
            break;
    }
    events.push_back("read " + std::to_string(address) + (any ? "" : " timeout"));
    // The extra character marks the end of the instrument's message, so a read cut short by the
    // stop character or a timeout does not get it.
    if (last && eotEnable)
        out += static_cast<char>(eotChar);
}

int AdapterSim::Poll(int a)
{
    if (a == meter.Address())
        return meter.StatusByte();
    if (a == srqSource.Address())
        return srqSource.SerialPoll();
    return -1;
}

void AdapterSim::Command(const std::string& text, std::string& out)
{
    const std::vector<std::string> w = Words(text);
    if (w.empty())
        return;
    const std::string& name = w[0];
    const bool hasArg = w.size() > 1;
    // atoi gives 0 for text that is not a number, so a switch set to "off" is turned off.
    const int arg = hasArg ? std::atoi(w[1].c_str()) : 0;
    auto reply = [&out](const std::string& s) { out += s + "\r\n"; };
    // Without an argument a switch reports its value; with one it is set and nothing is answered.
    auto flag = [&](bool& value) {
        if (hasArg)
            value = arg != 0;
        else
            reply(value ? "1" : "0");
    };

    if (name == "addr") {
        if (!hasArg) {
            // An address above 30 or below 0 is ignored without an answer. "++addr 5" also resets
            // the secondary address to 0, which stands for none and is left out of the reply.
            reply(std::to_string(address) + (secondary ? " " + std::to_string(secondary) : ""));
        } else if (arg >= 0 && arg <= 30) {
            address = arg;
            secondary = w.size() > 2 ? std::atoi(w[2].c_str()) : 0;
        }
    } else if (name == "auto") {
        flag(autoRead);
    } else if (name == "clr") {
        events.push_back("clear " + std::to_string(address));
        if (address == meter.Address())
            meter.Clear();
        else if (address == srqSource.Address())
            srqSource.Clear();
    } else if (name == "eoi") {
        flag(eoi);
    } else if (name == "eos") {
        if (hasArg)
            eos = arg & 3;
        else
            reply(std::to_string(eos));
    } else if (name == "eot_enable") {
        flag(eotEnable);
    } else if (name == "eot_char") {
        if (hasArg)
            eotChar = arg & 0xFF;
        else
            reply(std::to_string(eotChar));
    } else if (name == "ifc") {
        events.push_back("ifc");
    } else if (name == "llo") {
        events.push_back("llo " + std::to_string(address));
    } else if (name == "loc") {
        events.push_back("loc " + std::to_string(address));
    } else if (name == "mode") {
        if (hasArg)
            mode = arg ? 1 : 0;
        else
            reply(std::to_string(mode));
    } else if (name == "read") {
        // "++read 10" stops after a line feed, byte 10; "++read" and "++read eoi" pass -1 and read
        // to the end of the message.
        Read(hasArg && w[1] != "eoi" ? (arg & 0xFF) : -1, out);
    } else if (name == "read_tmo_ms") {
        if (hasArg && arg >= 1 && arg <= 3000)
            readTimeout = arg;
        else if (!hasArg)
            reply(std::to_string(readTimeout));
    } else if (name == "rst") {
        // The assignment puts settings and both instruments back to their starting state. The
        // events are moved out first because they would be lost with the rest.
        std::vector<std::string> seen = std::move(events);
        *this = AdapterSim(meter.Address(), srqSource.Address(), version);
        events = std::move(seen);
        events.push_back("rst");
    } else if (name == "savecfg" || name == "status" || name == "lon") {
        // Accepted, nothing to keep.
    } else if (name == "spoll") {
        const int a = hasArg ? arg : address;
        const int stb = Poll(a);
        // A poll does not change the current address. Status 0 is a real answer, so only a
        // negative value counts as a timeout and stays without a reply.
        events.push_back("spoll " + std::to_string(a) + (stb < 0 ? " timeout" : ""));
        if (stb >= 0)
            reply(std::to_string(stb));
    } else if (name == "srq") {
        reply(Srq() ? "1" : "0");
    } else if (name == "trg") {
        events.push_back("trg " + std::to_string(address));
        if (address == srqSource.Address())
            srqSource.Trigger();
    } else if (name == "ver") {
        reply(version);
    } else if (name == "help") {
        reply("++addr ++auto ++clr ++eoi ++eos ++eot_enable ++eot_char ++ifc ++llo ++loc "
              "++mode ++read ++read_tmo_ms ++rst ++savecfg ++spoll ++srq ++trg ++ver");
    } else {
        reply("Unrecognized command");
    }
}
