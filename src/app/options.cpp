#include "app/options.h"

#include <cstdio>
#include <cstring>

std::string settings_file = "vantri.db";
bool debug_mode = false;
bool gpib_probe = true;

const char* option_argument = nullptr;
int option_index = 0;
const char* option_cursor = nullptr;

const char* const usage_text =
    "usage vantri [options] [configfile]\n"
    "Valid options are:\n"
    "-d      : debug facilities\n"
    "-f file : use file for load/save program settings\n"
    "          default is vantri.db in the working directory\n"
    "          (for example vantri -f ~/myconfig.db)\n"
    "-h      : print this\n"
    "-x      : omit check for GPIB (disables GPIB support)\n"
    "When vantri is started from a file manager or a desktop entry,\n"
    "the settings file can also be given as the last argument\n"
    "without -f\n";

const char* const version_text = "vantri " VANTRI_VERSION "\n";

namespace {
/// Long options and the letter each stands for.
struct LongOption {
    const char* name;
    char letter;
};
const LongOption long_options[] = {{"--version", 'V'}, {"--help", 'h'}};
} // namespace

void reset_option_scanner()
{
    option_argument = nullptr;
    option_index = 0;
    option_cursor = nullptr;
}

int next_option(int argc, char* const argv[], const char* optstring)
{
    option_argument = nullptr;
    if (option_cursor == nullptr || *option_cursor == '\0') {
        if (option_index == 0)
            option_index = 1;
        if (option_index >= argc)
            return -1;
        const char* arg = argv[option_index];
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
            for (const LongOption& o : long_options)
                if (std::strcmp(arg, o.name) == 0 && std::strchr(optstring, o.letter))
                    return o.letter;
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
        ++option_index;
    }
    option_cursor = nullptr;
    return letter;
}

StartAction apply_options(int argc, char* const argv[])
{
    int c;
    while ((c = next_option(argc, argv, "df:hxV")) != -1) {
        switch (c) {
        case 'd': debug_mode = true; break;
        case 'f': settings_file = option_argument ? option_argument : ""; break;
        case 'h': return StartAction::Usage;
        case 'V': return StartAction::Version;
        case 'x': gpib_probe = false; break;
        default: break; // the scanner already reported it
        }
    }
    if (option_index < argc && argv[option_index][0] != '\0')
        settings_file = argv[option_index];
    return StartAction::Run;
}
