#pragma once

// The XXH64 hash of the xxHash family, fed as a stream: the copier hashes each chunk as it copies
// it, so the digest of a file of any size costs no second read and no buffering beyond one stripe.

#include <array>
#include <cstddef>
#include <cstdint>

class XXH64 {
public:
    static constexpr std::size_t stripeLength = 32;

    explicit XXH64(std::uint64_t seed = 0);

    // Consumes the bytes [begin, end). `totalLength` is the caller's to advance: it counts the
    // bytes before handing them over.
    void update(const std::uint8_t *begin, const std::uint8_t *end);

    // Applies one 32-byte stripe (four little-endian 64-bit words) read at `buffer + offset`.
    void processStripe(const std::uint8_t *buffer, std::size_t offset);

    // The hash of everything fed so far; the state is left as it is.
    std::uint64_t digest() const;

    std::uint64_t v1;
    std::uint64_t v2;
    std::uint64_t v3;
    std::uint64_t v4;
    // Input not yet consumed; always fewer than 32 bytes between calls.
    std::array<std::uint8_t, stripeLength> tail{};
    std::size_t tailLength = 0;
    std::uint64_t totalLength = 0;
    std::uint64_t seed;
};
