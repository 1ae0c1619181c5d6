// A file written beside its target and put in its place only when complete.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/replacing_file.h"
#include "support/test_helpers.h"

namespace {

/// Names in a folder, hidden ones too ("." and ".." left out).
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, so a comparison with expected names
    // fails instead of crashing.
    if (!dir)
        return names;
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(dir);
    // readdir returns entries in no set order; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes straight to the descriptor, with no buffer to flush before the commit. A short write
// counts as a failure, but ASSERT_EQ leaves only this helper: the calling test carries on.
void Write(const ReplacingFile& file, const std::string& bytes)
{
    ASSERT_EQ(write(file.Fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(ReplacingFile, TheTargetChangesOnlyWithTheCommit)
{
    TempDir dir;
    const std::string target = dir.file("out.dat");
    WriteFileBytes(target, "old contents");
    // 0640 differs from both mkstemp's 0600 and the 0644 that a umask of 022 gives, so finding it
    // after the commit shows the mode was carried over.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        // The inner scope destroys the object before the checks below, so they also cover a
        // destructor that runs after a commit.
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        EXPECT_FALSE(file.IsDirect());
        Write(file, "new");
        EXPECT_EQ(ReadFileBytes(target), "old contents"); // not yet
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(target), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the old file's permissions
    // Names lists hidden entries too, so a temporary file left in this folder under any name would
    // fail here.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST(ReplacingFile, WhatIsNotCommittedLeavesNoTrace)
{
    TempDir dir;
    const std::string target = dir.file("out.dat");
    WriteFileBytes(target, "old contents");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        Write(file, "half");
        file.Discard();
    }
    {
        ReplacingFile file; // dropped without a word
        // This target never existed, so the destructor must leave neither it nor a partial file:
        // only out.dat may remain.
        ASSERT_TRUE(file.Open(dir.file("new.dat")));
        Write(file, "half");
    }
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST(ReplacingFile, ALinkKeepsPointingAtTheFileItNamesWhichIsReplaced)
{
    TempDir dir;
    const std::string real = dir.file("real.dat");
    const std::string link = dir.file("link.dat");
    WriteFileBytes(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ReplacingFile file;
    ASSERT_TRUE(file.Open(link));
    Write(file, "new");
    ASSERT_TRUE(file.Commit());
    struct stat st;
    // lstat examines the link itself; stat would follow it and report a regular file even with the
    // link intact.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Read through the real name: had the commit replaced the link instead, this file would still
    // hold "old".
    EXPECT_EQ(ReadFileBytes(real), "new");
}

TEST(ReplacingFile, DevicesAreWrittenDirectlyAndMissingFoldersFail)
{
    ReplacingFile device;
    ASSERT_TRUE(device.Open("/dev/null"));
    EXPECT_TRUE(device.IsDirect());
    Write(device, "gone");
    EXPECT_TRUE(device.Commit());
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)); // still the device

    TempDir dir;
    ReplacingFile nowhere;
    EXPECT_FALSE(nowhere.Open(dir.file("no/such/folder/x.dat")));
    // errno is checked before any other call can overwrite it.
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
