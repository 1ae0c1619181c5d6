#pragma once
/// Small measuring helpers of the benchmarks: medians and what /proc tells about a process.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

/// The median (the upper one of an even count); 0 for none.
double Median(std::vector<double> values);
/// A field of /proc/<pid>/status in KiB (VmRSS, VmHWM; pid 0: this process); -1 when absent.
long StatusKiB(const char* field, pid_t pid = 0);
/// CPU time (user + system) a process used so far, in seconds; -1 when it cannot be read.
double CpuSeconds(pid_t pid);
/// CPU time (user + system) of one thread of a process so far, in seconds; -1 when it
/// cannot be read.
double ThreadCpuSecondsOf(pid_t pid, pid_t tid);
/// CPU seconds (user + system) of each thread of this process, by thread id.
std::map<pid_t, double> ThreadCpuSeconds();
/// CPU seconds all processors of the machine spent busy so far (every process counts).
double MachineBusySeconds();
/// The process id of the X server of the display named by $DISPLAY (an Xvfb or Xorg whose
/// command line names that display), 0 when none is found.
pid_t XServerPid();
/// True when the process holds a descriptor open on `path`.
bool HasOpen(pid_t pid, const std::string& path);

/// A fresh temporary folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const char* name) const { return path + "/" + name; }

private:
    std::string path;
};
