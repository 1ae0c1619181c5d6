/*
 * Runs ser2net as a child process that offers a serial device over RFC 2217 on the loopback
 * address. The constructor picks a port, writes it into the configuration, forks, and polls the
 * kernel's socket table until that port listens. The destructor ends the child and reaps it. The
 * port chosen before the fork is what ties the configuration, the wait and Name() together.
 */
#include "bench_ser2net.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
int FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port makes bind() choose a free one, which getsockname() then reads back; on
    // failure the result stays 0.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

/// True when something listens on 127.0.0.1:`port` (the kernel's table: no connection made).
bool Listening(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    // Port 8080 gives "0100007F:1F90": the table prints the address as a little-endian machine
    // holds it, low byte last.
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}
} // namespace

BenchSer2net::BenchSer2net(const std::string& device, const std::string& folder)
{
    const char* program = access("/usr/sbin/ser2net", X_OK) == 0 ? "/usr/sbin/ser2net"
                                                                 : "/usr/bin/ser2net";
    port = FreePort();
    const std::string config = folder + "/ser2net.yaml";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // child reads it.
    std::ofstream(config) << "connection: &device\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                          << "  connector: serialdev," << device << ",115200n81,local\n";
    const std::string pidfile = folder + "/ser2net.pid";
    pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, "-n", "-u", "-P", pidfile.c_str(), "-c", config.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid > 0 && !up && std::chrono::steady_clock::now() < end) {
        up = Listening(port);
        // A child that ended early is reaped here, and pid becomes -1 so that the destructor does
        // not signal a number the system may reuse.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

BenchSer2net::~BenchSer2net()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string BenchSer2net::Name() const
{
    return "rfc2217://127.0.0.1:" + std::to_string(port);
}
