#include "cloud/SigV4.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The credentials, time and bucket of AWS's published Signature V4 examples for S3 (the
// "Authorization header, payload in a single chunk" examples).
const QString exampleKeyID = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString exampleSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
const QString exampleDate = QStringLiteral("20130524T000000Z");
const QString exampleHost = QStringLiteral("examplebucket.s3.amazonaws.com");
const QByteArray emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct PublishedExample {
    const char *name;
    QString method;
    QByteArray path;
    SigV4::QueryItems query;
    SigV4::Headers extraHeaders;
    QByteArray payloadHash;
    QString expected;
};

TEST(SigV4, ReproducesAwsPublishedExamples)
{
    const QString credential = QStringLiteral(
        "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, ");
    const PublishedExample examples[] = {
        {"GET Object",
         QStringLiteral("GET"),
         "/test.txt",
         {},
         {{QStringLiteral("Range"), QStringLiteral("bytes=0-9")}},
         emptyHash,
         credential + QStringLiteral("SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
                                     "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91"
                                     "039c6036bdb41")},
        {"PUT Object",
         QStringLiteral("PUT"),
         "/test%24file.text",
         {},
         {{QStringLiteral("Date"), QStringLiteral("Fri, 24 May 2013 00:00:00 GMT")},
          {QStringLiteral("x-amz-storage-class"), QStringLiteral("REDUCED_REDUNDANCY")}},
         SigV4::sha256Hex("Welcome to Amazon S3."),
         credential + QStringLiteral("SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-"
                                     "amz-storage-class, Signature=98ad721746da40c64f1a55b78f14c23"
                                     "8d841ea1380cd77a1b5971af0ece108bd")},
        {"GET Bucket Lifecycle",
         QStringLiteral("GET"),
         "/",
         {{QStringLiteral("lifecycle"), QString()}},
         {},
         emptyHash,
         credential + QStringLiteral("SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
                                     "Signature=fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a2"
                                     "00a0136783543")},
        {"GET Bucket (List Objects)",
         QStringLiteral("GET"),
         "/",
         {{QStringLiteral("max-keys"), QStringLiteral("2")},
          {QStringLiteral("prefix"), QStringLiteral("J")}},
         {},
         emptyHash,
         credential + QStringLiteral("SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
                                     "Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed"
                                     "5711ef69dc6f7")},
    };
    for (const auto &example : examples) {
        SigV4::Headers headers{
            {QStringLiteral("x-amz-date"), exampleDate},
            {QStringLiteral("x-amz-content-sha256"), QString::fromLatin1(example.payloadHash)}};
        headers.append(example.extraHeaders);
        EXPECT_EQ(SigV4::sigV4Authorization(example.method, exampleHost, example.path,
                                            example.query, headers, example.payloadHash,
                                            exampleDate, QStringLiteral("us-east-1"),
                                            QStringLiteral("s3"), exampleKeyID, exampleSecret),
                  example.expected)
            << example.name;
    }
}

TEST(SigV4, CanonicalRequestOfPublishedGetObject)
{
    const auto result =
        SigV4::sign(QStringLiteral("GET"), exampleHost, "/test.txt", {},
                    {{QStringLiteral("x-amz-date"), exampleDate},
                     {QStringLiteral("x-amz-content-sha256"), QString::fromLatin1(emptyHash)},
                     {QStringLiteral("range"), QStringLiteral("bytes=0-9")}},
                    emptyHash, exampleDate, QStringLiteral("us-east-1"), QStringLiteral("s3"),
                    exampleKeyID, exampleSecret);
    EXPECT_EQ(result.canonicalRequest,
              "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
              "x-amz-content-sha256:" +
                  emptyHash + "\nx-amz-date:20130524T000000Z\n\n" +
                  "host;range;x-amz-content-sha256;x-amz-date\n" + emptyHash);
    EXPECT_EQ(result.stringToSign,
              "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
}

TEST(SigV4, EncodesKeysIntoPathsByteByByte)
{
    const struct {
        QString key;
        QByteArray path;
    } cases[] = {
        {QStringLiteral("Smith wedding/IMG one.CR3"), "/Smith%20wedding/IMG%20one.CR3"},
        {QStringLiteral("a+b&c=d%e"), "/a%2Bb%26c%3Dd%25e"},
        {QStringLiteral("caf\u00e9/x_y-z.~"), "/caf%C3%A9/x_y-z.~"},
        {QStringLiteral("(1)*'!"), "/%281%29%2A%27%21"},
        {QString(), "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SigV4::encodedPath(c.key), c.path) << c.key.toStdString();
}

TEST(SigV4, QueryKeepsCallerOrderInUrlAndSortsForSigning)
{
    const SigV4::QueryItems parts{{QStringLiteral("uploadId"), QStringLiteral("abc/def")},
                                  {QStringLiteral("partNumber"), QStringLiteral("2")}};
    EXPECT_EQ(SigV4::urlQuery(parts), "uploadId=abc%2Fdef&partNumber=2");
    EXPECT_EQ(SigV4::canonicalQuery(parts), "partNumber=2&uploadId=abc%2Fdef");

    const SigV4::QueryItems initiate{{QStringLiteral("uploads"), QString()}};
    EXPECT_EQ(SigV4::urlQuery(initiate), "uploads=");
    EXPECT_EQ(SigV4::canonicalQuery(initiate), "uploads=");
    EXPECT_EQ(SigV4::canonicalQuery({}), "");

    const SigV4::QueryItems same{{QStringLiteral("a"), QStringLiteral("2")},
                                 {QStringLiteral("a"), QStringLiteral("1")}};
    EXPECT_EQ(SigV4::canonicalQuery(same), "a=1&a=2");
}

TEST(SigV4, SignsContentMd5FirstOnlyWhenGiven)
{
    const auto signedHeaders = [](const SigV4::Headers &headers) {
        const QString authorization = SigV4::sigV4Authorization(
            QStringLiteral("PUT"), QStringLiteral("b.s3.test"), "/k", {}, headers, emptyHash,
            exampleDate, QStringLiteral("r"), QStringLiteral("s3"), QStringLiteral("id"),
            QStringLiteral("secret"));
        return authorization.section(QStringLiteral("SignedHeaders="), 1).section(u',', 0, 0);
    };
    SigV4::Headers headers{
        {QStringLiteral("x-amz-date"), exampleDate},
        {QStringLiteral("x-amz-content-sha256"), QString::fromLatin1(emptyHash)}};
    EXPECT_EQ(signedHeaders(headers), QStringLiteral("host;x-amz-content-sha256;x-amz-date"));
    headers.append({QStringLiteral("content-md5"), QStringLiteral(" 1B2M2Y8AsgTpgAmY7PhCfg== ")});
    EXPECT_EQ(signedHeaders(headers),
              QStringLiteral("content-md5;host;x-amz-content-sha256;x-amz-date"));
}

TEST(SigV4, TrimsHeaderValuesButKeepsInnerSpaces)
{
    const auto result = SigV4::sign(
        QStringLiteral("GET"), QStringLiteral("h"), "/", {},
        {{QStringLiteral("X-Note"), QStringLiteral("\t a  b \u00a0")}}, emptyHash, exampleDate,
        QStringLiteral("r"), QStringLiteral("s3"), QStringLiteral("id"), QStringLiteral("s"));
    EXPECT_TRUE(result.canonicalRequest.contains("\nx-note:a  b\n"));
}

TEST(SigV4, FormatsTheAmzDateInUtc)
{
    const QDateTime local(QDate(2025, 3, 14), QTime(10, 30, 5), QTimeZone("Europe/Paris"));
    EXPECT_EQ(SigV4::amzDate(local), QStringLiteral("20250314T093005Z"));
}

TEST(SigV4, HashesEmptyPayload)
{
    EXPECT_EQ(SigV4::sha256Hex({}), emptyHash);
    EXPECT_EQ(
        SigV4::hmacSHA256("key", QStringLiteral("The quick brown fox jumps over the lazy dog"))
            .toHex(),
        "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

} // namespace
