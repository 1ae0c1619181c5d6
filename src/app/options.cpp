/*
 * Scans the command line and stores what it asks for in the start-up globals. apply_options calls
 * next_option until it returns -1, acts on the letters it gets, then takes the words left at
 * option_index as a port, a settings file or both. The scanner keeps its place in globals between
 * calls, so a second scan needs reset_option_scanner first. Options have to come before the port,
 * because scanning stops at the first word that is not an option.
 */
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

std::string settings_file = "vantri.db";
bool debug_mode = false;
bool gpib_probe = true;
std::string start_port;
int start_baudrate = 0;

const char* option_argument = nullptr;
int option_index = 0;
const char* option_cursor = nullptr;

const char* const usage_text =
    "usage vantri [options] [configfile]\n"
    "      vantri [options] PORT [configfile]\n"
    "Valid options are:\n"
    "-d             : debug facilities (the Debug Log window)\n"
    "-f file        : use file for load/save program settings\n"
    "                 default is vantri.db in the working directory\n"
    "                 (for example vantri -f ~/myconfig.db)\n"
    "-b N, --baud N : open PORT at N bits per second\n"
    "                 (default: the rate stored in the settings)\n"
    "-h, --help     : print this\n"
    "-V, --version  : print the program's name and version\n"
    "-x             : omit check for GPIB (disables GPIB support)\n"
    "PORT opens at start with the stored line settings: a device\n"
    "(/dev/ttyUSB0, /dev/serial/by-id/...), com1 for /dev/ttyS0,\n"
    "rfc2217://host:port or socket://host:port.\n"
    "When vantri is started from a file manager or a desktop entry,\n"
    "the settings file can also be given as the last argument\n"
    "without -f\n";

const char* const version_text = "vantri " VANTRI_VERSION "\n";

namespace {
/// Long options and the letter each stands for.
struct LongOption {
    const char* name;
    char letter;
    bool takes_value;
};
const LongOption long_options[] = {
    {"--version", 'V', false}, {"--help", 'h', false}, {"--baud", 'b', true}};

/// True when `text` starts with `prefix`, in any case.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    // `prefix` has to be given in lower case, since just the letters of `text` are folded.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}
} // namespace

void reset_option_scanner()
{
    option_argument = nullptr;
    option_index = 0;
    option_cursor = nullptr;
}

// Walks words with option_index and grouped letters with option_cursor. With "b:df:hxV", the word
// "-db9600" gives 'd' on the first call and leaves the cursor on "b9600"; the second call gives
// 'b' with the value "9600" and drops the cursor, so the third starts at the next word.
int next_option(int argc, char* const argv[], const char* optstring)
{
    // Cleared at the start of a call, so the caller has to read an option's value before asking
    // for the next option.
    option_argument = nullptr;
    if (option_cursor == nullptr || *option_cursor == '\0') {
        if (option_index == 0)
            option_index = 1;
        if (option_index >= argc)
            return -1;
        const char* arg = argv[option_index];
        // A lone "-" ends the options and stays in place as a trailing argument, while "--" below
        // is stepped over.
        if (arg[0] != '-' || arg[1] == '\0')
            return -1;
        if (std::strcmp(arg, "--") == 0) {
            ++option_index;
            return -1;
        }
        ++option_index;
        if (arg[1] == '-') {
            // A long option is one word: known, or one message for the whole of it.
            option_cursor = nullptr;
            for (const LongOption& o : long_options) {
                if (!std::strchr(optstring, o.letter))
                    continue;
                const size_t n = std::strlen(o.name);
                if (std::strcmp(arg, o.name) == 0) {
                    if (o.takes_value) {
                        option_argument = option_index < argc ? argv[option_index] : nullptr;
                        ++option_index;
                    }
                    return o.letter;
                }
                // "--baud=9600" has its '=' at index 6, so the value starts at index 7;
                // "--baudrate" has an 'r' there and is reported as unknown.
                if (o.takes_value && std::strncmp(arg, o.name, n) == 0 && arg[n] == '=') {
                    option_argument = arg + n + 1;
                    return o.letter;
                }
            }
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], arg);
            return '?';
        }
        option_cursor = arg + 1;
    }

    const char letter = *option_cursor++;
    // Where the letter stands in optstring; a colon only marks a letter that takes a value.
    const char* listed = letter == ':' ? nullptr : std::strchr(optstring, letter);
    if (listed == nullptr) {
        std::fprintf(stderr, "%s: unknown option -%c\n", argv[0], letter);
        return '?';
    }
    if (listed[1] != ':')
        return letter;

    if (*option_cursor != '\0') {
        option_argument = option_cursor;
    } else {
        if (option_index < argc)
            option_argument = argv[option_index];
        // Steps past the value, or to argc + 1 when the value is missing and option_argument stays
        // null. The index therefore has to be compared with < or >=, not with ==.
        ++option_index;
    }
    option_cursor = nullptr;
    return letter;
}

bool IsPortArgument(const std::string& arg)
{
    if (StartsWithNoCase(arg, "rfc2217://") || StartsWithNoCase(arg, "socket://"))
        return true;
    // "com1" passes, "com" is too short and "com1x" fails on the x. This comes before the file
    // test, so a file named com1 is still taken as a port.
    if (StartsWithNoCase(arg, "com") && arg.size() > 3 &&
        arg.find_first_not_of("0123456789", 3) == std::string::npos)
        return true;
    // stat follows links, so a /dev/serial/by-id link is judged by the device it points to, and an
    // existing regular file gives false.
    struct stat st;
    if (stat(arg.c_str(), &st) == 0)
        return S_ISCHR(st.st_mode);
    // A device that is not plugged in yet is still a port (opening it says what is wrong),
    // never a settings file to be made under /dev.
    return arg.rfind("/dev/", 0) == 0 && arg.rfind("/dev/shm/", 0) != 0;
}

StartAction apply_options(int argc, char* const argv[])
{
    int c;
    while ((c = next_option(argc, argv, "b:df:hxV")) != -1) {
        switch (c) {
        case 'b': {
            const char* text = option_argument ? option_argument : "";
            char* end = nullptr;
            // strtol sets errno on overflow but does not clear it on success. "9600x" is refused
            // because `end` stops at the x, and the upper limit keeps the cast to int in range.
            errno = 0;
            const long rate = std::strtol(text, &end, 10);
            if (*text == '\0' || *end != '\0' || errno != 0 || rate <= 0 || rate > 100000000) {
                std::fprintf(stderr, "%s: --baud takes a rate in bits per second, not \"%s\"\n",
                             argv[0], text);
                return StartAction::Fail;
            }
            start_baudrate = static_cast<int>(rate);
            break;
        }
        case 'd': debug_mode = true; break;
        case 'f': settings_file = option_argument ? option_argument : ""; break;
        case 'h': return StartAction::Usage;
        case 'V': return StartAction::Version;
        case 'x': gpib_probe = false; break;
        default: break; // the scanner already reported it
        }
    }
    // A port first (then perhaps the settings file), or the settings file alone.
    if (option_index < argc && argv[option_index][0] != '\0' &&
        IsPortArgument(argv[option_index])) {
        start_port = argv[option_index++];
    }
    // Comes after the options are applied, so a trailing file name replaces one given with -f.
    if (option_index < argc && argv[option_index][0] != '\0')
        settings_file = argv[option_index];
    if (start_baudrate > 0 && start_port.empty()) {
        std::fprintf(stderr, "%s: --baud is the rate of a port named on the command line: "
                             "name the port too\n", argv[0]);
        return StartAction::Fail;
    }
    return StartAction::Run;
}
