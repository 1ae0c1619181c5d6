#pragma once
/// Finding the serial ports of the running system.

#include <string>
#include <vector>

/// Where the port scan looks; tests point both roots at a tree of their own.
struct SerialPortRoots {
    std::string sys = "/sys"; ///< the sysfs mount: ports are listed under class/tty
    std::string dev = "/dev"; ///< the device nodes, with serial/by-id links
};

/// The roots the settings page scans.
extern SerialPortRoots serial_port_roots;

/// The serial ports the system knows, as device paths: the ttys with a device behind them
/// (an 8250 placeholder whose UART type reads 0 left out) whose node exists, each under its
/// serial/by-id name where one points at it. Sorted by kind, then by number (ttyS2 before
/// ttyS10), so the list keeps its order from one scan to the next.
std::vector<std::string> FindSerialPorts(const SerialPortRoots& roots = serial_port_roots);

/// The node a port name stands for, with every link followed; empty when it does not exist.
std::string SerialPortNode(const std::string& name);
