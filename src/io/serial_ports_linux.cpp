// The serial port scan on Linux: sysfs tells which ttys have hardware behind them, /dev
// holds their nodes and the stable by-id names.
#include "io/serial_ports.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include "io/serial_platform.h"

SerialPortRoots serial_port_roots;

namespace {

/// Names in a directory, without "." and ".."; empty when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

/// The path with every link followed; empty when it does not lead anywhere.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return std::string();
    return resolved;
}

/// True for an on-board port the serial core lists without a UART behind it.
bool IsPlaceholder(const std::string& ttyDir)
{
    std::ifstream type(ttyDir + "/type");
    int value = -1;
    return type >> value && value == 0;
}

/// Sort key of a tty name: the letters, then the trailing number as a number.
struct TtyKey {
    std::string kind;
    long number = -1;
    std::string name;
    bool operator<(const TtyKey& o) const
    {
        if (kind != o.kind)
            return kind < o.kind;
        if (number != o.number)
            return number < o.number;
        return name < o.name;
    }
};

TtyKey KeyOf(const std::string& name)
{
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    TtyKey key;
    key.kind = name.substr(0, digits);
    key.name = name;
    if (digits < name.size() && name.size() - digits < 9)
        key.number = std::strtol(name.c_str() + digits, nullptr, 10);
    return key;
}

} // namespace

std::vector<std::string> FindSerialPorts(const SerialPortRoots& roots)
{
    const std::string classDir = roots.sys + "/class/tty";
    std::vector<TtyKey> ttys;
    for (const std::string& name : DirectoryNames(classDir)) {
        std::string dir = classDir + "/" + name;
        // Virtual terminals, pseudo-terminals and the console have no device link.
        if (!Exists(dir + "/device") || IsPlaceholder(dir))
            continue;
        ttys.push_back(KeyOf(name));
    }
    std::sort(ttys.begin(), ttys.end());

    // Stable names: the first by-id link (in name order) that leads to each node.
    std::map<std::string, std::string> byId;
    const std::string byIdDir = roots.dev + "/serial/by-id";
    for (const std::string& link : DirectoryNames(byIdDir)) {
        std::string target = RealPath(byIdDir + "/" + link);
        if (!target.empty() && !byId.count(target))
            byId[target] = byIdDir + "/" + link;
    }

    std::vector<std::string> ports;
    for (const TtyKey& tty : ttys) {
        // sysfs writes a '/' of the node's name as '!' (a tty in a subdirectory of /dev).
        std::string node = tty.name;
        std::replace(node.begin(), node.end(), '!', '/');
        std::string path = roots.dev + "/" + node;
        std::string real = RealPath(path);
        if (real.empty())
            continue;
        auto alias = byId.find(real);
        ports.push_back(alias != byId.end() ? alias->second : path);
    }
    return ports;
}

std::string SerialPortNode(const std::string& name)
{
    std::string path = SerialPortPath(name.c_str());
    return path.empty() ? std::string() : RealPath(path);
}
