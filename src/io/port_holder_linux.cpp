/*
 * Finds who has a device open by walking the numeric directories of the process tree and comparing
 * what each descriptor refers to with the device itself. Only processes with a match get their
 * name read, and a process that cannot be inspected is passed over without an error.
 */
#include "io/port_holder.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// The program's name: its comm (what the system shows in ps), or, where that is cut to
/// 15 characters, the file name of its argv[0] when that begins the same.
std::string ProcessName(const std::string& dir)
{
    std::ifstream in(dir + "/comm");
    std::string name;
    std::getline(in, name);
    if (name.size() < 15)
        return name;
    std::ifstream cmdline(dir + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole of argv[0] is kept.
    const std::string base = argv0.substr(argv0.rfind('/') + 1);
    // A comm of "serial-port-mon" with argv[0] "/usr/bin/serial-port-monitor" gives the long name;
    // an unreadable or rewritten command line fails the comparison and leaves comm.
    return base.compare(0, name.size(), name) == 0 ? base : name;
}

bool IsNumber(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
    return true;
}
} // namespace

std::vector<PortHolder> FindPortHolders(const std::string& path, const std::string& proc)
{
    std::vector<PortHolder> holders;
    struct stat device;
    if (stat(path.c_str(), &device) != 0 || !(S_ISCHR(device.st_mode) || S_ISBLK(device.st_mode)))
        return holders;
    DIR* processes = opendir(proc.c_str());
    if (!processes)
        return holders;
    const pid_t self = getpid();
    while (dirent* p = readdir(processes)) {
        if (!IsNumber(p->d_name))
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(p->d_name));
        if (pid == self)
            continue;
        const std::string dir = proc + "/" + p->d_name;
        const std::string fds = dir + "/fd";
        DIR* open_files = opendir(fds.c_str());
        if (!open_files)
            continue; // another user's process: not ours to see
        bool holds = false;
        while (dirent* f = readdir(open_files)) {
            if (!IsNumber(f->d_name))
                continue;
            struct stat st;
            // Device numbers are compared, not paths, so another node for the same device matches
            // too. The type must also agree, because character and block devices are numbered
            // separately.
            if (stat((fds + "/" + f->d_name).c_str(), &st) == 0 && st.st_rdev == device.st_rdev
                && (st.st_mode & S_IFMT) == (device.st_mode & S_IFMT)) {
                holds = true;
                break;
            }
        }
        closedir(open_files);
        if (holds)
            holders.push_back({pid, ProcessName(dir)});
    }
    closedir(processes);
    return holders;
}
