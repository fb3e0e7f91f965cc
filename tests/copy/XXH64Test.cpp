/*
 * Compares the streaming XXH64 class with libxxhash's one-shot XXH64 function, which serves as the
 * oracle, over random data cut into pieces in many ways, and also against fixed expected values.
 * Every test drives the class through feed: totalLength is raised first, then update gets the byte
 * range, then digest reads the result. Some tests read the internal fields v1 and tailLength to
 * show that fewer than 32 buffered bytes leave the lanes untouched while a completed 32-byte block
 * folds into them. Others show that digest leaves the state unchanged.
 */
#include "copy/XXH64.h"

// libxxhash, the oracle, declares a function of the same name as the class under test.
using StreamXXH64 = XXH64;

#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <xxhash.h>

namespace {

// A fixed seed gives the same bytes on every run, so a failing length can be reproduced. Each byte
// is the low 8 bits of one 64-bit draw.
std::vector<std::uint8_t> randomBytes(std::size_t length, unsigned seed)
{
    std::mt19937_64 generator(seed);
    std::vector<std::uint8_t> bytes(length);
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Feeds `data` as the copier does: the length is counted first, then the bytes are handed over.
void feed(StreamXXH64 &hasher, const std::uint8_t *begin, std::size_t length)
{
    hasher.totalLength += length;
    hasher.update(begin, begin + length);
}

// cuts must be ascending offsets no greater than data.size(). Each piece runs from the previous
// cut to the current one, and the remainder after the last cut is always fed, even when it is
// empty. Example: size 10 with cuts {3, 7} feeds pieces of 3, 4 and 3 bytes.
std::uint64_t hashInPieces(const std::vector<std::uint8_t> &data,
                           const std::vector<std::size_t> &cuts, std::uint64_t seed = 0)
{
    StreamXXH64 hasher(seed);
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        feed(hasher, data.data() + start, cut - start);
        start = cut;
    }
    feed(hasher, data.data() + start, data.size() - start);
    return hasher.digest();
}

std::uint64_t oracle(const std::vector<std::uint8_t> &data, std::uint64_t seed = 0)
{
    // The unqualified XXH64 here is libxxhash's function; the class under test is reached only as
    // StreamXXH64.
    return XXH64(data.data(), data.size(), seed);
}

TEST(XXH64Test, PublishedTestValues)
{
    struct Case {
        std::string input;
        std::uint64_t expected;
    };
    for (const Case &c : {Case{"", 0xef46db3751d8e999ULL}, Case{"a", 0xd24ec4f1a98c6e5bULL},
                          Case{"abc", 0x44bc2cf5ad770999ULL}}) {
        StreamXXH64 hasher;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(c.input.data());
        feed(hasher, bytes, c.input.size());
        EXPECT_EQ(hasher.digest(), c.expected) << '"' << c.input << '"';
    }
}

TEST(XXH64Test, MatchesLibxxhashForEveryShortLengthInOnePiece)
{
    const auto data = randomBytes(4096, 1);
    // Tries every length from 0 to 4096 inclusive, both unseeded and seeded, so inputs shorter
    // than one block and every tail size are hashed in one piece.
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::vector<std::uint8_t> prefix(data.begin(), data.begin() + length);
        ASSERT_EQ(hashInPieces(prefix, {}), oracle(prefix)) << "length " << length;
        ASSERT_EQ(hashInPieces(prefix, {}, 0x9E3779B97F4A7C15ULL),
                  oracle(prefix, 0x9E3779B97F4A7C15ULL))
            << "seeded, length " << length;
    }
}

TEST(XXH64Test, MatchesLibxxhashAtEverySplitPoint)
{
    const auto data = randomBytes(200, 2);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::vector<std::uint8_t> prefix(data.begin(), data.begin() + length);
        const std::uint64_t expected = oracle(prefix);
        for (std::size_t first = 0; first <= length; ++first) {
            ASSERT_EQ(hashInPieces(prefix, {first}), expected)
                << "length " << length << " split at " << first;
            // second falls halfway through what remains after first, which makes three pieces.
            // When first equals length, both later pieces are empty.
            const std::size_t second = first + (length - first) / 2;
            ASSERT_EQ(hashInPieces(prefix, {first, second}), expected)
                << "length " << length << " split at " << first << " and " << second;
        }
    }
}

TEST(XXH64Test, MatchesLibxxhashOnMebibytesInAnyChunking)
{
    std::mt19937 cutter(3);
    for (std::size_t length :
         {std::size_t{3} << 20, (std::size_t{8} << 20) + 1, (std::size_t{5} << 20) + 31}) {
        const auto data = randomBytes(length, static_cast<unsigned>(length));
        const std::uint64_t expected = oracle(data);
        EXPECT_EQ(hashInPieces(data, {}), expected) << "one piece of " << length;

        std::vector<std::size_t> chunks;
        // Cuts fall at each 8 MiB boundary below length. Only 8 MiB + 1 gets one, giving pieces of
        // 8 MiB and 1 byte; the other two lengths stay whole.
        for (std::size_t cut = 8 << 20; cut < length; cut += 8 << 20)
            chunks.push_back(cut);
        EXPECT_EQ(hashInPieces(data, chunks), expected) << "8 MiB chunks of " << length;

        std::vector<std::size_t> ragged;
        // The first cut lands within the first 100 bytes, and each later gap is 1 to 70000 bytes.
        // The seeded generator makes the same cuts on every run.
        for (std::size_t cut = cutter() % 100; cut < length; cut += 1 + cutter() % 70000)
            ragged.push_back(cut);
        EXPECT_EQ(hashInPieces(data, ragged), expected) << "ragged pieces of " << length;
    }
}

TEST(XXH64Test, OneByteAtATimeMatchesOnePiece)
{
    const auto data = randomBytes(1000, 4);
    StreamXXH64 hasher;
    for (std::size_t i = 0; i < data.size(); ++i)
        feed(hasher, data.data() + i, 1);
    EXPECT_EQ(hasher.digest(), oracle(data));
}

TEST(XXH64Test, StripesRunOnlyOnWholeStripes)
{
    const auto data = randomBytes(64, 5);
    // fresh holds the lane values of an untouched hasher, for comparison with the others.
    const StreamXXH64 fresh;

    StreamXXH64 short31;
    // 31 bytes stay buffered as tail, so v1 is unchanged and digest must still match the oracle
    // from the tail alone.
    feed(short31, data.data(), 31);
    EXPECT_EQ(short31.v1, fresh.v1);
    EXPECT_EQ(short31.tailLength, 31u);
    EXPECT_EQ(short31.digest(), oracle({data.begin(), data.begin() + 31}));

    StreamXXH64 exact32;
    feed(exact32, data.data(), 32);
    EXPECT_NE(exact32.v1, fresh.v1);
    EXPECT_EQ(exact32.tailLength, 0u);

    StreamXXH64 completed; // a tail of 20 and 12 more bytes make one stripe
    feed(completed, data.data(), 20);
    feed(completed, data.data() + 20, 12);
    EXPECT_EQ(completed.tailLength, 0u);
    EXPECT_EQ(completed.v1, exact32.v1);
    EXPECT_EQ(completed.digest(), exact32.digest());

    StreamXXH64 stillShort; // a tail of 20 and 5 more bytes stay a tail of 25
    feed(stillShort, data.data(), 20);
    feed(stillShort, data.data() + 20, 5);
    EXPECT_EQ(stillShort.tailLength, 25u);
    EXPECT_EQ(stillShort.v1, fresh.v1);
    EXPECT_EQ(stillShort.digest(), oracle({data.begin(), data.begin() + 25}));
}

TEST(XXH64Test, DigestLeavesTheStateUnchanged)
{
    const auto data = randomBytes(100, 6);
    StreamXXH64 hasher;
    feed(hasher, data.data(), 50);
    // digest is called twice, then more data is fed, and the result must still equal the whole
    // buffer hashed at once. The first calls therefore cannot have used up or moved the buffered
    // tail.
    EXPECT_EQ(hasher.digest(), hasher.digest());
    feed(hasher, data.data() + 50, 50);
    EXPECT_EQ(hasher.digest(), oracle(data));
}

} // namespace
