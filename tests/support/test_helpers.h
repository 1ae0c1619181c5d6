#pragma once
/// Small helpers shared by the tests: temporary folders, event pumping, child processes.

#include <functional>
#include <string>
#include <vector>

/// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    /// Path of a file inside the folder.
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

/// Processes pending GUI events (and idle handlers) a few times.
void PumpEvents(int rounds = 3);

/// Pumps events until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeout_ms = 3000);

/// Checks every millisecond, without pumping events, until the condition holds or the time
/// runs out; returns the condition.
bool PollUntil(const std::function<bool()>& condition, int timeout_ms = 5000);

/// Result of a child process.
struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

/// Runs a program with arguments (argv[0] given explicitly), without a shell.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workdir = std::string());

/// Whole content of a file (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);
/// Resident KiB of this process's mapping that holds `address` (/proc/self/smaps); -1 when
/// it is not found.
long ResidentKiBOfMapping(const void* address);
/// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
