// The real program: close signals end it the way the close box does.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/settings_store.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

namespace {

/// True when the program (not the test's child before its exec) holds the file open.
bool HoldsOpen(pid_t pid, const std::string& path)
{
    char exe[512];
    const std::string proc = "/proc/" + std::to_string(pid);
    ssize_t len = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    if (len <= 0 || std::string(exe, static_cast<size_t>(len)) != VANTRI_BIN)
        return false;
    const std::string fds = proc + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        char target[512];
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            found = true;
    }
    closedir(dir);
    return found;
}

/// Waits for the process to end; its exit status, or -1 when it did not end in time.
int WaitForExit(pid_t pid, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

TEST(Program, CloseSignalsSaveTheSettingsAsTheCloseBoxDoes)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        PtyPair pty;
        const std::string file = dir.file("lab.db");
        SetupRecord stored;
        stored.winport = pty.path();
        stored.connect = true; // the program opens the port at start: then it is up
        stored.sashpos = -1;
        ASSERT_TRUE(CreateSettingsFile(file, stored));
        ASSERT_TRUE(SaveSettingsFile(file, stored));

        const std::string err_file = dir.file("stderr.txt");
        pid_t pid = fork();
        if (pid == 0) {
            int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            for (int fd = 3; fd < 1024; ++fd) // the test's own pty descriptors stay here
                close(fd);
            execl(VANTRI_BIN, "vantri", "-f", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(PumpUntil([&] { return HoldsOpen(pid, pty.path()); }, 20000))
            << ReadFileBytes(err_file);
        kill(pid, sig);
        const int status = WaitForExit(pid, 20000);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " status " << status << ": " << ReadFileBytes(err_file);
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // The close handler ran: the real split and the open connection were stored.
        SetupRecord saved;
        ASSERT_TRUE(LoadSettingsFile(file, saved));
        EXPECT_GT(saved.sashpos, 0) << "signal " << sig;
        EXPECT_TRUE(saved.connect);
        EXPECT_EQ(ReadFileBytes(err_file).find("CRITICAL"), std::string::npos)
            << ReadFileBytes(err_file);
    }
}

} // namespace
