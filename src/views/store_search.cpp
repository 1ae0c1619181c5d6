/*
 * Searches the byte store for a pattern on a worker thread, forward or backward, wrapping round
 * once. Start ends any earlier search, then the worker runs FindInStore up to two times and queues
 * an event with the result for sink. FindInStore works in pieces, taking the store's move lock for
 * each, so the lock is free in between. The control object is shared by both threads: cancel goes
 * to the worker and scanned comes back for Progress. The buffer is held by reference and must
 * outlive the worker.
 */
#include "views/store_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "views/data_buffer.h"

wxDEFINE_EVENT(wxEVT_STORE_SEARCH_DONE, wxThreadEvent);

namespace {
/// Bytes searched under one hold of the store's move lock.
constexpr uint64_t kPiece = 1 << 20;

// Folds ASCII letters only, whatever the locale, so bytes from 0x80 up must match exactly.
uint8_t Fold(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b;
}

/// Whether the pattern matches at p (all of it lies in the bytes).
bool Matches(const uint8_t* p, const SearchPattern& pattern)
{
    const size_t n = pattern.bytes.size();
    const uint8_t* q = reinterpret_cast<const uint8_t*>(pattern.bytes.data());
    if (pattern.matchCase)
        return std::memcmp(p, q, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (Fold(p[i]) != Fold(q[i]))
            return false;
    return true;
}

/// First match starting in [begin, end) of data (matches may run past end up to limit).
bool ScanForward(const uint8_t* data, uint64_t begin, uint64_t end, uint64_t limit,
                 const SearchPattern& pattern, uint64_t& hit)
{
    const size_t n = pattern.bytes.size();
    // Guards the unsigned subtraction below against wrapping.
    if (limit < n)
        return false;
    // The last start is where the pattern still fits: with limit 10 and 3 bytes, end is at most 8
    // and the last start is 7.
    end = std::min(end, limit - n + 1);
    if (begin >= end)
        return false;
    const uint8_t first = static_cast<uint8_t>(pattern.bytes[0]);
    if (pattern.matchCase) {
        // The n - 1 extra bytes let a match begin at end - 1, but none can begin at end.
        const void* at = memmem(data + begin, end - begin + n - 1, pattern.bytes.data(), n);
        if (!at)
            return false;
        hit = static_cast<const uint8_t*>(at) - data;
        return true;
    }
    // Comparing the first byte in both cases passes over most positions without a call to Matches.
    const uint8_t lower = Fold(first);
    const uint8_t upper = (lower >= 'a' && lower <= 'z') ? static_cast<uint8_t>(lower - 32) : lower;
    for (uint64_t p = begin; p < end; ++p) {
        const uint8_t b = data[p];
        if ((b == lower || b == upper) && Matches(data + p, pattern)) {
            hit = p;
            return true;
        }
    }
    return false;
}

/// Last match starting in [begin, end) of data (matches may run past end up to limit).
bool ScanBackward(const uint8_t* data, uint64_t begin, uint64_t end, uint64_t limit,
                  const SearchPattern& pattern, uint64_t& hit)
{
    const size_t n = pattern.bytes.size();
    if (limit < n)
        return false;
    end = std::min(end, limit - n + 1);
    const uint8_t lower = pattern.matchCase ? static_cast<uint8_t>(pattern.bytes[0])
                                            : Fold(static_cast<uint8_t>(pattern.bytes[0]));
    // With matchCase both values are the same byte, so the test in the loop is exact.
    const uint8_t upper = (!pattern.matchCase && lower >= 'a' && lower <= 'z')
                              ? static_cast<uint8_t>(lower - 32)
                              : lower;
    // Stepping down before the read leaves end out, takes begin in, and keeps p from wrapping when
    // begin is 0.
    for (uint64_t p = end; p > begin;) {
        --p;
        const uint8_t b = data[p];
        if ((b == lower || b == upper) && Matches(data + p, pattern)) {
            hit = p;
            return true;
        }
    }
    return false;
}
} // namespace

bool ParseHexBytes(const std::string& text, std::string& bytes)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '\t' || c == '$') {
            ++i;
            continue;
        }
        // Tested before the digit pair, because the 0 of "0x" is itself a hex digit. "0x0D,$0A"
        // gives the two bytes 0D and 0A.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
            continue;
        }
        // Digits must come in pairs, so "41 4" fails. The bytes parsed up to then remain in the
        // output.
        if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(c)) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return !bytes.empty();
}

bool MatchAt(const uint8_t* data, uint64_t length, uint64_t pos, const SearchPattern& pattern)
{
    const size_t n = pattern.bytes.size();
    // The order matters: pos <= length keeps length - pos from wrapping, and Matches needs the
    // whole pattern inside the data.
    return n > 0 && pos <= length && length - pos >= n && Matches(data + pos, pattern);
}

bool FindInStore(const DataBuffer& buffer, uint64_t length, const SearchPattern& pattern,
                 bool forward, uint64_t from, uint64_t to, SearchControl& control,
                 uint64_t& hit)
{
    // The scans read the first pattern byte, and the overlap below would wrap for an empty
    // pattern.
    if (pattern.bytes.empty())
        return false;
    // A match may begin in one piece and end in the next. For 4 bytes, a start on a piece's last
    // byte needs 3 bytes more, which the overlap lets the scan read without counting them as
    // starts.
    const uint64_t overlap = pattern.bytes.size() - 1;
    if (forward) {
        for (uint64_t begin = from; begin < to; begin += kPiece) {
            if (control.cancel.load(std::memory_order_relaxed))
                return false;
            const uint64_t end = std::min(to, begin + kPiece);
            bool found;
            {
                // The data pointer is fetched anew under the lock for each piece, since the bytes
                // may have moved since the last one.
                std::lock_guard<std::mutex> lock(buffer.MoveLock());
                found = ScanForward(buffer.GetData(), begin, end,
                                    std::min(length, end + overlap), pattern, hit);
            }
            control.scanned.fetch_add(end - begin, std::memory_order_relaxed);
            if (found)
                return true;
        }
        return false;
    }
    // Starts run down from just below from, so a match at from itself is not found in this pass.
    for (uint64_t end = from; end > to;) {
        if (control.cancel.load(std::memory_order_relaxed))
            return false;
        // Comparing the distance left avoids a subtraction that could go below to.
        const uint64_t begin = end - to > kPiece ? end - kPiece : to;
        bool found;
        {
            std::lock_guard<std::mutex> lock(buffer.MoveLock());
            found = ScanBackward(buffer.GetData(), begin, end, std::min(length, end + overlap),
                                 pattern, hit);
        }
        control.scanned.fetch_add(end - begin, std::memory_order_relaxed);
        if (found)
            return true;
        end = begin;
    }
    return false;
}

unsigned StoreSearch::Start(const DataBuffer& buffer, uint64_t length,
                            const SearchPattern& pattern, bool forward, uint64_t from)
{
    // The old worker must be joined before control and total are reset, because it uses the same
    // control.
    Cancel();
    control.cancel = false;
    control.scanned = 0;
    // At least 1, as Progress divides by it.
    total = std::max<uint64_t>(length, 1);
    from = std::min(from, length);
    // The number travels with the result, so a receiver can tell a late event of an earlier search
    // from the current one.
    const unsigned gen = ++generation;
    running = true;
    worker = std::thread([this, &buffer, length, pattern, forward, from, gen] {
        SearchResult result;
        result.generation = gen;
        if (forward) {
            result.found = FindInStore(buffer, length, pattern, true, from, length, control,
                                       result.hit);
            // The second pass takes only the starts the first left out, so together they scan
            // length bytes once. Its matches may still run past from, because the limit stays at
            // length.
            if (!result.found && from > 0)
                result.found = result.wrapped =
                    FindInStore(buffer, length, pattern, true, 0, from, control, result.hit);
        } else {
            result.found = FindInStore(buffer, length, pattern, false, from, 0, control,
                                       result.hit);
            // Backward, the starts left out are those from from upwards, including from itself.
            if (!result.found && from < length)
                result.found = result.wrapped =
                    FindInStore(buffer, length, pattern, false, length, from, control,
                                result.hit);
        }
        result.cancelled = control.cancel.load();
        // A cancel that comes after a hit still discards the hit.
        if (result.cancelled)
            result.found = false;
        auto* event = new wxThreadEvent(wxEVT_STORE_SEARCH_DONE);
        event->SetPayload(result);
        // Cleared before the event is queued, so the flag is already down when the handler runs.
        running = false;
        // The event belongs to the queue from here on and must not be used or deleted by the
        // worker.
        sink->QueueEvent(event);
    });
    return gen;
}

void StoreSearch::Cancel()
{
    // A worker that has finished is still joinable until joined, and assigning a new thread over
    // it would end the program.
    if (!worker.joinable())
        return;
    control.cancel = true;
    // Waits for the piece in hand at most, as cancel is read before each one. The worker still
    // queues its event, marked as cancelled.
    worker.join();
    running = false;
}

double StoreSearch::Progress() const
{
    // Both passes add to scanned: in 4 MiB searched forward from 1 MiB, the first pass ends at
    // 0.75 and the wrapped one fills the rest.
    return std::min(1.0, double(control.scanned.load()) / double(total));
}
