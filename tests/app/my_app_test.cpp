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

#include "model/settings_store.h"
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

/// The program's main window on the display, found by its process and title (the title's
/// dash keeps it out of the old WM_NAME property, so the process narrows the search).
ProcessResult MainWindowOf(pid_t pid)
{
    return RunProcess("/usr/bin/timeout", {"timeout", "10", "xdotool", "search", "--sync",
                                           "--onlyvisible", "--pid", std::to_string(pid),
                                           "--name", "^vantri 0\\.5\\.8 "});
}

/// The real program on a settings file whose port is a pseudo-terminal it opens at start.
class RunningProgram {
public:
    /// `macro` goes into slot 1 of the stored settings.
    explicit RunningProgram(const TempDir& dir, const Macro& macro = Macro())
        : file(dir.file("lab.db")), err_file(dir.file("err"))
    {
        SetupRecord stored;
        stored.macros[0] = macro;
        stored.winport = pty.path();
        stored.connect = true; // the program opens the port at start: then it is up
        stored.sashpos = -1;
        EXPECT_TRUE(CreateSettingsFile(file, stored));
        EXPECT_TRUE(SaveSettingsFile(file, stored));
        pid = fork();
        if (pid == 0) {
            int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            for (int fd = 3; fd < 1024; ++fd) // the test's own pty descriptors stay here
                close(fd);
            execl(VANTRI_BIN, "vantri", "-x", "-f", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    /// True once the program has opened its port.
    bool WaitUntilUp() { return PumpUntil([&] { return HoldsOpen(pid, pty.path()); }, 20000); }
    /// Sends the signal and waits for the end; the exit status, -1 when it did not end.
    int Signal(int sig)
    {
        kill(pid, sig);
        return WaitForExit(pid, 20000);
    }
    std::string Errors() const { return ReadFileBytes(err_file); }

    PtyPair pty;
    const std::string file;
    const std::string err_file;
    pid_t pid = -1;
};

TEST(Program, CloseSignalsSaveTheSettingsAsTheCloseBoxDoes)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        RunningProgram program(dir);
        ASSERT_TRUE(program.WaitUntilUp()) << program.Errors();
        const int status = program.Signal(sig);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << ": " << program.Errors();
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // The close handler ran: the real split and the open connection were stored.
        SetupRecord saved;
        ASSERT_TRUE(LoadSettingsFile(program.file, saved));
        EXPECT_GT(saved.sashpos, 0) << "signal " << sig;
        EXPECT_TRUE(saved.connect);
        EXPECT_EQ(program.Errors().find("CRITICAL"), std::string::npos) << program.Errors();
    }
}

TEST(Program, CloseSignalWhileTheStartUpOpenFailureShowsEndsItAtOnceAndSaves)
{
    if (RunProcess("/usr/bin/xdotool", {"xdotool", "version"}).exit_code != 0)
        GTEST_SKIP() << "xdotool is not installed (test.sh installs it)";
    // The everyday case: the adapter of the stored port was unplugged.
    TempDir dir;
    const std::string file = dir.file("lab.db");
    const std::string err_file = dir.file("err");
    SetupRecord stored;
    stored.winport = dir.file("unplugged");
    stored.connect = true;
    stored.sashpos = -1;
    ASSERT_TRUE(CreateSettingsFile(file, stored));
    ASSERT_TRUE(SaveSettingsFile(file, stored));
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(VANTRI_BIN, "vantri", "-x", "-f", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ProcessResult window =
        RunProcess("/usr/bin/timeout", {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible",
                                        "--pid", std::to_string(pid), "--name", "vantri 0.5.8"});
    ASSERT_EQ(window.exit_code, 0) << ReadFileBytes(err_file);
    // The failure is said (in the message line, which logs it too) once the window stands.
    ASSERT_TRUE(PollUntil([&] { return ReadFileBytes(err_file).find("Cannot open") != std::string::npos; },
                          20000))
        << ReadFileBytes(err_file);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the window settles
    kill(pid, SIGTERM);
    const int status = WaitForExit(pid, 2000); // within 2 s, or it is killed
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ": " << ReadFileBytes(err_file);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(file, saved));
    EXPECT_GT(saved.sashpos, 0); // the close handler ran
    EXPECT_FALSE(saved.connect);
}

TEST(Program, CloseSignalDuringTheSettingsDialogEndsTheDialogFirst)
{
    if (RunProcess("/usr/bin/xdotool", {"xdotool", "version"}).exit_code != 0)
        GTEST_SKIP() << "xdotool is not installed (test.sh installs it)";
    TempDir dir;
    RunningProgram program(dir);
    ASSERT_TRUE(program.WaitUntilUp()) << program.Errors();
    // Options > Preference, with the keyboard as a person would.
    ProcessResult window = MainWindowOf(program.pid);
    ASSERT_EQ(window.exit_code, 0);
    const std::string id = window.out.substr(0, window.out.find('\n'));
    RunProcess("/usr/bin/xdotool", {"xdotool", "windowfocus", "--sync", id});
    RunProcess("/usr/bin/xdotool", {"xdotool", "key", "--window", id, "alt+o"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunProcess("/usr/bin/xdotool", {"xdotool", "key", "p"});
    ASSERT_EQ(RunProcess("/usr/bin/timeout", {"timeout", "10", "xdotool", "search", "--sync",
                                              "--name", "Settings Dialog"})
                  .exit_code,
              0);

    const int status = program.Signal(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << ": " << program.Errors();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SetupRecord saved;
    ASSERT_TRUE(LoadSettingsFile(program.file, saved));
    EXPECT_GT(saved.sashpos, 0);
}

TEST(Program, CtrlDigitSendsTheMacroFromTheKeyboard)
{
    if (RunProcess("/usr/bin/xdotool", {"xdotool", "version"}).exit_code != 0)
        GTEST_SKIP() << "xdotool is not installed (test.sh installs it)";
    TempDir dir;
    RunningProgram program(dir, {"Identify", "*IDN?$0D"});
    ASSERT_TRUE(program.WaitUntilUp()) << program.Errors();
    ProcessResult window = MainWindowOf(program.pid);
    ASSERT_EQ(window.exit_code, 0);
    const std::string id = window.out.substr(0, window.out.find('\n'));
    RunProcess("/usr/bin/xdotool", {"xdotool", "windowfocus", "--sync", id});
    RunProcess("/usr/bin/xdotool", {"xdotool", "key", "--window", id, "ctrl+1"});
    // The stored EOS is a line feed: the macro's text, its escape decoded, then the EOS.
    EXPECT_EQ(program.pty.Receive(7, 10000), "*IDN?\r\n");
    RunProcess("/usr/bin/xdotool", {"xdotool", "key", "--window", id, "ctrl+2"}); // unused
    EXPECT_EQ(program.pty.ReceiveAll(300), "");
    const int status = program.Signal(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << program.Errors();
}

} // namespace
