#pragma once
/// A made-up sysfs and /dev tree for the serial page tests, whose ports lead to real
/// pseudo-terminals; it is the tree the settings page scans for as long as it lives.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "io/serial_ports.h"
#include "support/test_helpers.h"

class PortTree {
public:
    PortTree() : saved(serial_port_roots)
    {
        serial_port_roots.sys = tmp.file("sys");
        serial_port_roots.dev = tmp.file("dev");
        MakeDirs(serial_port_roots.sys + "/class/tty");
        MakeDirs(serial_port_roots.dev + "/serial/by-id");
    }
    ~PortTree() { serial_port_roots = saved; }
    PortTree(const PortTree&) = delete;
    PortTree& operator=(const PortTree&) = delete;

    /// Lists tty `name` with hardware behind it and a node that links to `target`; returns
    /// the node's path.
    std::string Add(const std::string& name, const std::string& target)
    {
        MakeDirs(serial_port_roots.sys + "/class/tty/" + name + "/device");
        std::string node = Dev(name);
        symlink(target.c_str(), node.c_str());
        return node;
    }

    /// Path of a node in the made-up /dev.
    std::string Dev(const std::string& name) const { return serial_port_roots.dev + "/" + name; }

private:
    static void MakeDirs(const std::string& path)
    {
        for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
        mkdir(path.c_str(), 0755);
    }

    TempDir tmp;
    SerialPortRoots saved;
};
