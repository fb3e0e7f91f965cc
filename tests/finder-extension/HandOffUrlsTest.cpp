// The hand-off URLs against a table of paths: what is encoded, what passes, and what the
// application reads back from them.

#include "finder-extension/HandOffUrls.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace finder;

// One row: a path in UTF-8 and the exact text encodePath must give for it; the same text follows
// "path=" in the main application's and the viewer's URLs.
struct PathCase {
    const char *path; // UTF-8
    const char *encoded;
};

TEST(HandOffUrls, EncodeLettersMarksAndDigitsOnlyPassUnchanged)
{
    // Every ASCII character other than a letter or digit is encoded, including "-", ".", "_", "~"
    // and "/", which percent-encoding often leaves alone; "/" alone gives "%2F", and an existing
    // "%25" becomes "%2525", so one decoding gives back the path itself.
    const PathCase cases[] = {
        {"/Volumes/NO NAME/DCIM", "%2FVolumes%2FNO%20NAME%2FDCIM"},
        {"/Users/anna/Shoot-5", "%2FUsers%2Fanna%2FShoot%2D5"},
        {"/", "%2F"},
        {"/Users/anna/a&b=c", "%2FUsers%2Fanna%2Fa%26b%3Dc"},
        {"/a b.c-d_e~f", "%2Fa%20b%2Ec%2Dd%5Fe%7Ef"},
        {"/x/1+1#2%25", "%2Fx%2F1%2B1%232%2525"},
        {"/~anna/?q", "%2F%7Eanna%2F%3Fq"},
        // Letters and digits outside ASCII stay; a combining mark stays with its letter.
        {"/Caf\xc3\xa9/\xe6\x9d\xb1\xe4\xba\xac/\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2",
         "%2FCaf\xc3\xa9%2F\xe6\x9d\xb1\xe4\xba\xac%2F\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2"},
        {"/e\xcc\x81/\xd9\xa3\xc2\xb2", "%2Fe\xcc\x81%2F\xd9\xa3\xc2\xb2"},
        // Symbols and punctuation outside ASCII are encoded byte by byte.
        {"/\xe2\x82\xac \xf0\x9f\x93\xb7\xe2\x80\x94", "%2F%E2%82%AC%20%F0%9F%93%B7%E2%80%94"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(encodePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.encoded));
        // These two builders take the path as bytes and return an optional text, compared here
        // with the fully expected URL.
        EXPECT_EQ(mainAppUrl(QStringLiteral("copy-from"), c.path),
                  QStringLiteral("tarnwick://copy-from?path=") + QString::fromUtf8(c.encoded));
        EXPECT_EQ(viewerUrl(c.path),
                  QStringLiteral("tarnwickview://new-folio?path=") + QString::fromUtf8(c.encoded));

        // What the application reads: the decoded "path" item is the path itself.
        const QUrl url(*mainAppUrl(QStringLiteral("copy-to"), c.path));
        // FullyDecoded undoes all the encoding, so for every row the round trip through QUrlQuery
        // gives back the original path.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded),
                  QString::fromUtf8(c.path));
    }
}

TEST(HandOffUrls, APathThatIsNotUtf8GivesNoUrl)
{
    // Each is invalid UTF-8 in a different way; none is repaired or guessed at, so each builder
    // refuses it.
    const QByteArray notUtf8[] = {
        "/media/card/DCIM/\xff",
        "/media/Caf\xe9",  // Latin-1
        "/a/\xc3",         // cut short
        "/a/\xc0\xaf",     // overlong "/"
        "/a/\xed\xa0\x80", // a surrogate
    };
    for (const QByteArray &path : notUtf8) {
        // The bytes are not text, so the trace shows them percent-encoded.
        SCOPED_TRACE(path.toPercentEncoding().toStdString());
        EXPECT_FALSE(decodePath(path));
        EXPECT_FALSE(mainAppUrl(QStringLiteral("copy-from"), path));
        EXPECT_FALSE(viewerUrl(path));
        // A good path first does not help: one bad path refuses the whole social URL.
        EXPECT_FALSE(socialUrl(QStringLiteral("edit"), std::nullopt, {"/fine", path}));
    }
}

TEST(HandOffUrls, SocialUrlsCarryTheSectionFirstThenOnePathPerItem)
{
    // The section comes before the paths, each path gets its own path= item, and "/" stays
    // unencoded in social paths.
    EXPECT_EQ(socialUrl(QStringLiteral("add"), QStringLiteral("Blog"),
                        {"/Users/anna/a.jpg", "/Users/anna/b.jpg"}),
              QStringLiteral("tarnwicksocial://add?section=Blog&path=/Users/anna/a.jpg"
                             "&path=/Users/anna/b.jpg"));
    EXPECT_EQ(socialUrl(QStringLiteral("edit"), std::nullopt, {"/Users/anna/Pictures"}),
              QStringLiteral("tarnwicksocial://edit?path=/Users/anna/Pictures"));
    EXPECT_EQ(socialUrl(QStringLiteral("add"), QStringLiteral("Social Media"), {"/a"}),
              QStringLiteral("tarnwicksocial://add?section=Social%20Media&path=/a"));
    // An empty list of paths gives no URL at all.
    EXPECT_FALSE(socialUrl(QStringLiteral("edit"), std::nullopt, {}));

    // Every section and path reads back unchanged, whatever it holds.
    const QString section = QString::fromUtf8("A&B=C + D #1 100% Caf\xc3\xa9 ~/x?");
    const QList<QByteArray> paths{"/a b/1+1&2=3#4%5", "/~anna/Caf\xc3\xa9/\xe6\x9d\xb1", "/"};
    const QUrl url(*socialUrl(QStringLiteral("add"), section, paths));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("tarnwicksocial"));
    EXPECT_EQ(url.host(), QStringLiteral("add"));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Exactly one section and three paths: a stray & or = in any value would add or split items.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0), qMakePair(QStringLiteral("section"), section));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items.at(i + 1), qMakePair(QStringLiteral("path"), QString::fromUtf8(paths[i])));
}

} // namespace
