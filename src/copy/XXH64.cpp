/*
 * Implements the streaming XXH64 hash: four 64-bit lanes each absorb one word of every 32-byte
 * stripe, input short of a whole stripe waits in the tail buffer between update calls, and digest
 * merges the lanes, folds in the total length and the tail, then mixes the result. Because digest
 * is const and only reads state, it can be taken mid-stream and more input fed afterwards.
 */
#include "copy/XXH64.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t PRIME64_1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t PRIME64_2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t PRIME64_3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t PRIME64_4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t PRIME64_5 = 0x27D4EB2F165667C5ULL;

// memcpy avoids unaligned and aliasing reads; swapping on big-endian hosts reads every word as
// little-endian, so a file hashes the same on any host.
inline std::uint64_t read64(const std::uint8_t *p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

inline std::uint32_t read32(const std::uint8_t *p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

inline std::uint64_t round(std::uint64_t lane, std::uint64_t input)
{
    return std::rotl(lane + input * PRIME64_2, 31) * PRIME64_1;
}

inline std::uint64_t mergeRound(std::uint64_t acc, std::uint64_t lane)
{
    acc ^= round(0, lane);
    return acc * PRIME64_1 + PRIME64_4;
}

inline std::uint64_t avalanche(std::uint64_t h)
{
    h ^= h >> 33;
    h *= PRIME64_2;
    h ^= h >> 29;
    h *= PRIME64_3;
    h ^= h >> 32;
    return h;
}

} // namespace

// Unsigned arithmetic wraps, so seed minus PRIME64_1 is well defined even for seed 0.
XXH64::XXH64(std::uint64_t seed)
    : v1(seed + PRIME64_1 + PRIME64_2), v2(seed + PRIME64_2), v3(seed), v4(seed - PRIME64_1),
      seed(seed)
{
}

void XXH64::processStripe(const std::uint8_t *buffer, std::size_t offset)
{
    const std::uint8_t *p = buffer + offset;
    v1 = round(v1, read64(p));
    v2 = round(v2, read64(p + 8));
    v3 = round(v3, read64(p + 16));
    v4 = round(v4, read64(p + 24));
}

void XXH64::update(const std::uint8_t *begin, const std::uint8_t *end)
{
    if (begin == nullptr || begin >= end)
        return;
    const std::uint8_t *p = begin;
    // Tops up a partial stripe first: with 20 bytes waiting and 50 given, 12 complete the stripe,
    // which is applied, leaving 38 for the loop.
    if (tailLength > 0) {
        const std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(end - p), stripeLength - tailLength);
        std::memcpy(tail.data() + tailLength, p, take);
        tailLength += take;
        p += take;
        if (tailLength < stripeLength)
            return;
        processStripe(tail.data(), 0);
        tailLength = 0;
    }
    if (static_cast<std::size_t>(end - p) >= stripeLength) {
        // The lanes stay in registers for the whole run of stripes: this loop is the hot path.
        std::uint64_t a = v1, b = v2, c = v3, d = v4;
        // Computed only after the size check, so it never points before p; with 38 bytes one
        // stripe runs and p ends 6 bytes short of end, past limit.
        const std::uint8_t *const limit = end - stripeLength;
        do {
            a = round(a, read64(p));
            b = round(b, read64(p + 8));
            c = round(c, read64(p + 16));
            d = round(d, read64(p + 24));
            p += stripeLength;
        } while (p <= limit);
        v1 = a;
        v2 = b;
        v3 = c;
        v4 = d;
    }
    // What is left is under 32 bytes, so it fits the tail; the 6 bytes of the example go there.
    const std::size_t rest = static_cast<std::size_t>(end - p);
    std::memcpy(tail.data(), p, rest);
    tailLength = rest;
}

std::uint64_t XXH64::digest() const
{
    std::uint64_t h;
    // The choice rests on totalLength, which the caller advances; a short input never touched the
    // lanes, so it starts from the seed instead.
    if (totalLength >= stripeLength) {
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        h = mergeRound(h, v1);
        h = mergeRound(h, v2);
        h = mergeRound(h, v3);
        h = mergeRound(h, v4);
    } else {
        h = seed + PRIME64_5;
    }
    h += totalLength;

    // The tail is folded 8, then 4, then 1 byte at a time: 13 bytes give one 8-byte, one 4-byte
    // and one single-byte step.
    const std::uint8_t *p = tail.data();
    std::size_t remaining = tailLength;
    for (; remaining >= 8; remaining -= 8, p += 8)
        h = std::rotl(h ^ round(0, read64(p)), 27) * PRIME64_1 + PRIME64_4;
    if (remaining >= 4) {
        h = std::rotl(h ^ (static_cast<std::uint64_t>(read32(p)) * PRIME64_1), 23) * PRIME64_2 +
            PRIME64_3;
        p += 4;
        remaining -= 4;
    }
    for (; remaining > 0; --remaining, ++p)
        h = std::rotl(h ^ (static_cast<std::uint64_t>(*p) * PRIME64_5), 11) * PRIME64_1;
    return avalanche(h);
}
