/*
 * Checks StreamHasher's digest for each VerifyMode. Bytes go in through update, and finalize
 * returns an optional digest that is printed as hex, or as "none" when the mode gives no digest.
 * The tests feed fixed inputs against expected values, feed a long input in growing chunks, and
 * call finalize partway through to show that later updates carry on unaffected.
 */
#include "copy/StreamHasher.h"

#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using FileCopier::StreamHasher;

void feed(StreamHasher &hasher, const std::string &text)
{
    // Passes the string's bytes as unsigned bytes with no terminating zero, so "" feeds zero
    // bytes.
    hasher.update(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

QString hexDigest(const StreamHasher &hasher)
{
    const auto digest = hasher.finalize();
    // Turns an empty optional, which the size mode gives, into "none", so a single string
    // comparison covers every mode.
    return digest ? text::hexByteString(*digest) : QStringLiteral("none");
}

TEST(StreamHasherTest, Sha256KnownVectors)
{
    struct Case {
        std::string input;
        const char *expected;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case &c : cases) {
        StreamHasher hasher(VerifyMode::checksum);
        feed(hasher, c.input);
        EXPECT_EQ(hexDigest(hasher), QLatin1String(c.expected)) << c.input;
    }
}

TEST(StreamHasherTest, Sha256OfAMillionLettersFedInUnevenChunks)
{
    StreamHasher hasher(VerifyMode::checksum);
    const std::string a(1'000'000, 'a');
    // Chunk lengths grow 1, 4, 13, 40 and so on, and substr clips the last chunk to what is left
    // of the million. Chunks therefore start at uneven offsets and still cover every byte exactly
    // once.
    for (std::size_t start = 0, step = 1; start < a.size(); start += step, step = step * 3 + 1)
        feed(hasher, a.substr(start, step));
    EXPECT_EQ(hexDigest(hasher),
              QLatin1String("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"));
}

TEST(StreamHasherTest, DigestOfEmptyInputPerMode)
{
    struct Case {
        VerifyMode mode;
        const char *expected;
    };
    const Case cases[] = {
        {VerifyMode::size, "none"},
        {VerifyMode::xxhash, "ef46db3751d8e999"},
        {VerifyMode::checksum, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const Case &c : cases) {
        const StreamHasher hasher(c.mode);
        // rawValue names the mode in the failure message, so a mismatch shows which mode produced
        // it.
        EXPECT_EQ(hexDigest(hasher), QLatin1String(c.expected)) << rawValue(c.mode).toStdString();
    }
}

TEST(StreamHasherTest, XxhashDigestIsTheValueMostSignificantByteFirst)
{
    StreamHasher hasher(VerifyMode::xxhash);
    feed(hasher, "a");
    EXPECT_EQ(hexDigest(hasher), QLatin1String("d24ec4f1a98c6e5b"));
}

TEST(StreamHasherTest, FinalizeLeavesTheHasherAsItWas)
{
    for (VerifyMode mode : {VerifyMode::xxhash, VerifyMode::checksum}) {
        StreamHasher split(mode);
        feed(split, "ab");
        // Two finalize calls in a row must agree, and the later "c" must continue from "ab" as if
        // neither call had happened; comparing with a single "abc" feed shows this.
        const QString early = hexDigest(split);
        EXPECT_EQ(hexDigest(split), early);
        feed(split, "c");

        StreamHasher whole(mode);
        feed(whole, "abc");
        EXPECT_EQ(hexDigest(split), hexDigest(whole)) << rawValue(mode).toStdString();
    }
}

} // namespace
