#include "views/data_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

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
    std::vector<uint32_t>().swap(bursts);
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
    if (!Grow(initial))
        wxLogError("Output store: cannot allocate %zu bytes", initial);
}

std::string DataBuffer::DefaultSpillFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::string(cache) + "/vantri";
    const char* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.cache/vantri";
    return std::string();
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
    // The folder and those above it (a fresh home has no ~/.cache yet); the file is made
    // for this process alone, and gone with it whatever way it ends.
    for (size_t slash = spillFolder.find('/', 1); slash != std::string::npos;
         slash = spillFolder.find('/', slash + 1))
        mkdir(spillFolder.substr(0, slash).c_str(), 0700);
    mkdir(spillFolder.c_str(), 0700);
    file = open(spillFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file < 0) {
        std::string name = spillFolder + "/vantri-store-XXXXXX";
        file = mkostemp(&name[0], O_CLOEXEC);
        if (file >= 0)
            unlink(name.c_str());
    }
    if (file < 0) {
        wxLogError("Output store: cannot make its file in %s (%s): received data is kept "
                   "in memory",
                   spillFolder, std::strerror(errno));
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
    // Copy and index a piece at a time, so that the index reads bytes still in the cache
    // (a tick may bring many megabytes at once).
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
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
        if (!bursts.empty() && bursts.back() == arrivals.size() - 1)
            bursts.pop_back();
        arrivals.pop_back();
    }
    if (!arrivals.empty() && arrivals.back().ms == ms)
        return;
    if (arrivals.size() >= UINT32_MAX)
        return; // later bytes keep the last time
    if (arrivals.empty() || ms - arrivals.back().ms > kBurstGapMs)
        bursts.push_back(static_cast<uint32_t>(arrivals.size()));
    arrivals.push_back({length, ms});
}

bool DataBuffer::ArrivalAt(uint64_t pos, int64_t& ms) const
{
    auto it = std::upper_bound(arrivals.begin(), arrivals.end(), pos,
                               [](uint64_t p, const Arrival& a) { return p < a.pos; });
    if (it == arrivals.begin())
        return false;
    ms = std::prev(it)->ms;
    return true;
}

bool DataBuffer::BurstIn(uint64_t from, uint64_t to, uint64_t& pos, int64_t& ms) const
{
    auto it = std::lower_bound(bursts.begin(), bursts.end(), from,
                               [this](uint32_t i, uint64_t p) { return arrivals[i].pos < p; });
    if (it == bursts.end() || arrivals[*it].pos >= to || arrivals[*it].pos >= length)
        return false;
    pos = arrivals[*it].pos;
    ms = arrivals[*it].ms;
    return true;
}
