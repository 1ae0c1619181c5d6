// Searching the store: hex patterns, matches across the pieces the search reads and across
// rows, case, both directions, going round, and stopping a search.
#include <gtest/gtest.h>

#include <string>

#include <wx/app.h>

#include "support/test_helpers.h"
#include "views/data_buffer.h"
#include "views/store_search.h"

namespace {

// Runs searches over small and multi-megabyte stores, first by direct calls and then through the
// StoreSearch worker. Find wraps the direct call and gives back a hit position. The worker instead
// posts its result as an event to a ResultSink, so those tests must pump events before they read
// the outcome.
void Fill(DataBuffer& b, const std::string& s)
{
    b.Reset(512, 0);
    b.Append(s.data(), s.size());
}

/// Collects the search results sent to it.
class ResultSink : public wxEvtHandler {
public:
    ResultSink() { Bind(wxEVT_STORE_SEARCH_DONE, &ResultSink::OnDone, this); }
    void OnDone(wxThreadEvent& e)
    {
        result = e.GetPayload<SearchResult>();
        ++results;
    }
    SearchResult result;
    int results = 0;
};

// A forward search may hit at from itself, while a backward one takes only hits that start before
// from and is called with to below from.
bool Find(const DataBuffer& b, const SearchPattern& p, bool forward, uint64_t from, uint64_t to,
          uint64_t& hit)
{
    SearchControl control;
    return FindInStore(b, b.GetLength(), p, forward, from, to, control, hit);
}

} // namespace

TEST(StoreSearch, HexPatterns)
{
    // For text that must be refused, only the return value is checked, not what is left in bytes.
    struct Case { const char* text; bool ok; std::string bytes; };
    const Case cases[] = {
        {"0D 0A", true, "\r\n"},       {"0d0a", true, "\r\n"},
        {"0x41,0x42", true, "AB"},     {"$41 $FF", true, std::string("A\xFF")},
        {"4", false, ""},              {"4G", false, ""},
        {"", false, ""},               {"41 4", false, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(ParseHexBytes(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(StoreSearch, MatchesAcrossPiecesRowsAndCase)
{
    // The search reads 1 MiB pieces: put matches across piece boundaries and line ends.
    std::string s(3u << 20, '.');
    // The first match starts two bytes before the 1 MiB boundary and the second one byte before
    // the 2 MiB boundary, so each five-byte match lies in two pieces.
    const uint64_t first = (1u << 20) - 2, second = (2u << 20) - 1;
    s.replace(first, 5, "AB\r\nC");
    s.replace(second, 5, "ab\r\nc");
    DataBuffer b;
    Fill(b, s);
    SearchPattern exact{"AB\r\nC", true}, folded{"AB\r\nC", false};
    uint64_t hit = 0;
    ASSERT_TRUE(Find(b, exact, true, 0, b.GetLength(), hit));
    EXPECT_EQ(hit, first);
    // Starting one byte past the first match leaves only the lower case one, which the exact
    // pattern must not accept.
    EXPECT_FALSE(Find(b, exact, true, first + 1, b.GetLength(), hit));
    ASSERT_TRUE(Find(b, folded, true, first + 1, b.GetLength(), hit));
    EXPECT_EQ(hit, second);
    ASSERT_TRUE(Find(b, folded, false, b.GetLength(), 0, hit));
    EXPECT_EQ(hit, second);
    ASSERT_TRUE(Find(b, folded, false, second, 0, hit));
    EXPECT_EQ(hit, first);
    EXPECT_FALSE(Find(b, folded, false, first, 0, hit));
    // A match that would run past the bytes searched is not one.
    SearchControl control;
    // The match needs five bytes from first, but the length and the end given here allow only
    // four.
    EXPECT_FALSE(FindInStore(b, first + 4, exact, true, 0, first + 4, control, hit));
}

TEST(StoreSearch, WorkerGoesRoundAndReports)
{
    DataBuffer b;
    Fill(b, "xx OK yy OK zz");
    // Declared before the search, so the sink is destroyed after the object that holds its
    // address.
    ResultSink sink;
    StoreSearch search(&sink);
    const SearchPattern ok{"OK", true};
    struct Case { bool forward; uint64_t from; bool wrapped; uint64_t hit; };
    // The matches are at 3 and 9. Forward from 10 finds nothing ahead and goes round to 3;
    // backward from 3 goes round to 9.
    for (const Case& c : {Case{true, 0, false, 3}, Case{true, 4, false, 9},
                          Case{true, 10, true, 3}, Case{false, 9, false, 3},
                          Case{false, 3, true, 9}}) {
        // Without this reset the wait below would end at once on the previous case's count and
        // read its old result.
        sink.results = 0;
        const unsigned gen = search.Start(b, b.GetLength(), ok, c.forward, c.from);
        ASSERT_TRUE(PumpUntil([&] { return sink.results == 1; }));
        EXPECT_EQ(sink.result.generation, gen);
        EXPECT_TRUE(sink.result.found);
        EXPECT_EQ(sink.result.wrapped, c.wrapped) << c.from;
        EXPECT_EQ(sink.result.hit, c.hit) << c.from;
    }
    sink.results = 0;
    search.Start(b, b.GetLength(), SearchPattern{"none", true}, true, 5);
    ASSERT_TRUE(PumpUntil([&] { return sink.results == 1; }));
    EXPECT_FALSE(sink.result.found);
    EXPECT_FALSE(sink.result.cancelled);
}

TEST(StoreSearch, CancelStopsALongSearch)
{
    DataBuffer b;
    // No byte matches "b", so only the cancel can end the search before all 256 MiB are read.
    Fill(b, std::string(256u << 20, 'a'));
    ResultSink sink;
    StoreSearch search(&sink);
    search.Start(b, b.GetLength(), SearchPattern{"b", false}, true, 0);
    search.Cancel();
    EXPECT_FALSE(search.IsRunning());
    // A cancelled search still reports once, and its cancelled flag tells it apart from one that
    // ran to the end without a match.
    ASSERT_TRUE(PumpUntil([&] { return sink.results == 1; }));
    EXPECT_TRUE(sink.result.cancelled);
    EXPECT_FALSE(sink.result.found);
    EXPECT_LT(search.Progress(), 1.0);
}
