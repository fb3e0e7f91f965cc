// The tarnwick:// hand-off text: scheme and host taken exactly as written, the path decoded from
// the query and checked against real folders.

#include "app/HandOffUrl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>

namespace {

// The file-manager menus' encoding: letters, marks and digits pass, every other character goes
// as %XX per UTF-8 byte.
QString encodeAsTheMenusDo(const QString &path)
{
    // For example, "/a b" becomes "%2Fa%20b", while "é" stays as it is.
    QString encoded;
    for (const QChar c : path) {
        if (c.isLetterOrNumber() || c.isMark()) {
            encoded += c;
            continue;
        }
        // Each byte becomes "%" plus two hex digits padded with zero and upper-cased, so "&"
        // becomes "%26" and "/" becomes "%2F".
        for (const char byte : QString(c).toUtf8())
            encoded += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

struct HandOffUrlTest : ::testing::Test {
    QTemporaryDir root;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The names hold a space, hyphen, "&" and "=", letters outside ASCII, and a dot, tilde and
        // underscore, so each kind of character goes through the encoder.
        for (const char *folder : {"NO NAME/DCIM", "Shoot-5", "a&b=c", "Café Noël", "v1.2 ~_x"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(folder)));
        // A plain file, used for the notAFolder refusal.
        QFile file(root.filePath(QStringLiteral("IMG_0001.JPG")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString url(const char *host, const QString &relative) const
    {
        return QStringLiteral("tarnwick://%1?path=%2")
            .arg(QLatin1String(host), encodeAsTheMenusDo(root.filePath(relative)));
    }
};

TEST_F(HandOffUrlTest, TakesExistingFoldersFromBothHosts)
{
    struct Case {
        QString text;
        HandOffField field;
        QString folder;
    };
    const QList<Case> cases = {
        {url("copy-from", QStringLiteral("NO NAME/DCIM")), HandOffField::source,
         root.filePath(QStringLiteral("NO NAME/DCIM"))},
        {url("copy-to", QStringLiteral("Shoot-5")), HandOffField::destination,
         root.filePath(QStringLiteral("Shoot-5"))},
        {url("copy-to", QStringLiteral("a&b=c")), HandOffField::destination,
         root.filePath(QStringLiteral("a&b=c"))},
        // Letters outside ASCII arrive unencoded; the dot, tilde and underscore encoded.
        {url("copy-from", QStringLiteral("Café Noël")), HandOffField::source,
         root.filePath(QStringLiteral("Café Noël"))},
        {url("copy-from", QStringLiteral("v1.2 ~_x")), HandOffField::source,
         root.filePath(QStringLiteral("v1.2 ~_x"))},
        // The same letters sent as UTF-8 escapes decode to the same folder.
        {QStringLiteral("tarnwick://copy-from?path=") +
             QString::fromLatin1(
                 QUrl::toPercentEncoding(root.filePath(QStringLiteral("Café Noël")))),
         HandOffField::source, root.filePath(QStringLiteral("Café Noël"))},
        {QStringLiteral("tarnwick://copy-from?path=%2F"), HandOffField::source,
         QStringLiteral("/")},
        // A trailing slash and "." steps are cleaned off, nothing else.
        {url("copy-to", QStringLiteral("./Shoot-5/")), HandOffField::destination,
         root.filePath(QStringLiteral("Shoot-5"))},
        // ".." steps are resolved, never kept at the root, and repeated slashes folded.
        {QStringLiteral("tarnwick://copy-to?path=/var%2F..%2F..%2F") +
             encodeAsTheMenusDo(root.path().mid(1) + QStringLiteral("/Shoot-5")),
         HandOffField::destination, root.filePath(QStringLiteral("Shoot-5"))},
        {QStringLiteral("tarnwick://copy-to?path=/etc/../../../"), HandOffField::destination,
         QStringLiteral("/")},
        {QStringLiteral("tarnwick://copy-from?path=") +
             encodeAsTheMenusDo(QStringLiteral("//") + root.path() +
                                QStringLiteral("//NO NAME///DCIM/x/..")),
         HandOffField::source, root.filePath(QStringLiteral("NO NAME/DCIM"))},
    };
    // Each case must parse to a hand-off whose field and folder match the expected ones.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const HandOffUrl::Parsed parsed = HandOffUrl::parse(c.text);
        const auto *handOff = std::get_if<HandOffUrl>(&parsed);
        // On failure the refusal is printed as its number.
        ASSERT_NE(handOff, nullptr) << int(std::get<HandOffUrl::Refusal>(parsed));
        EXPECT_EQ(handOff->field(), c.field);
        // The folder is compared as a file URL of the cleaned absolute path.
        EXPECT_EQ(handOff->folder(), QUrl::fromLocalFile(c.folder));
    }
}

TEST_F(HandOffUrlTest, RefusesOtherSchemesHostsAndPaths)
{
    using R = HandOffUrl::Refusal;
    // A valid encoded folder, so each case fails only on the part it changes.
    const QString good = encodeAsTheMenusDo(root.filePath(QStringLiteral("Shoot-5")));
    struct Case {
        QString text;
        R refusal;
    };
    // The scheme must match exactly, lowercase, with "//" and no leading space; the host must be
    // exactly copy-from or copy-to, with no port, user or path; a missing key, another key or an
    // empty path gives noPath; relative and ":/" paths give notAbsolute; a file or a missing path
    // gives notAFolder.
    const QList<Case> cases = {
        {QStringLiteral("TARNWICK://copy-from?path=") + good, R::notOurScheme},
        {QStringLiteral("tarnwickview://new-folio?path=") + good, R::notOurScheme},
        {QStringLiteral("tarnwick:copy-from?path=") + good, R::notOurScheme},
        {QStringLiteral(" tarnwick://copy-from?path=") + good, R::notOurScheme},
        {QStringLiteral("tarnwick://Copy-From?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://COPY-TO?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://copy-from:80?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://anna@copy-from?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://copy-from/x?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://copy-elsewhere?path=") + good, R::unknownHost},
        {QStringLiteral("tarnwick://copy-from"), R::noPath},
        {QStringLiteral("tarnwick://copy-from?folder=") + good, R::noPath},
        {QStringLiteral("tarnwick://copy-from?path="), R::noPath},
        {QStringLiteral("tarnwick://copy-from?path=Shoot%2D5"), R::notAbsolute},
        // Qt reads ":/…" as one of its own resources, which do exist as folders.
        {QStringLiteral("tarnwick://copy-from?path=%3A%2Fqt-project.org"), R::notAbsolute},
        {QStringLiteral("tarnwick://copy-from?path=:/"), R::notAbsolute},
        {url("copy-from", QStringLiteral("IMG_0001.JPG")), R::notAFolder},
        {url("copy-to", QStringLiteral("gone")), R::notAFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const HandOffUrl::Parsed parsed = HandOffUrl::parse(c.text);
        // Asserting the alternative first keeps std::get from throwing when a case parses
        // successfully.
        ASSERT_TRUE(std::holds_alternative<R>(parsed));
        EXPECT_EQ(std::get<R>(parsed), c.refusal);
    }
}

} // namespace
