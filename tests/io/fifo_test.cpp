/*
 * Checks the byte queue on its own, one thread filling and draining it in each test. Single-byte
 * and block calls are held to the same capacity, one less than the constructor's size, and to
 * first-in, first-out order.
 */
#include <string>

#include <gtest/gtest.h>

#include "io/fifo.h"

namespace {

TEST(Fifo, HoldsOneLessThanItsSizeAndRefusesWhenFull)
{
    fifo f(256);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(f.put(static_cast<char>(i)), 1) << i;
    EXPECT_EQ(f.count(), 255);
    EXPECT_EQ(f.put('x'), 0);
    EXPECT_EQ(f.count(), 255);
    // The refused byte left the contents unchanged.
    for (int i = 0; i < 255; ++i) {
        char c = 0;
        ASSERT_EQ(f.get(&c), 1);
        // Where char is signed, 200 comes back as -56, so the cast is needed to match i.
        EXPECT_EQ(static_cast<unsigned char>(c), i);
    }
    char c = 'q';
    EXPECT_EQ(f.get(&c), 0);
    EXPECT_EQ(c, 'q');
}

TEST(Fifo, CountsAndKeepsOrderAcrossTheWrap)
{
    fifo f(256);
    char c;
    for (int i = 0; i < 200; ++i)
        f.put('a');
    for (int i = 0; i < 200; ++i)
        f.get(&c);
    EXPECT_EQ(f.count(), 0);
    // The write index goes from 200 to 300 - 256 = 44, so the count must come out as 44 - 200 +
    // 256 = 100.
    for (int i = 0; i < 100; ++i)
        f.put(static_cast<char>(i));
    EXPECT_EQ(f.count(), 100);  // wr has wrapped below rd
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(f.get(&c), 1);
        EXPECT_EQ(c, static_cast<char>(i));
    }
    EXPECT_EQ(f.count(), 0);
}

TEST(Fifo, BlockWriteStopsWhenFullAndReadReturnsInOrder)
{
    fifo f(256);
    std::string in(300, '\0');
    // Multiples of 7 repeat modulo 256 only after 256 steps, so the 255 bytes kept all differ and
    // a lost or swapped one shows.
    for (int i = 0; i < 300; ++i)
        in[i] = static_cast<char>(i * 7);
    EXPECT_EQ(f.write(in.data(), 300), 255);
    char out[300];
    EXPECT_EQ(f.read(out, 300), 255);
    EXPECT_EQ(std::string(out, 255), in.substr(0, 255));
    EXPECT_EQ(f.read(out, 10), 0);
}

TEST(Fifo, ClearEmptiesAndTheStorageStaysUsable)
{
    fifo f(4);
    EXPECT_EQ(f.write("abcd", 4), 3);
    f.clear();
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.write("xyz", 3), 3);
    // Zeroed so that the three bytes read are followed by the terminator EXPECT_STREQ needs.
    char out[4] = {};
    EXPECT_EQ(f.read(out, 4), 3);
    EXPECT_STREQ(out, "xyz");
}

}  // namespace
