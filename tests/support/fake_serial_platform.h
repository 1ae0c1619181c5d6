#pragma once
// A stand-in for the serial port's platform calls: records the calls and answers with
// what the test set (a pseudo-terminal has neither modem lines nor error counters).

#include <termios.h>

#include <string>
#include <vector>

#include "io/serial_platform.h"

/// The handle the stand-in's Open gives.
constexpr int kHandle = 7;


class FakePlatform : public SerialPlatform {
public:
    int Open(const std::string& path) override
    {
        log.push_back("open " + path);
        return openResult;
    }
    void Close(int handle) override { log.push_back("close " + std::to_string(handle)); }
    PortResult Configure(int handle, const SerialSettings& s) override
    {
        if (configureResult != PortResult::Ok)
            return configureResult;
        return SerialPlatform::Configure(handle, s);
    }
    PortResult SetImmediateReads(int) override { return immediateResult; }
    PortResult SetBaudrate(int handle, int rate) override
    {
        log.push_back("rate " + std::to_string(rate));
        return SerialPlatform::SetBaudrate(handle, rate);
    }
    PortResult GetLineSettings(int handle, termios* t) override
    {
        if (handle != kHandle || lineReadFails)
            return PortResult::Failed;
        *t = line;
        return PortResult::Ok;
    }
    /// Takes the settings like a driver: a rate it cannot reach becomes its substitute.
    PortResult SetLineSettings(int handle, const termios& t) override
    {
        if (handle != kHandle || lineSetFails)
            return PortResult::Failed;
        line = t;
        freeRate = 0;  // line settings of their own replace a free rate
        if (unreachableSpeed != B0 && cfgetospeed(&t) == unreachableSpeed) {
            cfsetispeed(&line, substituteSpeed);
            cfsetospeed(&line, substituteSpeed);
        }
        appliedSpeeds.push_back(cfgetospeed(&line));
        return PortResult::Ok;
    }
    /// Takes a free rate like a driver: refused, rounded to `freeRateRunsAt`, or as asked.
    PortResult SetFreeRate(int handle, int rate) override
    {
        log.push_back("free rate " + std::to_string(rate));
        if (handle != kHandle || freeRateRefused)
            return PortResult::Failed;
        freeRate = freeRateRunsAt > 0 ? freeRateRunsAt : rate;
        return PortResult::Ok;
    }
    PortResult GetRate(int handle, int* rate) override
    {
        if (handle != kHandle || freeRate == 0)
            return PortResult::Failed;  // the stand-in tells only a free rate
        *rate = freeRate;
        return PortResult::Ok;
    }
    int Read(int, char*, size_t) override { return readResult; }
    int Write(int, const char*, size_t len, int) override { return static_cast<int>(len); }
    PortResult GetModemLines(int handle, int* lines) override
    {
        ++modemReads;
        if (handle != kHandle || modemFails)
            return PortResult::Failed;
        if (modemAbsent)
            return PortResult::NotAvailable;
        *lines = modem;
        return PortResult::Ok;
    }
    PortResult RaiseModemLines(int handle, int lines) override
    {
        log.push_back("raise " + Names(lines));
        return handle == kHandle && !(lines & failingLines) ? PortResult::Ok : PortResult::Failed;
    }
    PortResult LowerModemLines(int handle, int lines) override
    {
        log.push_back("lower " + Names(lines));
        return handle == kHandle && !(lines & failingLines) ? PortResult::Ok : PortResult::Failed;
    }
    PortResult SetBreak(int handle, bool on) override
    {
        log.push_back(on ? "break on" : "break off");
        return handle == kHandle && !breakFails ? PortResult::Ok : PortResult::Failed;
    }
    PortResult GetErrorCounts(int handle, SerialErrorCounts* c) override
    {
        if (handle != kHandle)
            return PortResult::Failed;
        if (countsResult == PortResult::Ok)
            *c = counts;
        return countsResult;
    }
    PortResult GetInputQueue(int, int* count) override
    {
        *count = inqueue;
        return PortResult::Ok;
    }

    static std::string Names(int lines)
    {
        std::string s;
        if (lines & MODEM_DTR)
            s += "DTR";
        if (lines & MODEM_RTS)
            s += s.empty() ? "RTS" : "+RTS";
        return s;
    }

    std::vector<std::string> log;
    int openResult = kHandle;
    /// Not Ok: Configure answers this without touching the line.
    PortResult configureResult = PortResult::Ok;
    termios line = {};        ///< the line settings as the driver holds them
    speed_t unreachableSpeed = B0;  ///< a speed the driver cannot reach (B0: none) ...
    speed_t substituteSpeed = B0;   ///< ... and the one it runs at instead
    bool lineReadFails = false;
    bool lineSetFails = false;
    std::vector<speed_t> appliedSpeeds;  ///< the line's speed after each accepted setting
    int freeRate = 0;            ///< the free rate the line runs at (0: none)
    int freeRateRunsAt = 0;      ///< the rate the driver makes of any free rate (0: as asked)
    bool freeRateRefused = false;
    PortResult immediateResult = PortResult::Ok;
    int readResult = 0;
    int modem = 0;
    bool modemFails = false;
    bool modemAbsent = false;  ///< the port has no modem lines (a pseudo-terminal)
    int modemReads = 0;        ///< calls of GetModemLines
    int failingLines = 0;  ///< lines whose raise/lower fails
    bool breakFails = false;
    PortResult countsResult = PortResult::Ok;  ///< Ok counts, NotAvailable none kept, Failed
    SerialErrorCounts counts;
    int inqueue = 0;
};
