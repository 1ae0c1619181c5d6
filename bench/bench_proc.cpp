/*
 * Turns the text files under /proc into numbers for the benchmarks. No reading is kept between
 * calls, so a caller measures a stretch of work by taking the CPU figures before and after it and
 * subtracting. Process and thread times share one parser of the stat format. Failure shows in the
 * return value (-1, 0, false or a missing map entry), but a temporary folder that cannot be made
 * ends the program.
 */
#include "bench_proc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <unistd.h>

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Only the middle element has to land in its place, and the by-value copy takes the
    // reordering. With 4 values the index is 2, the third smallest.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

long StatusKiB(const char* field, pid_t pid)
{
    const std::string path =
        pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status");
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t len = std::strlen(field);
    // The colon check keeps a field from matching a longer name that begins with it. atol() skips
    // the blanks before the number and stops at the unit.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, len) == 0 && line[len] == ':')
            value = std::atol(line + len + 1);
    std::fclose(f);
    return value;
}

namespace {
/// User + system CPU seconds from a /proc stat file; -1 when it cannot be read.
double StatCpuSeconds(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char text[1024];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The command name is in parentheses and may hold blanks: fields count from its end.
    const char* p = std::strrchr(text, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    // After ")": state(3) ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime(14) stime(15).
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime) != 2)
        return -1;
    // Clock ticks to seconds: 250 + 50 ticks at 100 a second give 3.0.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
} // namespace

double CpuSeconds(pid_t pid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

double ThreadCpuSecondsOf(pid_t pid, pid_t tid)
{
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                          "/stat");
}

std::map<pid_t, double> ThreadCpuSeconds()
{
    std::map<pid_t, double> threads;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return threads;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        // A thread may end between the listing and this read; it is then left out.
        double s = StatCpuSeconds(std::string("/proc/self/task/") + e->d_name + "/stat");
        if (s >= 0)
            threads[static_cast<pid_t>(std::atol(e->d_name))] = s;
    }
    closedir(d);
    return threads;
}

bool HasOpen(pid_t pid, const std::string& path)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    char target[512];
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        // readlink() writes no terminating NUL, so the comparison takes the length n. The path
        // must be spelled as the kernel shows it, absolute and with symbolic links resolved.
        ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && path.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

pid_t XServerPid()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return 0;
    // The screen number is cut off: ":1.0" is looked for as ":1".
    const std::string name(display, std::strcspn(display, "."));
    DIR* d = opendir("/proc");
    if (!d)
        return 0;
    pid_t found = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/cmdline").c_str(), "r");
        if (!f)
            continue;
        char text[4096];
        size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        // Arguments are separated by NULs: look at each.
        bool server = false, ours = false;
        // The display must equal a whole argument, so ":1" does not match ":10". The NUL put at n
        // ends an argument the buffer cut short.
        for (size_t at = 0; at < n; at += std::strlen(text + at) + 1) {
            text[n] = '\0';
            const std::string arg(text + at);
            if (at == 0)
                server = arg.find("Xvfb") != std::string::npos || arg.find("Xorg") != std::string::npos;
            else if (arg == name)
                ours = true;
        }
        if (server && ours) {
            found = static_cast<pid_t>(std::atol(e->d_name));
            break;
        }
    }
    closedir(d);
    return found;
}

double MachineBusySeconds()
{
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return -1;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice,
                              &system, &idle, &iowait, &irq, &softirq, &steal);
    std::fclose(f);
    // Counters after the fourth may be absent and then stay 0. Idle, iowait and steal are read but
    // not counted as busy.
    if (n < 4)
        return -1;
    return static_cast<double>(user + nice + system + irq + softirq) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

TempFolder::TempFolder()
{
    // mkdtemp() writes the chosen name over the X's, so this must be a writable array.
    char name[] = "/tmp/vantri-bench-XXXXXX";
    if (!mkdtemp(name)) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    path = name;
}

TempFolder::~TempFolder()
{
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
