#include "io/gpib_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "io/gpib_driver.h"
#include "io/net_port.h"
#include "io/serial_port.h"

const int GPIB_ADAPTER_BAUDRATE = 115200;

namespace {

const char ESC = 27;
/// A read ends this long after its last byte when that byte ended a line.
const int line_end_quiet_ms = 60;
/// Status word of a completed operation: the adapter is controller in charge.
const int done_status = ni488::CMPL | ni488::CIC;

/// Milliseconds of each timeout code, 0 for none.
const unsigned timeout_ms[GPIB_TIMEOUT_CODES] = {
    0, 0, 0, 0, 0, 1, 3, 10, 30, 100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

int CopyText(char* buf, size_t size, const std::string& text)
{
    if (!buf || size == 0)
        return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

} // namespace

std::string GpibAdapterName(const std::string& version)
{
    const std::string v = Trim(version);
    // "Prologix GPIB-USB Controller version 6.101"
    const size_t controller = v.find(" Controller version ");
    if (v.compare(0, 9, "Prologix ") == 0 && controller != std::string::npos)
        return v.substr(0, controller) + " " + v.substr(controller + 20);
    // "AR488 GPIB controller, ver. 0.51.29, 18/03/2024"
    const size_t ver = v.find("ver. ");
    if (v.compare(0, 5, "AR488") == 0 && ver != std::string::npos) {
        std::string number = v.substr(ver + 5);
        number = number.substr(0, number.find(','));
        return "AR488 " + Trim(number);
    }
    return v;
}

std::string GpibAdapterEscape(const char* data, size_t len)
{
    std::string out;
    out.reserve(len + len / 8 + 1);
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        if (c == ESC || c == '+' || c == '\r' || c == '\n')
            out += ESC;
        out += c;
    }
    return out;
}

wxGpibAdapter::wxGpibAdapter() = default;

wxGpibAdapter::~wxGpibAdapter()
{
    Close();
}

int wxGpibAdapter::IsOpen()
{
    return port && port->IsOpen() ? 1 : 0;
}

int wxGpibAdapter::Close()
{
    if (!port)
        return 0;
    if (port->IsOpen() && !lost) {
        pending = 0;
        Command("loc");  // may find the adapter gone
    }
    if (port)
        port->Close();
    port.reset();
    pending = 0;
    return 0;
}

void wxGpibAdapter::Lose()
{
    lost = true;
    pending = 0;
    lastStatus = ni488::ERR;
    lastError = ni488::EDVR;
    lastCount = errno;
    message = "the adapter on " + portName + " was lost";
    if (port)
        port->Close();
    port.reset();
}

bool wxGpibAdapter::Send(const std::string& bytes)
{
    if (!port || !port->IsOpen())
        return false;
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        int n = port->Write(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            Lose();
            return false;
        }
        done += static_cast<size_t>(n);
        if (n == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                Lose();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

bool wxGpibAdapter::Command(const std::string& command)
{
    return Send("++" + command + "\n");
}

bool wxGpibAdapter::AnswerLine(std::string* line, int timeout_ms)
{
    line->clear();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (port && port->IsOpen()) {
        char c;
        const int n = port->Read(&c, 1);
        if (n < 0) {
            Lose();
            return false;
        }
        if (n == 1) {
            if (c == '\n') {
                *line = Trim(*line);
                return true;
            }
            *line += c;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void wxGpibAdapter::Drain()
{
    char buf[256];
    while (port && port->IsOpen()) {
        const int n = port->Read(buf, sizeof buf);
        if (n < 0)
            Lose();
        if (n <= 0)
            return;
    }
}

int wxGpibAdapter::BusTimeoutMs() const
{
    const int code = std::min(std::max(settings.timeout, 0), GPIB_TIMEOUT_CODES - 1);
    const unsigned ms = timeout_ms[code];
    // The adapter waits 1 to 3000 ms; "None" waits the longest it can.
    if (ms == 0)
        return code == 0 ? 3000 : 1;
    return static_cast<int>(std::min(ms, 3000u));
}

bool wxGpibAdapter::AddressInstrument()
{
    std::string addr = "addr " + std::to_string(settings.adr1);
    if (settings.adr2 > 0)
        addr += " " + std::to_string(settings.adr2);
    return Command(addr);
}

int wxGpibAdapter::Open(const char* devname, void* newSettings)
{
    Close();
    if (newSettings)
        settings = *static_cast<const GpibSettings*>(newSettings);
    if (static_cast<unsigned int>(settings.timeout) >= GPIB_TIMEOUT_CODES)
        settings.timeout = GPIB_TIMEOUT_CODES - 1;
    lost = false;
    pending = 0;
    serviceRequest = -1;
    adapterName.clear();
    portName = devname ? devname : "";
    lastStatus = lastError = lastCount = 0;

    if (portName.empty()) {
        message = "no adapter port is set";
        return -2;
    }
    SerialSettings line;
    line.baudrate = GPIB_ADAPTER_BAUDRATE;
    if (IsNetPortName(portName)) {
        auto* net = new wxNetPort;
        net->SetConnectTimeout(3000);
        port.reset(net);
    } else {
        port.reset(new wxSerialPort);
    }
    if (port->Open(portName.c_str(), &line) != 0) {
        message = "cannot open " + portName + ": " + std::strerror(errno);
        port.reset();
        return -2;
    }

    // An AR488 on an Arduino restarts when its port opens and misses what comes meanwhile:
    // ask again until the answer time is over.
    std::string version;
    bool answered = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeout * 2);
    while (!answered && port && std::chrono::steady_clock::now() < deadline) {
        Drain();
        if (!Command("ver"))
            break;
        answered = AnswerLine(&version, answerTimeout / 2) && !version.empty();
    }
    if (!answered) {
        message = "no adapter answered on " + portName;
        if (port)
            port->Close();
        port.reset();
        return -2;
    }
    adapterName = GpibAdapterName(version);
    message = adapterName + " on " + portName;

    busTimeout = BusTimeoutMs();
    const std::string setup[] = {
        "mode 1",
        "auto 0",
        "eos 3",
        std::string("eoi ") + (settings.eot ? "1" : "0"),
        "eot_enable 0",
        "read_tmo_ms " + std::to_string(busTimeout),
    };
    for (const std::string& c : setup)
        if (!Command(c))
            return -2;
    if (!AddressInstrument())
        return -2;
    if (Poll() < 0) {
        if (!lost) {
            message = "no instrument answers at address " + std::to_string(settings.adr1) +
                      " (" + adapterName + " on " + portName + ")";
            lastStatus = ni488::ERR;
            lastError = ni488::ENOL;
            port->Close();
            port.reset();
        }
        return lost ? -2 : -3;
    }
    if (!Command("clr"))
        return -2;
    lastStatus = done_status;
    lastError = 0;
    lastCount = 0;
    return 0;
}

int wxGpibAdapter::Poll()
{
    Drain();
    if (!Command("spoll"))
        return -1;
    std::string answer;
    if (!AnswerLine(&answer, busTimeout + answerTimeout) || answer.empty() ||
        answer.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(answer.c_str()) & 0xFF;
}

int wxGpibAdapter::PollAddress(int pad)
{
    if (!IsOpen())
        return -1;
    Drain();
    if (!Command("spoll " + std::to_string(pad)))
        return -1;
    std::string answer;
    if (!AnswerLine(&answer, busTimeout + answerTimeout) || answer.empty() ||
        answer.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(answer.c_str()) & 0xFF;
}

bool wxGpibAdapter::Listens(int pad)
{
    if (!IsOpen() || pending || pad < 0 || pad > 30)
        return false;
    // An empty address makes the adapter wait on the bus: a short wait for each of them.
    const int quick_ms = 100;
    Drain();
    std::string answer;
    const bool asked = Command("read_tmo_ms " + std::to_string(quick_ms)) &&
                       Command("spoll " + std::to_string(pad)) &&
                       AnswerLine(&answer, quick_ms + 150);
    if (IsOpen())
        Command("read_tmo_ms " + std::to_string(busTimeout));
    return asked && !answer.empty() && answer.find_first_not_of("0123456789") == std::string::npos;
}

std::string wxGpibAdapter::Query(int pad, const std::string& text)
{
    if (!IsOpen() || pending)
        return "";
    Drain();
    std::string answer;
    if (Command("addr " + std::to_string(pad)) &&
        Send(GpibAdapterEscape(text.data(), text.size()) + "\n") && Command("read eoi"))
        AnswerLine(&answer, busTimeout + answerTimeout);
    if (IsOpen())
        AddressInstrument();
    return answer;
}

int wxGpibAdapter::Read(char* buf, size_t len)
{
    size_t fromFifo = TakeFromFifo(buf, len);
    if (fromFifo > 0)
        return static_cast<int>(fromFifo);
    if (!IsOpen() || len == 0)
        return 0;

    if (pending == 0) {
        const int stb = Poll();
        if (lost)
            return -1;
        if (stb >= 0 && (stb & 0x40))
            serviceRequest = stb;
        if (stb < 0 || !(stb & ni488::MAV))
            return 0;
        std::string read = "read eoi";
        if (settings.eosMode & 0x04)
            read = "read " + std::to_string(settings.eosChar);
        if (!Command(read))
            return -1;
        pending = 1;
        lastByte = std::chrono::steady_clock::now();
        sawLineEnd = false;
        lastCount = 0;
    }
    if (pending != 1)
        return 0;

    const int n = port->Read(buf, len);
    if (n < 0) {
        Lose();
        return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (n > 0) {
        lastByte = now;
        lastCount += n;
        const char last = buf[n - 1];
        sawLineEnd = last == '\n' ||
                     ((settings.eosMode & 0x04) && static_cast<uint8_t>(last) == settings.eosChar);
        return n;
    }
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastByte);
    if (sawLineEnd && quiet.count() >= line_end_quiet_ms) {
        pending = 0;
        lastStatus = done_status | ni488::END;
        lastError = 0;
    } else if (quiet.count() >= busTimeout + answerTimeout) {
        // The adapter gave up on the bus (or the answer had no line end).
        pending = 0;
        lastStatus = lastCount ? done_status | ni488::END
                               : done_status | ni488::ERR | ni488::TIMO;
        lastError = lastCount ? 0 : ni488::EABO;
    }
    return 0;
}

int wxGpibAdapter::Write(const char* buf, size_t len)
{
    if (!IsOpen() || len == 0)
        return 0;
    if (!Send(GpibAdapterEscape(buf, len) + "\n"))
        return -1;
    lastStatus = done_status;
    lastError = 0;
    lastCount = static_cast<int>(len);
    return static_cast<int>(len);
}

int wxGpibAdapter::Ioctl(int request, void* arg)
{
    int* value = static_cast<int*>(arg);
    // A request that answers on the adapter's line must not mix with a read in progress.
    auto simple = [&](const std::string& command) {
        if (!IsOpen())
            return -1;
        pending = 0;
        Drain();
        if (!Command(command))
            return -1;
        lastStatus = done_status;
        return 0;
    };
    switch (request) {
    case IOCTL_RESET:
        return simple("clr");
    case IOCTL_GPIB_SERIAL_POLL: {
        if (!IsOpen())
            return 1;
        if (!value)
            return -1;
        if (pending)
            return -2; // the answer of a read is still on the adapter's line: poll after it
        const int stb = Poll();
        if (stb < 0) {
            if (!lost) {
                lastStatus = ni488::ERR | ni488::TIMO;
                lastError = ni488::EABO;
            }
            return -1;
        }
        *value = static_cast<signed char>(stb);
        return 0;
    }
    case IOCTL_GPIB_GET_STATUS:
        if (!value)
            return -1;
        *value = lastStatus;
        return 0;
    case IOCTL_GPIB_GET_ERROR:
        if (!value)
            return -1;
        *value = lastError;
        return 0;
    case IOCTL_GPIB_GET_LINES: {
        if (!IsOpen() || !value || pending)
            return -1;
        Drain();
        std::string answer;
        if (!Command("srq") || !AnswerLine(&answer, answerTimeout) ||
            (answer != "0" && answer != "1"))
            return -1;
        // Only the SRQ line is known: reported (low byte) and its state (high byte).
        *value = 0x20 | (answer == "1" ? 0x2000 : 0);
        return 0;
    }
    case IOCTL_GPIB_SET_TIMEOUT: {
        if (!IsOpen() || !value)
            return -1;
        const unsigned ms = static_cast<unsigned>(*value);
        busTimeout = ms <= 1 ? 3000 : static_cast<int>(std::min(ms, 3000u));
        return simple("read_tmo_ms " + std::to_string(busTimeout));
    }
    case IOCTL_GPIB_GO_LOCAL:
        return simple("loc");
    case IOCTL_GPIB_REMOTE_ENABLE:
        return simple("mode 1");
    case IOCTL_GPIB_INTERFACE_CLEAR:
        return simple("ifc");
    case IOCTL_GPIB_TRIGGER:
        return simple("trg");
    case IOCTL_GPIB_LOCAL_LOCKOUT:
        return simple("llo");
    default:
        return -1;
    }
}

int wxGpibAdapter::ErrorText(char* buf, size_t size)
{
    // Nothing to cancel in a library: the read in progress just ends here.
    pending = 0;
    return wxGPIB_x::ErrorText(buf, size);
}

int wxGpibAdapter::SettingsText(char* buf, size_t size)
{
    std::string text = settings.Text();
    if (!adapterName.empty())
        text += " " + adapterName;
    text += " " + portName;
    return CopyText(buf, size, text);
}
