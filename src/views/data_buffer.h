#pragma once
/// The output view's byte store: keeps every byte appended since the last reset.

#include <cstddef>
#include <cstdint>

#include "views/line_index.h"

/// A growable byte store with an index of its line ends. Grows geometrically in place
/// (anonymous memory remapped by the kernel), so appending costs amortised O(1) per byte
/// and the memory in use stays close to the bytes held.
class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    /// Frees the bytes held and allocates a zeroed block of initial bytes (at least 512);
    /// the store then grows by at least step bytes (initial when step is 0).
    void Reset(size_t initial, size_t step);
    /// Appends n bytes; false (bytes dropped, held bytes kept) when the store cannot grow.
    bool Append(const void* bytes, size_t n);
    /// Copies min(count, length - pos) bytes from pos into dest; returns that count.
    size_t Read(void* dest, size_t count, uint64_t pos) const;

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
    LineIndex lines;
};
