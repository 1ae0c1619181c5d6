/*
 * Carries a serial port's byte stream over TCP, either raw or with the telnet port control of RFC
 * 2217. An open parses the name, resolves and connects under one deadline, and hands the socket to
 * Adopt, which resets the state kept per connection and starts the telnet negotiation. Open does
 * this on the caller's thread; BeginOpen connects on another thread and PollOpen collects the
 * result. Read runs received bytes through the codec and sends its replies, so the negotiation
 * moves on only while the port is read. codecMutex guards the codec, sendMutex the unsent bytes
 * and the order of sends; the two are not held together.
 */
#include "io/net_port.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "io/io_trace.h"
#include "io/modem_lines.h"
#include "io/timeout_timer.h"

using namespace telnet;
using Clock = std::chrono::steady_clock;

namespace {
constexpr const char* raw_prefix = "socket://";
constexpr const char* telnet_prefix = "rfc2217://";
/// Steps in which a connect waits, calling the wait hook between them.
constexpr int wait_step_ms = 50;
/// Longest wait for room to send a write.
constexpr int write_timeout_ms = 5000;
/// Longest wait for room to send the answers owed to the server.
constexpr int reply_timeout_ms = 1000;

// Only `s` is folded, so `prefix` has to be in lower case. A string shorter than the prefix does
// not match.
bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// Cut to whole milliseconds, so 0.9 ms left counts as 0, which the callers take as out of time.
// The floor of 0 also matters to poll, where a negative timeout would wait without limit.
int MillisLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// A name lookup on a thread of its own, so that a slow resolver can be given up on:
/// the thread then finishes alone and frees the result.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    int rc = 0;
    // Freed with the Lookup by whichever holder lets go last, the connect or the lookup thread.
    addrinfo* result = nullptr;
    ~Lookup()
    {
        if (result)
            freeaddrinfo(result);
    }
};
} // namespace

bool IsNetPortName(const std::string& name)
{
    return StartsWithNoCase(name, raw_prefix) || StartsWithNoCase(name, telnet_prefix);
}

// Fills `*address` only when the whole name is valid; a null `address` just tests the name.
bool ParseNetPortName(const std::string& name, NetPortAddress* address)
{
    NetPortAddress a;
    std::string rest;
    if (StartsWithNoCase(name, telnet_prefix)) {
        a.telnet = true;
        rest = name.substr(std::char_traits<char>::length(telnet_prefix));
    } else if (StartsWithNoCase(name, raw_prefix)) {
        rest = name.substr(std::char_traits<char>::length(raw_prefix));
    } else {
        return false;
    }
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        // For "[::1]:4000" the bracket closes at index 4, so the host is the 3 characters from
        // index 1, "::1", and the port starts at index 6. Something has to follow the bracket, and
        // it has to be a colon.
        size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return false;
        a.host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // The last colon splits off the port. In "::1:4000" that leaves the host "::1", whose own
        // colons get it refused below.
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos)
            return false;
        a.host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (a.host.find(':') != std::string::npos)
            return false;  // an IPv6 address needs its brackets
    }
    if (a.host.empty() || port.empty() || port.size() > 5 ||
        a.host.find_first_of(" \t/") != std::string::npos)
        return false;
    // Digits only, and at most five of them by the test above, so std::stol can neither throw nor
    // overflow.
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    long number = std::stol(port);
    if (number < 1 || number > 65535)
        return false;
    // Written back from the number, which drops leading zeros: "00023" becomes "23".
    a.port = std::to_string(number);
    if (address)
        *address = a;
    return true;
}

// Puts back the brackets the parser took off, so that the colon before the port stays unambiguous
// for an IPv6 host. A name that does not parse gives an empty string.
std::string NetPortHostPort(const std::string& name)
{
    NetPortAddress a;
    if (!ParseNetPortName(name, &a))
        return std::string();
    if (a.host.find(':') != std::string::npos)
        return "[" + a.host + "]:" + a.port;
    return a.host + ":" + a.port;
}

NetPort::~NetPort()
{
    Close();
}

// Ends a connect under way as well as an open connection, and may be called repeatedly. StartOpen,
// Adopt on failure and the destructor rely on that.
int NetPort::Close()
{
    if (pending) {  // a background connect still running ends alone
        // The job's mutex settles who closes a socket nobody took: this call when the connect has
        // ended, otherwise the connect thread, which finds `abandoned` set. The lock has to be
        // released before the reset below, since the mutex lives in the job.
        std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->done && pending->sock >= 0)
            ::close(pending->sock);
        pending->abandoned = true;
    }
    pending.reset();
    if (sock < 0)
        return 0;
    ::close(sock);
    sock = -1;
    return 0;
}

namespace {
/// Resolves and connects within `timeout_ms`, calling `keep_waiting` (may be empty) between
/// waits; the connected socket, or -1 with `*failure` set.
int ConnectSocket(const NetPortAddress& address, int timeout_ms,
                  const std::function<bool()>& keep_waiting, PortStatus* failure)
{
    auto KeepWaiting = [&] { return !keep_waiting || keep_waiting(); };
    // One deadline for the lookup and all the addresses together: a lookup that takes 3 s of a 10
    // s limit leaves 7 s for connecting.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

    // Shared with the thread, so that returning early here leaves the mutex and the result alive
    // for as long as getaddrinfo still runs. Host and port are copied into the thread for the same
    // reason.
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host = address.host, port = address.port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->rc = r;
            lookup->result = result;
            lookup->done = true;
            lookup->done_signal.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        *failure = {PortResult::Failed, EAGAIN};
        return -1;
    }
    {
        std::unique_lock<std::mutex> lock(lookup->mutex);
        while (!lookup->done) {
            int left = MillisLeft(deadline);
            if (left == 0) {
                *failure = {PortResult::UnknownHost, ETIMEDOUT};
                return -1;
            }
            // Waits in steps of at most 50 ms, so a caller that wants to stop is heard soon even
            // while the resolver is silent.
            lookup->done_signal.wait_for(lock, std::chrono::milliseconds(std::min(left, wait_step_ms)));
            if (!lookup->done) {
                // The hook runs without the lock, so the lookup thread can deliver its result
                // meanwhile; the loop tests `done` again afterwards.
                lock.unlock();
                bool go_on = KeepWaiting();
                lock.lock();
                if (!go_on) {
                    *failure = {PortResult::Failed, ECANCELED};
                    return -1;
                }
            }
        }
        // A temporary resolver failure (EAI_AGAIN) is reported as a timeout; other lookup errors
        // have no errno to match and give 0.
        if (lookup->rc != 0) {
            *failure = {PortResult::UnknownHost, lookup->rc == EAI_AGAIN ? ETIMEDOUT : 0};
            return -1;
        }
    }

    // Each address in turn (a name may have an IPv6 and an IPv4 one, only one served).
    int last_error = ECONNREFUSED;
    for (addrinfo* ai = lookup->result; ai; ai = ai->ai_next) {
        // Non-blocking, so that connect returns at once and the wait below can be bounded and
        // cancelled. The socket stays that way, which is also why recv in Read does not wait.
        // SOCK_CLOEXEC keeps it out of programs started by this process.
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         ai->ai_protocol);
        if (s < 0) {
            last_error = errno;
            continue;
        }
        int r = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        int error = r == 0 ? 0 : errno;
        // A connect interrupted by a signal goes on in the kernel, so EINTR is waited out like
        // EINPROGRESS; calling connect again would not restart it.
        while (error == EINPROGRESS || error == EINTR) {
            int left = MillisLeft(deadline);
            if (left == 0) {
                error = ETIMEDOUT;
                break;
            }
            pollfd p{s, POLLOUT, 0};
            int n = ::poll(&p, 1, std::min(left, wait_step_ms));
            if (n > 0) {
                // A writable socket only says that the attempt has ended. SO_ERROR says how: 0
                // leaves the loop as connected, another value as the reason of the failure.
                socklen_t size = sizeof error;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            } else if (n < 0 && errno != EINTR) {
                error = errno;
            } else if (!KeepWaiting()) {
                // Reached after a step without an event or an interrupted poll. While the hook
                // agrees, `error` keeps its value and the loop goes round again.
                error = ECANCELED;
            }
        }
        if (error == 0) {
            int on = 1;
            // Keystrokes go at once; a vanished peer is noticed within half a minute.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            // The first probe goes after 10 idle seconds, then one every 5; three without an
            // answer end the connection after about 10 + 3 * 5 = 25 seconds.
            int idle = 10, interval = 5, count = 3;
            setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
            return s;
        }
        ::close(s);
        last_error = error;
        // The deadline and a cancel apply to the whole connect, so neither goes on to another
        // address. A refused connection does.
        if (error == ETIMEDOUT || error == ECANCELED)
            break;
    }
    *failure = {PortResult::Failed, last_error};
    return -1;
}
} // namespace

bool NetPort::StartOpen(const char* name, void* newSettings, NetPortAddress& address)
{
    // Closing comes first, so the port is closed even when the name turns out to be bad. Null
    // settings keep those of before.
    Close();
    if (newSettings)
        settings = *static_cast<const SerialSettings*>(newSettings);
    return name && ParseNetPortName(name, &address);
}

PortStatus NetPort::Open(const char* name, void* newSettings)
{
    NetPortAddress address;
    if (!StartOpen(name, newSettings, address))
        return {PortResult::BadName, EINVAL};
    PortStatus failure;
    // Blocks for up to `connectTimeout`; the wait hook runs on this thread between the steps and
    // can end the wait by returning false.
    int s = ConnectSocket(address, connectTimeout, waitHook, &failure);
    if (s < 0)
        return failure;
    return Adopt(s, name, address.telnet);
}

PortStatus NetPort::BeginOpen(const char* name, void* newSettings)
{
    NetPortAddress address;
    if (!StartOpen(name, newSettings, address))
        return {PortResult::BadName, EINVAL};
    // The thread gets the job and copies of the address and the timeout, but not `this`, so the
    // port may be closed or destroyed while the connect runs. It gets no wait hook either, which
    // would otherwise run on the wrong thread; Close abandons the job instead.
    auto job = std::make_shared<PendingConnect>();
    job->name = name;
    job->telnet = address.telnet;
    try {
        std::thread([job, address, timeout = connectTimeout] {
            PortStatus failure;
            int s = ConnectSocket(address, timeout, nullptr, &failure);
            std::lock_guard<std::mutex> lock(job->mutex);
            // Tested under the same mutex under which Close sets it, so the socket is either
            // handed over or closed here, not both.
            if (job->abandoned) {
                if (s >= 0)
                    ::close(s);
                return;
            }
            job->sock = s;
            job->failure = failure;
            job->done = true;
        }).detach();
    } catch (const std::system_error&) {
        return {PortResult::Failed, EAGAIN};
    }
    pending = job;
    // Ok means only that the connect has started; its outcome comes from PollOpen.
    return PortResult::Ok;
}

// To be called repeatedly after BeginOpen: Connecting until the thread has ended, then the outcome
// once. After that nothing is pending and a further call fails with EINVAL.
PortStatus NetPort::PollOpen()
{
    if (!pending)
        return {PortResult::Failed, EINVAL};
    int s;
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        if (!pending->done)
            return PortResult::Connecting;
        s = pending->sock;
    }
    // The job leaves `pending` before Adopt runs. Adopt calls Close when its first send fails, and
    // Close would otherwise close the same socket a second time through the job.
    std::shared_ptr<PendingConnect> job = std::move(pending);
    if (s < 0)
        return job->failure;
    return Adopt(s, job->name.c_str(), job->telnet);
}

// Takes ownership of the connected socket `s`. A raw connection is ready at once; for telnet the
// opening negotiation has to go out too, and if that fails the socket is closed again.
PortStatus NetPort::Adopt(int s, const char* name, bool isTelnet)
{
    sock = s;
    telnet = isTelnet;
    std::snprintf(devname, sizeof devname, "%s", name);
    std::fill(std::begin(errorCounters), std::end(errorCounters), 0);
    std::fill(std::begin(openCounts), std::end(openCounts), 0);
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        // Bytes owed to an earlier connection must not reach the new one.
        unsent.clear();
    }
    // The output lines as last asked for, which ToggleLines goes by. With hardware flow control
    // RTS is not set by hand, so it is neither noted here nor commanded below.
    lineState = LINE_DTR;
    if (!settings.rtscts)
        lineState |= LINE_RTS;
    if (!telnet)
        return PortResult::Ok;

    std::string out;
    {
        std::lock_guard<std::mutex> lock(codecMutex);
        out = codec.Start();
        // Held until the server agrees to port control, then sent in this order.
        std::string none;
        codec.SetBaudrate(static_cast<uint32_t>(settings.baudrate), none);
        codec.SetDataSize(settings.wordlen, none);
        codec.SetParity(settings.parity, none);
        codec.SetStopSize(settings.stopbits, none);
        // Hardware flow control wins when both kinds are set.
        codec.SetControl(settings.rtscts    ? CONTROL_FLOW_HARDWARE
                         : settings.xonxoff ? CONTROL_FLOW_XONXOFF
                                            : CONTROL_FLOW_NONE,
                         none);
        codec.SetControl(CONTROL_DTR_ON, none);
        if (!settings.rtscts)
            codec.SetControl(CONTROL_RTS_ON, none);
        codec.SetModemStateMask(0xFF, none);
        // Asks the server to report the four errors that TakeErrorFlags turns into flags; an error
        // kind added there has to be added to this mask.
        codec.SetLineStateMask(LINE_STATE_OVERRUN | LINE_STATE_PARITY | LINE_STATE_FRAMING |
                                   LINE_STATE_BREAK,
                               none);
    }
    if (!SendRaw(out, reply_timeout_ms)) {
        // Kept before Close, whose system calls may overwrite errno.
        const int reason = errno;
        Close();
        return {PortResult::Failed, reason};
    }
    return PortResult::Ok;
}

int NetPort::IsOpen()
{
    return sock >= 0 ? 1 : 0;
}

// Does not wait for data: put-back bytes come first, then whatever the socket holds. 0 means
// nothing yet, and a connection closed by the server is an error, not 0.
int NetPort::Read(char* buf, size_t len)
{
    size_t fromFifo = TakeFromFifo(buf, len);
    len -= fromFifo;
    // Also covers a request for 0 bytes: recv would return 0 for it, which would look like a
    // closed connection below.
    if (len == 0)
        return static_cast<int>(fromFifo);
    // Put-back bytes already moved into `buf` must not be lost to a failure: with 3 of them a
    // closed connection returns 3, without any it returns -1.
    const int failed = fromFifo > 0 ? static_cast<int>(fromFifo) : -1;
    if (sock < 0)
        return failed;
    // The cap leaves room for the 256 bytes the put-back store can add, so the sum fits the int
    // result.
    ssize_t n = ::recv(sock, buf + fromFifo, std::min<size_t>(len, INT_MAX - 256), 0);
    if (n == 0) {
        errno = ECONNRESET;  // the server closed the connection
        return failed;
    }
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR
                   ? static_cast<int>(fromFifo)
                   : failed;
    size_t data = static_cast<size_t>(n);
    if (telnet) {
        std::string replies;
        {
            std::lock_guard<std::mutex> lock(codecMutex);
            // Decodes in place and gives the number of data bytes left. That can be 0 when telnet
            // commands were all that came, and Read then returns 0 like an empty read.
            data = codec.Decode(buf + fromFifo, data, replies);
        }
        if (!replies.empty() && !SendRaw(replies, reply_timeout_ms))
            return failed;
    }
    if (data > 0)
        TraceIo(devname, IoDirection::In, buf + fromFifo, data);
    return static_cast<int>(fromFifo + data);
}

// Sends what is owed, then `bytes`. With `none_sent` null the bytes are owed from the start:
// running out of time stores the rest and still gives true. With it given, a write of which no
// byte went is not stored; the call gives false with `*none_sent` true, and the caller may offer
// it again. Other failures give false with `*none_sent` false. The lock is held throughout, so
// concurrent senders cannot mix their bytes.
bool NetPort::SendRaw(const std::string& bytes, int timeout_ms, bool* none_sent)
{
    std::lock_guard<std::mutex> lock(sendMutex);
    if (none_sent)
        *none_sent = false;
    if (sock < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // What an earlier send left over goes first, so the stream stays in order.
    const std::string* parts[2] = {&unsent, &bytes};
    size_t done[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string& part = *parts[i];
        while (done[i] < part.size()) {
            // MSG_NOSIGNAL turns a broken connection into an error return, where SIGPIPE would by
            // default end the process.
            ssize_t n = ::send(sock, part.data() + done[i], part.size() - done[i],
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done[i] += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            int left = MillisLeft(deadline);
            pollfd p{sock, POLLOUT, 0};
            // An interrupted poll goes round to send again, still bounded by the deadline.
            if (left == 0 || ::poll(&p, 1, left) == 0) {
                // Out of time: what was begun is owed in full; a write not begun is not.
                unsent.erase(0, done[0]);
                // When 4 of 10 bytes went, the other 6 are kept and lead the next send. Dropping
                // them could cut a telnet sequence in half and would leave the caller unsure what
                // to repeat.
                if (i == 1 && done[1] > 0)
                    unsent.append(bytes, done[1], std::string::npos);
                else if (none_sent)
                    *none_sent = true;
                else
                    unsent += bytes;  // answers to the server are always owed
                errno = ETIMEDOUT;
                // True when the bytes were taken over, sent or stored; false when the caller still
                // has them.
                return none_sent == nullptr || done[1] > 0;
            }
        }
    }
    unsent.clear();
    return true;
}

// Takes the block whole or not at all: its length once it is sent or partly owed, 0 when the
// caller should offer the same data again, -1 when the connection is closed or broken. It can
// block for up to `write_timeout_ms`.
int NetPort::Write(const char* buf, size_t len)
{
    if (sock < 0)
        return -1;
    if (len == 0)
        return 0;
    // Keeps the count within the int result; a longer block is taken only up to this length, and
    // the caller goes on from there.
    len = std::min<size_t>(len, INT_MAX / 2);
    scratch.clear();
    if (telnet) {
        std::lock_guard<std::mutex> lock(codecMutex);
        // The server asked for a pause, so nothing is encoded or sent and the caller tries again
        // later.
        if (codec.FlowSuspended())
            return 0;
        codec.Encode(buf, len, scratch);
    } else {
        scratch.assign(buf, len);
    }
    bool none = false;
    if (SendRaw(scratch, write_timeout_ms, &none)) {
        // Traces the caller's bytes before telnet encoding, as Read traces them after decoding, so
        // both directions show plain data.
        TraceIo(devname, IoDirection::Out, buf, len);
        return static_cast<int>(len);
    }
    return none ? 0 : -1;
}

// The way for a telnet command to go out after the open. `make` runs with codecMutex held, so it
// must use the codec it is given and not call methods of the port that take that lock. Ok means
// sent, owed in `unsent` or held by the codec, not that the server has obeyed.
PortResult NetPort::SendCommand(const std::function<void(TelnetCodec&, std::string&)>& make)
{
    if (sock < 0 || !telnet)
        return PortResult::Failed;
    std::string out;
    {
        std::lock_guard<std::mutex> lock(codecMutex);
        if (codec.GetPortControl() == TelnetCodec::PortControl::Refused)
            return PortResult::Failed;
        make(codec, out);
    }
    if (out.empty())
        return PortResult::Ok;  // held until the server agrees
    return SendRaw(out, reply_timeout_ms) ? PortResult::Ok : PortResult::Failed;
}

// A raw connection answers Refused, so callers need no separate test for it.
TelnetCodec::PortControl NetPort::GetPortControl()
{
    if (!telnet)
        return TelnetCodec::PortControl::Refused;
    std::lock_guard<std::mutex> lock(codecMutex);
    return codec.GetPortControl();
}

uint32_t NetPort::ServerBaudrate()
{
    std::lock_guard<std::mutex> lock(codecMutex);
    return telnet ? codec.ServerBaudrate() : 0;
}

int NetPort::ServerParity()
{
    std::lock_guard<std::mutex> lock(codecMutex);
    // The codec's values start at 1 and the result at 0, so 3 comes back as 2. A value of 0 or
    // less, or a raw connection, gives -1.
    return telnet && codec.ServerParity() > 0 ? codec.ServerParity() - 1 : -1;
}

PortResult NetPort::SetLines(int lines)
{
    // With both lines named, the result is that of the RTS command, the later one.
    PortResult result = PortResult::Failed;  // with neither line named no command goes
    if (lines & LINE_DTR) {
        result = SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_DTR_ON, o); });
        lineState |= LINE_DTR;
    }
    if (lines & LINE_RTS) {
        result = SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_RTS_ON, o); });
        lineState |= LINE_RTS;
    }
    return result;
}

PortResult NetPort::ClearLines(int lines)
{
    PortResult result = PortResult::Failed;
    if (lines & LINE_DTR) {
        result = SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_DTR_OFF, o); });
        lineState &= ~LINE_DTR;
    }
    if (lines & LINE_RTS) {
        result = SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_RTS_OFF, o); });
        lineState &= ~LINE_RTS;
    }
    return result;
}

PortResult NetPort::ToggleLines(int lines)
{
    PortResult result = PortResult::Failed;
    // Each line is turned by its own state: with DTR on and RTS off, toggling both switches DTR
    // off and RTS on.
    for (int line : {LINE_DTR, LINE_RTS}) {
        if (!(lines & line))
            continue;
        result = (lineState & line) ? ClearLines(line) : SetLines(line);
    }
    return result;
}

// Input lines only; DTR and RTS are not part of it. A closed port gives -1. A raw connection, or a
// codec without a modem state (negative), gives 0, no line on.
int NetPort::GetLineState()
{
    if (sock < 0)
        return -1;
    if (!telnet)
        return 0;
    int modem;
    {
        std::lock_guard<std::mutex> lock(codecMutex);
        modem = codec.ModemState();
    }
    if (modem < 0)
        return 0;
    return InputLinesFromModemState(modem);
}

// A telnet port shows word length, parity letter, stop bits, rate and address, a raw one "TCP
// host:4000". The result is the number of characters stored, without the terminator.
int NetPort::SettingsText(char* buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    const std::string where = NetPortHostPort(devname);
    int n = telnet ? std::snprintf(buf, size, "%i%c%i %i %s", static_cast<int>(settings.wordlen),
                                   ParityLetter(settings.parity),
                                   static_cast<int>(settings.stopbits), settings.baudrate,
                                   where.c_str())
                   : std::snprintf(buf, size, "TCP %s", where.c_str());
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text needs, not what it stored: a text of 20 characters
    // in a buffer of 8 is reported as 7.
    return std::min(n, static_cast<int>(std::min<size_t>(size - 1, INT_MAX)));
}

// Blocks the calling thread for 250 ms per unit, with 0 or less taken as one. The break is
// switched off only if the command to switch it on was accepted.
PortResult NetPort::SendBreak(int units)
{
    if (units <= 0)
        units = 1;
    if (SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_BREAK_ON, o); }) !=
        PortResult::Ok)
        return PortResult::Failed;
    // Multiplied as long long, since the product overflows an int from about 8.6 million units; 3
    // units give 750 ms.
    SleepMs(static_cast<unsigned int>(std::min<long long>(units * 250LL, UINT_MAX)));
    return SendCommand([](TelnetCodec& c, std::string& o) { c.SetControl(CONTROL_BREAK_OFF, o); });
}

PortResult NetPort::ChangeBaudrate(int rate)
{
    static const int accepted[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                   57600, 115200, 230400, 460800, 921600};
    if (std::find(std::begin(accepted), std::end(accepted), rate) == std::end(accepted))
        return PortResult::Failed;
    // The rate is stored only after the command was accepted, so SettingsText keeps showing the
    // old one after a failure.
    if (SendCommand([rate](TelnetCodec& c, std::string& o) {
            c.SetBaudrate(static_cast<uint32_t>(rate), o);
        }) != PortResult::Ok)
        return PortResult::Failed;
    settings.baudrate = rate;
    return PortResult::Ok;
}

// Moves the codec's line errors into flags and adds them to the counts since the open. The error
// queries all come through here, which keeps those counts complete whichever query took the
// errors. One call adds at most 1 per kind: framing and parity together give 2 + 8 = 10 and raise
// openCounts[1] and openCounts[3].
int NetPort::TakeErrorFlags()
{
    int errors = 0;
    if (telnet) {
        std::lock_guard<std::mutex> lock(codecMutex);
        errors = codec.TakeLineErrors();
    }
    // Bit 0 break, 1 framing, 2 overrun, 3 parity, as the serial port counts them.
    const int flags = ((errors & LINE_STATE_BREAK) ? 1 : 0) |
                      ((errors & LINE_STATE_FRAMING) ? 2 : 0) |
                      ((errors & LINE_STATE_OVERRUN) ? 4 : 0) |
                      ((errors & LINE_STATE_PARITY) ? 8 : 0);
    for (int i = 0; i < 4; ++i)
        if (flags & (1 << i))
            ++openCounts[i];
    return flags;
}

PortResult NetPort::ErrorCountsSinceOpen(int* out)
{
    if (sock < 0 || !out)
        return PortResult::Failed;
    // Without agreed port control no line errors are reported, and zeros would wrongly read as a
    // line without errors.
    if (GetPortControl() != TelnetCodec::PortControl::Agreed)
        return PortResult::NotAvailable;
    // Called for its effect on openCounts: errors that came since the last query are counted
    // before the copy. `out` needs room for four ints.
    TakeErrorFlags();
    std::copy(std::begin(openCounts), std::end(openCounts), out);
    return PortResult::Ok;
}

IoctlResult NetPort::Ioctl(int request, void* arg)
{
    if (request == IOCTL_RESET)
        return SendBreak(0) == PortResult::Ok ? IoctlResult::Ok : IoctlResult::Failed;
    // Handled before the range test, because its code lies just past IOCTL_SERIAL_GET_INQUEUE, the
    // last one the range lets through.
    if (request == IOCTL_SERIAL_GET_ERROR_COUNTS)
        return ErrorCountsResult(ErrorCountsSinceOpen(static_cast<int*>(arg)));
    if (request < IOCTL_SERIAL_GET_ERRORS || request > IOCTL_SERIAL_GET_INQUEUE)
        return IoctlResult::Failed;
    if (!arg || sock < 0)
        return IoctlResult::Failed;
    int* out = static_cast<int*>(arg);
    // Counts the bytes waiting in the kernel: put-back bytes are not among them, and on a telnet
    // connection undecoded command bytes are, so Read may give fewer.
    if (request == IOCTL_SERIAL_GET_INQUEUE) {
        int count = 0;
        if (::ioctl(sock, FIONREAD, &count) != 0)
            return IoctlResult::Failed;
        *out = count;
        return IoctlResult::Ok;
    }
    const int flags = TakeErrorFlags();
    if (request == IOCTL_SERIAL_GET_ERRORS) {
        for (int i = 0; i < 4; ++i) {
            if (flags & (1 << i))
                ++errorCounters[i];
            out[i] = errorCounters[i];
        }
        return IoctlResult::Ok;
    }
    // The request codes follow the order of the flag bits: IOCTL_SERIAL_GET_OVERRUN gives kind 2,
    // and flags of 4 shifted right by 2 give 1. Reordering either breaks this.
    int kind = request - IOCTL_SERIAL_GET_BREAK;
    int set = (flags >> kind) & 1;
    errorCounters[kind] += set;
    *out = set;
    return IoctlResult::Ok;
}
