/*
 * Reads capture dates, pixel sizes and orientation from photos through Exiv2, and re-times photos
 * by moving their capture-time texts by a number of seconds. Every reader starts with openImage,
 * which sets Exiv2 up once and leaves videos unopened. Re-timing picks a path by file type. JPEG
 * and TIFF are rewritten by Exiv2, while HEIF and a PNG eXIf chunk are patched byte for byte
 * through HeifDatePatch, and PNG falls back to Exiv2. Each rewrite goes into a hidden sibling
 * copy. The copy is checked so that only the dates changed, by ImageDataDigest or by the patcher's
 * byte comparison. It is then flushed and renamed over the original.
 */
#include "metadata/CaptureDates.h"

#include "metadata/HeifDatePatch.h"
#include "model/CopyTypes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace FileCopier {
namespace {

// This is the length of "yyyy:MM:dd HH:mm:ss", without any terminating NUL.
constexpr qsizetype dateTextLength = 19;
// captureWindow samples about this many files, plus the last one.
constexpr int windowSampleCount = 12;

constexpr const char *dateTimeOriginalKey = "Exif.Photo.DateTimeOriginal";
constexpr const char *dateTimeDigitizedKey = "Exif.Photo.DateTimeDigitized";
constexpr const char *dateTimeKey = "Exif.Image.DateTime";
constexpr const char *orientationKey = "Exif.Image.Orientation";
// The three capture-time properties, in the order they are rewritten.
constexpr std::array<const char *, 3> dateKeys{dateTimeOriginalKey, dateTimeDigitizedKey,
                                               dateTimeKey};

// Exiv2's video types (riff, mkv, qtime, asf); their headers do not compile on their own.
constexpr std::array<int, 4> exivVideoTypes{20, 21, 22, 24};

// Exiv2 keeps process-wide state that it sets up on first use, which is not safe from several
// threads at once: set it up exactly once before any call. The XMP toolkit registers namespaces
// while it reads, so it is given a lock for that.
void ensureExiv2()
{
    static std::once_flag once;
    static std::recursive_mutex xmpMutex;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The callback lets the XMP toolkit take and release xmpMutex; being recursive, that mutex
        // can be locked again by a thread that already holds it.
        Exiv2::XmpParser::initialize(
            [](void *data, bool lock) {
                auto *mutex = static_cast<std::recursive_mutex *>(data);
                if (lock)
                    mutex->lock();
                else
                    mutex->unlock();
            },
            &xmpMutex);
        // BMFF support is switched on so that HEIF files are recognised and read.
        Exiv2::enableBMFF(true);
    });
}

std::string nativePath(const QString &path)
{
    // Exiv2 takes paths as bytes in the file system's encoding, which QFile::encodeName provides.
    return QFile::encodeName(path).toStdString();
}

// Opens `path` with Exiv2 and reads its metadata. Videos are left alone: their capture times are
// not EXIF text, and reading a whole movie costs far more than an image.
std::unique_ptr<Exiv2::Image> openImage(const QString &path)
{
    ensureExiv2();
    try {
        const std::string file = nativePath(path);
        const int type = Exiv2::ImageFactory::getType(file);
        // An unrecognised type, one of the listed video types or any exception yields no image, so
        // callers treat such files as having no metadata.
        if (type == Exiv2::ImageType::none ||
            std::find(exivVideoTypes.begin(), exivVideoTypes.end(), type) != exivVideoTypes.end())
            return {};
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(file).release());
        if (image)
            image->readMetadata();
        return image;
    } catch (const std::exception &) {
        return {};
    }
}

// The property's value when it is text.
std::optional<QString> asciiValue(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    // A value of any other type is treated as absent, even when the key exists.
    if (it == exif.end() || it->typeId() != Exiv2::asciiString)
        return std::nullopt;
    return QString::fromStdString(it->toString());
}

// Parses "yyyy:MM:dd HH:mm:ss" exactly, whatever the locale.
std::optional<std::pair<QDate, QTime>> parseDateText(QString text)
{
    // Exif text values can end in NUL bytes; they are stripped before the length check.
    while (text.endsWith(QChar(0)))
        text.chop(1);
    if (text.size() != dateTextLength)
        return std::nullopt;
    static constexpr char layout[] = "dddd:dd:dd dd:dd:dd";
    // Every position is checked against the layout, so a text such as "2023:1:05 ..." or one with
    // space-padded fields is rejected instead of being read loosely by toInt.
    for (qsizetype i = 0; i < dateTextLength; ++i) {
        const QChar c = text[i];
        if (layout[i] == 'd' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(layout[i]))
            return std::nullopt;
    }
    auto number = [&](qsizetype from, qsizetype length) {
        return QStringView(text).mid(from, length).toInt();
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // Out-of-range fields, such as month 13, 30 February or hour 24, fail here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{date, time};
}

// Capture-time text read as the local clock time it is.
std::optional<QDateTime> localClockDate(const QString &text)
{
    const auto parsed = parseDateText(text);
    if (!parsed)
        return std::nullopt;
    const auto [date, time] = *parsed;
    // The text carries no zone, so it is read as this machine's local clock time.
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    // A clock time skipped by a daylight-saving change: read it with the offset in force the day
    // before, which lands it just after the change.
    const int offset = QDateTime(date.addDays(-1), time).offsetFromUtc();
    const QDateTime moved = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    return moved.isValid() ? std::optional(moved) : std::nullopt;
}

QString formatDateText(const QDateTime &utc)
{
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Fields are zero-padded to the same 19-character layout parseDateText accepts, so a shifted
    // text replaces the old one byte for byte; only whole seconds are written.
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// --- What must survive a metadata rewrite ------------------------------------------------------

// A digest of everything in an image file that is not rewritable metadata: a rewrite of its dates
// must leave it unchanged. None when the file's structure cannot be followed.
class ImageDataDigest {
public:
    explicit ImageDataDigest(const QString &path) : m_file(path) {}

    std::optional<QByteArray> compute()
    {
        // Fewer than 8 bytes cannot hold the longest signature tested below.
        if (!m_file.open(QIODevice::ReadOnly) || m_file.size() < 8)
            return std::nullopt;
        m_size = m_file.size();
        // The whole file is mapped, and the mapping lasts as long as m_file stays open.
        m_data = m_file.map(0, m_size);
        if (!m_data)
            return std::nullopt;
        // The leading bytes choose the walker: the JPEG start marker, the PNG signature, or a TIFF
        // header in either byte order. Any other file gets no digest.
        const bool ok =
            bytes(0, 2) == "\xFF\xD8"            ? jpeg()
            : bytes(0, 8) == "\x89PNG\r\n\x1A\n" ? png()
            : (bytes(0, 4) == QByteArray("II*\0", 4) || bytes(0, 4) == QByteArray("MM\0*", 4))
                ? tiff()
                : false;
        if (!ok)
            return std::nullopt;
        return m_hash.result();
    }

private:
    QByteArray bytes(qint64 at, qint64 length) const
    {
        // An out-of-range read returns an empty array, which never equals a signature or type it
        // is compared with.
        if (at < 0 || length < 0 || at + length > m_size)
            return {};
        return QByteArray::fromRawData(reinterpret_cast<const char *>(m_data + at), length);
    }
    bool add(qint64 at, qint64 length)
    {
        // A range that runs past the end reports false instead of being hashed.
        if (at < 0 || length < 0 || at + length > m_size)
            return false;
        m_hash.addData(QByteArrayView(m_data + at, length));
        return true;
    }
    // No bounds check is done here: each caller has already made sure the bytes lie within the
    // file.
    quint32 bigEndian(qint64 at, int length) const
    {
        quint32 value = 0;
        for (int i = 0; i < length; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    // Every segment but those holding Exif, XMP, IPTC, the colour profile and comments, which a
    // metadata writer may re-serialise; from the start of the scan on, every byte.
    bool jpeg()
    {
        qint64 pos = 2;
        while (pos + 4 <= m_size) {
            if (m_data[pos] != 0xFF)
                return false;
            const quint8 marker = m_data[pos + 1];
            // Fill bytes of 0xFF before a marker are skipped one at a time.
            if (marker == 0xFF) {
                ++pos;
                continue;
            }
            // At the end marker or the start of the scan, the rest of the file, coded image data
            // included, is hashed whole, because segments past that point are not length-prefixed.
            if (marker == 0xD9 || marker == 0xDA)
                return add(pos, m_size - pos);
            // The length counts its own two bytes but not the marker, hence the minimum of 2 and
            // the step of 2 + length. A marker at 2 with length 16 puts the next marker at 20.
            const qint64 length = bigEndian(pos + 2, 2);
            if (length < 2 || pos + 2 + length > m_size)
                return false;
            // The colour-profile test reads the identifier that opens the segment's data, so APP2
            // segments holding anything else stay in the digest.
            const bool metadata =
                marker == 0xE1 || marker == 0xED || marker == 0xFE ||
                (marker == 0xE2 && bytes(pos + 4, 12) == QByteArray("ICC_PROFILE\0", 12));
            if (!metadata)
                add(pos, 2 + length);
            pos += 2 + length;
        }
        // Running out of bytes before a scan or end marker means the structure could not be
        // followed.
        return false;
    }

    // Every chunk but the text, Exif, colour-profile and time chunks.
    bool png()
    {
        static const QList<QByteArray> metadataChunks{"tEXt", "zTXt", "iTXt",
                                                      "eXIf", "iCCP", "tIME"};
        qint64 pos = 8;
        while (pos + 12 <= m_size) {
            // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 +
            // length.
            const qint64 length = bigEndian(pos, 4);
            const QByteArray type = bytes(pos + 4, 4);
            if (pos + 12 + length > m_size)
                return false;
            if (!metadataChunks.contains(type))
                add(pos, 12 + length);
            pos += 12 + length;
            // Any bytes after IEND are hashed as they are.
            if (type == "IEND")
                return add(pos, m_size - pos);
        }
        return false;
    }

    // The layout and the strips or tiles of every image in the file, wherever they are stored.
    bool tiff()
    {
        // Byte order comes from the header's first byte, and the first IFD offset is read from
        // byte 4.
        m_little = m_data[0] == 'I';
        QList<qint64> pending{tiffValue(4, 4)};
        QSet<qint64> seen;
        while (!pending.isEmpty()) {
            const qint64 ifd = pending.takeFirst();
            if (ifd == 0)
                continue;
            // A revisited IFD, or more than 64 of them, ends the walk with no digest, so a chain
            // that loops cannot run forever.
            if (seen.contains(ifd) || seen.size() > 64 || !tiffIfd(ifd, pending))
                return false;
            seen.insert(ifd);
        }
        // A file whose first IFD offset is 0 has no digest.
        return !seen.isEmpty();
    }
    qint64 tiffValue(qint64 at, int length) const
    {
        if (at < 0 || at + length > m_size)
            return -1;
        qint64 value = 0;
        for (int i = 0; i < length; ++i)
            value = (value << 8) | m_data[at + (m_little ? length - 1 - i : i)];
        return value;
    }
    // The values of a SHORT or LONG entry.
    QList<qint64> tiffValues(qint64 entry) const
    {
        const qint64 type = tiffValue(entry + 2, 2);
        const qint64 count = tiffValue(entry + 4, 4);
        // Only types 3, 4 and 13 are read, as 2, 4 and 4 bytes each; any other type yields no
        // values.
        const int size = type == 3 ? 2 : (type == 4 || type == 13) ? 4 : 0;
        if (size == 0 || count < 0 || count > m_size)
            return {};
        // Values that fit in 4 bytes sit in the entry's own value field; larger ones are found at
        // the offset stored there.
        const qint64 at = size * count <= 4 ? entry + 8 : tiffValue(entry + 8, 4);
        QList<qint64> values;
        // An element outside the file reads as -1, which later makes add fail.
        for (qint64 i = 0; i < count; ++i)
            values.append(tiffValue(at + i * size, size));
        return values;
    }
    bool tiffIfd(qint64 ifd, QList<qint64> &pending)
    {
        const qint64 count = tiffValue(ifd, 2);
        // Each entry is 12 bytes after the 2-byte count, followed by a 4-byte next-IFD offset, and
        // the whole table must lie within the file.
        if (count <= 0 || ifd + 2 + count * 12 + 4 > m_size)
            return false;
        static const QSet<qint64> layoutTags{256, 257, 258, 259, 262, 277, 284, 322, 323};
        QMap<qint64, QList<qint64>> values;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 entry = ifd + 2 + i * 12;
            const qint64 tag = tiffValue(entry, 2);
            if (layoutTags.contains(tag) || tag == 273 || tag == 279 || tag == 324 || tag == 325 ||
                tag == 330)
                values.insert(tag, tiffValues(entry));
        }
        // QMap iterates by tag, so layout values are hashed in the same order whatever their order
        // in the file. Offsets themselves are not hashed, only the bytes they point to, so a
        // rewrite may move the data.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!layoutTags.contains(it.key()))
                continue;
            m_hash.addData(QByteArray::number(it.key()) + ':');
            for (qint64 v : it.value())
                m_hash.addData(QByteArray::number(v) + ',');
        }
        // When tag 324 is present, tags 324 and 325 give the data ranges; otherwise tags 273 and
        // 279 do. Each offset needs a matching count.
        const bool tiled = values.contains(324);
        const QList<qint64> offsets = values.value(tiled ? 324 : 273);
        const QList<qint64> counts = values.value(tiled ? 325 : 279);
        if (offsets.size() != counts.size())
            return false;
        for (qsizetype i = 0; i < offsets.size(); ++i) {
            if (!add(offsets[i], counts[i]))
                return false;
        }
        // IFDs listed under tag 330 and the next-IFD offset are queued; tiff() skips a next offset
        // of 0.
        pending.append(values.value(330));
        pending.append(tiffValue(ifd + 2 + count * 12, 4));
        return true;
    }

    QFile m_file;
    qint64 m_size = 0;
    const uchar *m_data = nullptr;
    bool m_little = false;
    // The digest is SHA-256, fed only by layout values and the ranges added above.
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// --- Rewriting ----------------------------------------------------------------------------------

RetimeResult failure(const QString &detail)
{
    return {RetimeOutcome::failed, detail};
}

QString temporaryPathFor(const QString &path)
{
    const QFileInfo info(path);
    // The copy sits in the same folder, so the final rename stays on one file system; the leading
    // dot hides it from ordinary listings.
    return info.dir().filePath(QStringLiteral(".retime-") + info.fileName());
}

// Removes the temporary file on every way out.
class TemporaryFile {
public:
    // Removing the file first clears any leftover from an earlier run. After a successful rename,
    // the destructor's removal finds nothing there.
    explicit TemporaryFile(QString path) : m_path(std::move(path)) { QFile::remove(m_path); }
    ~TemporaryFile() { QFile::remove(m_path); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Makes the checked rewrite durable, then swaps it in for the file in one step.
std::optional<QString> replaceWith(const QString &path, const QString &rewritten)
{
    QFile file(rewritten);
    // fsync writes the copy's bytes to disk before the rename, so the original name is not
    // switched to data still held only in memory.
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
        return QStringLiteral("Could not write the re-timed image");
    file.close();
    // On POSIX systems, std::rename replaces the existing file in one step; a nonzero result means
    // it failed.
    if (std::rename(QFile::encodeName(rewritten).constData(), QFile::encodeName(path).constData()))
        return QStringLiteral("Could not replace the image with its re-timed version");
    return std::nullopt;
}

using Replacement = HeifDatePatch::Replacement;

// Replacements that move each date text by `seconds`; `base` is where the texts' offsets count
// from.
QList<Replacement> shiftedTexts(const QList<HeifDatePatch::DateText> &dates, double seconds,
                                qint64 base = 0)
{
    QList<Replacement> replacements;
    for (const HeifDatePatch::DateText &date : dates) {
        // A shift that fails or changes the text's length is dropped, so each replacement
        // overwrites exactly as many bytes as it holds.
        const auto shifted = shiftedDateText(QString::fromLatin1(date.text), seconds);
        if (shifted && shifted->size() == HeifDatePatch::textLength)
            replacements.append({base + date.offset, shifted->toLatin1()});
    }
    return replacements;
}

// Writes the replacements into a copy, checks that nothing else changed, then swaps it in.
RetimeResult patchInPlace(const QString &path, const QList<Replacement> &replacements)
{
    TemporaryFile temporary(temporaryPathFor(path));
    QString error;
    if (!QFile::copy(path, temporary.path()))
        return failure(QStringLiteral("Could not copy the image to re-time it"));
    if (!HeifDatePatch::write(temporary.path(), replacements, &error))
        return failure(error);
    // The copy is compared with the untouched original, so any differing byte outside the
    // replacement ranges fails the re-time.
    if (!HeifDatePatch::onlyPatchedBytesDiffer(path, temporary.path(), replacements))
        return failure(QStringLiteral("The re-timed image differs beyond its dates"));
    if (const auto replaceError = replaceWith(path, temporary.path()))
        return failure(*replaceError);
    return {RetimeOutcome::retimed, {}};
}

RetimeResult retimeHeif(const QString &path, const HeifDatePatch &patch, double seconds)
{
    const QList<Replacement> replacements = shiftedTexts(patch.dates(), seconds);
    // With no date to move, nothing is written and the default result is returned.
    if (replacements.isEmpty())
        return {};
    return patchInPlace(path, replacements);
}

quint32 crc32(QByteArrayView data)
{
    // This is the table for the standard reflected CRC-32 that PNG chunks use; it is built once,
    // on first call.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A PNG's eXIf chunk: the file offset of its data, and the data.
struct PngExifChunk {
    qint64 dataOffset = 0;
    QByteArray data;
};

std::optional<PngExifChunk> pngExifChunk(const QString &path)
{
    // A declared eXIf length over 16 MiB is refused instead of being read.
    constexpr qint64 maxExifSize = 16 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(8) != "\x89PNG\r\n\x1A\n")
        return std::nullopt;
    // The walk moves from chunk header to chunk header by seeking. Only the first eXIf before IEND
    // is returned, and a short header ends the search.
    for (qint64 pos = 8; pos + 12 <= file.size();) {
        file.seek(pos);
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return std::nullopt;
        qint64 length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | quint8(header[i]);
        const QByteArray type = header.mid(4);
        if (type == "eXIf") {
            if (length > maxExifSize)
                return std::nullopt;
            // The chunk data starts after the 8-byte length and type header.
            PngExifChunk chunk{pos + 8, file.read(length)};
            if (chunk.data.size() != length)
                return std::nullopt;
            return chunk;
        }
        if (type == "IEND")
            return std::nullopt;
        pos += 12 + length;
    }
    return std::nullopt;
}

// The dates of a PNG eXIf chunk are patched in place, like HEIF's, so that the Exif stays where
// PNG readers look for it; only the chunk's checksum changes with them.
RetimeResult retimePngExif(const QString &path, const PngExifChunk &chunk,
                           const QList<HeifDatePatch::DateText> &dates, double seconds)
{
    // Offsets within the Exif block become file offsets by adding the position where the chunk
    // data starts.
    QList<Replacement> replacements = shiftedTexts(dates, seconds, chunk.dataOffset);
    if (replacements.isEmpty())
        return {};
    QByteArray data = chunk.data;
    // The same replacements are applied to a copy of the chunk data so the CRC can be recomputed
    // over the new bytes.
    for (const Replacement &replacement : replacements)
        data.replace(replacement.offset - chunk.dataOffset, replacement.bytes.size(),
                     replacement.bytes);
    // A PNG CRC covers the chunk type and data but not the length.
    const quint32 crc = crc32(QByteArray("eXIf") + data);
    QByteArray crcBytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        crcBytes[i] = char((crc >> (24 - 8 * i)) & 0xFF);
    // The big-endian CRC comes right after the data, so its four bytes become one more replacement
    // and the byte comparison accepts them.
    replacements.append({chunk.dataOffset + data.size(), crcBytes});
    return patchInPlace(path, replacements);
}

RetimeResult retimeWithExiv2(const QString &path, const Exiv2::Image &source, double seconds)
{
    QList<std::pair<const char *, QString>> changes;
    // Each of the three date properties that holds valid text is moved; missing or unparseable
    // ones are left as they are.
    for (const char *key : dateKeys) {
        const auto value = asciiValue(source.exifData(), key);
        if (const auto shifted = value ? shiftedDateText(*value, seconds) : std::nullopt)
            changes.append({key, *shifted});
    }
    if (changes.isEmpty())
        return {};

    // The digest is taken before anything is written, so a file whose structure cannot be walked
    // is never re-timed.
    const auto before = ImageDataDigest(path).compute();
    if (!before)
        return failure(QStringLiteral("The image's structure could not be followed"));
    TemporaryFile temporary(temporaryPathFor(path));
    if (!QFile::copy(path, temporary.path()))
        return failure(QStringLiteral("Could not copy the image to re-time it"));
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(nativePath(temporary.path())).release());
        image->readMetadata();
        for (const auto &[key, text] : changes)
            image->exifData()[key] = text.toStdString();
        image->writeMetadata();
    } catch (const std::exception &e) {
        return failure(QString::fromLocal8Bit(e.what()));
    }

    // The rewrite must hold the new dates and leave the image data exactly as they were.
    auto rewritten = openImage(temporary.path());
    if (!rewritten)
        return failure(QStringLiteral("The re-timed image cannot be read"));
    for (const auto &[key, text] : changes) {
        const auto value = asciiValue(rewritten->exifData(), key);
        // startsWith lets the read-back value carry anything after the 19 characters, such as a
        // trailing NUL.
        if (!value || !value->startsWith(text))
            return failure(QStringLiteral("The re-timed image does not hold its new dates"));
    }
    if (ImageDataDigest(temporary.path()).compute() != before)
        return failure(QStringLiteral("The re-timed image differs beyond its metadata"));
    if (const auto replaceError = replaceWith(path, temporary.path()))
        return failure(*replaceError);
    return {RetimeOutcome::retimed, {}};
}

} // namespace

std::optional<QString> shiftedDateText(const QString &text, double seconds)
{
    const auto parsed = parseDateText(text);
    if (!parsed)
        return std::nullopt;
    // The text is read as UTC, not local time, so the shift is plain clock arithmetic with no
    // daylight-saving gaps. For example, "2023:12:31 23:59:30" moved by 45 s becomes "2024:01:01
    // 00:00:15".
    const QDateTime utc(parsed->first, parsed->second, QTimeZone::utc());
    // Seconds are rounded to milliseconds, but the written text drops the fraction: +0.6 s on
    // ":30" still reads ":30".
    const QDateTime shifted = utc.addMSecs(qint64(std::llround(seconds * 1000.0)));
    // Years beyond four digits cannot be written back in the fixed-length format.
    if (!shifted.isValid() || shifted.date().year() < 1 || shifted.date().year() > 9999)
        return std::nullopt;
    return formatDateText(shifted);
}

bool sameImageData(const QString &first, const QString &second)
{
    const auto digest = ImageDataDigest(first).compute();
    // Two files match only when both digests exist and agree; if either structure cannot be
    // walked, they do not match.
    return digest && digest == ImageDataDigest(second).compute();
}

std::optional<QDateTime> captureDate(const QString &path)
{
    const auto image = openImage(path);
    if (!image)
        return std::nullopt;
    const Exiv2::ExifData &exif = image->exifData();
    auto text = asciiValue(exif, dateTimeOriginalKey);
    // DateTimeOriginal is preferred, with the general DateTime as the fallback.
    if (!text)
        text = asciiValue(exif, dateTimeKey);
    // Exiv2 does not follow a HEIF Exif item stored inside the meta box; the patcher's reader does.
    if (!text && image->imageType() == Exiv2::ImageType::bmff) {
        if (const auto patch = HeifDatePatch::read(path)) {
            auto heifText = patch->text(HeifDatePatch::Field::dateTimeOriginal);
            if (!heifText)
                heifText = patch->text(HeifDatePatch::Field::dateTime);
            if (heifText)
                text = QString::fromLatin1(*heifText);
        }
    }
    return text ? localClockDate(*text) : std::nullopt;
}

std::optional<ImageFacts> imageFacts(const QString &path)
{
    const auto image = openImage(path);
    if (!image)
        return std::nullopt;
    ImageFacts facts;
    // A size of zero or less leaves that fact unset.
    if (image->pixelWidth() > 0)
        facts.width = int(image->pixelWidth());
    if (image->pixelHeight() > 0)
        facts.height = int(image->pixelHeight());
    const Exiv2::ExifData &exif = image->exifData();
    auto text = asciiValue(exif, dateTimeOriginalKey);
    if (!text)
        text = asciiValue(exif, dateTimeDigitizedKey);
    if (!text && image->imageType() == Exiv2::ImageType::bmff) {
        if (const auto patch = HeifDatePatch::read(path)) {
            auto heifText = patch->text(HeifDatePatch::Field::dateTimeOriginal);
            if (!heifText)
                heifText = patch->text(HeifDatePatch::Field::dateTimeDigitized);
            if (heifText)
                text = QString::fromLatin1(*heifText);
        }
    }
    if (text)
        facts.captureDate = localClockDate(*text);
    const auto orientation = exif.findKey(Exiv2::ExifKey(orientationKey));
    // Orientation is taken only from a short or long value with at least one element.
    if (orientation != exif.end() && orientation->count() > 0 &&
        (orientation->typeId() == Exiv2::unsignedShort ||
         orientation->typeId() == Exiv2::unsignedLong))
        facts.orientation = int(orientation->toLong());
    return facts;
}

std::optional<CaptureWindow> captureWindow(const QList<SourceFile> &files)
{
    if (files.isEmpty())
        return std::nullopt;
    // For 100 files the step is 8, so indices 0, 8, …, 96 are read and the last file is added, 14
    // in all; below 24 files every file is read.
    const qsizetype step = std::max<qsizetype>(1, files.size() / windowSampleCount);
    QList<const SourceFile *> sample;
    for (qsizetype i = 0; i < files.size(); i += step)
        sample.append(&files[i]);
    // The last file is added unless the step already reached it, so the window's end reflects the
    // final file.
    if (sample.last()->id != files.last().id)
        sample.append(&files.last());

    std::optional<CaptureWindow> window;
    for (const SourceFile *file : sample) {
        const QString path = file->url.toLocalFile();
        QDateTime date = captureDate(path).value_or(QDateTime());
        if (!date.isValid())
            date = QFileInfo(path).lastModified();
        if (!date.isValid())
            continue;
        if (!window)
            window = CaptureWindow{date, date};
        window->start = std::min(window->start, date);
        window->end = std::max(window->end, date);
    }
    // None is returned when no sampled file gave any valid date.
    return window;
}

const QSet<QString> &retimeExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                          QStringLiteral("jpe"),  QStringLiteral("heic"),
                                          QStringLiteral("heif"), QStringLiteral("tif"),
                                          QStringLiteral("tiff"), QStringLiteral("png")};
    return extensions;
}

RetimeResult retime(const QString &path, double seconds)
{
    // Only these suffixes, compared in lower case, are re-timed; every other file returns the
    // default result without being opened.
    if (!retimeExtensions().contains(QFileInfo(path).suffix().toLower()))
        return {};
    const auto image = openImage(path);
    if (!image)
        return {};
    switch (image->imageType()) {
    case Exiv2::ImageType::png:
        // Exiv2 would move the Exif into a text chunk that many readers do not look at.
        if (const auto chunk = pngExifChunk(path)) {
            // If the chunk data opens with the six-byte "Exif\0\0" header, the TIFF block begins
            // after it.
            const qint64 tiffStart = chunk->data.startsWith(QByteArray("Exif\0\0", 6)) ? 6 : 0;
            const auto dates = HeifDatePatch::datesInExif(chunk->data, tiffStart);
            if (!dates.isEmpty())
                return retimePngExif(path, *chunk, dates, seconds);
        }
        // A PNG with no eXIf chunk, or none holding a date, goes through Exiv2 instead.
        return retimeWithExiv2(path, *image, seconds);
    case Exiv2::ImageType::jpeg:
    case Exiv2::ImageType::tiff:
        return retimeWithExiv2(path, *image, seconds);
    case Exiv2::ImageType::bmff:
        // Exiv2 reads HEIF but cannot write it: the dates are patched in place instead.
        if (const auto patch = HeifDatePatch::read(path))
            return retimeHeif(path, *patch, seconds);
        // A HEIF whose dates the patcher cannot read is left unchanged.
        return {};
    default:
        return {};
    }
}

} // namespace FileCopier
