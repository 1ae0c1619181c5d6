// vantri-gpib-adapter: a simulated Prologix-style GPIB adapter ("++" commands) with two
// instruments behind it, on a pseudo-terminal and on a TCP port of 127.0.0.1.

#include "adapter_sim.h"
#include "hostile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <getopt.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const usage_text =
    "Usage: vantri-gpib-adapter [options]\n"
    "A simulated GPIB adapter that speaks the Prologix \"++\" commands, with two\n"
    "instruments on its bus: a meter (answers *IDN? and MEAS?) and an SRQ source (raises\n"
    "SRQ with its event summary bit after *OPC; *ESR? reads and clears its events).\n"
    "It prints the pseudo-terminal's path as its first line of output and the TCP port\n"
    "as socket://127.0.0.1:PORT as its second, then runs until SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  --meter N          primary address of the meter (default 5)\n"
    "  --srq N            primary address of the SRQ source (default 9)\n"
    "  --tcp-port N       listen on this TCP port (default: one the system picks)\n"
    "  --version TEXT     the answer to ++ver (default\n"
    "                     \"Prologix GPIB-USB Controller version 6.101\")\n"
    "  --ar488            answer ++ver as an AR488 does\n"
    "  --link PATH        make a symbolic link PATH to the pseudo-terminal (removed at exit)\n"
    "  --transcript FILE  write every byte received to FILE, unchanged, as it arrives\n"
    "  --bus-log FILE     write what happened on the bus to FILE, one line per event\n"
    "  --hostile MODE     answer as a broken adapter does, for tests that a host survives it:\n"
    "                     flood (endless bytes without a line end from the first byte sent),\n"
    "                     flood-version (so on ++ver), endless (an instrument's answer never\n"
    "                     ends), late (each answer after the delay), byte-by-byte (a byte per\n"
    "                     delay), mute (no answers), reset (every third line resets the\n"
    "                     adapter, which sends its banner), cut (answers stop halfway)\n"
    "  --delay-ms N       the delay of late and byte-by-byte (default 600)\n"
    "  -h, --help         show this text\n";

// Zero while the program runs. The handler stores the signal's number here and main's loop tests
// it each round; volatile sig_atomic_t is a type that a signal handler may write.
volatile sig_atomic_t stop_signal = 0;

void OnStopSignal(int signal_number)
{
    stop_signal = signal_number;
}

// Switches off echo, line buffering and the translation of line ends, which a terminal does by
// default and which would alter the bytes between host and adapter. If the settings cannot be read
// they stay as they are.
void MakeRaw(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

/// Writes all of `bytes` to `fd`; false when the far end is gone.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // No room (EAGAIN) or an interrupting signal (EINTR) is no failure: wait up to 100 ms
            // and try again from `done`. If 4 of 10 bytes went out before, the next write offers
            // the remaining 6.
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

struct Options {
    int meter = 5;
    int srq = 9;
    // 0 lets the system pick a free port at bind; main reads the chosen one back with getsockname.
    int tcpPort = 0;
    std::string version = "Prologix GPIB-USB Controller version 6.101";
    std::string link;
    std::string transcript;
    std::string busLog;
    Hostility hostility = Hostility::None;
    int delayMs = 600;
};

// Fills `o` over its defaults; a later option overrides an earlier one, so of --version and
// --ar488, which set the same field, the last wins. --help ends the process here with status 0,
// while false makes main return 2.
bool ParseOptions(int argc, char** argv, Options* o)
{
    static const option longs[] = {
        {"meter", required_argument, nullptr, 'm'},
        {"srq", required_argument, nullptr, 's'},
        {"tcp-port", required_argument, nullptr, 'p'},
        {"version", required_argument, nullptr, 'v'},
        {"ar488", no_argument, nullptr, 'a'},
        {"link", required_argument, nullptr, 'l'},
        {"transcript", required_argument, nullptr, 't'},
        {"bus-log", required_argument, nullptr, 'b'},
        {"hostile", required_argument, nullptr, 'H'},
        {"delay-ms", required_argument, nullptr, 'd'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    // Only -h exists as a short option. The other letters are just the values that getopt_long
    // returns for the long names, so -m ends in the default case.
    while ((c = getopt_long(argc, argv, "h", longs, nullptr)) != -1) {
        switch (c) {
        case 'm': o->meter = std::atoi(optarg); break;
        case 's': o->srq = std::atoi(optarg); break;
        case 'p': o->tcpPort = std::atoi(optarg); break;
        case 'v': o->version = optarg; break;
        case 'a': o->version = "AR488 GPIB controller, ver. 0.51.29, 18/03/2024"; break;
        case 'l': o->link = optarg; break;
        case 't': o->transcript = optarg; break;
        case 'b': o->busLog = optarg; break;
        case 'H':
            if (!ParseHostility(optarg, &o->hostility)) {
                std::fprintf(stderr, "vantri-gpib-adapter: no hostile mode %s\n", optarg);
                return false;
            }
            break;
        case 'd': o->delayMs = std::atoi(optarg); break;
        case 'h': std::fputs(usage_text, stdout); std::exit(0);
        default: std::fputs(usage_text, stderr); return false;
        }
    }
    // Checked after all options are read, so defaults count too: --meter 9 alone is refused
    // because the SRQ source already sits at 9.
    if (o->meter < 0 || o->meter > 30 || o->srq < 0 || o->srq > 30 || o->meter == o->srq) {
        std::fputs("vantri-gpib-adapter: the addresses must differ and be 0 to 30\n", stderr);
        return false;
    }
    return true;
}

/// One host connection (the pseudo-terminal or a TCP client) with its adapter session.
struct Session {
    // -1 marks a connection closed during this round; main removes such sessions at the end of the
    // round.
    int fd = -1;
    // True for a TCP client, which is dropped when its connection fails. The pseudo-terminal's
    // session is kept through read and write errors, as a program may open the terminal again.
    bool socket = false;
    std::unique_ptr<AdapterSim> adapter;
    std::unique_ptr<HostileOutput> hostile; ///< only in a --hostile mode
    size_t eventsLogged = 0;
};

/// Writes what of the hostile output is due without waiting; false when the far end is gone.
bool WriteDue(Session& s)
{
    // One instant serves the whole loop, which ends when nothing more is due or the descriptor
    // takes less than it was offered. An endless answer stops only in the second way, so the
    // descriptor must be non-blocking.
    const auto now = HostileOutput::Clock::now();
    for (;;) {
        const std::string bytes = s.hostile->Take(now, 4096);
        if (bytes.empty())
            return true;
        const ssize_t n = write(s.fd, bytes.data(), bytes.size());
        const size_t written = n > 0 ? static_cast<size_t>(n) : 0;
        // Goes before the error test, so that a write refused with EAGAIN loses nothing. If 1000
        // of 4096 bytes are written, the other 3096 are handed back.
        if (written < bytes.size())
            s.hostile->Unsent(bytes.substr(written));
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        if (written < bytes.size())
            return true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
        return 2;

    // Writing to a client that has closed its connection then fails with EPIPE, which the write
    // functions report as false, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        std::perror("vantri-gpib-adapter: pseudo-terminal");
        return 1;
    }
    // Copied at once, because ptsname returns a static buffer that a later call may overwrite.
    const std::string ptyPath = ptsname(master);
    // The slave side stays open here too, so a program can close and reopen it.
    const int keepOpen = open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepOpen < 0) {
        std::perror("vantri-gpib-adapter: opening the pseudo-terminal");
        return 1;
    }
    // The settings belong to the terminal and not to this descriptor, so a host that opens the
    // path finds it raw already. That is why it is done before the path is printed.
    MakeRaw(keepOpen);
    if (!options.link.empty()) {
        struct stat st;
        // Replaces an old symbolic link, even a dangling one, since lstat looks at the link
        // itself. Any other kind of file is left alone, and symlink then fails because the name
        // exists.
        if (lstat(options.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(options.link.c_str());
        if (symlink(ptyPath.c_str(), options.link.c_str()) != 0) {
            std::fprintf(stderr, "vantri-gpib-adapter: cannot make %s: %s\n",
                         options.link.c_str(), std::strerror(errno));
            return 1;
        }
    }

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Allows a restart on the same --tcp-port while connections of the previous run still linger
    // in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(options.tcpPort));
    socklen_t addrLen = sizeof addr;
    // The order matters: getsockname comes after bind, when the port is settled, and overwrites
    // `addr` with the real one for the output below.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addrLen) != 0) {
        std::perror("vantri-gpib-adapter: TCP port");
        return 1;
    }

    FILE* transcript = nullptr;
    if (!options.transcript.empty() && !(transcript = std::fopen(options.transcript.c_str(), "wb"))) {
        std::perror("vantri-gpib-adapter: transcript");
        return 1;
    }
    FILE* busLog = nullptr;
    if (!options.busLog.empty() && !(busLog = std::fopen(options.busLog.c_str(), "w"))) {
        std::perror("vantri-gpib-adapter: bus log");
        return 1;
    }

    // Printed once the port is listening, so a program that reads these lines can connect right
    // away. The flush is needed because output to a pipe is otherwise held back in the buffer.
    std::printf("%s\nsocket://127.0.0.1:%d\n", ptyPath.c_str(), ntohs(addr.sin_port));
    std::fflush(stdout);

    // Each connection gets an AdapterSim of its own. `hostile` stays null in the normal mode,
    // which is how the loop tells the two ways of answering apart.
    auto newSession = [&](int fd, bool socket) {
        Session s;
        s.fd = fd;
        s.socket = socket;
        s.adapter.reset(new AdapterSim(options.meter, options.srq, options.version));
        if (options.hostility != Hostility::None) {
            s.hostile.reset(new HostileOutput(options.hostility,
                                              std::chrono::milliseconds(options.delayMs)));
            // WriteDue relies on this: a blocking write of an endless answer to a host that does
            // not read would hold up the whole loop.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        return s;
    };
    std::vector<Session> sessions;
    // The pseudo-terminal is session 0 for the whole run; the clean-up at the end of a round never
    // reaches that index.
    sessions.push_back(newSession(master, false));

    while (!stop_signal) {
        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        // Upper limit of a wait in ms. It also bounds the delay of a stop signal that arrives
        // after the loop's test but before poll, which poll would not notice.
        int timeout = 200;
        const auto now = HostileOutput::Clock::now();
        for (const Session& s : sessions) {
            short events = POLLIN;
            if (s.hostile && s.hostile->Waiting()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    s.hostile->NextDue() - now).count();
                // Output already due asks for POLLOUT, so poll returns once there is room; output
                // due later shortens the timeout instead. Due in 50 ms gives a timeout of 50, due
                // in 600 ms leaves it at 200.
                if (wait <= 0)
                    events |= POLLOUT;
                else
                    timeout = std::min<int>(timeout, static_cast<int>(wait));
            }
            fds.push_back({s.fd, events, 0});
        }
        // A stop signal makes poll fail with EINTR, and `continue` leads back to the test of
        // stop_signal.
        if (poll(fds.data(), fds.size(), timeout) < 0)
            continue;
        // Only the sessions that were polled: a client accepted now joins the next round.
        const size_t polled = fds.size() - 1;
        // push_back may move the sessions in memory, so this is done before the loop below takes
        // references to them.
        if (fds[0].revents & POLLIN) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                sessions.push_back(newSession(client, true));
        }
        for (size_t i = 0; i < polled; ++i) {
            Session& s = sessions[i];
            if (s.hostile && s.hostile->Waiting() && !WriteDue(s) && s.socket) {
                close(s.fd);
                s.fd = -1;
                continue;
            }
            // Hang-up and error also lead to the read, whose result tells whether the connection
            // is over. Session i belongs to fds[i + 1], as the listener holds entry 0.
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = read(s.fd, buf, sizeof buf);
            if (n <= 0) {
                if (s.socket && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                    close(s.fd);
                    s.fd = -1;
                }
                continue;
            }
            if (transcript) {
                std::fwrite(buf, 1, static_cast<size_t>(n), transcript);
                std::fflush(transcript);
            }
            const std::string answer = s.adapter->Feed(buf, static_cast<size_t>(n));
            if (busLog) {
                const auto& events = s.adapter->Events();
                for (; s.eventsLogged < events.size(); ++s.eventsLogged)
                    std::fprintf(busLog, "%s\n", events[s.eventsLogged].c_str());
                std::fflush(busLog);
            }
            if (s.hostile) {
                // Nothing is written here: the answer is queued and WriteDue sends it in a later
                // round, when it is due. On a reset a fresh AdapterSim replaces the old one, and
                // with it go the settings the host made.
                if (s.hostile->Answer(std::string(buf, static_cast<size_t>(n)), answer,
                                      options.version, HostileOutput::Clock::now()))
                    s.adapter.reset(new AdapterSim(options.meter, options.srq, options.version));
                continue;
            }
            if (!answer.empty() && !WriteAll(s.fd, answer) && s.socket) {
                close(s.fd);
                s.fd = -1;
            }
        }
        // Erasing waits until here because the indexes must match `fds` during the round. Running
        // backwards keeps the indexes still to be visited valid: with 3 sessions it looks at 2,
        // then 1.
        for (size_t i = sessions.size(); i-- > 1;)
            if (sessions[i].fd < 0)
                sessions.erase(sessions.begin() + static_cast<long>(i));
    }

    if (!options.link.empty())
        unlink(options.link.c_str());
    return 0;
}
