#pragma once
/// The output view's byte store: keeps every byte appended since the last reset.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "views/line_index.h"
#include "views/spill_file.h"

/// A growable byte store with an index of its line ends. Grows geometrically in place
/// (memory remapped by the kernel), so appending costs amortised O(1) per byte and the
/// memory in use stays close to the bytes held. With a spill folder the bytes live in an
/// unnamed file there, and only the newest of them stay in the program's memory: older ones
/// are given back to the system, which reads them from the file when they are looked at
/// again, so a session of days still keeps every byte without holding it all in memory.
class DataBuffer {
public:
    /// Spills into DefaultSpillFolder(), keeping kDefaultResident bytes in memory.
    DataBuffer();
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    /// Frees the bytes held and allocates a zeroed block of initial bytes (at least 512);
    /// the store then grows by at least step bytes (initial when step is 0).
    void Reset(size_t initial, size_t step);
    /// From the next Reset on, the bytes live in an unnamed file in `folder` (made if
    /// missing) and at most about `resident` of the newest stay in memory; an empty folder
    /// keeps them all in memory. When the file cannot be made the store says so in the log
    /// and keeps its bytes in memory.
    void SetSpill(const std::string& folder, size_t resident);
    /// $XDG_CACHE_HOME/vantri, else ~/.cache/vantri; empty when neither is known.
    static std::string DefaultSpillFolder();
    /// Bytes kept in memory while spilling, unless set otherwise.
    static constexpr size_t kDefaultResident = size_t(256) << 20;
    /// Bytes kept in memory while spilling.
    size_t GetResidentBound() const { return resident; }
    /// True while the bytes live in a file.
    bool Spilling() const { return file >= 0; }
    /// Appends n bytes; false (bytes dropped, held bytes kept) when the store cannot grow.
    bool Append(const void* bytes, size_t n);
    /// Copies min(count, length - pos) bytes from pos into dest; returns that count.
    size_t Read(void* dest, size_t count, uint64_t pos) const;

    /// The bytes appended from now on arrived at this time (milliseconds since the epoch).
    /// Costs nothing per byte: one mark per hand-off, merged within the same millisecond.
    /// At most kResidentMarks marks stay in memory: while spilling, older ones go to a file
    /// of their own in the spill folder; otherwise older ones are thinned (kept one per
    /// burst or per few KiB at least), and a byte then takes the nearest earlier mark's time.
    void MarkArrival(int64_t ms);
    /// Arrival time of the byte at pos (that of the last mark at or before it); false when
    /// no time was marked for it.
    bool ArrivalAt(uint64_t pos, int64_t& ms) const;
    /// The first burst that starts in [from, to): bytes that came after an idle gap of
    /// more than kBurstGapMs (the first marked bytes start one too); false when none does.
    bool BurstIn(uint64_t from, uint64_t to, uint64_t& pos, int64_t& ms) const;
    /// Appends a note of what was sent: shown with the data, marked apart, but not received
    /// (saving the received data leaves it out). False as Append.
    bool AppendSent(const void* bytes, size_t n);
    /// True when the byte at pos belongs to a note of what was sent.
    bool IsSent(uint64_t pos) const;
    /// The first note of what was sent that ends after pos: [start, end); false when none.
    bool SentFrom(uint64_t pos, uint64_t& start, uint64_t& end) const;
    /// Received bytes (not in a note of what was sent) among [from, to).
    uint64_t ReceivedIn(uint64_t from, uint64_t to) const;
    /// Copies up to count received bytes of [pos, end) into dest, passing over the notes of
    /// what was sent; moves pos past what it took and returns the count.
    size_t ReadReceived(void* dest, size_t count, uint64_t& pos, uint64_t end) const;
    /// Arrival marks held in memory (for measurement).
    size_t ArrivalMarks() const { return arrivals.size(); }
    /// Arrival marks moved to their file.
    uint64_t SpilledArrivalMarks() const { return oldMarks.Count(); }
    /// Most arrival marks kept in memory.
    static constexpr size_t kResidentMarks = size_t(1) << 16;
    /// An idle gap longer than this starts a new burst.
    static constexpr int64_t kBurstGapMs = 100;

    /// Held while the store may move in memory (growth, reset); a reader on another
    /// thread holds it while it reads GetData() and the bytes below a length it saw.
    std::mutex& MoveLock() const { return moveLock; }

    size_t GetLength() const { return length; }
    size_t GetCapacity() const { return capacity; }
    size_t GetInitialSize() const { return initialSize; }
    size_t GetGrowStep() const { return growStep; }
    /// The bytes held (valid up to GetLength()).
    const uint8_t* GetData() const { return data; }
    /// Index of the line ends among the bytes held.
    const LineIndex& GetLines() const { return lines; }

private:
    void Release();
    bool Grow(size_t newCapacity);
    /// Makes the file that holds the bytes; false (and nothing made) when it cannot.
    bool OpenSpillFile();
    /// Gives the system back the memory of the bytes older than the newest `resident`.
    void ReleaseOld();
    /// Makes the store resident up to at least `end` (and some way ahead).
    void Populate(size_t end);

    size_t length = 0;       ///< bytes held
    size_t growStep = 0;     ///< minimum growth
    size_t initialSize = 0;  ///< capacity Reset allocates
    size_t capacity = 0;     ///< bytes allocated in data
    uint8_t* data = nullptr; ///< the bytes, owned
    size_t mapped = 0;       ///< size of the mapping behind data (capacity rounded to pages)
    bool failing = false;    ///< a growth failed and was reported; cleared by success
    size_t populated = 0;    ///< bytes from the start known to be resident
    bool populateRefused = false; ///< the system cannot populate ahead: pages fault one by one
    std::string spillFolder; ///< where the file of the bytes goes; empty: in memory
    size_t resident;         ///< bytes kept in memory while spilling
    int file = -1;           ///< the unnamed file of the bytes while spilling
    size_t released = 0;     ///< bytes from the start whose memory was given back
    LineIndex lines;
    struct Arrival {
        uint64_t pos : 63; ///< first byte of the hand-off
        uint64_t burst : 1; ///< it came after an idle gap: a burst starts here
        int64_t ms;        ///< its arrival time
    };
    /// Too many marks in memory: the older ones go to their file, or are thinned.
    void MoveOldMarks();
    /// The last mark in the file at or before pos; false when there is none.
    bool OldArrival(uint64_t pos, Arrival& found) const;
    /// Index of the first mark in the file at or after pos (the count when none is).
    uint64_t OldMarkFrom(uint64_t pos) const;
    std::vector<Arrival> arrivals;  ///< the newest marks, in position order
    SpillLog oldMarks{sizeof(Arrival), "Output store's arrival times"}; ///< the older ones
    /// The marks read from the file last (a save with timestamps asks line by line).
    mutable std::vector<Arrival> markPage;
    size_t thinBytes = 4096; ///< without a file: the least distance of kept older marks
    /// The notes of what was sent, [first, second), in position order (none unless the
    /// window shows what was sent: nothing to look up then).
    std::vector<std::pair<uint64_t, uint64_t>> sent;
    mutable std::mutex moveLock;
};
