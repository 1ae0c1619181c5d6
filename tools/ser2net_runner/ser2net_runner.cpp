/*
 * Runs ser2net as a child process and tracks it in `pid_`, which stays positive from the fork
 * until the child is reaped here. Start picks a port and calls Launch, which writes the
 * configuration, forks, and polls the kernel's socket table until the port listens. Restart goes
 * through Kill and Launch with `tcp_port` unchanged, so an earlier Start must have set it. The
 * destructor calls Kill, so the server does not outlive the object.
 */
#include "ser2net_runner/ser2net_runner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
/// True when something listens on 127.0.0.1:`port` (read from the kernel's table, so no
/// connection is made to find out).
bool Listening(int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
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

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::string FindSer2net()
{
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net",
                             "/usr/local/bin/ser2net"})
        if (access(path, X_OK) == 0)
            return path;
    return std::string();
}

int UnusedTcpPort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    // `sin_port` is still 0, so bind lets the kernel choose a free port and getsockname reads it
    // back; a failure on the way leaves the result 0.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

Ser2netRunner::Ser2netRunner(std::string device_, std::string folder_, bool telnet_,
                             std::string line_)
    : device(std::move(device_)), folder(std::move(folder_)), telnet(telnet_),
      line(std::move(line_))
{
}

Ser2netRunner::~Ser2netRunner()
{
    Kill();
}

bool Ser2netRunner::Start()
{
    if (FindSer2net().empty()) {
        problem = "ser2net is not installed";
        return false;
    }
    // A free port can be taken by someone else before ser2net binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        tcp_port = UnusedTcpPort();
        if (Launch())
            return true;
    }
    return false;
}

bool Ser2netRunner::Restart()
{
    Kill();
    // The port was just ours; it is free again once the old listener is gone.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Launch())
            return true;
    return false;
}

bool Ser2netRunner::Launch()
{
    const std::string program = FindSer2net();
    const std::string config = folder + "/ser2net.yaml";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the child reads it.
    std::ofstream(config) << "connection: &device\n"
                          << "  accepter: " << (telnet ? "telnet(rfc2217),tcp," : "tcp,")
                          << "127.0.0.1," << tcp_port << "\n"
                          << "  connector: serialdev," << device << "," << line << ",local\n";
    const std::string pidfile = folder + "/ser2net.pid";
    const std::string logfile = folder + "/ser2net.log";
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(logfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // -n foreground, -u no UUCP lock files (the pty is the caller's own).
        execl(program.c_str(), program.c_str(), "-n", "-u", "-P", pidfile.c_str(), "-c",
              config.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; `_exit` skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (pid_ < 0) {
        problem = std::strerror(errno);
        pid_ = -1;
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (Listening(tcp_port))
            return true;
        // Reaps a child that exited early; clearing `pid_` keeps Kill from signalling a number the
        // system may have reused.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    problem = "ser2net did not listen: " + ReadWhole(logfile);
    Kill();
    return false;
}

void Ser2netRunner::Kill()
{
    // Passing -1 to kill() would signal every process this user may signal.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    // Blocks until the child is gone, which leaves no zombie and closes its listening socket
    // before Restart launches again.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string Ser2netRunner::Name() const
{
    return std::string(telnet ? "rfc2217://" : "socket://") + "127.0.0.1:" +
           std::to_string(tcp_port);
}
