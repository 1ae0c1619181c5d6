// vantri-settings: makes or changes a vantri settings file from the command line, through the
// program's own settings store (for the demo and for tests that start the real program).

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <wx/init.h>

#include "model/settings_store.h"
#include "model/setup.h"

namespace {

const char* const usage_text =
    "Usage: vantri-settings FILE [NAME=VALUE ...]\n"
    "Makes the vantri settings file FILE with the program's defaults when it is missing, then\n"
    "sets the named settings and saves it. Names (columns of the settings table):\n"
    "  winport   serial port path           baudrate  bits per second\n"
    "  wordlen   data bits (5..8)           parity    0 none, 1 odd, 2 even, 3 mark, 4 space\n"
    "  stopbits  1 or 2                     rtscts, xonxoff  handshakes (0 or 1)\n"
    "  eos       0 <lf>, 1 <cr>, 2 <crlf>, 3 <lfcr>, 4 <none>\n"
    "  term      0 cooked, 1 cooked hex, 2 raw\n"
    "  connect   1: vantri opens the connection at start\n"
    "  connpage  the page whose connection it opens: 0 serial, 1 GPIB\n"
    "  adr1, adr2, timeout, eot, eosChar, eosMode   the GPIB settings\n"
    "  gpibctl   0 GPIB library, 1 adapter   gpibport  the adapter's port or socket://host:port\n"
    "  viewas    0 text, 1 hex               refresh   autoscroll (0 or 1)\n"
    "  tbtext    toolbar labels (0 or 1)   chart     the chart of received numbers (0 or 1)\n"
    "  chartall  1: the chart takes every line, 0: only the answers to a polling macro\n"
    "  showsent  1: the output view shows what was sent, marked with '>'\n"
    "  keepmib   MiB of received data a tab keeps in memory (16..65536; older data waits\n"
    "            in a file of the cache folder)\n"
    "  macroN    the text macro N (1..9) sends      macroN.name   its name in the menu\n"
    "  macroN.every   its polling interval in ms (0: sent once)\n"
    "  xpos, ypos, width, height   the window (width 0: the size of a first start)\n"
    "  tabN.NAME  NAME (not a macro) for the tab at position N (2..64): tab2.winport=/dev/ttyUSB1,\n"
    "             tab2.connect=1; a tab named the first time starts as the first, not connected;\n"
    "             tab1.NAME is NAME\n";

/// The highest tab position a file holds.
constexpr int kLastTab = 64;

/// A numeric setting: its name and where it lives in the record.
struct Field {
    const char* name;
    void (*set)(SetupRecord&, int);
};

#define FIELD(column, member) \
    { column, [](SetupRecord& r, int v) { r.member = static_cast<decltype(r.member)>(v); } }
const Field fields[] = {
    FIELD("baudrate", serial.baudrate), FIELD("wordlen", serial.wordlen),
    FIELD("stopbits", serial.stopbits), FIELD("parity", serial.parity),
    FIELD("rtscts", serial.rtscts),     FIELD("xonxoff", serial.xonxoff),
    FIELD("adr1", gpib.adr1),           FIELD("adr2", gpib.adr2),
    FIELD("timeout", gpib.timeout),     FIELD("eot", gpib.eot),
    FIELD("eosChar", gpib.eosChar),     FIELD("eosMode", gpib.eosMode),
    FIELD("gpibctl", gpib.controller),
    FIELD("connect", connect),          FIELD("connpage", connpage),
    FIELD("viewas", viewas),
    FIELD("refresh", refresh),          FIELD("eos", eos),
    FIELD("term", term),                FIELD("tbtext", tbtext),
    FIELD("xpos", xpos),                FIELD("ypos", ypos),
    FIELD("width", width),              FIELD("height", height),
    FIELD("chart", chart),              FIELD("chartall", chartall),
    FIELD("showsent", showsent),        FIELD("keepmib", keepmib),
};
#undef FIELD

/// Reads a whole decimal (or 0x) number within int; false (with a message) when it is not one.
bool ParseInt(const std::string& name, const char* value, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 0);
    if (errno != 0 || end == value || *end != '\0' || v < INT_MIN || v > INT_MAX) {
        std::fprintf(stderr, "vantri-settings: %s needs a number, not '%s'\n", name.c_str(),
                     value);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

/// Sets `macroN`, `macroN.name` or `macroN.every`; false when the name is none of them or
/// the value does not fit (with a message), or when `name` is not a macro's (`is_macro` false).
bool AssignMacro(SetupRecord& record, const std::string& name, const char* value, bool& is_macro)
{
    is_macro = false;
    if (name.compare(0, 5, "macro") != 0 || name.size() < 6 || name[5] < '1' || name[5] > '9')
        return false;
    const std::string part = name.substr(6);
    if (!part.empty() && part != ".name" && part != ".every")
        return false;
    is_macro = true;
    Macro& macro = record.macros[name[5] - '1'];
    if (part.empty()) {
        macro.text = value;
        return true;
    }
    if (part == ".name") {
        macro.name = value;
        return true;
    }
    int every = 0;
    if (!ParseInt(name, value, every))
        return false;
    if (every < 0 || every > kMacroEveryMax) {
        std::fprintf(stderr, "vantri-settings: %s must be 0 to %d ms, not %d\n", name.c_str(),
                     kMacroEveryMax, every);
        return false;
    }
    macro.every = every;
    return true;
}

/// Sets one NAME=VALUE in the record; false (with a message) when it is not one.
bool Assign(SetupRecord& record, const char* assignment)
{
    const char* eq = std::strchr(assignment, '=');
    if (!eq) {
        std::fprintf(stderr, "vantri-settings: '%s' is not NAME=VALUE\n", assignment);
        return false;
    }
    const std::string name(assignment, eq);
    const char* value = eq + 1;
    if (name == "winport") {
        record.winport = value;
        return true;
    }
    bool is_macro = false;
    const bool macro_set = AssignMacro(record, name, value, is_macro);
    if (is_macro)
        return macro_set;
    if (name == "gpibport") {
        record.gpib.adapterPort = value;
        return true;
    }
    for (const Field& f : fields) {
        if (name != f.name)
            continue;
        int v = 0;
        if (!ParseInt(name, value, v))
            return false;
        f.set(record, v);
        return true;
    }
    std::fprintf(stderr, "vantri-settings: no setting named '%s'\n", name.c_str());
    return false;
}

/// Splits "tabN.NAME=VALUE" into N and "NAME=VALUE"; `tab` 0 for an assignment without the
/// prefix. False (with a message) for a tab prefix that is not one.
bool SplitTab(const char* assignment, int& tab, const char*& rest)
{
    tab = 0;
    rest = assignment;
    if (std::strncmp(assignment, "tab", 3) != 0)
        return true;
    const char* eq = std::strchr(assignment, '=');
    const char* dot = std::strchr(assignment, '.');
    if (!dot || (eq && dot > eq))
        return true; // not a tab's: an ordinary name, judged by Assign
    char* end = nullptr;
    const long n = std::strtol(assignment + 3, &end, 10);
    if (end != dot || assignment + 3 == dot || n < 1 || n > kLastTab) {
        std::fprintf(stderr, "vantri-settings: '%s': tabs are tab1 to tab%d\n", assignment,
                     kLastTab);
        return false;
    }
    if (std::strncmp(dot + 1, "macro", 5) == 0) {
        std::fprintf(stderr, "vantri-settings: '%s': the macros belong to every tab (set macroN)\n",
                     assignment);
        return false;
    }
    tab = static_cast<int>(n);
    rest = dot + 1;
    return true;
}

/// Sets one assignment in the first tab's record or in a further tab's, making the tabs up to
/// it as copies of `base` (not connected); false (with a message) when it is not one.
bool AssignAny(SetupRecord& first, std::vector<SetupRecord>& tabs, const SetupRecord& base,
               const char* assignment)
{
    int tab = 0;
    const char* rest = nullptr;
    if (!SplitTab(assignment, tab, rest))
        return false;
    if (tab <= 1)
        return Assign(first, rest);
    while (static_cast<int>(tabs.size()) < tab - 1) {
        tabs.push_back(base);
        tabs.back().connect = false;
    }
    return Assign(tabs[tab - 2], rest);
}

/// True when an assignment names a further tab.
bool NamesFurtherTab(const char* assignment)
{
    int tab = 0;
    const char* rest = nullptr;
    return SplitTab(assignment, tab, rest) && tab > 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string file = argv[1];
    // The settings store runs its statements on wx threads: wx's base library must be up.
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fputs("vantri-settings: cannot start wxWidgets\n", stderr);
        return 1;
    }
    SetupRecord record;
    std::vector<SetupRecord> scratch_tabs;
    bool further_tabs = false;
    for (int i = 2; i < argc; ++i) {
        if (!AssignAny(record, scratch_tabs, SetupRecord(), argv[i]))
            return 2;
        further_tabs = further_tabs || NamesFurtherTab(argv[i]);
    }

    std::string error;
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
        if (!CreateSettingsFile(file, SetupRecord(), &error)) {
            std::fprintf(stderr, "vantri-settings: cannot make %s: %s\n", file.c_str(),
                         error.c_str());
            return 1;
        }
    }
    // What the file holds, then what the command line says on top of it.
    SetupRecord stored;
    LoadReport report;
    if (!LoadSettingsFile(file, stored, &report) || !report.save_allowed) {
        std::fprintf(stderr, "vantri-settings: cannot read %s: %s\n", file.c_str(),
                     report.reason.c_str());
        return 1;
    }
    std::vector<SetupRecord> tabs;
    if (!LoadTabSettings(file, stored, tabs, &error, &report)) {
        std::fprintf(stderr, "vantri-settings: cannot read %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    const SetupRecord base = stored;
    for (int i = 2; i < argc; ++i)
        AssignAny(stored, tabs, base, argv[i]);
    // A file of one tab keeps its layout (no tab table) unless a further tab is named. A
    // part the load could not read (macros, input lines) is left in the file as it is.
    const bool saved = further_tabs || !tabs.empty()
                           ? SaveSettingsFile(file, stored, tabs, &error, report.kept)
                           : SaveSettingsFile(file, stored, &error, report.kept);
    if (!saved) {
        std::fprintf(stderr, "vantri-settings: cannot save %s: %s\n", file.c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}
