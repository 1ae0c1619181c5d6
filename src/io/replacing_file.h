#pragma once
/// A file written beside its target and put in its place only when complete, so that a save
/// that fails half-way (a full disk, a cancel, a crash) leaves the old file as it was.

#include <cstddef>
#include <string>

class ReplacingFile {
public:
    ReplacingFile() = default;
    /// Discards what was written unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Makes a new file in the target's folder (the folder of the file a symbolic link names).
    /// A target that exists and is no regular file (a device, a pipe), or a folder that
    /// takes no new file, is written directly. False with errno set when nothing can be opened.
    bool Open(const std::string& path);
    /// The descriptor to write to (-1 when not open).
    int Fd() const { return fd; }
    /// Writes all `n` bytes (again after a signal); false with the reason in `why`.
    bool WriteAll(const char* bytes, size_t n, std::string& why);
    /// True when the target itself is written (no temporary file).
    bool IsDirect() const { return direct; }
    /// Puts the written file in the target's place (on the disk first); false with errno set,
    /// and then the target is as it was.
    bool Commit();
    /// Throws away what was written; the target stays as it was.
    void Discard();
    /// The temporary file's path while one is open (empty otherwise).
    const std::string& TemporaryPath() const { return temporary; }

private:
    int fd = -1;
    bool direct = false;
    std::string target;    ///< the file that is replaced
    std::string temporary; ///< where the new contents are written meanwhile
};
