#include "io/gpib_driver.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace ni488 {
namespace {

// The libraries' own prototypes. Counts are `long` in linux-gpib and `size_t` in NI's
// header; both are passed the same way on the LP64 systems this runs on.
using DevFn = int (*)(int, int, int, int, int, int);
using LnFn = int (*)(int, int, int, short*);
using UdFn = int (*)(int);
using UdIntFn = int (*)(int, int);
using UdIntIntFn = int (*)(int, int, int);
using RspFn = int (*)(int, char*);
using ReadFn = int (*)(int, void*, long);
using WriteFn = int (*)(int, const void*, long);
using LinesFn = int (*)(int, short*);
using StatusFn = int (*)();
using FindFn = void (*)(int, const Addr4882_t*, Addr4882_t*, long);

/// The loaded library and its entry points; a null pointer for each one it lacks.
struct Library {
    void* handle = nullptr;
    const char* name = "";
    int loadError = 0;  ///< system error of the failed load, 0 when loaded
    DevFn ibdev = nullptr;
    LnFn ibln = nullptr;
    UdFn ibclr = nullptr;
    UdFn ibloc = nullptr;
    UdIntFn ibonl = nullptr;
    RspFn ibrsp = nullptr;
    ReadFn ibrda = nullptr;
    WriteFn ibwrta = nullptr;
    UdIntFn ibwait = nullptr;
    UdFn ibstop = nullptr;
    UdIntIntFn ibconfig = nullptr;
    LinesFn iblines = nullptr;
    WriteFn ibcmd = nullptr;
    UdFn ibsic = nullptr;
    UdFn ibtrg = nullptr;
    FindFn findLstn = nullptr;
    StatusFn threadIbsta = nullptr;
    StatusFn threadIberr = nullptr;
    StatusFn threadIbcnt = nullptr;
};

template <typename Fn>
void Resolve(void* handle, const char* symbol, Fn& fn)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, symbol));
}

void Load(Library& lib)
{
    // Bare names only: the system loader's search path, never the working directory.
    for (const char* name : {"libgpib.so.0", "libni4882.so"}) {
        errno = 0;
        lib.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib.handle) {
            lib.name = name;
            break;
        }
    }
    if (!lib.handle) {
        lib.loadError = errno ? errno : ENOENT;
        return;
    }
    Resolve(lib.handle, "ibdev", lib.ibdev);
    Resolve(lib.handle, "ibln", lib.ibln);
    Resolve(lib.handle, "ibclr", lib.ibclr);
    Resolve(lib.handle, "ibloc", lib.ibloc);
    Resolve(lib.handle, "ibonl", lib.ibonl);
    Resolve(lib.handle, "ibrsp", lib.ibrsp);
    Resolve(lib.handle, "ibrda", lib.ibrda);
    Resolve(lib.handle, "ibwrta", lib.ibwrta);
    Resolve(lib.handle, "ibwait", lib.ibwait);
    Resolve(lib.handle, "ibstop", lib.ibstop);
    Resolve(lib.handle, "ibconfig", lib.ibconfig);
    Resolve(lib.handle, "iblines", lib.iblines);
    Resolve(lib.handle, "ibcmd", lib.ibcmd);
    Resolve(lib.handle, "ibsic", lib.ibsic);
    Resolve(lib.handle, "ibtrg", lib.ibtrg);
    Resolve(lib.handle, "FindLstn", lib.findLstn);
    Resolve(lib.handle, "ThreadIbsta", lib.threadIbsta);
    Resolve(lib.handle, "ThreadIberr", lib.threadIberr);
    Resolve(lib.handle, "ThreadIbcnt", lib.threadIbcnt);
}

/// The library, loaded by the first caller on any thread; kept for the process's life.
const Library& Lib()
{
    static Library lib;
    static std::once_flag once;
    std::call_once(once, Load, lib);
    return lib;
}

/// The outcome of this thread's last call when it never reached the library.
struct LocalStatus {
    bool valid = false;  ///< the last call failed here; the library's words are stale
    int sta = 0;
    int err = 0;
    int cnt = 0;
};
thread_local LocalStatus local;

/// Records a call that could not be made: ERR, EDVR and the system error as the count.
int Fail()
{
    const Library& lib = Lib();
    local.valid = true;
    local.sta = ERR;
    local.err = EDVR;
    local.cnt = lib.handle ? ENOSYS : lib.loadError;
    return ERR;
}

/// Calls `fn` when the library has it, else records the failure; the library's result.
template <typename Fn, typename... Args>
int Call(Fn fn, Args... args)
{
    if (!fn)
        return Fail();
    local.valid = false;
    return fn(args...);
}

long Count(size_t cnt)
{
    return cnt > static_cast<size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(cnt);
}

} // namespace

int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    const DevFn fn = Lib().ibdev;
    if (!fn) {
        Fail();
        return -1;
    }
    local.valid = false;
    return fn(board, pad, sad, tmo, eot, eos);
}

int ibln(int ud, int pad, int sad, short* listen) { return Call(Lib().ibln, ud, pad, sad, listen); }
int ibclr(int ud) { return Call(Lib().ibclr, ud); }
int ibloc(int ud) { return Call(Lib().ibloc, ud); }
int ibonl(int ud, int v) { return Call(Lib().ibonl, ud, v); }
int ibrsp(int ud, char* spr) { return Call(Lib().ibrsp, ud, spr); }
int ibrda(int ud, void* buf, size_t cnt) { return Call(Lib().ibrda, ud, buf, Count(cnt)); }
int ibwrta(int ud, const void* buf, size_t cnt) { return Call(Lib().ibwrta, ud, buf, Count(cnt)); }
int ibwait(int ud, int mask) { return Call(Lib().ibwait, ud, mask); }
int ibstop(int ud) { return Call(Lib().ibstop, ud); }
int ibconfig(int ud, int option, int v) { return Call(Lib().ibconfig, ud, option, v); }
// NI's library has ibtmo and ibsre only as macros over ibconfig.
int ibtmo(int ud, int v) { return ibconfig(ud, IbcTMO, v); }
int iblines(int ud, short* lines) { return Call(Lib().iblines, ud, lines); }
int ibsre(int ud, int v) { return ibconfig(ud, IbcSRE, v); }
int ibcmd(int ud, const void* buf, size_t cnt) { return Call(Lib().ibcmd, ud, buf, Count(cnt)); }
int ibsic(int ud) { return Call(Lib().ibsic, ud); }
int ibtrg(int ud) { return Call(Lib().ibtrg, ud); }

void FindLstn(int board, const Addr4882_t* padlist, Addr4882_t* resultlist, size_t limit)
{
    // The limit is an int in linux-gpib and a size_t in NI's header: passed alike on LP64.
    const FindFn fn = Lib().findLstn;
    if (!fn) {
        Fail();
        return;
    }
    local.valid = false;
    fn(board, padlist, resultlist, Count(limit));
}

int ThreadIbsta()
{
    if (local.valid)
        return local.sta;
    const StatusFn fn = Lib().threadIbsta;
    return fn ? fn() : Fail();
}

int ThreadIberr()
{
    if (local.valid)
        return local.err;
    const StatusFn fn = Lib().threadIberr;
    if (fn)
        return fn();
    Fail();
    return local.err;
}

int ThreadIbcnt()
{
    if (local.valid)
        return local.cnt;
    const StatusFn fn = Lib().threadIbcnt;
    if (fn)
        return fn();
    Fail();
    return local.cnt;
}

bool DriverLoaded()
{
    return Lib().handle != nullptr;
}

const char* DriverName()
{
    return Lib().name;
}

} // namespace ni488
