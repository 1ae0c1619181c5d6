#pragma once
/// A real pseudo-terminal for serial tests: the program opens the slave path, the test
/// plays the device on the master side.

#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    /// Path of the slave side (what the program opens as its port).
    const std::string& path() const { return slave_path; }
    /// Writes bytes as the device.
    void Send(const std::string& bytes);
    /// Waits until the program's side holds at least `count` unread bytes from Send.
    bool WaitForInput(size_t count, int timeout_ms = 3000);
    /// Reads what the program wrote until `count` bytes came or the time ran out.
    std::string Receive(size_t count, int timeout_ms = 2000);
    /// Reads whatever arrives within the time (for "nothing was sent" checks).
    std::string ReceiveAll(int timeout_ms = 200);
    /// The test's own descriptor of the slave side (to look at its line settings).
    int slave_fd() const { return slave; }
    /// The master side's descriptor (non-blocking), for a device played on a thread of its
    /// own; -1 once closed.
    int master_fd() const { return master; }
    /// Closes the master side: the slave side sees a hang-up.
    void CloseMaster();

private:
    int master = -1;
    int slave = -1; ///< kept open so the slave side stays valid while the program closes it
    std::string slave_path;
};
