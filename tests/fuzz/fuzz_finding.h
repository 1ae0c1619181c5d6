#pragma once
/// How a fuzz target says what it found: on standard error, and as one line "target: what"
/// appended to the file FUZZ_FINDINGS names, when it names one (run_fuzz.sh tells the
/// findings known to be open from new ones by these lines).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

/// Bytes as text, others as \xNN; the first 200 of a longer run and its length.
inline std::string PrintableBytes(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes.substr(0, 200)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, std::isprint(c) ? "%c" : "\\x%02x", c);
        text += hex;
    }
    if (bytes.size() > 200)
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

/// Says the finding `what` of `target` (a fixed text: known findings are matched on it),
/// with `detail` (the input, what came out) on standard error only.
inline void NoteFinding(const char* target, const std::string& what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n%s", target, what.c_str(), detail.c_str());
    if (const char* path = std::getenv("FUZZ_FINDINGS")) {
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            const std::string line = std::string(target) + ": " + what + "\n";
            if (write(fd, line.data(), line.size()) < 0)
                std::perror(path);
            close(fd);
        }
    }
}

/// NoteFinding, then the run stops (libFuzzer keeps the input).
[[noreturn]] inline void Finding(const char* target, const std::string& what,
                                 const std::string& detail = "")
{
    NoteFinding(target, what, detail);
    std::abort();
}
