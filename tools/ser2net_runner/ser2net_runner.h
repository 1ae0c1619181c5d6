#pragma once
/// A real ser2net serving one serial device (a pseudo-terminal) on 127.0.0.1 at a free port,
/// run in the foreground with a configuration of its own: for the tests and the benchmark.

#include <string>

#include <sys/types.h>

/// Path of the ser2net program, empty when it is not installed.
std::string FindSer2net();

/// A port on 127.0.0.1 that nothing listens on (bound for a moment, then released).
int UnusedTcpPort();

class Ser2netRunner {
public:
    /// Serves `device` with the line settings `line` (ser2net's "9600n81" form) through an
    /// RFC 2217 accepter when `telnet` is set, else raw TCP; configuration, pid file and log
    /// go into `folder`.
    Ser2netRunner(std::string device, std::string folder, bool telnet, std::string line);
    /// Ends the server at once.
    ~Ser2netRunner();
    Ser2netRunner(const Ser2netRunner&) = delete;
    Ser2netRunner& operator=(const Ser2netRunner&) = delete;

    /// Starts it at a free port and waits until the port listens; false (with `error()`)
    /// when it did not after a few ports.
    bool Start();
    /// Starts it again on the same port after Kill (a server back after a restart).
    bool Restart();
    /// Ends the server at once (its connections drop).
    void Kill();
    /// Whether it runs and listens.
    bool IsUp() const { return pid_ > 0; }
    /// The port name to open: "rfc2217://127.0.0.1:N" or "socket://127.0.0.1:N".
    std::string Name() const;
    int port() const { return tcp_port; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return problem; }

private:
    std::string device;
    std::string folder;
    bool telnet;
    std::string line;
    int tcp_port = 0;
    pid_t pid_ = -1;
    std::string problem;

    /// Starts ser2net on `tcp_port` once; false when it did not come to listen.
    bool Launch();
};
