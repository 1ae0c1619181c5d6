/*
 * Supplies two TCP peers on the loopback address. One hands a pseudo-terminal and a temporary
 * directory to a runner that does the work; the other is a listening socket serving one client,
 * which a test must Accept before it sends or receives. Received bytes gather in one buffer that
 * is never emptied, so counts and searches cover everything since the object was made.
 */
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

// Port 0 lets the kernel pick a free port, which getsockname reads back. On failure it returns -1
// and leaves the port unset.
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

} // namespace

// Members are built in declared order, so both paths exist before the runner takes them.
Ser2netServer::Ser2netServer(bool telnet)
    : runner(device.path(), dir.path(), telnet, "9600n81")
{
}

Ser2netServer::~Ser2netServer() = default;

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
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process.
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
    // Asking for one byte more than is held makes Receive wait for new data: with 10 bytes held it
    // asks for 11.
    while (received.find(pattern) == std::string::npos && Clock::now() < end)
        Receive(received.size() + 1, 50);
    return received;
}

void ScriptedServer::Disconnect()
{
    if (client >= 0)
        close(client);
    // Later Send and Receive calls then skip their loops, and the destructor closes nothing twice.
    client = -1;
}
