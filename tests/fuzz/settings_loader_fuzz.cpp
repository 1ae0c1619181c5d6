// Fuzz target: the settings loader (and the save it allows) on any file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>
#include <wx/init.h>

#include "model/settings_store.h"
#include "model/setup.h"

namespace {
std::string folder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer toolkit; // the statement threads are the toolkit's
    char name[] = "/tmp/vantri-fuzz-XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    folder = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = folder + "/vantri.db";
    unlink((file + "-journal").c_str());
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    SetupRecord record;
    LoadReport report;
    const bool loaded = LoadSettingsFile(file, record, &report);
    // Whatever the file holds, the choices stay within their ranges.
    const int term = static_cast<int>(record.term);
    if (record.eos < 0 || record.eos > 4 || term < 0 || term > 2)
        std::abort();
    // The further tabs too: at most a bounded number, their choices within range.
    std::vector<SetupRecord> tabs;
    const bool tabs_read = LoadTabSettings(file, record, tabs);
    if (tabs.size() > 64)
        std::abort();
    for (const SetupRecord& tab : tabs) {
        const int tab_term = static_cast<int>(tab.term);
        if (tab.eos < 0 || tab.eos > 4 || tab_term < 0 || tab_term > 2)
            std::abort();
    }
    // A file that loaded whole may be saved over (with its tabs) and read back the same.
    if (loaded && tabs_read && report.save_allowed && report.reason.empty()) {
        record.serial.baudrate = 4800;
        for (SetupRecord& tab : tabs)
            tab.serial.baudrate = 2400;
        std::string error;
        if (SaveSettingsFile(file, record, tabs, &error)) {
            SetupRecord again;
            std::vector<SetupRecord> tabs_again;
            if (!LoadSettingsFile(file, again) || again.serial.baudrate != 4800 ||
                again.winport != record.winport || !LoadTabSettings(file, again, tabs_again) ||
                tabs_again.size() != tabs.size())
                std::abort();
            for (size_t i = 0; i < tabs.size(); ++i)
                if (tabs_again[i].serial.baudrate != 2400 || tabs_again[i].winport != tabs[i].winport)
                    std::abort();
        }
    }
    return 0;
}
