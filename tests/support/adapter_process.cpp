/*
 * Starts the adapter program with fork and execv, takes its first two lines of output as terminal
 * path and socket name, and ends it by signal. The constructor blocks until both lines came or the
 * output closed, so the accessors are settled once it returns. Both waits poll by reading the
 * whole log file again each time.
 */
#include "support/adapter_process.h"

#include <cstdio>
#include <unistd.h>
#include <sys/wait.h>

AdapterProcess::AdapterProcess(const std::vector<std::string>& options)
{
    const std::string bin = TOOLS_DIR "/gpib_adapter/vantri-gpib-adapter";
    std::vector<std::string> args = {bin, "--transcript", dir.file("transcript"), "--bus-log",
                                     dir.file("bus.log")};
    args.insert(args.end(), options.begin(), options.end());
    int out[2];
    if (pipe(out) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    // While the parent holds this write end, a child that dies early would never show as end of
    // file below.
    close(out[1]);
    std::string lines[2];
    for (std::string& line : lines) {
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
    }
    close(out[0]);
    pty = lines[0];
    socket = lines[1];
    // The path after --link replaces the printed one, but Running() still needs the socket line.
    for (size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == "--link")
            pty = options[i + 1];
}

AdapterProcess::~AdapterProcess()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void AdapterProcess::Kill()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // Keeps the destructor from signalling a pid already reaped.
        pid = -1;
    }
}

std::string AdapterProcess::TcpPort() const
{
    const size_t colon = socket.rfind(':');
    return colon == std::string::npos ? "" : socket.substr(colon + 1);
}

bool AdapterProcess::WaitForBus(const std::string& text, int timeout_ms) const
{
    return PollUntil([&] { return BusLog().find(text) != std::string::npos; }, timeout_ms);
}

bool AdapterProcess::WaitForTranscript(const std::string& text, int timeout_ms) const
{
    return PollUntil([&] { return Transcript().find(text) != std::string::npos; }, timeout_ms);
}
