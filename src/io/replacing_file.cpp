#include "io/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// The file a path ends at, symbolic links followed; the path itself when it does not exist yet.
std::string FinalTarget(const std::string& path)
{
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
        return real;
    return path;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<unsigned> counter{0};
} // namespace

ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool ReplacingFile::Open(const std::string& path)
{
    Discard();
    target = FinalTarget(path);
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists || S_ISREG(st.st_mode)) {
        // Hidden, beside the target, with a name no other save uses.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = FolderOf(target) + "/." + NameOf(target) + ".vantri-" +
                                     std::to_string(getpid()) + "-" + std::to_string(counter++);
            // 0666 less the process's mask, as a new file of its own would get.
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporary = name;
                if (exists) { // the new file keeps the old one's permissions (and owner, if allowed)
                    fchmod(fd, st.st_mode & 07777);
                    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                        // another owner is out of reach: the file becomes ours
                    }
                }
                direct = false;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        // A folder that takes no new file (but a file in it that may be written): as before.
        if (errno != EACCES && errno != EPERM)
            return false;
    }
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    direct = fd >= 0;
    return fd >= 0;
}

bool ReplacingFile::Commit()
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (direct) {
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0;
    }
    // On the disk before it takes the old file's place: a crash leaves the old or the new.
    if (fsync(fd) != 0 && errno != EINVAL) {
        const int err = errno;
        Discard();
        errno = err;
        return false;
    }
    if (::close(fd) != 0) {
        fd = -1;
        const int err = errno;
        Discard();
        errno = err;
        return false;
    }
    fd = -1;
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        Discard();
        errno = err;
        return false;
    }
    temporary.clear();
    return true;
}

void ReplacingFile::Discard()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    direct = false;
}

bool ReplacingFile::WriteAll(const char* bytes, size_t n, std::string& why)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            why = w < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}
