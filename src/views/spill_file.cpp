/*
 * Keeps a growing log of fixed-size records, the oldest in an unnamed file and the newest in
 * memory. Append gathers bytes in tail and, once a batch is full, makes the file if needed and
 * flushes to it; Read joins the two parts again. Throughout, the file holds records 0 to inFile -
 * 1 and tail begins exactly at record inFile. After a failed write the file is still read, but new
 * records stay in tail until Clear.
 */
#include "views/spill_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

namespace {

/// Records gather in memory up to this many bytes before they are written.
constexpr size_t kWriteBatch = 64 * 1024;

} // namespace

std::string DefaultSpillFolder()
{
    // Only absolute paths count; a relative value falls through to HOME.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::string(cache) + "/vantri";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.cache/vantri";
    return std::string();
}

int MakeSpillFile(const std::string& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no folder";
        return -1;
    }
    // The folder and those above it (a fresh home has no ~/.cache yet).
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    // The result is not checked, since the folder usually exists already; a folder that cannot be
    // used shows up in the open below.
    mkdir(folder.c_str(), 0700);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Not every file system supports O_TMPFILE, so the second way makes a named file and
        // removes the name at once. mkostemp writes the chosen name into the string, which unlink
        // then uses.
        std::string name = folder + "/vantri-store-XXXXXX";
        fd = mkostemp(&name[0], O_CLOEXEC);
        if (fd >= 0)
            unlink(name.c_str());
    }
    if (fd < 0)
        error = std::strerror(errno);
    return fd;
}

SpillLog::SpillLog(size_t recordSize, const char* owner) : recordSize(recordSize), owner(owner) {}

SpillLog::~SpillLog()
{
    // The file has no name, so closing the descriptor also gives its disk space back.
    if (file >= 0)
        close(file);
}

bool SpillLog::Open()
{
    if (tried)
        return file >= 0;
    // Set before the attempt, so a failure is neither retried nor logged again. SetFolder
    // therefore has an effect only before this point.
    tried = true;
    if (folder.empty())
        return false;
    std::string error;
    file = MakeSpillFile(folder, error);
    writable = file >= 0;
    if (file < 0)
        wxLogError("%s: cannot make a file in %s (%s): kept in memory", owner, folder, error);
    return file >= 0;
}

void SpillLog::Append(const void* records, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(records);
    tail.insert(tail.end(), bytes, bytes + count * recordSize);
    // The size test comes first, so a log that stays below one batch never makes a file through
    // Append.
    if (tail.size() >= kWriteBatch && Open() && writable)
        Flush();
}

size_t WriteAllAt(int file, const void* bytes, size_t n, uint64_t offset)
{
    const auto* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = pwrite(file, from + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so one is supplied for the caller's message.
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}

void SpillLog::Flush()
{
    // The offset comes from whole records, so bytes of a record cut short are never counted as
    // part of the file.
    const size_t done = WriteAllAt(file, tail.data(), tail.size(), inFile * recordSize);
    if (done < tail.size()) {
        // A full disk: what was written stays readable, the rest lives in memory.
        wxLogError("%s: writing the file failed (%s): the rest is kept in memory", owner,
                   std::strerror(errno));
        writable = false;
    }
    // Only whole records leave memory: with 24-byte records and 100 bytes written, 4 records (96
    // bytes) move to the file and the cut one stays complete in tail.
    const size_t whole = done / recordSize * recordSize;
    inFile += whole / recordSize;
    tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(whole));
    if (writable)
        std::vector<uint8_t>().swap(tail); // the batch's memory goes back between batches
}

size_t SpillLog::Read(void* dest, uint64_t first, size_t count) const
{
    const uint64_t total = Count();
    if (first >= total)
        return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, total - first));
    auto* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    if (first < inFile) {
        const size_t fromFile = static_cast<size_t>(std::min<uint64_t>(count, inFile - first));
        size_t bytes = 0;
        while (bytes < fromFile * recordSize) {
            const ssize_t n = pread(file, out + bytes, fromFile * recordSize - bytes,
                                    static_cast<off_t>(first * recordSize + bytes));
            if (n < 0 && errno == EINTR)
                continue;
            // On an error or early end of file, only the records read whole are reported, and tail
            // is not consulted, so the result has no gap.
            if (n <= 0)
                return bytes / recordSize;
            bytes += static_cast<size_t>(n);
        }
        done = fromFile;
    }
    if (done < count) {
        // With 100 records in the file, reading 5 from number 98 takes 2 from the file and then 3
        // from the start of tail.
        const size_t at = static_cast<size_t>(first + done - inFile) * recordSize;
        std::memcpy(out + done * recordSize, tail.data() + at, (count - done) * recordSize);
        done = count;
    }
    return done;
}

// Numbering starts again at 0. The tried flag stays set, so a log whose file could not be made
// goes on in memory.
void SpillLog::Clear()
{
    // A file that filled up may take records again once emptied.
    if (file >= 0)
        writable = ftruncate(file, 0) == 0;
    inFile = 0;
    std::vector<uint8_t>().swap(tail);
}
