#pragma once
// A stand-in for the serial port's platform calls: records the calls and answers with
// what the test set (a pseudo-terminal has neither modem lines nor error counters).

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
    int Configure(int, const SerialSettings&) override { return configureResult; }
    int SetImmediateReads(int) override { return immediateResult; }
    int SetBaudrate(int, int rate) override
    {
        log.push_back("rate " + std::to_string(rate));
        return 0;
    }
    int Read(int, char*, size_t) override { return readResult; }
    int Write(int, const char*, size_t len, int) override { return static_cast<int>(len); }
    int GetModemLines(int handle, int* lines) override
    {
        if (handle != kHandle || modemFails)
            return -1;
        *lines = modem;
        return 0;
    }
    int RaiseModemLines(int handle, int lines) override
    {
        log.push_back("raise " + Names(lines));
        return handle == kHandle && !(lines & failingLines) ? 0 : -1;
    }
    int LowerModemLines(int handle, int lines) override
    {
        log.push_back("lower " + Names(lines));
        return handle == kHandle && !(lines & failingLines) ? 0 : -1;
    }
    int SetBreak(int handle, bool on) override
    {
        log.push_back(on ? "break on" : "break off");
        return handle == kHandle && !breakFails ? 0 : -1;
    }
    int GetErrorCounts(int handle, SerialErrorCounts* c) override
    {
        if (handle != kHandle)
            return -1;
        if (countsResult == 0)
            *c = counts;
        return countsResult;
    }
    int GetInputQueue(int, int* count) override
    {
        *count = inqueue;
        return 0;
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
    int configureResult = 0;
    int immediateResult = 0;
    int readResult = 0;
    int modem = 0;
    bool modemFails = false;
    int failingLines = 0;  ///< lines whose raise/lower fails
    bool breakFails = false;
    int countsResult = 0;  ///< 0 counts, 1 none kept, -1 failure
    SerialErrorCounts counts;
    int inqueue = 0;
};
