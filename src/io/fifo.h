#pragma once
/// Byte ring buffer that every device owns as its put-back store.

#include <cstddef>

/// Ring buffer of `size` bytes holding at most `size - 1` of them; never blocks.
class fifo {
public:
    /// Allocates `size` storage bytes (at least 2); the buffer starts empty.
    explicit fifo(int size);
    /// Frees the storage.
    virtual ~fifo();
    fifo(const fifo&) = delete;
    fifo& operator=(const fifo&) = delete;

    /// Empties the buffer; the storage stays allocated.
    virtual void clear();
    /// Takes the oldest byte into `ch`; 1, or 0 when empty.
    virtual int get(char* ch);
    /// Appends one byte; 1, or 0 when full.
    virtual int put(char ch);
    /// Takes up to `len` bytes, oldest first; the number taken.
    virtual int read(char* buf, int len);
    /// Appends up to `len` bytes in order until full; the number stored.
    virtual int write(const char* buf, int len);
    /// Number of bytes held.
    int count() const;

protected:
    /// One step forward with wrap from `end` to `begin`.
    char* advance(char* pos) const;

    int size;     ///< number of storage bytes
    char* begin;  ///< first storage byte
    char* end;    ///< one past the last storage byte
    char* rd;     ///< read position
    char* wr;     ///< write position
};
