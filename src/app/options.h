#pragma once
/// Command-line scanner and the start-up settings the options change.

#include <string>

/// Path of the settings database ("vantri.db" unless -f or a trailing argument say otherwise).
extern std::string settings_file;
/// -d: create the "Debug Log" window at start-up.
extern bool debug_mode;
/// Cleared by -x: probe for a GPIB board at start-up.
extern bool gpib_probe;

/// Value of the last option that takes one, or nullptr.
extern const char* option_argument;
/// Index of the next argument to examine.
extern int option_index;
/// Next option letter inside the current argument, or nullptr to start a new argument.
extern const char* option_cursor;

/// Returns the next option letter, '?' for an unknown letter, or -1 when the options end.
/// "--version" and "--help" stand for -V and -h (when optstring has them); any other
/// argument that starts with "--" is reported once, whole, and gives '?'.
int next_option(int argc, char* const argv[], const char* optstring);

/// Resets the scanner so that argument vectors can be scanned again from the start.
void reset_option_scanner();

/// The text printed by -h.
extern const char* const usage_text;
/// The text printed by -V and --version: the program's name and version.
extern const char* const version_text;

/// What the command line asks for.
enum class StartAction {
    Run,     ///< open the window
    Usage,   ///< -h: print the usage and exit
    Version, ///< -V, --version: print the version and exit
};

/// Applies the options and the trailing settings file argument to the start-up globals.
StartAction apply_options(int argc, char* const argv[]);
