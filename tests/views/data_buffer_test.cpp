// The output view's byte store: growth, reads, failure to grow, and the line-end index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <csignal>

#include <dirent.h>
#include <sys/resource.h>

#include <wx/log.h>

#include "support/test_helpers.h"
#include "views/data_buffer.h"

namespace {

/// Records the messages logged while it is the active target.
class LogCapture : public wxLog {
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }
    std::vector<wxLogLevel> levels;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString&) override { levels.push_back(level); }

private:
    wxLog* previous;
};

std::string Held(const DataBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
}

} // namespace

TEST(DataBuffer, ResetTakesInitialSizeAndStep)
{
    struct Case { size_t initial, step, capacity, growStep; };
    for (const Case& c : {Case{65536, 0, 65536, 65536}, Case{100, 0, 512, 512},
                          Case{4096, 1000, 4096, 1000}}) {
        DataBuffer b;
        b.Reset(c.initial, c.step);
        EXPECT_EQ(b.GetCapacity(), c.capacity);
        EXPECT_EQ(b.GetInitialSize(), c.capacity);
        EXPECT_EQ(b.GetGrowStep(), c.growStep);
        EXPECT_EQ(b.GetLength(), 0u);
        EXPECT_EQ(b.GetData()[c.capacity - 1], 0);
    }
}

TEST(DataBuffer, GrowthExamples)
{
    std::vector<uint8_t> bytes(200000, 'x');
    DataBuffer full;
    full.Reset(65536, 0);
    full.Append(bytes.data(), 65536);
    EXPECT_EQ(full.GetCapacity(), 65536u);
    full.Append(bytes.data(), 10);
    EXPECT_EQ(full.GetCapacity(), 131072u);

    DataBuffer big;
    big.Reset(65536, 0);
    big.Append(bytes.data(), 70000);
    EXPECT_EQ(big.GetCapacity(), 65536u + 70000u);
    EXPECT_EQ(big.GetLength(), 70000u);
}

TEST(DataBuffer, GrowsGeometricallyAndKeepsEveryByte)
{
    DataBuffer b;
    b.Reset(65536, 0);
    std::string expected;
    std::mt19937 rng(7);
    size_t grows = 0, capacity = b.GetCapacity();
    while (expected.size() < 40u << 20) {
        std::string chunk(512 + rng() % 512, '\0');
        for (char& c : chunk)
            c = static_cast<char>(rng());
        ASSERT_TRUE(b.Append(chunk.data(), chunk.size()));
        expected += chunk;
        if (b.GetCapacity() != capacity) {
            ++grows;
            capacity = b.GetCapacity();
        }
        // Never more than an eighth (or one step) beyond the bytes held.
        ASSERT_LE(b.GetCapacity(), b.GetLength() + b.GetLength() / 8 + 65536 + 1024);
    }
    EXPECT_LT(grows, 60u);  // a fixed 64 KiB step would take 640
    EXPECT_TRUE(Held(b) == expected);
}

TEST(DataBuffer, ReadCopiesWhatIsLeft)
{
    DataBuffer b;
    b.Reset(512, 0);
    b.Append("0123456789", 10);
    char out[16] = {};
    struct Case { size_t count; uint64_t pos; size_t n; const char* bytes; };
    for (const Case& c : {Case{4, 0, 4, "0123"}, Case{16, 7, 3, "789"}, Case{4, 10, 0, ""},
                          Case{4, 99, 0, ""}}) {
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(b.Read(out, c.count, c.pos), c.n);
        EXPECT_STREQ(out, c.bytes);
    }
}

TEST(DataBuffer, FailedGrowthKeepsHeldBytesAndReportsOnce)
{
    DataBuffer b;
    b.Reset(512, 0);
    b.Append("A\nB", 3);
    LogCapture log;
    // The grow is refused before any byte is read, so the source may be short.
    EXPECT_FALSE(b.Append("x", SIZE_MAX / 2));
    EXPECT_FALSE(b.Append("x", SIZE_MAX - 1));
    EXPECT_EQ(Held(b), "A\nB");
    EXPECT_EQ(b.GetLines().Count(), 1u);
    ASSERT_EQ(log.levels.size(), 1u);
    EXPECT_LE(log.levels[0], wxLOG_Warning);
    EXPECT_TRUE(b.Append("C", 1));
    EXPECT_EQ(Held(b), "A\nBC");
}

TEST(DataBuffer, OutOfMemoryKeepsHeldBytes)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    DataBuffer b;
    b.Reset(65536, 0);
    std::vector<char> chunk(1 << 20, 'm');
    LogCapture log;
    // Limit the address space to about 96 MiB more than is mapped now.
    rlimit tight = saved;
    FILE* f = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(f, nullptr);
    unsigned long pages = 0;
    ASSERT_EQ(std::fscanf(f, "%lu", &pages), 1);
    std::fclose(f);
    tight.rlim_cur = pages * 4096ul + (96ul << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    bool refused = false;
    for (int i = 0; i < 400 && !refused; ++i)
        refused = !b.Append(chunk.data(), chunk.size());
    size_t held = b.GetLength();
    setrlimit(RLIMIT_AS, &saved);
    ASSERT_TRUE(refused);
    EXPECT_GT(held, 0u);
    EXPECT_EQ(held % chunk.size(), 0u);
    EXPECT_EQ(b.GetData()[held - 1], 'm');
    EXPECT_EQ(log.levels.size(), 1u);
    EXPECT_TRUE(b.Append(chunk.data(), chunk.size()));
}

namespace {

/// Positions of every line end, by walking the bytes from the first.
std::vector<uint64_t> WalkEnds(const std::string& s)
{
    std::vector<uint64_t> ends;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' || s[i] == '\r')
            ends.push_back(i);
    return ends;
}

} // namespace

TEST(LineIndex, FindsEveryLineEndAsTheWalkDoes)
{
    struct Case { const char* name; unsigned shortMax; unsigned longEvery; unsigned longMax; };
    for (const Case& c : {Case{"short lines", 12, 0, 0}, Case{"empty lines", 1, 0, 0},
                          Case{"some long lines", 40, 7, 5000},
                          Case{"mostly long lines", 3, 2, 3000}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(11);
        std::string s;
        for (int line = 0; line < 3000; ++line) {
            unsigned len = (c.longEvery && line % c.longEvery == 0) ? rng() % c.longMax
                                                                    : rng() % c.shortMax;
            s.append(len, 'a' + line % 26);
            s += (rng() % 3 == 0) ? "\r\n" : "\n";
        }
        s += "tail";
        DataBuffer b;
        b.Reset(512, 0);
        for (size_t at = 0; at < s.size(); at += 700)  // chunks split lines and CR LF pairs
            b.Append(s.data() + at, std::min<size_t>(700, s.size() - at));
        std::vector<uint64_t> ends = WalkEnds(s);
        const LineIndex& index = b.GetLines();
        ASSERT_EQ(index.Count(), ends.size());
        EXPECT_EQ(index.LastLineStart(), ends.back() + 1);
        for (uint64_t n = 1; n <= ends.size(); ++n) {
            uint64_t pos = 0;
            ASSERT_TRUE(index.FindEnd(b.GetData(), b.GetLength(), n, pos)) << n;
            ASSERT_EQ(pos, ends[n - 1]) << n;
        }
        uint64_t pos = 77;
        EXPECT_FALSE(index.FindEnd(b.GetData(), b.GetLength(), 0, pos));
        EXPECT_FALSE(index.FindEnd(b.GetData(), b.GetLength(), ends.size() + 1, pos));
        EXPECT_EQ(pos, 77u);
    }
}

TEST(LineIndex, FindsLineEndsAmongEveryByteValueInChunksOfAnyLength)
{
    // Bytes next to the line ends in value (0x0B, 0x8A, 0x8D, ...) sit beside real line ends
    // at every place within a word; chunks of many lengths start and end words anywhere, and
    // the largest is copied and indexed in several pieces.
    struct Case { const char* name; std::vector<uint8_t> alphabet; };
    std::vector<uint8_t> every(256);
    for (int b = 0; b < 256; ++b)
        every[b] = static_cast<uint8_t>(b);
    const std::vector<uint8_t> near = {0x0A, 0x0D, 0x0B, 0x0C, 0x09, 0x0E, 0x8A, 0x8D,
                                       0x00, 0xFF, 0x2A, 0x2D, 0x1A, 0x1D, 0x7F, 0x80};
    const size_t chunks[] = {1, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4096, 40000};
    for (const Case& c : {Case{"every byte value", every}, Case{"values near line ends", near},
                          Case{"line ends only", {0x0A, 0x0D}}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(5);
        std::string s(200000, '\0');
        for (char& ch : s)
            ch = static_cast<char>(c.alphabet[rng() % c.alphabet.size()]);
        DataBuffer b;
        b.Reset(512, 0);
        size_t at = 0;
        for (size_t k = 0; at < s.size(); ++k) {
            size_t n = std::min(chunks[k % (sizeof chunks / sizeof chunks[0])], s.size() - at);
            ASSERT_TRUE(b.Append(s.data() + at, n));
            at += n;
        }
        const std::vector<uint64_t> ends = WalkEnds(s);
        const LineIndex& index = b.GetLines();
        ASSERT_EQ(index.Count(), ends.size());
        EXPECT_EQ(index.LastLineStart(), ends.back() + 1);
        for (uint64_t n = 1; n <= ends.size(); n += 1 + n % 5) {
            uint64_t pos = 0;
            ASSERT_TRUE(index.FindEnd(b.GetData(), b.GetLength(), n, pos)) << n;
            ASSERT_EQ(pos, ends[n - 1]) << n;
        }
    }
}

/// Notes of what was sent sit among the received bytes: they are looked up by position, and
/// reading the received bytes passes over them, whatever the piece size and where it starts.
TEST(DataBuffer, NotesOfWhatWasSentArePassedOverWhenTheReceivedBytesAreRead)
{
    DataBuffer b;
    b.Reset(512, 0);
    // "ab" [note1] "cd" [note2][note3 joins it] "e" [note4 at the end]
    ASSERT_TRUE(b.AppendSent("S", 1)); // a note first of all
    b.Append("ab", 2);
    b.AppendSent("XY", 2);
    b.Append("cd", 2);
    b.AppendSent("PQ", 2);
    b.AppendSent("R", 1);
    b.Append("e", 1);
    b.AppendSent("Z", 1);
    const std::string all(reinterpret_cast<const char*>(b.GetData()), b.GetLength());
    ASSERT_EQ(all, "SabXYcdPQReZ");
    std::string sent_marks;
    for (uint64_t p = 0; p < b.GetLength(); ++p)
        sent_marks += b.IsSent(p) ? 's' : '.';
    EXPECT_EQ(sent_marks, "s..ss..sss.s");
    EXPECT_EQ(b.ReceivedIn(0, b.GetLength()), 5u);
    EXPECT_EQ(b.ReceivedIn(2, 9), 3u);  // "b", "cd"
    EXPECT_EQ(b.ReceivedIn(7, 10), 0u); // inside the notes
    EXPECT_EQ(b.ReceivedIn(9, 99), 1u);
    for (uint64_t from = 0; from <= b.GetLength(); ++from) {
        for (size_t piece : {1u, 2u, 100u}) {
            std::string expected;
            for (uint64_t p = from; p < b.GetLength(); ++p)
                if (!b.IsSent(p))
                    expected += all[p];
            std::string got;
            uint64_t pos = from;
            char chunk[100];
            while (size_t n = b.ReadReceived(chunk, piece, pos, b.GetLength()))
                got.append(chunk, n);
            EXPECT_EQ(got, expected) << "from " << from << " in pieces of " << piece;
            EXPECT_EQ(pos, b.GetLength()) << "from " << from;
        }
    }
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(b.SentFrom(4, start, end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
    // A reset forgets the notes with the bytes.
    b.Reset(512, 0);
    b.Append("x", 1);
    EXPECT_FALSE(b.IsSent(0));
    EXPECT_EQ(b.ReceivedIn(0, 1), 1u);
}

namespace {

/// The bytes of `n` numbered lines.
std::string NumberedLines(size_t first, size_t n)
{
    std::string text;
    for (size_t i = first; i < first + n; ++i)
        text += "reading " + std::to_string(i) + " +1.2345E+00\r\n";
    return text;
}

size_t EntriesIn(const std::string& folder)
{
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

} // namespace

TEST(DataBuffer, SpilledBytesLeaveMemoryAndStayReadable)
{
    TempDir dir;
    const std::string folder = dir.file("home/.cache/vantri"); // a fresh home has no .cache
    DataBuffer b;
    b.SetSpill(folder, 1 << 20);
    b.Reset(65536, 0);
    ASSERT_TRUE(b.Spilling());
    std::string all;
    for (size_t first = 0; all.size() < (size_t(48) << 20); first += 10000) {
        const std::string piece = NumberedLines(first, 10000);
        ASSERT_TRUE(b.Append(piece.data(), piece.size()));
        all += piece;
    }
    // Far less than the 48 MiB held stays in memory: the bound, a step of slack and the
    // pages made ready ahead.
    const long kb = ResidentKiBOfMapping(b.GetData());
    ASSERT_GE(kb, 0);
    EXPECT_LT(kb, 16 * 1024);
    // Every byte is still there, from the oldest on, and the line index found every line.
    ASSERT_EQ(b.GetLength(), all.size());
    EXPECT_EQ(Held(b), all);
    EXPECT_EQ(b.GetLines().Count(), 2 * static_cast<uint64_t>(std::count(all.begin(), all.end(), '\n')));
    // The file has no name: nothing is left behind, whatever way the program ends.
    EXPECT_EQ(EntriesIn(folder), 0u);
}

TEST(DataBuffer, SpillingOnAFullDiskRefusesGrowthOnceAndKeepsHeldBytes)
{
    TempDir dir;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 4 << 20; // files of this process end at 4 MiB, as on a full disk
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    DataBuffer b;
    b.SetSpill(dir.path(), 1 << 20);
    b.Reset(65536, 0);
    const bool spilling = b.Spilling();
    LogCapture log;
    std::vector<char> chunk(256 << 10, 'd');
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i)
        refused = !b.Append(chunk.data(), chunk.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(spilling);
    ASSERT_TRUE(refused);
    EXPECT_GT(b.GetLength(), 0u);
    EXPECT_LE(b.GetLength(), size_t(4) << 20);
    EXPECT_EQ(b.GetData()[b.GetLength() - 1], 'd');
    EXPECT_EQ(log.levels.size(), 1u);
}

TEST(DataBuffer, AFolderThatCannotHoldTheFileKeepsTheBytesInMemory)
{
    DataBuffer b;
    LogCapture log;
    b.SetSpill("/proc/self/no-such-folder", 1 << 20);
    b.Reset(512, 0);
    EXPECT_FALSE(b.Spilling());
    EXPECT_EQ(log.levels.size(), 1u);
    ASSERT_TRUE(b.Append("A\nB", 3));
    EXPECT_EQ(Held(b), "A\nB");
}

namespace {

/// A long session of small hand-offs: a line each, 7 ms apart, a pause (a new burst) before
/// every 1000th. Gives each line's start and the time it came.
void HandOffLines(DataBuffer& b, size_t count, std::vector<uint64_t>& starts, std::vector<int64_t>& times)
{
    int64_t ms = 1765812304000;
    for (size_t i = 0; i < count; ++i) {
        ms += i % 1000 == 0 ? 5000 : 7;
        starts.push_back(b.GetLength());
        times.push_back(ms);
        b.MarkArrival(ms);
        const std::string line = "v " + std::to_string(i) + "\n";
        ASSERT_TRUE(b.Append(line.data(), line.size()));
    }
}

} // namespace

TEST(DataBuffer, ArrivalMarksStayBoundedAndExactWhileSpilling)
{
    TempDir dir;
    DataBuffer b;
    b.SetSpill(dir.path(), 1 << 20);
    b.Reset(65536, 0);
    ASSERT_TRUE(b.Spilling());
    std::vector<uint64_t> starts;
    std::vector<int64_t> times;
    HandOffLines(b, 100000, starts, times);
    EXPECT_LE(b.ArrivalMarks(), DataBuffer::kResidentMarks);
    EXPECT_EQ(b.ArrivalMarks() + b.SpilledArrivalMarks(), 100000u);
    // Every line keeps its own time, in memory or in the file: line by line as a save with
    // timestamps asks, and in a jumbled order as scrolling may.
    for (size_t i = 0; i < starts.size(); ++i) {
        int64_t ms = 0;
        ASSERT_TRUE(b.ArrivalAt(starts[i], ms)) << i;
        ASSERT_EQ(ms, times[i]) << i;
        ASSERT_TRUE(b.ArrivalAt(starts[i] + 2, ms)) << i; // within the line
        ASSERT_EQ(ms, times[i]) << i;
    }
    std::mt19937 random(3);
    for (int k = 0; k < 2000; ++k) {
        const size_t i = random() % starts.size();
        int64_t ms = 0;
        ASSERT_TRUE(b.ArrivalAt(starts[i], ms));
        ASSERT_EQ(ms, times[i]) << i;
    }
    // Bursts are found in the file and in memory alike, and nowhere else.
    for (size_t i : {size_t(1000), size_t(2000), size_t(99000)}) {
        uint64_t pos = 0;
        int64_t ms = 0;
        ASSERT_TRUE(b.BurstIn(starts[i - 1], starts[i + 1], pos, ms)) << i;
        EXPECT_EQ(pos, starts[i]);
        EXPECT_EQ(ms, times[i]);
        EXPECT_FALSE(b.BurstIn(starts[i + 1], starts[i + 900], pos, ms)) << i;
    }
    // A new session forgets them all.
    b.Reset(65536, 0);
    int64_t ms = 0;
    EXPECT_FALSE(b.ArrivalAt(0, ms));
    EXPECT_EQ(b.ArrivalMarks() + b.SpilledArrivalMarks(), 0u);
}

TEST(DataBuffer, ArrivalMarksWithoutAFileAreThinnedToTheNearestEarlierMark)
{
    for (const char* folder : {"", "/proc/self/no-such-folder"}) {
        LogCapture log;
        DataBuffer b;
        b.SetSpill(folder, 1 << 20);
        b.Reset(65536, 0);
        ASSERT_FALSE(b.Spilling());
        std::vector<uint64_t> starts;
        std::vector<int64_t> times;
        HandOffLines(b, 100000, starts, times);
        EXPECT_LE(b.ArrivalMarks(), DataBuffer::kResidentMarks) << folder;
        // The newest half of the bound keeps every line's own time.
        for (size_t i = starts.size() - DataBuffer::kResidentMarks / 2; i < starts.size(); ++i) {
            int64_t ms = 0;
            ASSERT_TRUE(b.ArrivalAt(starts[i], ms));
            ASSERT_EQ(ms, times[i]) << i;
        }
        // An older line shows the time of the nearest earlier mark kept: the times never run
        // backwards, each new one is exactly the time of the line it starts at, and bursts
        // keep theirs.
        int64_t shown = 0;
        size_t changes = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            int64_t ms = 0;
            ASSERT_TRUE(b.ArrivalAt(starts[i], ms)) << i;
            ASSERT_GE(ms, shown) << i;
            ASSERT_LE(ms, times[i]) << i;
            if (ms != shown) {
                ASSERT_EQ(ms, times[i]) << i;
                ++changes;
            }
            if (i % 1000 == 0) {
                ASSERT_EQ(ms, times[i]) << "burst at line " << i;
            }
            shown = ms;
        }
        EXPECT_GT(changes, DataBuffer::kResidentMarks / 2);
    }
}
