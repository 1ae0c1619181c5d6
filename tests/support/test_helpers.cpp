/*
 * Gathers helpers for temporary directories, waiting, child processes, whole files and this
 * process's memory map. Of the two waits, PumpUntil runs wx events between checks while PollUntil
 * merely sleeps, so a condition that depends on handled events needs the first. TempDir's
 * destructor removes its tree through RunProcess, which blocks until the child has ended.
 */
#include "support/test_helpers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/utils.h>

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/vantri-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
}

TempDir::~TempDir()
{
    RunProcess("/bin/rm", {"rm", "-rf", dir});
}

// Handling one event can queue another, hence several rounds. Idle processing is skipped when no
// application object exists.
void PumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        wxYield();
        if (wxTheApp)
            wxTheApp->ProcessIdle();
    }
}

bool PumpUntil(const std::function<bool()>& condition, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The condition is tested before the clock, so it gets at least one check even with a timeout
    // of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        PumpEvents(1);
        wxMilliSleep(5);
    }
    return true;
}

bool PollUntil(const std::function<bool()>& condition, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {
// Reads until every write end of the pipe is closed, then closes the descriptor itself; the caller
// must not close it again.
std::string DrainFd(int fd)
{
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        data.append(buf, static_cast<size_t>(n));
    close(fd);
    return data;
}
} // namespace

// The caller supplies argv[0] as the first argument. No shell is involved, so spaces in an
// argument need no quoting.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workdir)
{
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // A child that reads its input gets end of file at once instead of waiting on the test's
        // terminal.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise be flushed twice.
        _exit(127);
    }
    // With these copies open, DrainFd would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Outputs here are small; reading one after the other cannot dead-lock on them.
    result.out = DrainFd(out_pipe[0]);
    result.err = DrainFd(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3, while a child ended by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long ResidentKiBOfMapping(const void* address)
{
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return -1;
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        // A mapping's header line starts with its hexadecimal range, whose end is exclusive:
        // "1000-3000 " holds 0x2fff but not 0x3000. The next Rss line after a matching header
        // gives the result; without a match it stays -1.
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' '))
            inside = from <= at && at < to;
        else if (inside && std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}
