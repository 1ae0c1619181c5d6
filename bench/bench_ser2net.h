#pragma once
/// A ser2net (RFC 2217) in front of a benchmark's pseudo-terminal, on 127.0.0.1.

#include <string>
#include <sys/types.h>

class BenchSer2net {
public:
    /// Starts ser2net in the foreground serving `device` at a free port, with its
    /// configuration in `folder`; waits until the port listens. IsUp() tells whether it did.
    BenchSer2net(const std::string& device, const std::string& folder);
    ~BenchSer2net();
    BenchSer2net(const BenchSer2net&) = delete;
    BenchSer2net& operator=(const BenchSer2net&) = delete;

    bool IsUp() const { return up; }
    /// "rfc2217://127.0.0.1:<port>".
    std::string Name() const;
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    int port = 0;
    bool up = false;
};
