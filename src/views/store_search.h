#pragma once
/// Searching the output store for text or bytes on a thread of its own.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <wx/event.h>

class DataBuffer;

/// What to look for: the bytes, and whether letters must match in case.
struct SearchPattern {
    std::string bytes;
    bool matchCase = true;
};

/// Bytes from a hex text such as "0D 0A" or "0d0a" (spaces, commas and a leading 0x or $
/// between bytes allowed); false when it holds anything else or an odd digit.
bool ParseHexBytes(const std::string& text, std::string& bytes);

/// Whether the pattern matches the bytes at pos.
bool MatchAt(const uint8_t* data, uint64_t length, uint64_t pos, const SearchPattern& pattern);

/// Progress and cancellation shared with a running search.
struct SearchControl {
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> scanned{0}; ///< bytes looked at so far
};

/// The first match that starts in [from, to) (forward), or the last one that starts in
/// [to, from) (backward, from > to); reads the store a piece at a time under its move lock,
/// bytes below `length` only. false when there is none or the search was cancelled.
bool FindInStore(const DataBuffer& buffer, uint64_t length, const SearchPattern& pattern,
                 bool forward, uint64_t from, uint64_t to, SearchControl& control,
                 uint64_t& hit);

/// How a search ended.
struct SearchResult {
    unsigned generation = 0; ///< the Start call it answers
    bool found = false;
    bool cancelled = false;
    bool wrapped = false;    ///< found after passing the end (or the start) of the data
    uint64_t hit = 0;
};

/// Sent to the sink (as a wxThreadEvent with a SearchResult payload) when a search ends.
wxDECLARE_EVENT(wxEVT_STORE_SEARCH_DONE, wxThreadEvent);

/// Runs one search at a time on a worker thread and reports to a sink.
class StoreSearch {
public:
    explicit StoreSearch(wxEvtHandler* sink) : sink(sink) {}
    ~StoreSearch() { Cancel(); }
    StoreSearch(const StoreSearch&) = delete;
    StoreSearch& operator=(const StoreSearch&) = delete;

    /// Cancels a running search, then looks for the next match after `from` (forward) or the
    /// last before it, among the first `length` bytes, wrapping around once. The store must
    /// not be reset while the search runs (Cancel first). Returns the search's generation.
    unsigned Start(const DataBuffer& buffer, uint64_t length, const SearchPattern& pattern,
                   bool forward, uint64_t from);
    /// Stops a running search and waits for its thread; its result event says cancelled.
    void Cancel();
    bool IsRunning() const { return running.load(); }
    /// Fraction of the bytes looked at, 0 to 1.
    double Progress() const;

private:
    wxEvtHandler* sink;
    std::thread worker;
    SearchControl control;
    std::atomic<bool> running{false};
    uint64_t total = 1;
    unsigned generation = 0;
};
