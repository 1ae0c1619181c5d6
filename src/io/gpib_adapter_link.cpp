/*
 * Keeps a registry of open adapter ports and carries the byte traffic on each. A device calls
 * Find() and, on null, Open(); neither locks the registry itself, so RegistryMutex() must be held
 * around the pair. Commands leave through Send(), answers return through AnswerLine() or
 * ReadData(), and a port error in any of these ends in Lose(), after which the link stays closed.
 * Address, bus timeout and EOI are remembered so that unchanged settings need not be sent again.
 */
#include "io/gpib_adapter_link.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <thread>

#include "io/gpib_adapter.h"
#include "io/instrument_session.h"
#include "io/net_port.h"
#include "io/serial_port.h"

namespace {

/// The open links by port identity; a link leaves when its last device lets it go.
std::map<std::string, std::weak_ptr<GpibAdapterLink>>& Links()
{
    static std::map<std::string, std::weak_ptr<GpibAdapterLink>> links;
    return links;
}

/// Longest a drain of unasked bytes goes on: an adapter that floods is not waited out.
constexpr auto drain_limit = std::chrono::milliseconds(100);

} // namespace

// Turns " 16 \r\n" into "16". An answer of blanks and line ends is emptied by the loop, so the
// search finds nothing and "" is returned; substr() from npos would throw.
std::string TrimAnswer(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

std::string PortIdentity(const std::string& name)
{
    const std::string where = NetPortHostPort(name);
    if (!where.empty())
        return "net:" + where;
    char resolved[PATH_MAX];
    // A symbolic link and the device it points to resolve to one path and so share one link. When
    // realpath() fails, the name itself is the key.
    return "serial:" + std::string(realpath(name.c_str(), resolved) ? resolved : name);
}

std::mutex& GpibAdapterLink::RegistryMutex()
{
    static std::mutex registry;
    return registry;
}

std::shared_ptr<GpibAdapterLink> GpibAdapterLink::Find(const std::string& name)
{
    const auto found = Links().find(PortIdentity(name));
    if (found == Links().end())
        return nullptr;
    // Null when the last device has let the link go; such an expired entry stays in the map until
    // the next successful Open() sweeps it out.
    std::shared_ptr<GpibAdapterLink> link = found->second.lock();
    // A lost link stays with its devices until they close; a new open makes a new one.
    return link && link->IsOpen() ? link : nullptr;
}

std::shared_ptr<GpibAdapterLink> GpibAdapterLink::Open(const std::string& name, std::string* why)
{
    SerialSettings line;
    line.baudrate = GPIB_ADAPTER_BAUDRATE;
    std::unique_ptr<wxSerialPort_x> port;
    if (IsNetPortName(name)) {
        auto* net = new NetPort;
        net->SetConnectTimeout(3000);
        // A close gives up a connect under way.
        net->SetWaitHook([] { return !InstrumentWaitAbandoned(); });
        port.reset(net);
    } else {
        port.reset(new wxSerialPort);
    }
    const PortStatus opened = port->Open(name.c_str(), &line);
    if (!opened.Ok()) {
        if (why)
            *why = "cannot open " + name + ": " + std::strerror(opened.error);
        return nullptr;
    }
    std::shared_ptr<GpibAdapterLink> link(new GpibAdapterLink(std::move(port), name));
    // Links gone meanwhile leave the registry with this one's arrival.
    for (auto i = Links().begin(); i != Links().end();)
        i = i->second.expired() ? Links().erase(i) : std::next(i);
    // Assignment also replaces the entry of a lost link that devices still hold, so later calls to
    // Find() get the new one.
    Links()[PortIdentity(name)] = link;
    return link;
}

GpibAdapterLink::GpibAdapterLink(std::unique_ptr<wxSerialPort_x> port_, const std::string& name)
    : port(std::move(port_)), portName(name)
{
}

GpibAdapterLink::~GpibAdapterLink()
{
    if (port)
        port->Close();
}

bool GpibAdapterLink::IsOpen() const
{
    return port && port->IsOpen();
}

void GpibAdapterLink::Lose()
{
    // Saved first, because closing the port below may change errno.
    lostErrno = errno;
    lost = true;
    reader = nullptr;
    if (port)
        port->Close();
    port.reset();
}

bool GpibAdapterLink::Send(const std::string& bytes)
{
    if (!IsOpen())
        return false;
    size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        int n = port->Write(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            Lose();
            return false;
        }
        // A write may take only part of the bytes, so the next one goes on from here. The five
        // seconds cover the whole send, but are checked only when the port takes nothing.
        done += static_cast<size_t>(n);
        if (n == 0) {
            if (std::chrono::steady_clock::now() > deadline || InstrumentWaitAbandoned()) {
                Lose();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

bool GpibAdapterLink::Command(const std::string& command)
{
    return Send("++" + command + "\n");
}

bool GpibAdapterLink::AnswerLine(std::string* line, const LineWait& wait)
{
    using Clock = std::chrono::steady_clock;
    line->clear();
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(wait.total_ms);
    // Until the first byte the wait is `first_ms`; after each byte, `gap_ms`.
    auto deadline = start + std::chrono::milliseconds(wait.first_ms);
    while (IsOpen()) {
        if (InstrumentWaitAbandoned())
            return false;
        // Byte by byte up to the line end: what follows it is the next answer's.
        char c;
        const int n = port->Read(&c, 1);
        if (n < 0) {
            Lose();
            return false;
        }
        const auto now = Clock::now();
        if (n == 1) {
            if (c == '\n') {
                *line = TrimAnswer(*line);
                return true;
            }
            // With a limit of 4096, the 4097th byte before the line feed ends the wait; a CR
            // counts too. The rest of that line is left unread.
            if (line->size() >= wait.max_bytes) {
                overlong = true;
                return false;
            }
            *line += c;
            // Each byte renews the gap, but never past the total: with 1000 ms for all three
            // limits, a byte at 900 ms leaves the deadline at 1000, not 1900.
            deadline = std::min(now + std::chrono::milliseconds(wait.gap_ms), end);
            if (now > end)
                return false;
            continue;
        }
        if (now > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void GpibAdapterLink::Drain()
{
    const auto end = std::chrono::steady_clock::now() + drain_limit;
    char buf[4096];
    while (IsOpen() && !InstrumentWaitAbandoned() && std::chrono::steady_clock::now() < end) {
        const int n = port->Read(buf, sizeof buf);
        if (n < 0)
            Lose();
        if (n <= 0)
            return;
    }
}

int GpibAdapterLink::ReadData(char* buf, size_t len)
{
    if (!IsOpen())
        return -1;
    const int n = port->Read(buf, len);
    if (n < 0)
        Lose();
    return n < 0 ? -1 : n;
}

bool GpibAdapterLink::Address(int primary, int secondary)
{
    if (primary == pad && secondary == sad)
        return IsOpen();
    std::string addr = "addr " + std::to_string(primary);
    if (secondary > 0)
        addr += " " + std::to_string(secondary);
    if (!Command(addr))
        return false;
    // Remembered only once the command is sent, so a failed send never passes for a set address.
    // The initial -1 makes the first call send.
    pad = primary;
    sad = secondary;
    return true;
}

bool GpibAdapterLink::ReadTimeout(int ms, bool always)
{
    if (ms == readTimeout && !always)
        return IsOpen();
    if (!Command("read_tmo_ms " + std::to_string(ms)))
        return false;
    readTimeout = ms;
    return true;
}

bool GpibAdapterLink::Eoi(bool on, bool always)
{
    // The unknown state -1 matches neither 1 nor 0, so the first call sends the command whatever
    // `on` is.
    if ((on ? 1 : 0) == eoi && !always)
        return IsOpen();
    if (!Command(std::string("eoi ") + (on ? "1" : "0")))
        return false;
    eoi = on ? 1 : 0;
    return true;
}

bool GpibAdapterLink::Claim(const Reader* who)
{
    if (reader && reader != who) {
        // FinishRead() may clear `reader` itself, through EndRead() or Lose(), so the device is
        // held in a local for the comparison afterwards.
        Reader* other = reader;
        other->FinishRead();
        // However that read ended, it is over for the line.
        if (reader == other)
            reader = nullptr;
    }
    // Finishing the other read can lose the port, so its state is checked only now.
    return IsOpen();
}
