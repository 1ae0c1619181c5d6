#include "io/fifo.h"

fifo::fifo(int size_)
    // Fewer than two bytes could never hold anything: one slot always stays free.
    : size(size_ < 2 ? 2 : size_)
{
    begin = new char[static_cast<size_t>(size)];
    end = begin + size;
    rd = begin;
    wr = begin;
}

fifo::~fifo()
{
    delete[] begin;
}

char* fifo::advance(char* pos) const
{
    ++pos;
    return pos >= end ? begin : pos;
}

void fifo::clear()
{
    rd = begin;
    wr = begin;
}

int fifo::get(char* ch)
{
    if (rd == wr)
        return 0;
    *ch = *rd;
    rd = advance(rd);
    return 1;
}

int fifo::put(char ch)
{
    char* next = advance(wr);
    if (next == rd)  // full: one slot always stays free to tell full from empty
        return 0;
    *wr = ch;
    wr = next;
    return 1;
}

int fifo::read(char* buf, int len)
{
    int n = 0;
    while (n < len && get(buf + n))
        ++n;
    return n;
}

int fifo::write(const char* buf, int len)
{
    int n = 0;
    while (n < len && put(buf[n]))
        ++n;
    return n;
}

int fifo::count() const
{
    if (rd == wr)
        return 0;
    if (rd < wr)
        return static_cast<int>(wr - rd);
    return size - static_cast<int>(rd - wr);
}
