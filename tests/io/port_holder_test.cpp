// Who holds a port: processes found through /proc by the device they have open.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/port_holder.h"
#include "support/pty_pair.h"
#include "support/test_helpers.h"

namespace {

/// A child process named `name` that opens `path` (through `link` when given) and waits.
class Holder {
public:
    Holder(const std::string& name, const std::string& path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, name.c_str());
            int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            char ok = fd >= 0 ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1) << "the holder could not open " << path;
        close(ready[0]);
    }
    ~Holder()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

TEST(PortHolders, FindsEachOtherProcessThatHasTheDeviceOpenByItsName)
{
    PtyPair pty;
    // This process has the port open too (the test's own side): never named.
    EXPECT_TRUE(FindPortHolders(pty.path()).empty());

    Holder minicom("minicom", pty.path());
    std::vector<PortHolder> found = FindPortHolders(pty.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, minicom.pid);
    EXPECT_EQ(found[0].name, "minicom");

    // Through a symbolic link (/dev/serial/by-id names are links) the same device is found.
    TempDir dir;
    const std::string link = dir.file("by-id-port");
    ASSERT_EQ(symlink(pty.path().c_str(), link.c_str()), 0);
    Holder screen("screen", link);
    found = FindPortHolders(link);
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.name < b.name; });
    EXPECT_EQ(found[0].name, "minicom");
    EXPECT_EQ(found[1].name, "screen");
    EXPECT_EQ(found[1].pid, screen.pid);

    // Another device held by nobody else: nobody.
    PtyPair other;
    EXPECT_TRUE(FindPortHolders(other.path()).empty());
}

TEST(PortHolders, NoDeviceNoHolders)
{
    TempDir dir;
    WriteFileBytes(dir.file("plain"), "not a device");
    EXPECT_TRUE(FindPortHolders(dir.file("plain")).empty());
    EXPECT_TRUE(FindPortHolders(dir.file("missing")).empty());
    EXPECT_TRUE(FindPortHolders("/dev/null", dir.file("no-proc")).empty());
}

} // namespace
