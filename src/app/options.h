#pragma once
/// Command-line scanner and the start-up settings the options change.

#include <string>

/// Path of the settings database ("vantri.db" unless -f or a trailing argument say otherwise).
extern std::string settings_file;
/// -d: create the "Debug Log" window at start-up.
extern bool debug_mode;
/// Cleared by -x: probe for a GPIB board at start-up.
extern bool gpib_probe;
/// A port named on the command line: the first tab opens it at start (empty: none).
extern std::string start_port;
/// --baud N: the rate the port named on the command line opens at (0: the stored one).
extern int start_baudrate;

/// Value of the last option that takes one, or nullptr.
extern const char* option_argument;
/// Index of the next argument to examine.
extern int option_index;
/// Next option letter inside the current argument, or nullptr to start a new argument.
extern const char* option_cursor;

/// Returns the next option letter, '?' for an unknown letter, or -1 when the options end.
/// "--version", "--help" and "--baud N" (or "--baud=N") stand for -V, -h and -b N (when
/// optstring has them); any other argument that starts with "--" is reported once, whole,
/// and gives '?'.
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
    Fail,    ///< an option's value is wrong (said on standard error): exit with 2
};

/// True when a command-line argument names a port rather than a settings file: a character
/// device (a device path, a /dev/serial/by-id link), a missing path under /dev/, an
/// rfc2217:// or socket:// address, or com1, com2...
bool IsPortArgument(const std::string& arg);

/// Applies the options and the trailing arguments (a port, a settings file, or a port then a
/// settings file) to the start-up globals.
StartAction apply_options(int argc, char* const argv[]);
