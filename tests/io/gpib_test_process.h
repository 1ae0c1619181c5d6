#pragma once
/// Runs a GPIB test in a child process of the test program. The driver library is looked
/// up once per process, on first use, by the system loader, which reads LD_LIBRARY_PATH
/// only at process start: so each GPIB test that needs the simulated library (or needs no
/// library at all) runs again in a child started with the right search path.
///
/// Use as the first statement of a test body: GPIB_WITH_SIMULATOR(); or
/// GPIB_WITHOUT_LIBRARY();. In the parent the statement runs the child and returns; in the
/// child it falls through into the test.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/gpib_driver.h"
#include "support/test_helpers.h"

/// Folder holding the simulated library, libgpib.so.0.
#define GPIB_SIM_DIR TOOLS_DIR "/gpib_sim"

namespace gpib_test {

/// What the child finds on its library search path.
enum class Library { simulator, none };

/// The kind of child this process is, or "" in the parent.
inline std::string ChildKind()
{
    const char* kind = std::getenv("VANTRI_GPIB_TEST");
    return kind ? kind : "";
}

/// Runs the current test in a child process; `env` adds VAR=value settings.
inline void RunCurrentTestInChild(Library library, const std::vector<std::string>& env = {})
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';

    std::vector<std::string> args = {"env", "-u", "LD_LIBRARY_PATH"};
    if (library == Library::simulator) {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        args.push_back(std::string("LD_LIBRARY_PATH=") + GPIB_SIM_DIR +
                       (old && *old ? std::string(":") + old : std::string()));
        args.push_back("VANTRI_GPIB_TEST=simulator");
    } else {
        args.push_back("VANTRI_GPIB_TEST=none");
    }
    args.insert(args.end(), env.begin(), env.end());
    args.push_back(self);
    args.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());

    ProcessResult child = RunProcess("/usr/bin/env", args);
    // The simulator's call log is the child's to fill and the parent's to remove: the
    // child's devices may still log their closing calls after its test body has ended.
    const std::string logSetting = "GPIB_SIM_LOG=";
    for (const std::string& setting : env)
        if (setting.rfind(logSetting, 0) == 0)
            std::remove(setting.substr(logSetting.size()).c_str());
    const std::string output = child.out + child.err;
    if (output.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << output;
    EXPECT_EQ(child.exit_code, 0) << output;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

/// The GPIB library the program has loaded (loading it now if it was not tried yet), or
/// null; release it with dlclose.
inline void* LoadedLibrary()
{
    ni488::DriverLoaded();
    return dlopen("libgpib.so.0", RTLD_NOW | RTLD_NOLOAD);
}

/// Path of the file the program's GPIB library came from, or "".
inline std::string LoadedLibraryPath()
{
    void* lib = LoadedLibrary();
    void* symbol = lib ? dlsym(lib, "ibdev") : nullptr;
    Dl_info info{};
    std::string path = symbol && dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
    if (lib)
        dlclose(lib);
    return path;
}

/// A descriptor's setting through the library's own `ibask` (3: timeout code); -1000 when
/// the library refuses.
inline int AskOption(int ud, int option)
{
    using AskFn = int (*)(int, int, int*);
    void* lib = LoadedLibrary();
    auto ask = lib ? reinterpret_cast<AskFn>(dlsym(lib, "ibask")) : nullptr;
    int value = -1000;
    if (ask && (ask(ud, option, &value) & 0x8000))
        value = -1000;
    if (lib)
        dlclose(lib);
    return value;
}

/// A new empty file for the simulator's call log, as the child's "GPIB_SIM_LOG=path"
/// (removed when the child has ended).
inline std::string SimLogSetting()
{
    char path[] = "/tmp/vantri_gpib_calls_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    return std::string("GPIB_SIM_LOG=") + path;
}

/// In the child: the calls the simulator logged so far, one a line ("ibdev 0 1 0 12 1 0").
inline std::vector<std::string> SimLog()
{
    std::vector<std::string> calls;
    const char* path = std::getenv("GPIB_SIM_LOG");
    if (FILE* f = path ? std::fopen(path, "r") : nullptr) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string call(line);
            if (!call.empty() && call.back() == '\n')
                call.pop_back();
            calls.push_back(call);
        }
        std::fclose(f);
    }
    return calls;
}

/// In the child: the logged calls of the function `name` ("ibcmd"), in order.
inline std::vector<std::string> SimCalls(const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& call : SimLog())
        if (call == name || call.rfind(name + " ", 0) == 0)
            found.push_back(call);
    return found;
}

} // namespace gpib_test

/// Runs the rest of the test in a child whose GPIB library is the simulator (instruments at
/// the addresses 1 and 5 unless `env` says otherwise through GPIB_SIM_ADDRESSES).
#define GPIB_WITH_SIMULATOR(...)                                                          \
    do {                                                                                  \
        if (gpib_test::ChildKind() != "simulator") {                                      \
            gpib_test::RunCurrentTestInChild(gpib_test::Library::simulator,               \
                                             {"GPIB_SIM_ADDRESSES=1,5", ##__VA_ARGS__});  \
            return;                                                                       \
        }                                                                                 \
        ASSERT_EQ(gpib_test::LoadedLibraryPath().rfind(GPIB_SIM_DIR "/", 0), 0u)          \
            << "loaded: '" << gpib_test::LoadedLibraryPath() << "' (is gpib_sim built?)"; \
    } while (0)

/// Runs the rest of the test in a child that finds no GPIB library.
#define GPIB_WITHOUT_LIBRARY()                                                            \
    do {                                                                                  \
        if (gpib_test::ChildKind() != "none") {                                           \
            gpib_test::RunCurrentTestInChild(gpib_test::Library::none);                   \
            return;                                                                       \
        }                                                                                 \
    } while (0)
