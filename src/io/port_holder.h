#pragma once
/// Which programs hold a device open (to say who has a port that cannot be opened).

#include <string>
#include <sys/types.h>
#include <vector>

/// A process that has the device open.
struct PortHolder {
    pid_t pid = 0;
    std::string name; ///< the program's name (its comm), e.g. "minicom"
};

/// The processes, other than this one, with a descriptor open on the device that `path`
/// names (a symbolic link is followed). Looks through `proc` ("/proc") and finds only what
/// this user may see there. Empty when the path is no device or nobody else has it.
std::vector<PortHolder> FindPortHolders(const std::string& path,
                                        const std::string& proc = "/proc");
