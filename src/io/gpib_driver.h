#pragma once
/// The NI-488.2 calls of the system's GPIB library, loaded on first use.
///
/// The library is looked up by the system loader's rules (so LD_LIBRARY_PATH applies):
/// linux-gpib's "libgpib.so.0" first, then NI's "libni4882.so". When it or one of its
/// functions is missing, a call does nothing, the calling thread's status becomes ERR with
/// error EDVR and its count holds the system error code; `ibdev` then returns -1.

#include <cstddef>

namespace ni488 {

/// Bits of the status word (ibsta).
enum {
    DCAS = 0x0001,  ///< device clear state
    DTAS = 0x0002,  ///< device trigger state
    LACS = 0x0004,  ///< listener active
    TACS = 0x0008,  ///< talker active
    ATN = 0x0010,   ///< attention asserted
    CIC = 0x0020,   ///< controller in charge
    REM = 0x0040,   ///< remote state
    LOK = 0x0080,   ///< lockout state
    CMPL = 0x0100,  ///< I/O completed
    RQS = 0x0800,   ///< device requesting service
    SRQI = 0x1000,  ///< SRQ interrupt received
    END = 0x2000,   ///< END or EOS detected
    TIMO = 0x4000,  ///< time limit exceeded
    ERR = 0x8000,   ///< error
};

/// Error codes (iberr).
enum {
    EDVR = 0,   ///< system error (count holds the system's code)
    ECIC = 1,   ///< board is not controller in charge
    ENOL = 2,   ///< no listener
    EADR = 3,   ///< board not addressed correctly
    EARG = 4,   ///< invalid argument
    ESAC = 5,   ///< board is not system controller
    EABO = 6,   ///< I/O aborted (timeout or stop)
    ENEB = 7,   ///< no such board
    EOIP = 10,  ///< asynchronous I/O in progress
    ECAP = 11,  ///< no capability
    EFSO = 12,  ///< file system error
    EBUS = 14,  ///< command bytes could not be sent
    ESTB = 15,  ///< serial poll bytes lost
    ESRQ = 16,  ///< SRQ stuck
    ETAB = 20,  ///< table problem
};

/// Serial poll bit: the instrument has a message available.
enum { MAV = 0x10 };

/// `ibconfig` options used here.
enum {
    IbcTMO = 0x3,  ///< I/O timeout code
    IbcSRE = 0xB,  ///< remote enable line
};

/// Timeout codes of `ibdev` and `ibtmo`: TNONE (no limit), then 10 us to 1000 s.
enum { TNONE = 0, T10us, T30us, T100us, T300us, T1ms, T3ms, T10ms, T30ms, T100ms,
       T300ms, T1s, T3s, T10s, T30s, T100s, T300s, T1000s };

/// Device descriptor for `pad`/`sad` on board `board`; negative when none is given.
int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
/// Asks whether a listener answers at `pad`/`sad`; `*listen` non-zero if one does.
int ibln(int ud, int pad, int sad, short* listen);
/// Selected device clear.
int ibclr(int ud);
/// Device back to local mode.
int ibloc(int ud);
/// Descriptor online (1) or freed (0).
int ibonl(int ud, int v);
/// Serial poll: the status byte into `*spr`.
int ibrsp(int ud, char* spr);
/// Starts an asynchronous read; `buf` stays the library's until the read has ended.
int ibrda(int ud, void* buf, size_t cnt);
/// Starts an asynchronous write; `buf` stays the library's until the write has ended.
int ibwrta(int ud, const void* buf, size_t cnt);
/// Waits for any status bit of `mask`; with mask 0 only updates the status.
int ibwait(int ud, int mask);
/// Cancels an asynchronous transfer.
int ibstop(int ud);
/// Sets a configuration option.
int ibconfig(int ud, int option, int v);
/// Sets the I/O timeout code (through `ibconfig`, which both libraries export).
int ibtmo(int ud, int v);
/// Bus line status: low byte the lines the board can report, high byte the asserted ones.
int iblines(int ud, short* lines);
/// Asserts (1) or releases (0) remote enable (through `ibconfig`).
int ibsre(int ud, int v);
/// Sends command bytes with ATN asserted.
int ibcmd(int ud, const void* buf, size_t cnt);
/// Pulses interface clear.
int ibsic(int ud);
/// Group execute trigger to the device.
int ibtrg(int ud);

/// A GPIB address as the 488.2 routines take it: primary address in the low byte,
/// secondary in the high byte.
using Addr4882_t = unsigned short;
/// Ends an address list.
constexpr Addr4882_t NOADDR = 0xFFFF;
/// Asks which of the addresses in `padlist` (ended by NOADDR) have a listener on board
/// `board`: up to `limit` of them go to `resultlist`; the count is ThreadIbcnt's.
void FindLstn(int board, const Addr4882_t* padlist, Addr4882_t* resultlist, size_t limit);

/// Status word of the calling thread's last call.
int ThreadIbsta();
/// Error code of the calling thread's last call.
int ThreadIberr();
/// Byte count (or system error code) of the calling thread's last call.
int ThreadIbcnt();

/// Loads the library now if that was not tried yet; true when it is there.
bool DriverLoaded();
/// Bare file name of the loaded library, or "" when none was found.
const char* DriverName();

} // namespace ni488
