#pragma once
/// The simulated "++" GPIB adapter (tools/gpib_adapter) as a child process of a test: its
/// pseudo-terminal, its TCP port, the bytes it received and what its bus saw.

#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/test_helpers.h"

class AdapterProcess {
public:
    /// Starts the adapter with extra options; the meter answers at 5, the SRQ source at 9.
    explicit AdapterProcess(const std::vector<std::string>& options = {});
    /// Stops it (SIGTERM) if it still runs.
    ~AdapterProcess();
    AdapterProcess(const AdapterProcess&) = delete;
    AdapterProcess& operator=(const AdapterProcess&) = delete;

    /// True once it printed its pseudo-terminal and its TCP port.
    bool Running() const { return !pty.empty() && !socket.empty(); }
    /// The pseudo-terminal's path (or the link given with --link).
    const std::string& Pty() const { return pty; }
    /// "socket://127.0.0.1:PORT".
    const std::string& Socket() const { return socket; }
    /// The TCP port alone.
    std::string TcpPort() const;
    /// Every byte it received so far.
    std::string Transcript() const { return ReadFileBytes(dir.file("transcript")); }
    /// Its bus events so far, one per line ("data 5 eoi: *IDN?\x0A", "clear 5", ...).
    std::string BusLog() const { return ReadFileBytes(dir.file("bus.log")); }
    /// Waits until the bus log holds `text`.
    bool WaitForBus(const std::string& text, int timeout_ms = 3000) const;
    /// Waits until the transcript holds `text`.
    bool WaitForTranscript(const std::string& text, int timeout_ms = 3000) const;
    /// Ends it at once (SIGKILL): the adapter vanishes.
    void Kill();

private:
    TempDir dir;
    pid_t pid = -1;
    std::string pty;
    std::string socket;
};
