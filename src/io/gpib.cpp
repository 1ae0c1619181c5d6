#include "io/gpib.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "io/gpib_driver.h"
#include "io/io_trace.h"
#include "io/timeout_timer.h"

namespace {

/// Mnemonics of the driver's error codes.
struct ErrorName {
    int code;
    const char* text;
};
const ErrorName error_names[] = {
    {0, "EDVR"},   {1, "ECIC"},   {2, "ENOL"},   {3, "EADR"},   {4, "EARG"},   {5, "ESAC"},
    {6, "EABO"},   {7, "ENEB"},   {10, "EOIP"},  {11, "ECAP"},  {12, "EFSO"},  {14, "EBUS"},
    {15, "ESTB"},  {16, "ESRQ"},  {20, "ETAB"},  {247, "EINT"}, {248, "EWMD"}, {249, "EVDD"},
    {250, "EOVR"}, {251, "ESML"}, {252, "ECFG"}, {253, "ETMR"}, {254, "ESLC"}, {255, "EBRK"},
};

/// Copies `text` into `buf` truncated to `size` bytes with the terminating zero; the
/// characters copied.
int CopyText(char* buf, size_t size, const char* text)
{
    if (!buf || size == 0)
        return 0;
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

/// An asynchronous transfer has ended when the driver reports an error or completion.
bool Ended(int status)
{
    return (status & (ni488::ERR | ni488::CMPL)) != 0;
}

} // namespace

int GpibTimeoutCodeFor(unsigned int ms)
{
    // Lower bound of each code from the longest down: above 1000000 ms is 1000 s, ...
    static const struct {
        unsigned int above;
        int code;
    } table[] = {
        {1000000, ni488::T1000s}, {300000, ni488::T300s}, {100000, ni488::T100s},
        {30000, ni488::T30s},     {10000, ni488::T10s},   {3000, ni488::T3s},
        {1000, ni488::T1s},       {300, ni488::T300ms},   {100, ni488::T100ms},
        {30, ni488::T30ms},       {10, ni488::T10ms},     {3, ni488::T3ms},
        {1, ni488::T1ms},
    };
    for (const auto& row : table)
        if (ms > row.above)
            return row.code;
    return ni488::TNONE;
}

long long GpibTimeoutMs(int code)
{
    static const long long ms[] = {0,    0,    0,     0,     0,      1,      3,      10,     30,
                                   100,  300,  1000,  3000,  10000,  30000,  100000, 300000,
                                   1000000};
    if (code < 0 || code > ni488::T1000s)
        code = ni488::T1000s;
    // The microsecond codes round up to a millisecond.
    return code >= ni488::T10us && code <= ni488::T300us ? 1 : ms[code];
}

bool GpibBoardPresent(int board)
{
    // Reading the bus lines asks the board alone: no device is addressed, nothing is sent.
    short lines = 0;
    ni488::iblines(board, &lines);
    return (ni488::ThreadIbsta() & ni488::ERR) == 0;
}

wxGPIB_x::wxGPIB_x() = default;

const char* wxGPIB_x::ClassName()
{
    return "wxGPIB";
}

int wxGPIB_x::IsOpen()
{
    return descriptor >= 0 ? 1 : 0;
}

void wxGPIB_x::RecordStatus()
{
    lastStatus = ni488::ThreadIbsta();
    lastError = ni488::ThreadIberr();
    lastCount = ni488::ThreadIbcnt();
}

bool wxGPIB_x::PendingEnded()
{
    ni488::ibwait(descriptor, 0);
    if (!Ended(ni488::ThreadIbsta()))
        return false;
    pending = 0;
    RecordStatus();
    return true;
}

void wxGPIB_x::ReleaseBuffers()
{
    readBuffer.reset();
    readSize = 0;
    writeBuffer.reset();
}

void wxGPIB_x::CancelPending()
{
    if (pending == 0)
        return;
    ni488::ibstop(descriptor);
    pending = 0;
    ReleaseBuffers();
}

size_t wxGPIB_x::TakeHeld(char* buf, size_t len)
{
    const size_t n = std::min(len, held.size() - heldFrom);
    std::memcpy(buf, held.data() + heldFrom, n);
    heldFrom += n;
    if (heldFrom == held.size()) {
        held.clear();
        heldFrom = 0;
    }
    return n;
}

void wxGPIB_x::DropHeld()
{
    held.clear();
    heldFrom = 0;
}

void wxGPIB_x::KeepReceived()
{
    const size_t received = std::min(static_cast<size_t>(std::max(lastCount, 0)), readSize);
    held.append(readBuffer.get(), received);
    if (received > 0)
        TraceIo(TraceName(), IoDirection::In, readBuffer.get(), received);
    ReleaseBuffers();
}

bool wxGPIB_x::AwaitPending()
{
    if (pending == 0)
        return true;
    // The driver ends a transfer at the descriptor's time limit; one without a limit is
    // given a fixed span before it is cancelled, so that nothing waits for ever.
    const long long limitMs = GpibTimeoutMs(settings.timeout);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(limitMs > 0 ? limitMs + 1000 : 10000);
    const int kind = pending;
    while (!PendingEnded()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            CancelPending();
            RecordStatus();
            return false;
        }
        SleepMs(1);
    }
    if (kind == 1)
        KeepReceived();
    else
        ReleaseBuffers();
    return true;
}

int wxGPIB_x::Read(char* buf, size_t len)
{
    size_t fromFifo = TakeFromFifo(buf, len);
    if (fromFifo > 0)
        return static_cast<int>(fromFifo);
    if (!held.empty())
        return static_cast<int>(TakeHeld(buf, len));
    if (!IsOpen() || len == 0)
        return 0;

    // A write in progress is followed here: once it has ended, reading goes on.
    if (pending == 2) {
        if (!PendingEnded())
            return 0;
        ReleaseBuffers();
    }

    if (pending == 0) {
        char spr = 0;
        ni488::ibrsp(descriptor, &spr);
        if (spr & 0x40)
            serviceRequest = static_cast<unsigned char>(spr);
        if (spr & ni488::MAV) {
            readBuffer.reset(new char[len]());
            readSize = len;
            ni488::ibrda(descriptor, readBuffer.get(), len);
            pending = 1;
        }
    }
    if (pending != 1)
        return 0;

    if (!PendingEnded())
        return 0;
    // What does not fit a shorter request waits for the next call, however long it is.
    KeepReceived();
    return static_cast<int>(TakeHeld(buf, len));
}

int wxGPIB_x::Write(const char* buf, size_t len)
{
    if (!IsOpen() || len == 0)
        return 0;
    // One transfer at a time: the earlier one ends (a read's bytes are kept) before this
    // write starts, so that no count of an earlier write is taken for this one.
    AwaitPending();
    writeBuffer.reset(new char[len]);
    std::memcpy(writeBuffer.get(), buf, len);
    ni488::ibwrta(descriptor, writeBuffer.get(), len);
    if (!(ni488::ThreadIbsta() & ni488::ERR))
        TraceIo(TraceName(), IoDirection::Out, buf, len);
    if (ni488::ThreadIbsta() & ni488::ERR) {
        // The driver refused to start it: nothing was taken.
        RecordStatus();
        ReleaseBuffers();
        return 0;
    }
    pending = 2;
    return static_cast<int>(std::min(len, static_cast<size_t>(INT_MAX)));
}

bool wxGPIB_x::WriteEnded(int* count)
{
    if (pending != 2)
        return true;
    if (!PendingEnded())
        return false;
    ReleaseBuffers();
    if (count)
        *count = lastCount;
    return true;
}

IoctlResult wxGPIB_x::Ioctl(int request, void* arg)
{
    int* value = static_cast<int*>(arg);
    switch (request) {
    case IOCTL_RESET:
        if (!IsOpen())
            return IoctlResult::Failed;
        CancelPending();
        ni488::ibclr(descriptor);
        return IoctlResult::Ok;
    case IOCTL_GPIB_SERIAL_POLL: {
        if (!IsOpen())
            return IoctlResult::Closed;
        if (!value)
            return IoctlResult::Failed;
        // The driver refuses a poll while a write is in progress: the last byte stands.
        if (pending != 2 || WriteEnded()) {
            char spr = 0;
            ni488::ibrsp(descriptor, &spr);
            lastPoll = spr;
        }
        *value = static_cast<signed char>(lastPoll);
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_GET_STATUS:
        if (!value)
            return IoctlResult::Failed;
        *value = lastStatus;
        return IoctlResult::Ok;
    case IOCTL_GPIB_GET_ERROR:
        if (!value)
            return IoctlResult::Failed;
        *value = lastError;
        return IoctlResult::Ok;
    case IOCTL_GPIB_GET_LINES: {
        if (!IsOpen() || !value)
            return IoctlResult::Failed;
        short lines = 0;
        ni488::iblines(board, &lines);
        *value = lines;
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_SET_TIMEOUT:
        if (!IsOpen() || !value)
            return IoctlResult::Failed;
        ni488::ibtmo(descriptor, GpibTimeoutCodeFor(static_cast<unsigned int>(*value)));
        return IoctlResult::Ok;
    case IOCTL_GPIB_GO_LOCAL:
        if (!IsOpen())
            return IoctlResult::Failed;
        ni488::ibloc(descriptor);
        return IoctlResult::Ok;
    case IOCTL_GPIB_REMOTE_ENABLE: {
        if (!IsOpen())
            return IoctlResult::Failed;
        ni488::ibsre(board, 1);
        // The device's listen address (and its secondary address): with REN asserted that
        // puts it in remote. Never a raw address byte, which would be a bus command.
        char command[2];
        size_t count = 0;
        command[count++] = static_cast<char>(0x20 | (settings.adr1 & 0x1F));
        if (settings.adr2 != 0)
            command[count++] = static_cast<char>(0x60 | (settings.adr2 & 0x1F));
        ni488::ibcmd(board, command, count);
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_INTERFACE_CLEAR:
        ni488::ibsic(board);
        return IoctlResult::Ok;
    case IOCTL_GPIB_TRIGGER:
        if (!IsOpen())
            return IoctlResult::Failed;
        // Not while a transfer runs on the descriptor: it ends first (a read's bytes stay).
        AwaitPending();
        ni488::ibtrg(descriptor);
        return (ni488::ThreadIbsta() & ni488::ERR) ? IoctlResult::Failed : IoctlResult::Ok;
    default:
        return IoctlResult::Failed;
    }
}

bool wxGPIB_x::Listens(int pad)
{
    if (!IsOpen() || pad < 0 || pad > 30)
        return false;
    const ni488::Addr4882_t list[] = {static_cast<ni488::Addr4882_t>(pad), ni488::NOADDR};
    ni488::Addr4882_t found[1] = {0};
    ni488::FindLstn(board, list, found, 1);
    return !(ni488::ThreadIbsta() & ni488::ERR) && ni488::ThreadIbcnt() > 0;
}

std::string wxGPIB_x::Query(int pad, const std::string& text)
{
    if (!IsOpen() || pad < 0 || pad > 30)
        return "";
    AwaitPending();
    // The device's own secondary address and end-of-string settings where it is the one
    // asked; plain settings elsewhere. One second for each half.
    const bool own = pad == settings.adr1;
    const int ud = ni488::ibdev(board, pad, own ? settings.adr2 : 0, ni488::T1s, 1,
                                own ? settings.EosWord() : 0);
    if (ud < 0)
        return "";
    const int ended = ni488::CMPL | ni488::ERR | ni488::TIMO | ni488::END;
    std::string answer;
    ni488::ibwrta(ud, text.data(), text.size());
    if (!(ni488::ThreadIbsta() & ni488::ERR) && !(ni488::ibwait(ud, ended) & ni488::ERR)) {
        char buf[512] = {};
        ni488::ibrda(ud, buf, sizeof buf);
        if (!(ni488::ThreadIbsta() & ni488::ERR) && !(ni488::ibwait(ud, ended) & ni488::ERR)) {
            const int n = std::min(std::max(ni488::ThreadIbcnt(), 0), static_cast<int>(sizeof buf));
            answer.assign(buf, static_cast<size_t>(n));
        }
    }
    ni488::ibstop(ud);
    ni488::ibonl(ud, 0);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

int wxGPIB_x::ErrorText(char* buf, size_t size)
{
    for (const ErrorName& e : error_names)
        if (e.code == lastError)
            return CopyText(buf, size, e.text);
    return 0;
}

wxGPIB::~wxGPIB()
{
    Close();
}

int wxGPIB::Close()
{
    if (descriptor < 0)
        return 0;
    // The driver must let go of a transfer's buffer before it is released.
    CancelPending();
    DropHeld();
    ni488::ibloc(descriptor);
    ni488::ibonl(descriptor, 0);
    descriptor = -1;
    board = -1;
    return 0;
}

GpibResult wxGPIB::Open(const char* devname, void* newSettings)
{
    // Reopening without Close would leave the old descriptor online.
    Close();
    if (newSettings)
        settings = *static_cast<const GpibSettings*>(newSettings);
    serviceRequest = -1;

    board = -1;
    if (devname && std::strncmp(devname, "gpib1", 5) == 0)
        board = 0;
    else if (devname && std::strncmp(devname, "gpib2", 5) == 0)
        board = 1;
    if (board < 0)
        return GpibResult::BadBoard;

    if (static_cast<unsigned int>(settings.timeout) > ni488::T1000s)
        settings.timeout = ni488::T1000s;

    descriptor = ni488::ibdev(board, settings.adr1, settings.adr2, settings.timeout,
                              settings.eot, settings.EosWord());
    if (descriptor < 0)
        return GpibResult::NoController;

    short listener = 0;
    ni488::ibln(board, settings.adr1, 0, &listener);
    if (!listener) {
        Close();
        return GpibResult::NoListener;
    }

    ni488::ibclr(descriptor);
    RecordStatus();
    std::snprintf(traceName, sizeof traceName, "gpib%d:%d", board + 1, settings.adr1);
    return GpibResult::Ok;
}

int wxGPIB::SettingsText(char* buf, size_t size)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s GPIB%i", settings.Text().c_str(), board);
    return CopyText(buf, size, text);
}
