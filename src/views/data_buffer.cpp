#include "views/data_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

#include "views/spill_file.h"

namespace {

/// Bytes copied and indexed in one go: well inside the first-level caches.
constexpr size_t kAppendPiece = 16 * 1024;
/// Bytes of the store made resident ahead of the bytes held.
constexpr size_t kPopulateAhead = 1 << 20;
/// While spilling, old bytes are given back once this many more than the resident amount
/// are in memory (not at every append).
constexpr size_t kReleaseStep = 8 << 20;

size_t PageRound(size_t n)
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (n > SIZE_MAX - (page - 1))
        return 0;
    return (n + page - 1) / page * page;
}

} // namespace

DataBuffer::~DataBuffer()
{
    Release();
}

void DataBuffer::Release()
{
    std::lock_guard<std::mutex> lock(moveLock);
    if (data)
        munmap(data, mapped);
    if (file >= 0)
        close(file);
    file = -1;
    released = 0;
    std::vector<Arrival>().swap(arrivals);
    oldMarks.Clear();
    markPage.clear();
    thinBytes = 4096;
    sent.clear();
    data = nullptr;
    mapped = 0;
    populated = 0;
    capacity = 0;
    length = 0;
    lines.Clear();
}

void DataBuffer::Reset(size_t initial, size_t step)
{
    Release();
    if (initial < 512)
        initial = 512;
    initialSize = initial;
    growStep = step ? step : initial;
    failing = false;
    if (!spillFolder.empty() && !OpenSpillFile())
        spillFolder.clear(); // said once; the bytes stay in memory
    oldMarks.SetFolder(spillFolder);
    if (!Grow(initial))
        wxLogError("Output store: cannot allocate %zu bytes", initial);
}

std::string DataBuffer::DefaultSpillFolder()
{
    return ::DefaultSpillFolder();
}

DataBuffer::DataBuffer() : spillFolder(DefaultSpillFolder()), resident(kDefaultResident) {}

void DataBuffer::SetSpill(const std::string& folder, size_t residentBytes)
{
    // A new bound takes effect at the next release; a new folder at the next Reset, or now
    // while nothing is held (the store made at start is not made a second time for the same
    // folder).
    const bool moved = folder != spillFolder;
    spillFolder = folder;
    resident = residentBytes;
    if (moved && data && length == 0)
        Reset(initialSize, growStep);
}

bool DataBuffer::OpenSpillFile()
{
    std::string error;
    file = MakeSpillFile(spillFolder, error);
    if (file < 0) {
        wxLogError("Output store: cannot make its file in %s (%s): received data is kept "
                   "in memory",
                   spillFolder, error);
        return false;
    }
    return true;
}

bool DataBuffer::Grow(size_t newCapacity)
{
    size_t newMapped = PageRound(newCapacity);
    if (newMapped == 0)
        return false;
    std::lock_guard<std::mutex> lock(moveLock);
    // The file's blocks are taken before the memory over them is used: a full disk fails
    // the growth here, not later in a write to the memory.
    if (file >= 0 && newMapped > mapped &&
        posix_fallocate(file, static_cast<off_t>(mapped), static_cast<off_t>(newMapped - mapped)) != 0)
        return false;
    void* block;
    if (!data && file >= 0)
        block = mmap(nullptr, newMapped, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    else if (!data)
        block = mmap(nullptr, newMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    else if (newMapped > mapped)
        block = mremap(data, mapped, newMapped, MREMAP_MAYMOVE);
    else
        block = data;
    if (block == MAP_FAILED)
        return false;
    data = static_cast<uint8_t*>(block);
    mapped = newMapped;
    capacity = newCapacity;
    return true;
}

bool DataBuffer::Append(const void* bytes, size_t n)
{
    if (n == 0)
        return true;
    if (n > capacity - length) {
        // Grow by n when it exceeds the step, otherwise by the step, and by at least an
        // eighth of the current capacity so that growth is geometric.
        size_t grow = std::max({n, growStep, capacity / 8});
        bool ok = n <= SIZE_MAX - length && grow <= SIZE_MAX - capacity && Grow(capacity + grow);
        if (!ok) {
            if (!failing)
                wxLogError("Output store full at %zu bytes: received data is being dropped",
                           length);
            failing = true;
            return false;
        }
        failing = false;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (file >= 0) {
        // Written through the file, not the mapping: a write into a shared mapping costs a
        // fault per page, and the pages would stay in this program's memory. The mapping
        // sees the bytes (one page cache); readers bring in only the pages they look at.
        if (WriteAllAt(file, from, n, length) < n) {
            if (!failing)
                wxLogError("Output store: writing its file failed at %zu bytes: received "
                           "data is being dropped", length);
            failing = true;
            return false;
        }
        for (size_t done = 0; done < n;) {
            const size_t piece = std::min(n - done, kAppendPiece);
            lines.Add(from + done, piece, length);
            length += piece;
            done += piece;
        }
        if (length - released > resident + kReleaseStep)
            ReleaseOld();
        return true;
    }
    // Copy and index a piece at a time, so that the index reads bytes still in the cache
    // (a tick may bring many megabytes at once).
    for (size_t done = 0; done < n;) {
        const size_t piece = std::min(n - done, kAppendPiece);
        if (length + piece > populated)
            Populate(length + piece);
        std::memcpy(data + length, from + done, piece);
        lines.Add(data + length, piece, length);
        length += piece;
        done += piece;
    }
    if (file >= 0 && length - released > resident + kReleaseStep)
        ReleaseOld();
    return true;
}

void DataBuffer::ReleaseOld()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t to = (length - resident) / page * page;
    // The file keeps the bytes: the pages leave this program's memory, and come back from
    // the file when a reader looks at them (all from the start: a reader may have brought
    // old ones back).
    if (to > 0 && madvise(data, to, MADV_DONTNEED) == 0)
        released = to;
}

bool DataBuffer::AppendSent(const void* bytes, size_t n)
{
    const uint64_t start = length;
    if (n == 0 || !Append(bytes, n))
        return false;
    if (!sent.empty() && sent.back().second == start)
        sent.back().second = length;
    else
        sent.emplace_back(start, length);
    return true;
}

bool DataBuffer::SentFrom(uint64_t pos, uint64_t& start, uint64_t& end) const
{
    if (sent.empty())
        return false;
    auto it = std::upper_bound(sent.begin(), sent.end(), pos,
                               [](uint64_t p, const std::pair<uint64_t, uint64_t>& r) {
                                   return p < r.second;
                               });
    if (it == sent.end())
        return false;
    start = it->first;
    end = it->second;
    return true;
}

bool DataBuffer::IsSent(uint64_t pos) const
{
    uint64_t start, end;
    return SentFrom(pos, start, end) && start <= pos;
}

uint64_t DataBuffer::ReceivedIn(uint64_t from, uint64_t to) const
{
    to = std::min<uint64_t>(to, length);
    if (from >= to)
        return 0;
    uint64_t count = to - from;
    uint64_t start, end;
    for (uint64_t p = from; p < to && SentFrom(p, start, end) && start < to; p = end)
        count -= std::min(end, to) - std::max(start, p);
    return count;
}

size_t DataBuffer::ReadReceived(void* dest, size_t count, uint64_t& pos, uint64_t end) const
{
    end = std::min<uint64_t>(end, length);
    auto* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < count && pos < end) {
        uint64_t noteStart, noteEnd;
        if (SentFrom(pos, noteStart, noteEnd) && noteStart <= pos) {
            pos = noteEnd; // a note of what was sent is no received data
            continue;
        }
        uint64_t stop = end;
        if (SentFrom(pos, noteStart, noteEnd))
            stop = std::min(stop, noteStart);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, stop - pos));
        std::memcpy(out + done, data + pos, n);
        done += n;
        pos += n;
    }
    // A note right after the bytes taken is passed over too: pos then says where the
    // received data goes on.
    uint64_t noteStart, noteEnd;
    while (pos < end && SentFrom(pos, noteStart, noteEnd) && noteStart <= pos)
        pos = noteEnd;
    return done;
}

void DataBuffer::Populate(size_t end)
{
    // Map the pages ahead in one call instead of one fault per page.
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t from = populated / page * page;
    const size_t to = std::min(mapped, PageRound(std::max(end, from + kPopulateAhead)));
    if (to > from && !populateRefused) {
#ifdef MADV_POPULATE_WRITE
        populateRefused = madvise(data + from, to - from, MADV_POPULATE_WRITE) != 0;
#else
        populateRefused = true;
#endif
    }
    populated = std::max(end, to);
}

size_t DataBuffer::Read(void* dest, size_t count, uint64_t pos) const
{
    if (pos >= length)
        return 0;
    size_t n = std::min<uint64_t>(count, length - pos);
    std::memcpy(dest, data + pos, n);
    return n;
}

void DataBuffer::MarkArrival(int64_t ms)
{
    if (!arrivals.empty() && arrivals.back().pos == length) {
        // No byte came since the last mark: the new one takes its place.
        arrivals.pop_back();
    }
    if (!arrivals.empty() && arrivals.back().ms == ms)
        return;
    const bool burst = arrivals.empty() || ms - arrivals.back().ms > kBurstGapMs;
    arrivals.push_back({length, burst ? 1u : 0u, ms});
    if (arrivals.size() > kResidentMarks)
        MoveOldMarks();
}

void DataBuffer::MoveOldMarks()
{
    // Half of the marks stay: the newest, those the view shows most.
    const size_t n = arrivals.size() - kResidentMarks / 2;
    if (file >= 0 && oldMarks.Ready()) {
        oldMarks.Append(arrivals.data(), n);
        arrivals.erase(arrivals.begin(), arrivals.begin() + static_cast<std::ptrdiff_t>(n));
        return;
    }
    // No file: the older marks are thinned, keeping burst starts and a mark every thinBytes;
    // when that frees too little, the distance grows and at last bursts go too.
    for (bool keepBursts = true;;) {
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            const Arrival& a = arrivals[i];
            if (kept == 0 || (keepBursts && a.burst) || a.pos - arrivals[kept - 1].pos >= thinBytes)
                arrivals[kept++] = a;
        }
        arrivals.erase(arrivals.begin() + static_cast<std::ptrdiff_t>(kept),
                       arrivals.begin() + static_cast<std::ptrdiff_t>(n));
        if (arrivals.size() <= kResidentMarks * 3 / 4)
            return;
        if (thinBytes < (size_t(1) << 30))
            thinBytes *= 2;
        else
            keepBursts = false;
    }
}

bool DataBuffer::ArrivalAt(uint64_t pos, int64_t& ms) const
{
    if (arrivals.empty() || pos < arrivals.front().pos) {
        Arrival old;
        if (!OldArrival(pos, old))
            return false;
        ms = old.ms;
        return true;
    }
    auto it = std::upper_bound(arrivals.begin(), arrivals.end(), pos,
                               [](uint64_t p, const Arrival& a) { return p < a.pos; });
    ms = std::prev(it)->ms;
    return true;
}

bool DataBuffer::OldArrival(uint64_t pos, Arrival& found) const
{
    auto later = [](uint64_t p, const Arrival& a) { return p < a.pos; };
    if (!markPage.empty() && markPage.front().pos <= pos && pos < markPage.back().pos) {
        found = *std::prev(std::upper_bound(markPage.begin(), markPage.end(), pos, later));
        return true;
    }
    // The mark after the last one at or before pos, searched in the file record by record.
    uint64_t lo = 0, hi = oldMarks.Count();
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        Arrival a;
        if (oldMarks.Read(&a, mid, 1) != 1)
            return false;
        if (a.pos <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return false;
    // The marks from there on serve the next lines.
    constexpr size_t kPage = 4096;
    markPage.resize(kPage);
    markPage.resize(oldMarks.Read(markPage.data(), lo - 1, kPage));
    if (markPage.empty())
        return false;
    found = markPage.front();
    return true;
}

uint64_t DataBuffer::OldMarkFrom(uint64_t pos) const
{
    uint64_t lo = 0, hi = oldMarks.Count();
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        Arrival a;
        if (oldMarks.Read(&a, mid, 1) != 1)
            return oldMarks.Count();
        if (a.pos < pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool DataBuffer::BurstIn(uint64_t from, uint64_t to, uint64_t& pos, int64_t& ms) const
{
    to = std::min<uint64_t>(to, length);
    if (from >= to)
        return false;
    if (oldMarks.Count() > 0 && (arrivals.empty() || from < arrivals.front().pos)) {
        Arrival some[64];
        for (uint64_t i = OldMarkFrom(from);;) {
            const size_t n = oldMarks.Read(some, i, 64);
            for (size_t k = 0; k < n; ++k) {
                if (some[k].pos >= to)
                    return false;
                if (some[k].burst) {
                    pos = some[k].pos;
                    ms = some[k].ms;
                    return true;
                }
            }
            if (n < 64)
                break;
            i += n;
        }
    }
    auto it = std::lower_bound(arrivals.begin(), arrivals.end(), from,
                               [](const Arrival& a, uint64_t p) { return a.pos < p; });
    for (; it != arrivals.end() && it->pos < to; ++it)
        if (it->burst) {
            pos = it->pos;
            ms = it->ms;
            return true;
        }
    return false;
}
