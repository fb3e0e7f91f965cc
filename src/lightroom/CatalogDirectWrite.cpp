// The direct write: the shoot's files are collected and their image facts read first, then
// every row is written in one transaction, so the catalogue's write lock is held only for the SQL.

#include "lightroom/CatalogDatabase.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "metadata/CaptureDates.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>

namespace {

// Seconds between the Unix epoch and 1 January 2001 00:00:00 UTC, the catalogue's epoch.
constexpr double referenceDateOffset = 978307200.0;

// Converts an instant to seconds from the catalogue's epoch, keeping milliseconds as a fraction;
// 2001-01-01 00:00:00 UTC gives 0, and one day later gives 86400.
double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceDateOffset;
}

// One collected file: its full path, and its folder relative to the shoot root, which is empty for
// the root itself.
struct TakenFile {
    QString path;
    QString relativeFolder;
};

// Every regular file of a taken extension, hidden entries and links left out; the Finder's
// order (case-insensitive, digit runs by value) by full path.
QList<TakenFile> collectFiles(const QString &root)
{
    QList<TakenFile> taken;
    const auto &extensions = LightroomCatalogWriter::catalogExtensions();
    QStringList pending{root};
    while (!pending.isEmpty()) {
        // The walk uses pending as a stack, so it goes depth-first; the order found does not
        // matter because the list is sorted at the end.
        const QString folder = pending.takeLast();
        // QDir::Hidden is not passed, so hidden entries are never listed; symbolic links are
        // dropped just below, so linked folders are not followed either.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                pending.append(entry.filePath());
            } else if (entry.isFile() && extensions.contains(entry.suffix().toLower())) {
                // When folder is the root itself, relativeFilePath gives ".", which is stored as
                // an empty string.
                const QString relative = QDir(root).relativeFilePath(folder);
                taken.append(
                    {entry.filePath(), relative == QLatin1String(".") ? QString() : relative});
            }
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode, digit runs compare by value, so "IMG_2.jpg" sorts before "IMG_10.jpg";
    // the stable sort keeps the walk's order for paths the collator treats as equal.
    collator.setNumericMode(true);
    std::stable_sort(taken.begin(), taken.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.path, b.path) < 0;
    });
    return taken;
}

} // namespace

QString LightroomCatalogWriter::WriterError::description() const
{
    return QStringLiteral("Lightroom catalogue: ") + message;
}

const QSet<QString> &LightroomCatalogWriter::catalogExtensions()
{
    // Built once on first use; every entry is lower case, so callers must lower a suffix before
    // looking it up.
    static const QSet<QString> extensions{
        "jpg", "jpeg", "jpe", "heic", "heif", "png", "tif", "tiff", "dng", "cr2",
        "cr3", "crw",  "nef", "nrw",  "arw",  "srf", "sr2", "raf",  "orf", "rw2",
        "pef", "iiq",  "3fr", "fff",  "psd",  "mov", "mp4", "avi",  "mts"};
    return extensions;
}

const QSet<QString> &LightroomCatalogWriter::rawExtensions()
{
    static const QSet<QString> extensions{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2",
                                          "raf", "orf", "rw2", "pef", "iiq", "3fr", "fff"};
    return extensions;
}

// Raw extensions are checked first, then the table, in any case, so "JPE" gives "JPG" and "MTS"
// gives "VIDEO"; an extension found in neither also gives "RAW".
QString LightroomCatalogWriter::fileFormat(const QString &extension)
{
    struct Word {
        std::initializer_list<const char *> extensions;
        const char *word;
    };
    static const std::array<Word, 7> words{{{{"jpg", "jpeg", "jpe"}, "JPG"},
                                            {{"heic", "heif"}, "HEIC"},
                                            {{"png"}, "PNG"},
                                            {{"tif", "tiff"}, "TIFF"},
                                            {{"dng"}, "DNG"},
                                            {{"psd"}, "PSD"},
                                            {{"mov", "mp4", "avi", "mts"}, "VIDEO"}}};
    const QString lower = extension.toLower();
    if (rawExtensions().contains(lower))
        return QStringLiteral("RAW");
    for (const Word &word : words)
        for (const char *known : word.extensions)
            if (lower == QLatin1String(known))
                return QString::fromLatin1(word.word);
    return QStringLiteral("RAW");
}

std::optional<QString> LightroomCatalogWriter::orientationLetters(int orientation)
{
    static const std::array<const char *, 8> letters{"AB", "BA", "CD", "DC",
                                                     "AD", "BC", "CB", "DA"};
    // Only EXIF values 1 to 8 map, at index value minus 1, so 6 picks the sixth entry; anything
    // else, including 0, gives no orientation.
    if (orientation < 1 || orientation > 8)
        return std::nullopt;
    return QString::fromLatin1(letters[std::size_t(orientation - 1)]);
}

LightroomCatalogWriter::ImageInfo LightroomCatalogWriter::imageInfo(const QUrl &file)
{
    const std::optional<FileCopier::ImageFacts> facts = FileCopier::imageFacts(file.toLocalFile());
    // When no facts can be read, every field stays empty, and readShoot falls back to the
    // modification time for the capture date.
    if (!facts)
        return {};
    ImageInfo info{facts->captureDate, facts->width, facts->height, std::nullopt};
    if (facts->orientation)
        info.orientation = orientationLetters(*facts->orientation);
    return info;
}

ShootRows readShoot(const QString &folderPath)
{
    // cleanPath drops a trailing "/", so "/Shoots/Day1/" becomes "/Shoots/Day1" and the folder
    // name is "Day1".
    const QString root = QDir::cleanPath(folderPath);
    // Read once, so the touch time and every missing modification time share the same instant.
    const QDateTime now = QDateTime::currentDateTime();
    ShootRows shoot{root, QFileInfo(root).fileName(), referenceSeconds(now), {}};
    const QList<TakenFile> taken = collectFiles(root);
    shoot.files.reserve(taken.size());
    for (const TakenFile &file : taken) {
        const QFileInfo entry(file.path);
        const auto info = LightroomCatalogWriter::imageInfo(QUrl::fromLocalFile(file.path));
        // A file gone since the walk is still written, with the fall-backs.
        const QDateTime modified = entry.exists() ? entry.lastModified() : QDateTime();
        const QDateTime modTime = modified.isValid() ? modified : now;
        // The capture date, or else the modification time, is turned to local time and written
        // without a zone, for example "2024-05-03T14:07:09".
        const QDateTime capture = info.captureDate.value_or(modTime).toLocalTime();
        shoot.files.append(ShootFile{file.relativeFolder, entry.fileName(),
                                     referenceSeconds(modTime),
                                     capture.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")),
                                     LightroomCatalogWriter::fileFormat(entry.suffix()), info.width,
                                     info.height, info.orientation});
    }
    return shoot;
}

int LightroomCatalogWriter::directWrite(const QUrl &catalog, const QUrl &folder)
{
    const ShootRows shoot = readShoot(folder.toLocalFile());
    // Every file is read before the catalogue is opened, so an empty shoot never takes the write
    // lock.
    if (shoot.files.isEmpty())
        return 0; // the catalogue is not even opened
    return writeShootRows(catalog.toLocalFile(), shoot);
}
