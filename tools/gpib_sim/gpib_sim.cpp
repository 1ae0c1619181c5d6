// A simulated GPIB board 0 ("gpib1") with instruments, behind the NI-488.2 calls.
//
// Environment:
//   GPIB_SIM_ADDRESSES  primary addresses of the instruments, e.g. "1,5" (default "1")
//   GPIB_SIM_DELAY_MS   time an asynchronous read or write takes (default 20)
//   GPIB_SIM_WRITE_DELAY_MS  time an asynchronous write takes (default GPIB_SIM_DELAY_MS)
//   GPIB_SIM_LOG        file to which every call is appended as one line: the function's
//                       name and its arguments (descriptors, addresses, command and write
//                       bytes in hex), e.g. "ibdev 0 1 0 12 1 0", "ibcmd 0 21"
//
// Board descriptors are the board indexes 0 and 1 (only board 0 exists); device
// descriptors from ibdev start at 16. An asynchronous transfer ends when ibwait looks at
// it after its time has come, as with a real driver, which needs such a call to finish
// it; ibstop and ibonl cancel it. A read that has not ended within the descriptor's time
// limit ends with ERR, TIMO and EABO: so with a GPIB_SIM_DELAY_MS above the time limit
// every read times out, as a real instrument that slow would. The caller's buffer is touched only then. Status, error and
// count are kept per thread (ThreadIbsta, ThreadIberr, ThreadIbcnt). FindLstn lists the
// addresses where an instrument is; ibtrg is accepted and logged.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_instrument.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

enum {
    CIC = 0x0020, ATN = 0x0010, CMPL = 0x0100, END = 0x2000, TIMO = 0x4000, ERR = 0x8000,
};
enum { EDVR = 0, EARG = 4, EABO = 6, ENEB = 7, EOIP = 10, ENOL = 2 };
enum { IbcTMO = 0x3, IbcSRE = 0xB };
enum { IbaPAD = 0x1, IbaSAD = 0x2, IbaTMO = 0x3, IbaEOT = 0x4 };
enum { REOS = 0x0400, BIN = 0x1000 };                     // end-of-string word flags
enum { LINE_REN = 0x10, LINE_ATN = 0x40, ALL_LINES = 0xFF };  // iblines bits
enum { FIRST_DEVICE = 16, DEVICE_SLOTS = 32 };

/// Durations of the timeout codes 0 to 17 in microseconds (0: no limit).
const long long timeout_us[] = {0,        10,        30,        100,        300,
                                1000,     3000,      10000,     30000,      100000,
                                300000,   1000000,   3000000,   10000000,   30000000,
                                100000000, 300000000, 1000000000};

/// An asynchronous transfer of a device descriptor.
struct Transfer {
    int kind = 0;                 ///< 0 none, 1 read, 2 write
    void* readTo = nullptr;       ///< the caller's buffer of a read
    const void* writeFrom = nullptr;  ///< the caller's data of a write
    size_t count = 0;
    Clock::time_point started;
};

/// A descriptor from ibdev.
struct Device {
    bool used = false;
    int pad = 0, sad = 0, tmo = 0, eot = 1, eos = 0;
    Transfer io;
    int status = CMPL;  ///< status word of the last ended transfer
    int error = 0;
    int count = 0;
};

struct Bus {
    std::vector<SimInstrument> instruments;
    Device devices[DEVICE_SLOTS];
    bool ren = false;  ///< remote enable asserted
    bool atn = false;  ///< attention held after command bytes
    Clock::duration delay = std::chrono::milliseconds(20);
    Clock::duration writeDelay = std::chrono::milliseconds(20);
    std::string logFile;  ///< where calls are logged, "" for nowhere
};

std::mutex bus_mutex;

/// The bus, set up from the environment on first use; lock `bus_mutex` around its use.
Bus& TheBus()
{
    static Bus* bus = [] {
        auto* b = new Bus;
        const char* list = std::getenv("GPIB_SIM_ADDRESSES");
        std::string text = list ? list : "1";
        for (char& c : text)
            if (c == ',' || c == ';')
                c = ' ';
        const char* p = text.c_str();
        char* next = nullptr;
        for (long adr = std::strtol(p, &next, 10); next != p; adr = std::strtol(p, &next, 10)) {
            if (adr >= 0 && adr <= 30)
                b->instruments.emplace_back(static_cast<int>(adr));
            p = next;
        }
        if (const char* delay = std::getenv("GPIB_SIM_DELAY_MS"))
            b->delay = std::chrono::milliseconds(std::atoi(delay));
        b->writeDelay = b->delay;
        if (const char* delay = std::getenv("GPIB_SIM_WRITE_DELAY_MS"))
            b->writeDelay = std::chrono::milliseconds(std::atoi(delay));
        if (const char* log = std::getenv("GPIB_SIM_LOG"))
            b->logFile = log;
        return b;
    }();
    return *bus;
}

std::mutex log_mutex;

/// Appends one line to the call log when there is one.
void Log(const std::string& line)
{
    const std::string& file = TheBus().logFile;  // set once, before any call is logged
    if (file.empty())
        return;
    std::lock_guard<std::mutex> lock(log_mutex);
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

/// A call's name and its int arguments, blank-separated.
std::string Call(const char* name, std::initializer_list<long> args)
{
    std::string line = name;
    for (long a : args)
        line += " " + std::to_string(a);
    return line;
}

/// Bytes as two-digit hex numbers, blank-separated.
std::string Hex(const void* buf, long cnt)
{
    std::string text;
    const unsigned char* bytes = static_cast<const unsigned char*>(buf);
    char two[4];
    for (long i = 0; buf && i < cnt; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += (i ? " " : "") + std::string(two);
    }
    return text;
}

SimInstrument* InstrumentAt(Bus& bus, int pad)
{
    for (SimInstrument& i : bus.instruments)
        if (i.Address() == pad)
            return &i;
    return nullptr;
}

/// The status words of this thread's last call.
struct Status {
    int sta = 0;
    int err = 0;
    long cnt = 0;
};
thread_local Status last;

/// A call that went well: the error code of an earlier failure stays, as with the real
/// drivers, where it means something only while ERR is set.
int Done(int sta, long cnt = 0)
{
    last.sta = sta;
    last.cnt = cnt;
    return sta;
}

int Fail(int err, int more = 0)
{
    last = {ERR | more, err, 0};
    return last.sta;
}

Device* DeviceOf(Bus& bus, int ud)
{
    if (ud < FIRST_DEVICE || ud >= FIRST_DEVICE + DEVICE_SLOTS)
        return nullptr;
    Device& dev = bus.devices[ud - FIRST_DEVICE];
    return dev.used ? &dev : nullptr;
}

bool IsBoard(int ud)
{
    return ud == 0;
}

int BoardStatus(const Bus& bus)
{
    return CIC | (bus.atn ? ATN : 0);
}

/// Moves bytes of the instrument's answer into the read buffer until the count, the
/// answer's last byte or a matching end-of-string byte; sets END for the latter two.
void FinishRead(Device& dev, SimInstrument& inst)
{
    char* to = static_cast<char*>(dev.io.readTo);
    size_t n = 0;
    bool end = false;
    const int mask = (dev.eos & BIN) ? 0xFF : 0x7F;
    char ch;
    bool lastByte = false;
    while (n < dev.io.count && inst.Take(&ch, &lastByte)) {
        to[n++] = ch;
        if (lastByte || ((dev.eos & REOS) && ((ch ^ dev.eos) & mask) == 0)) {
            end = true;
            break;
        }
    }
    dev.status = CMPL | (end ? END : 0);
    dev.error = 0;
    dev.count = static_cast<int>(n);
}

/// Ends the transfer of `dev` when its time has come.
void Advance(Bus& bus, Device& dev)
{
    if (dev.io.kind == 0)
        return;
    const Clock::duration elapsed = Clock::now() - dev.io.started;
    SimInstrument* inst = InstrumentAt(bus, dev.pad);
    if (dev.io.kind == 2) {
        if (elapsed < bus.writeDelay)
            return;
        if (inst) {
            inst->Receive(static_cast<const char*>(dev.io.writeFrom), dev.io.count, dev.eot != 0);
            dev.status = CMPL;
            dev.error = 0;
            dev.count = static_cast<int>(dev.io.count);
        } else {
            dev.status = ERR | CMPL;
            dev.error = ENOL;
            dev.count = 0;
        }
    } else if (inst && inst->HasOutput() && elapsed >= bus.delay) {
        FinishRead(dev, *inst);
    } else {
        // Nobody talks: the read is aborted at the device's time limit.
        const long long limit = timeout_us[dev.tmo];
        if (limit == 0 || elapsed < std::chrono::microseconds(limit))
            return;
        dev.status = ERR | TIMO | CMPL;
        dev.error = EABO;
        dev.count = 0;
    }
    dev.io = Transfer();
}

/// Reports the device's status word as the result of this call.
int Report(const Device& dev)
{
    if (dev.io.kind)
        return Done(0);
    if (dev.status & ERR)
        last.err = dev.error;
    return Done(dev.status, dev.count);
}

/// Starts an asynchronous transfer.
int Start(int ud, int kind, void* readTo, const void* writeFrom, long cnt)
{
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    Device* dev = DeviceOf(bus, ud);
    if (!dev)
        return Fail(EDVR);
    if (dev->io.kind)
        return Fail(EOIP);
    if ((!readTo && !writeFrom) || cnt < 0)
        return Fail(EARG);
    dev->io.kind = kind;
    dev->io.readTo = readTo;
    dev->io.writeFrom = writeFrom;
    dev->io.count = static_cast<size_t>(cnt);
    dev->io.started = Clock::now();
    bus.atn = false;  // the board addresses the device and releases ATN for the data
    return Done(0);
}

/// Runs `action` on an idle device descriptor under the lock; the action's status.
template <typename Action>
int WithIdleDevice(int ud, Action action)
{
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    Device* dev = DeviceOf(bus, ud);
    if (!dev)
        return Fail(EDVR);
    if (dev->io.kind)
        return Fail(EOIP);
    return action(bus, *dev);
}

} // namespace

SIM_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    Log(Call("ibdev", {board, pad, sad, tmo, eot, eos}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (board != 0) {
        Fail(ENEB);
        return -1;
    }
    if (pad < 0 || pad > 30 || (sad != 0 && (sad < 0x60 || sad > 0x7E)) || tmo < 0 ||
        tmo > 17) {
        Fail(EARG);
        return -1;
    }
    for (int i = 0; i < DEVICE_SLOTS; ++i) {
        Device& dev = bus.devices[i];
        if (dev.used)
            continue;
        dev = Device();
        dev.used = true;
        dev.pad = pad;
        dev.sad = sad;
        dev.tmo = tmo;
        dev.eot = eot;
        dev.eos = eos;
        Done(CMPL);
        return FIRST_DEVICE + i;
    }
    Fail(EDVR);
    return -1;
}

SIM_EXPORT int ibln(int ud, int pad, int sad, short* listen)
{
    Log(Call("ibln", {ud, pad, sad}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (!IsBoard(ud))
        return Fail(ENEB);
    if (!listen || pad < 0 || pad > 30)
        return Fail(EARG);
    *listen = InstrumentAt(bus, pad) ? 1 : 0;
    return Done(BoardStatus(bus) | CMPL);
}

SIM_EXPORT int ibclr(int ud)
{
    Log(Call("ibclr", {ud}));
    return WithIdleDevice(ud, [](Bus& bus, Device& dev) {
        if (SimInstrument* inst = InstrumentAt(bus, dev.pad))
            inst->Clear();
        dev.status = CMPL;
        return Done(CMPL);
    });
}

SIM_EXPORT int ibloc(int ud)
{
    Log(Call("ibloc", {ud}));
    return WithIdleDevice(ud, [](Bus&, Device&) { return Done(CMPL); });
}

SIM_EXPORT int ibonl(int ud, int v)
{
    Log(Call("ibonl", {ud, v}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Device* dev = DeviceOf(TheBus(), ud);
    if (!dev)
        return Fail(EDVR);
    if (v == 0)
        *dev = Device();  // a transfer in progress is dropped with the descriptor
    return Done(CMPL);
}

SIM_EXPORT int ibrsp(int ud, char* spr)
{
    Log(Call("ibrsp", {ud}));
    return WithIdleDevice(ud, [spr](Bus& bus, Device& dev) {
        SimInstrument* inst = InstrumentAt(bus, dev.pad);
        if (!spr)
            return Fail(EARG);
        if (!inst)
            return Fail(EABO, TIMO);
        *spr = static_cast<char>(inst->StatusByte());
        return Done(CMPL);
    });
}

SIM_EXPORT int ibrda(int ud, void* buf, long cnt)
{
    Log(Call("ibrda", {ud, cnt}));
    return Start(ud, 1, buf, nullptr, cnt);
}

SIM_EXPORT int ibwrta(int ud, const void* buf, long cnt)
{
    Log(Call("ibwrta", {ud, cnt}) + " " + Hex(buf, cnt));
    return Start(ud, 2, nullptr, buf, cnt);
}

SIM_EXPORT int ibwait(int ud, int mask)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(bus_mutex);
            Bus& bus = TheBus();
            if (IsBoard(ud))
                return Done(BoardStatus(bus) | CMPL);
            Device* dev = DeviceOf(bus, ud);
            if (!dev)
                return Fail(EDVR);
            Advance(bus, *dev);
            int sta = Report(*dev);
            // Mask 0 only updates the status; a transfer that ended satisfies any mask.
            if (mask == 0 || (sta & mask) || !dev->io.kind)
                return sta;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SIM_EXPORT int ibstop(int ud)
{
    Log(Call("ibstop", {ud}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Device* dev = DeviceOf(TheBus(), ud);
    if (!dev)
        return Fail(EDVR);
    if (!dev->io.kind)
        return Done(CMPL);
    dev->io = Transfer();
    dev->status = ERR | CMPL;
    dev->error = EABO;
    dev->count = 0;
    return Fail(EABO, CMPL);
}

SIM_EXPORT int ibconfig(int ud, int option, int v)
{
    // Logged under the names of the two settings the program makes through it.
    Log(Call(option == IbcSRE ? "ibsre" : option == IbcTMO ? "ibtmo" : "ibconfig", {ud, v}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (IsBoard(ud)) {
        if (option != IbcSRE)
            return Fail(EARG);
        bus.ren = v != 0;
        return Done(BoardStatus(bus) | CMPL);
    }
    Device* dev = DeviceOf(bus, ud);
    if (!dev)
        return Fail(EDVR);
    if (dev->io.kind)
        return Fail(EOIP);
    if (option != IbcTMO || v < 0 || v > 17)
        return Fail(EARG);
    dev->tmo = v;
    return Done(CMPL);
}

SIM_EXPORT int ibtmo(int ud, int v)
{
    return ibconfig(ud, IbcTMO, v);
}

SIM_EXPORT int ibsre(int ud, int v)
{
    return ibconfig(ud, IbcSRE, v);
}

SIM_EXPORT int ibask(int ud, int option, int* v)
{
    std::lock_guard<std::mutex> lock(bus_mutex);
    Device* dev = DeviceOf(TheBus(), ud);
    if (!dev)
        return Fail(EDVR);
    if (!v)
        return Fail(EARG);
    switch (option) {
    case IbaPAD: *v = dev->pad; break;
    case IbaSAD: *v = dev->sad; break;
    case IbaTMO: *v = dev->tmo; break;
    case IbaEOT: *v = dev->eot; break;
    default: return Fail(EARG);
    }
    return Done(CMPL);
}

SIM_EXPORT int iblines(int ud, short* lines)
{
    Log(Call("iblines", {ud}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (!IsBoard(ud))
        return Fail(ENEB);
    if (!lines)
        return Fail(EARG);
    int asserted = (bus.ren ? LINE_REN : 0) | (bus.atn ? LINE_ATN : 0);
    *lines = static_cast<short>((asserted << 8) | ALL_LINES);
    return Done(BoardStatus(bus) | CMPL);
}

SIM_EXPORT int ibcmd(int ud, const void* buf, long cnt)
{
    Log(Call("ibcmd", {ud}) + " " + Hex(buf, cnt));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (!IsBoard(ud))
        return Fail(ENEB);
    if (!buf || cnt < 0)
        return Fail(EARG);
    // Of the bus commands only the universal device clear (DCL) changes an instrument here.
    const unsigned char* bytes = static_cast<const unsigned char*>(buf);
    if (std::find(bytes, bytes + cnt, 0x14) != bytes + cnt)
        for (SimInstrument& inst : bus.instruments)
            inst.Clear();
    bus.atn = true;
    return Done(BoardStatus(bus) | CMPL, cnt);
}

SIM_EXPORT int ibsic(int ud)
{
    Log(Call("ibsic", {ud}));
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (!IsBoard(ud))
        return Fail(ENEB);
    bus.atn = false;
    return Done(BoardStatus(bus) | CMPL);
}

SIM_EXPORT int ibtrg(int ud)
{
    Log(Call("ibtrg", {ud}));
    return WithIdleDevice(ud, [](Bus&, Device&) { return Done(CMPL); });
}

/// Addresses as the 488.2 routines take them: primary in the low byte, secondary above.
using Addr4882_t = unsigned short;
const Addr4882_t NOADDR = 0xFFFF;

SIM_EXPORT void FindLstn(int board, const Addr4882_t* padlist, Addr4882_t* resultlist,
                         long limit)
{
    std::string line = Call("FindLstn", {board});
    for (const Addr4882_t* a = padlist; a && *a != NOADDR; ++a)
        line += " " + std::to_string(*a);
    Log(line);
    std::lock_guard<std::mutex> lock(bus_mutex);
    Bus& bus = TheBus();
    if (board != 0) {
        Fail(ENEB);
        return;
    }
    if (!padlist || !resultlist || limit < 0) {
        Fail(EARG);
        return;
    }
    long found = 0;
    for (const Addr4882_t* a = padlist; *a != NOADDR; ++a) {
        if (found == limit)
            break;
        if (InstrumentAt(bus, *a & 0xFF))
            resultlist[found++] = *a;
    }
    Done(BoardStatus(bus) | CMPL, found);
}

SIM_EXPORT int ThreadIbsta()
{
    return last.sta;
}

SIM_EXPORT int ThreadIberr()
{
    return last.err;
}

SIM_EXPORT int ThreadIbcnt()
{
    return static_cast<int>(last.cnt);
}

SIM_EXPORT long ThreadIbcntl()
{
    return last.cnt;
}
