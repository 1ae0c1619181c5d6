/*
 * Writes bytes to a log file under a mutex and counts them. A failed write closes the file and
 * keeps the error code until TakeFailure collects it; later writes do nothing until Open succeeds
 * again.
 */
#include "io/data_log.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DataLog::~DataLog()
{
    Close();
}

bool DataLog::Open(const std::string& path)
{
    // Opened before the old descriptor is closed, so a failure leaves the current log running.
    int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f < 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (fd >= 0)
        ::close(fd);
    fd = f;
    written = 0;
    failure = 0;
    open = true;
    return true;
}

int DataLog::Close()
{
    std::lock_guard<std::mutex> lock(mutex);
    // 1 means nothing was open; otherwise the result is that of close, 0 or -1.
    if (fd < 0)
        return 1;
    int rc = ::close(fd);
    fd = -1;
    open = false;
    return rc;
}

bool DataLog::IsFile(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex);
    struct stat a, b;
    // Device and inode are compared, so another path or a hard link to the log also matches.
    return fd >= 0 && stat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void DataLog::Write(const char* bytes, size_t n)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fd < 0)
        return;
    while (n > 0) {
        // A write may be partial: if 60 of 100 bytes go out, the next round writes the remaining
        // 40.
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            failure = w < 0 ? errno : ENOSPC;
            ::close(fd);
            fd = -1;
            open = false;
            return;
        }
        bytes += w;
        n -= static_cast<size_t>(w);
        written += w;
    }
}

int DataLog::TakeFailure()
{
    return failure.exchange(0);
}
