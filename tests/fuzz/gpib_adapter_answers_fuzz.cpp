// Fuzz target: what turns a "++" GPIB adapter's answers into values: the trimmed answer line,
// the adapter's name from ++ver, the serial poll answer, an instrument's *ESR?/*STB? answer,
// and the port identity of an adapter port's name. The first byte chooses the parser, the
// rest is its input; each checks what the parser promises, not only that it survives.
//
// The poll answer check lives in the adapter device's own file, out of reach of other files:
// this target compiles that file into itself.
#include "io/gpib_adapter.cpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/gpib_adapter_link.h"
#include "fuzz_finding.h"
#include "io/gpib_status.h"
#include "io/net_port.h"

namespace {

/// Stops the run with what was broken and for which input (libFuzzer keeps the input).
[[noreturn]] void Broken(const char* what, const std::string& input, const std::string& got)
{
    Finding("gpib_adapter_answers", what,
            "  input: " + PrintableBytes(input) + "\n  got:   " + PrintableBytes(got) + "\n");
}

/// A control character: a line end, a tab, an escape, DEL, ... (bytes from 0x80 are left to
/// the text's encoding).
bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool HasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (IsControl(c))
            return true;
    return false;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

/// The line AnswerLine hands over for bytes the adapter sent: up to the first line feed.
std::string AnswerLineOf(const std::string& bytes)
{
    return TrimAnswer(bytes.substr(0, bytes.find('\n')));
}

void CheckTrim(const std::string& s)
{
    const std::string t = TrimAnswer(s);
    // Nothing but blanks and line ends: nothing left.
    if (t.empty() != (s.find_first_not_of(" \r\n") == std::string::npos))
        Broken("TrimAnswer left nothing of an answer, or left blanks of an empty one", s, t);
    if (t.empty())
        return;
    // Else the blanks in front go, then the answer stands as it came, and only blanks and
    // line ends follow it.
    const size_t at = s.find_first_not_of(' ');
    if (s.compare(at, t.size(), t) != 0)
        Broken("TrimAnswer took more than the blanks in front", s, t);
    if (s.find_first_not_of(" \r\n", at + t.size()) != std::string::npos)
        Broken("TrimAnswer took more than blanks and line ends at the back", s, t);
    if (t.back() == ' ' || t.back() == '\r' || t.back() == '\n')
        Broken("TrimAnswer left a blank or line end at the back", s, t);
}

void CheckName(const std::string& bytes)
{
    const std::string line = AnswerLineOf(bytes);
    const std::string name = GpibAdapterName(line);
    // The name is shown in the message line, the status bar and the settings text.
    if (HasControl(name))
        Broken("the adapter's name holds a line end or another control character", line, name);
    if (!line.empty() && name.empty())
        Broken("an adapter that answered ++ver has no name", line, name);
    if (name.size() > line.size() + 1)
        Broken("the adapter's name is longer than its answer", line, name);
    const size_t controller = line.find(" Controller version ");
    if (StartsWith(line, "Prologix ") && controller != std::string::npos &&
        name != PrintableAnswer(line.substr(0, controller) + " " + line.substr(controller + 20), 80))
        Broken("a Prologix answer is not shortened to its model and version", line, name);
    if (StartsWith(line, "AR488") && line.find("ver. ") != std::string::npos &&
        !StartsWith(name, "AR488"))
        Broken("an AR488 answer is not named AR488", line, name);
}

void CheckPollAnswer(const std::string& bytes)
{
    const std::string answer = AnswerLineOf(bytes);
    if (!IsPollAnswer(answer))
        return;
    // A serial poll byte is 0 to 255: anything else taken as one gives a wrong status byte
    // (the device takes the number's low byte).
    const size_t first = answer.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? "0" : answer.substr(first);
    if (digits.size() > 3 || std::stoi(digits) > 255)
        Broken("a poll answer beyond 255 was taken as a status byte", answer,
               std::to_string(std::atoi(answer.c_str()) & 0xFF));
}

/// The number an instrument's register answer holds: blanks, an optional '+', decimal
/// digits, then only blanks, line ends and ';'; -1 when it is not that or beyond 255.
int RegisterValueOf(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    const size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == digits)
        return -1;
    for (size_t j = i; j < s.size(); ++j)
        if (!std::isspace(static_cast<unsigned char>(s[j])) && s[j] != ';')
            return -1;
    std::string number = s.substr(digits, i - digits);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    return number.size() > 3 || std::stoi(number) > 255 ? -1 : std::stoi(number);
}

void CheckRegister(const std::string& bytes)
{
    const int value = RegisterAnswerValue(bytes);
    if (value < -1 || value > 255)
        Broken("a register value out of 0..255", bytes, std::to_string(value));
    if (value != RegisterValueOf(bytes))
        Broken("a register answer read differently from its digits", bytes, std::to_string(value));
    // Each byte written as instruments write it reads back as itself.
    if (bytes.empty())
        return;
    const int v = static_cast<unsigned char>(bytes[0]);
    const std::string forms[] = {std::to_string(v), "+" + std::to_string(v),
                                 " " + std::to_string(v) + "\r\n", std::to_string(v) + ";\n",
                                 "00" + std::to_string(v)};
    for (const std::string& form : forms)
        if (RegisterAnswerValue(form) != v)
            Broken("a register answer of a plain number is not read as it", form,
                   std::to_string(RegisterAnswerValue(form)));
}

void CheckPortIdentity(const std::string& name)
{
    const std::string identity = PortIdentity(name);
    if (!IsNetPortName(name)) {
        if (!StartsWith(identity, "serial:"))
            Broken("a serial port name has no serial identity", name, identity);
        return;
    }
    const std::string where = NetPortHostPort(name);
    if (where.empty()) {
        if (!StartsWith(identity, "serial:"))
            Broken("a network name that does not parse has a network identity", name, identity);
        return;
    }
    if (identity != "net:" + where)
        Broken("a network port's identity is not its host and port", name, identity);
    // The same port under the other scheme or in capitals is the same port.
    const std::string rest = name.substr(name.find("://") + 3);
    const std::string others[] = {"SOCKET://" + rest, "RfC2217://" + rest};
    for (const std::string& other : others)
        if (PortIdentity(other) != identity)
            Broken("the same network port has two identities", name, PortIdentity(other));
    NetPortAddress address;
    if (!ParseNetPortName(name, &address))
        Broken("a network name with a host and port does not parse", name, identity);
    // So is a host name or address written as the identity writes it ("[::1]:4000").
    if (address.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789.-_:%") == std::string::npos &&
        PortIdentity("socket://" + where) != identity)
        Broken("a network port named by its identity's host:port is another port", name,
               PortIdentity("socket://" + where));
    const long port = std::stol(address.port);
    if (port < 1 || port > 65535 || address.port != std::to_string(port))
        Broken("a network port's number is not 1..65535 in plain digits", name, address.port);
}

/// Undoes GpibAdapterEscape as the adapter reads a data line; false when an unescaped
/// CR, LF or '+' is in it (the adapter would end the line or take a command there).
bool Unescape(const std::string& wire, std::string* data)
{
    data->clear();
    for (size_t i = 0; i < wire.size(); ++i) {
        char c = wire[i];
        if (c == 27) {
            if (++i == wire.size())
                return false;
            c = wire[i];
        } else if (c == '\r' || c == '\n' || c == '+') {
            return false;
        }
        *data += c;
    }
    return true;
}

void CheckEscape(const std::string& data)
{
    const std::string wire = GpibAdapterEscape(data.data(), data.size());
    std::string back;
    if (!Unescape(wire, &back) || back != data)
        Broken("escaped data does not reach the instrument as it was", data, wire);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: CheckTrim(input); break;
    case 1: CheckName(input); break;
    case 2: CheckPollAnswer(input); break;
    case 3: CheckRegister(input); break;
    case 4: CheckPortIdentity(input); break;
    case 5: CheckEscape(input); break;
    }
    return 0;
}
