#pragma once
/// Where the start takes its time: with VANTRI_TRACE_START set in the environment, each step
/// of the start writes "vantri start-up: <ms> <step>" to standard error, the time on the
/// monotonic clock (CLOCK_MONOTONIC) as it ends.

/// Notes that the start-up step `step` has ended (nothing without VANTRI_TRACE_START).
void StartupMark(const char* step);
