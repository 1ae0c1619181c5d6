// Fuzz target: the settings loader (and the save it allows) on any file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    if (record.eos < 0 || record.eos > 4 || record.term < 0 || record.term > 2)
        std::abort();
    // A file that loaded whole may be saved over and read back the same.
    if (loaded && report.save_allowed && report.reason.empty()) {
        record.serial.baudrate = 4800;
        std::string error;
        if (SaveSettingsFile(file, record, &error)) {
            SetupRecord again;
            if (!LoadSettingsFile(file, again) || again.serial.baudrate != 4800 ||
                again.winport != record.winport)
                std::abort();
        }
    }
    return 0;
}
