#pragma once
/// A pseudo-terminal pair for the benchmarks: the program (or a plain reader) uses the slave
/// side, the benchmark plays the device on the master side with blocking writes.

#include <string>

class BenchPty {
public:
    BenchPty();
    ~BenchPty();
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;

    /// Path of the slave side (what the program opens as its port).
    const std::string& SlavePath() const { return slave_path; }
    /// The device side: blocking reads and writes.
    int Master() const { return master; }
    /// The benchmark's own descriptor of the slave side (raw mode, blocking); kept open so
    /// the slave stays valid while the program opens and closes it.
    int Slave() const { return slave; }

private:
    int master = -1;
    int slave = -1;
    std::string slave_path;
};
