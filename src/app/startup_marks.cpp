/*
 * Writes a clock reading in milliseconds for each step when tracing is on.
 */
#include "app/startup_marks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void StartupMark(const char* step)
{
    // Looked up once, at the first call; later changes to the environment have no effect.
    static const bool on = std::getenv("VANTRI_TRACE_START") != nullptr;
    if (!on)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "vantri start-up: %.3f %s\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6,
                 step);
}
