/*
 * Checks the pure helpers of S3Client and S3Error without a server: how errors are worded, how
 * ETags are read and compared with an MD5 digest, how one value is pulled from an XML body, which
 * buckets and endpoints are accepted, and the default multipart settings. One test builds a whole
 * client aimed at a loopback proxy to show that an invalid address is refused as a bad response.
 * Each table-driven test loops over its rows and streams the expected text or input into the
 * failure message, so a failing row can be told apart.
 */
#include "cloud/S3Client.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

TEST(S3Error, DescribesEachCase)
{
    // Longer than the 180 characters a description keeps, so the expected text is the prefix plus
    // 180 x's.
    const QString long200 = QString(200, u'x');
    // A Code element with no Message, so the description shows the code alone, without the dash.
    const QString codeOnly = QStringLiteral("<Error><Code>NoSuchKey</Code></Error>");
    const struct {
        S3Error error;
        QString text;
    } cases[] = {
        {S3Error::etagMismatch(),
         QStringLiteral("Cloud upload verification failed (ETag mismatch)")},
        {S3Error::badResponse(), QStringLiteral("Cloud upload failed (unexpected response)")},
        {S3Error::http(403, QStringLiteral("<Error><Code>AccessDenied</Code><Message>Access "
                                           "Denied</Message></Error>")),
         QStringLiteral("Cloud upload failed (HTTP 403) AccessDenied — Access Denied")},
        {S3Error::http(404, codeOnly), QStringLiteral("Cloud upload failed (HTTP 404) NoSuchKey")},
        {S3Error::http(500, QString()), QStringLiteral("Cloud upload failed (HTTP 500) ")},
        {S3Error::http(500, long200),
         QStringLiteral("Cloud upload failed (HTTP 500) ") + QString(180, u'x')},
        {S3Error::http(400, QStringLiteral("<Code>open") + long200),
         QStringLiteral("Cloud upload failed (HTTP 400) ") +
             (QStringLiteral("<Code>open") + long200).left(180)},
        {S3Error::http(400, QStringLiteral("</Code>x<Code>y")),
         QStringLiteral("Cloud upload failed (HTTP 400) </Code>x<Code>y")},
        {S3Error::http(301, QStringLiteral("<Code>C</Code><Message>late</Code>")),
         QStringLiteral("Cloud upload failed (HTTP 301) C")},
        {S3Error::connectionLost(),
         QStringLiteral(
             "Cloud upload failed: the connection to the server was lost during the upload")},
        {S3Error::unconfirmed(),
         QStringLiteral("Cloud upload verification failed: the server did not confirm the upload")},
        // The time-out in the largest whole unit.
        {S3Error::timedOut(std::chrono::seconds(900)),
         QStringLiteral("Cloud upload failed: the server did not answer within 15 minutes")},
        {S3Error::timedOut(std::chrono::seconds(60)),
         QStringLiteral("Cloud upload failed: the server did not answer within 1 minute")},
        {S3Error::timedOut(std::chrono::seconds(90)),
         QStringLiteral("Cloud upload failed: the server did not answer within 90 seconds")},
        {S3Error::timedOut(std::chrono::seconds(1)),
         QStringLiteral("Cloud upload failed: the server did not answer within 1 second")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.text) << c.text.toStdString();
}

TEST(S3Error, CutsLongBodiesByUserPerceivedCharacters)
{
    // An "e" with a combining accent is one character of two code units.
    const QString accented = QStringLiteral("e\u0301");
    // Two hundred accented letters are 400 code units; a cut by code units would keep only 90
    // letters, so expecting 180 shows the cut counts user-perceived characters.
    const QString body = accented.repeated(200);
    EXPECT_EQ(S3Error::http(500, body).errorDescription(),
              QStringLiteral("Cloud upload failed (HTTP 500) ") + accented.repeated(180));
}

// Builds a 200 response whose single header is named etag in lower case, holding the raw value as
// given, quotes included.
S3Client::Response withETag(const QByteArray &value)
{
    S3Client::Response response;
    response.status = 200;
    response.headers.append({"etag", value});
    return response;
}

TEST(S3Client, ReadsETagsWithoutQuotesInLowerCase)
{
    EXPECT_EQ(S3Client::etag(withETag("\"ABCDEF0123456789ABCDEF0123456789\"")),
              QStringLiteral("abcdef0123456789abcdef0123456789"));
    // Two leading quotes and one trailing are all stripped, and a tag that is not hexadecimal is
    // still read.
    EXPECT_EQ(S3Client::etag(withETag("\"\"x-2\"")), QStringLiteral("x-2"));
    // A response with no etag header yields no value rather than an empty string.
    EXPECT_EQ(S3Client::etag(S3Client::Response{}), std::nullopt);
}

TEST(S3Client, TestsOnlyMd5ShapedETags)
{
    const QByteArray bytes = "hello";
    // The 16-byte raw digest; its hex form is the 32 characters a single-part ETag would carry.
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    const QString hex = QString::fromLatin1(md5.toHex());
    // Only a tag of exactly 32 hex digits, in either case, is checked against the digest; a
    // missing, suffixed, 40-character or non-hex tag counts as a match, and only a single changed
    // digit fails.
    const struct {
        std::optional<QString> etag;
        bool matches;
    } cases[] = {
        {hex, true},
        {hex.toUpper(), true},
        {std::nullopt, true},
        {hex + QStringLiteral("-3"), true},       // multipart style
        {hex + QStringLiteral("01234567"), true}, // 40 characters, opaque
        {QString(32, u'z'), true},                // not hexadecimal
        {QString(hex).replace(0, 1, hex[0] == u'0' ? u'1' : u'0'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S3Client::etagMatches(c.etag, md5), c.matches)
            << c.etag.value_or("none").toStdString();
}

TEST(S3Client, ReadsXmlValuesByPlainSearch)
{
    const auto value = [](const QByteArray &body) {
        return S3Client::xmlValue(QStringLiteral("UploadId"), body);
    };
    EXPECT_EQ(value("<InitiateMultipartUploadResult><UploadId>x1</UploadId></Initiate"
                    "MultipartUploadResult>"),
              QStringLiteral("x1"));
    // The first element wins, entities are not decoded and the trailing space is kept.
    EXPECT_EQ(value("<UploadId>a &amp; b </UploadId><UploadId>2</UploadId>"),
              QStringLiteral("a &amp; b "));
    EXPECT_EQ(value("<Bucket>b</Bucket>"), std::nullopt);
    // A closing tag before the only opening tag, with none after it, yields nothing.
    EXPECT_EQ(value("</UploadId><UploadId>x"), std::nullopt);
    // A body that is not valid UTF-8 yields no value.
    EXPECT_EQ(value("<UploadId>\xff</UploadId>"), std::nullopt);
}

TEST(S3Client, AcceptsOnlyPlainBucketsAndEndpoints)
{
    // The longest bucket here is 63 characters and the same name at 64 is rejected below, as is
    // the two-character "ab"; upper case, dots and hyphens pass.
    for (const char *bucket :
         {"abc", "My.Bucket-1", "a23456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_TRUE(S3Client::isValidBucket(QString::fromLatin1(bucket))) << bucket;
    for (const char *bucket : {"ab", "evil.com/x", "b@evil.com", "b:1", "b?x", "b#", "b\nc", "",
                               "a234567890123456789012345678901234567890123456789012345678901234"})
        EXPECT_FALSE(S3Client::isValidBucket(QString::fromLatin1(bucket))) << bucket;
    for (const char *endpoint : {"s3.us-west-004.backblazeb2.com", "s3.test:8443", "localhost"})
        EXPECT_TRUE(S3Client::isValidEndpoint(QString::fromLatin1(endpoint))) << endpoint;
    // A scheme, path, user, query, fragment, empty label, leading hyphen, empty or non-numeric or
    // six-digit port, or a trailing newline each make the endpoint invalid.
    for (const char *endpoint :
         {"https://s3.test", "s3.test/path", "user@s3.test", "s3.test?x", "s3.test#f", "s3..test",
          "-s3.test", "s3.test:", "s3.test:port", "s3.test:123456", "", "s3.test\n"})
        EXPECT_FALSE(S3Client::isValidEndpoint(QString::fromLatin1(endpoint))) << endpoint;
}

TEST(S3Client, SendsNothingForAnInvalidAddress)
{
    // Each pair spoils either the endpoint or the bucket with a character that would change where
    // the URL points.
    for (const auto &[endpoint, bucket] :
         {std::pair{QStringLiteral("evil.test/"), QStringLiteral("bucket")},
          std::pair{QStringLiteral("s3.test"), QStringLiteral("evil.test#")}}) {
        // Port 9 on loopback: were anything sent, it would fail differently.
        S3Client client{endpoint, QStringLiteral("r"), bucket, QStringLiteral("id"),
                        QStringLiteral("secret")};
        client.options.proxy =
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9);
        const auto result = client.send(QStringLiteral("PUT"), QStringLiteral("k"));
        ASSERT_FALSE(result.ok());
        // A bad response rather than a transport failure shows the address was refused before
        // anything reached the proxy.
        EXPECT_EQ(result.error(), S3Error::badResponse());
    }
}

TEST(S3Client, ChoosesMultipartFromTheThreshold)
{
    S3Client client;
    // 1073741824 is 1 GiB, so the threshold is inclusive: one byte under stays single-part,
    // exactly 1 GiB goes multipart.
    EXPECT_FALSE(client.usesMultipart(1073741823));
    EXPECT_TRUE(client.usesMultipart(1073741824));
    // Parts default to 128 MiB and the time-out to 900 seconds, the "15 minutes" worded in the
    // error test.
    EXPECT_EQ(client.options.partSize, 134217728);
    EXPECT_EQ(client.options.timeout, std::chrono::seconds(900));
}

} // namespace
