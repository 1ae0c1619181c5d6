#include "support/net_peers.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

int BoundSocket(int* port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s >= 0)
            close(s);
        return -1;
    }
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    return s;
}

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
    int port = 0;
    int s = BoundSocket(&port);
    if (s >= 0)
        close(s);
    return port;
}

Ser2netServer::Ser2netServer(bool telnet_) : telnet(telnet_) {}

Ser2netServer::~Ser2netServer()
{
    Kill();
}

bool Ser2netServer::Start()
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

bool Ser2netServer::Restart()
{
    Kill();
    // The port was just ours; it is free again once the old listener is gone.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Launch())
            return true;
    return false;
}

bool Ser2netServer::Launch()
{
    const std::string program = FindSer2net();
    const std::string config = dir.file("ser2net.yaml");
    WriteFileBytes(config, "connection: &device\n"
                           "  accepter: " +
                               std::string(telnet ? "telnet(rfc2217),tcp," : "tcp,") +
                               "127.0.0.1," + std::to_string(tcp_port) +
                               "\n"
                               "  connector: serialdev," +
                               device.path() + ",9600n81,local\n");
    const std::string pidfile = dir.file("ser2net.pid");
    const std::string logfile = dir.file("ser2net.log");
    pid = fork();
    if (pid == 0) {
        int out = open(logfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // -n foreground, -u no UUCP lock files (the pty is the test's own).
        execl(program.c_str(), program.c_str(), "-n", "-u", "-P", pidfile.c_str(), "-c",
              config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        problem = std::strerror(errno);
        pid = -1;
        return false;
    }
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (Listening(tcp_port))
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    problem = "ser2net did not listen: " + ReadFileBytes(logfile);
    Kill();
    return false;
}

void Ser2netServer::Kill()
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string Ser2netServer::Name() const
{
    return std::string(telnet ? "rfc2217://" : "socket://") + "127.0.0.1:" +
           std::to_string(tcp_port);
}

ScriptedServer::ScriptedServer()
{
    listener = BoundSocket(&tcp_port);
    if (listener >= 0)
        listen(listener, 1);
}

ScriptedServer::~ScriptedServer()
{
    Disconnect();
    if (listener >= 0)
        close(listener);
}

bool ScriptedServer::Accept(int timeout_ms)
{
    pollfd p{listener, POLLIN, 0};
    if (listener < 0 || poll(&p, 1, timeout_ms) <= 0)
        return false;
    client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return client >= 0;
}

void ScriptedServer::Send(const std::string& bytes)
{
    size_t done = 0;
    while (client >= 0 && done < bytes.size()) {
        ssize_t n = send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

std::string ScriptedServer::Receive(size_t count, int timeout_ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (client >= 0 && received.size() < count) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{client, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char buf[4096];
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        received.append(buf, static_cast<size_t>(n));
    }
    return received;
}

std::string ScriptedServer::ReceiveUntil(const std::string& pattern, int timeout_ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received.find(pattern) == std::string::npos && Clock::now() < end)
        Receive(received.size() + 1, 50);
    return received;
}

void ScriptedServer::Disconnect()
{
    if (client >= 0)
        close(client);
    client = -1;
}
