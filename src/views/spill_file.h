#pragma once
/// Unnamed files that hold what a long session received, so that memory keeps only the
/// newest of it: the folder they go in, making one, and a log of fixed-size records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// $XDG_CACHE_HOME/vantri, else ~/.cache/vantri; empty when neither is known.
std::string DefaultSpillFolder();

/// Makes an unnamed file in `folder` (made, with the folders above it, when missing) for this
/// process alone, gone with it whatever way the process ends. Returns its descriptor, or -1
/// with the reason in `error`.
int MakeSpillFile(const std::string& folder, std::string& error);

/// Writes `n` bytes at `offset` of `file`, as many calls as it takes; the bytes written (less
/// than `n` when the file refused the rest, errno says why).
size_t WriteAllAt(int file, const void* bytes, size_t n, uint64_t offset);

/// Fixed-size records appended in order and read back by number. They go to an unnamed file
/// in the spill folder; when it cannot be made or written, the rest stay in memory and the
/// log says so once (naming `owner`).
class SpillLog {
public:
    SpillLog(size_t recordSize, const char* owner);
    ~SpillLog();
    SpillLog(const SpillLog&) = delete;
    SpillLog& operator=(const SpillLog&) = delete;

    /// Where the file is made at the next Open (empty: in memory).
    void SetFolder(const std::string& folder) { this->folder = folder; }
    /// Appends `count` records.
    void Append(const void* records, size_t count);
    /// Copies up to `count` records from number `first` on into dest; returns how many.
    size_t Read(void* dest, uint64_t first, size_t count) const;
    /// Records appended since the last Clear.
    uint64_t Count() const { return inFile + tail.size() / recordSize; }
    /// Forgets every record (the file is emptied and kept).
    void Clear();
    /// Makes the file when not tried yet; true while records go to it.
    bool Ready() { return Open() && writable; }
    /// True while the records go to a file.
    bool InFile() const { return writable; }
    /// Bytes of records held in memory.
    size_t MemoryUsed() const { return tail.capacity(); }

private:
    /// Makes the file on first use; false (said once) when it cannot.
    bool Open();
    /// Writes the records in memory to the file; on failure they stay in memory for good.
    void Flush();

    const size_t recordSize;
    const char* owner;
    std::string folder = DefaultSpillFolder();
    int file = -1;               ///< the file, kept for reading after a failed write
    bool writable = false;       ///< records still go to the file
    bool tried = false;          ///< the file was made or refused already
    uint64_t inFile = 0;         ///< records in the file, the first ones
    std::vector<uint8_t> tail;   ///< the records after those, in memory
};
