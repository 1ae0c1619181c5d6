#pragma once
/// Network peers for the network port tests: a real ser2net in front of a pseudo-terminal,
/// and a tiny scripted server on a local socket (for what a pty cannot show, such as
/// modem lines).

#include <memory>
#include <string>

#include <sys/types.h>

#include "ser2net_runner/ser2net_runner.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

/// A ser2net serving one pseudo-terminal on 127.0.0.1 at a free port, run in the
/// foreground with a configuration file of its own.
class Ser2netServer {
public:
    /// `telnet`: RFC 2217 accepter, else raw TCP.
    explicit Ser2netServer(bool telnet);
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    /// Starts it and waits until its port listens; false (with `error()`) when it did not.
    bool Start() { return runner.Start(); }
    /// Ends the server at once (its connections drop).
    void Kill() { runner.Kill(); }
    /// Starts it again on the same port after Kill (a server back after a restart).
    bool Restart() { return runner.Restart(); }
    /// The port name to open: "rfc2217://127.0.0.1:N" or "socket://127.0.0.1:N".
    std::string Name() const { return runner.Name(); }
    int port() const { return runner.port(); }
    /// The device side: what the program sends arrives here.
    PtyPair& pty() { return device; }
    const std::string& error() const { return runner.error(); }

private:
    PtyPair device;
    TempDir dir;
    Ser2netRunner runner;
};

/// A one-connection server on 127.0.0.1 whose bytes the test writes and reads raw.
class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return tcp_port; }
    /// Waits for the client to connect; false when none came in time.
    bool Accept(int timeout_ms = 3000);
    /// Sends raw bytes to the client.
    void Send(const std::string& bytes);
    /// Reads until `count` bytes came or the time ran out (everything read is kept).
    std::string Receive(size_t count, int timeout_ms = 3000);
    /// Reads until the bytes read so far contain `pattern`; all bytes read.
    std::string ReceiveUntil(const std::string& pattern, int timeout_ms = 3000);
    /// Drops the client's connection.
    void Disconnect();

private:
    int listener = -1;
    int client = -1;
    int tcp_port = 0;
    std::string received;
};
