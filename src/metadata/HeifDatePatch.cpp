/*
 * Finds the capture-time texts inside a HEIF file's Exif item and records where each one sits in
 * the file, so they can be overwritten without rebuilding the container. `read` calls
 * `readExifItem`, which calls `readMeta`. `readMeta` walks the top-level boxes after ftyp to the
 * meta box and pulls out iinf, iloc and idat. `exifItemId` then picks the item whose type is
 * "Exif", and `exifExtents` turns its iloc extents into file ranges. The item's bytes are joined
 * in extent order, parsed as TIFF by `datesInExif`, and each text's item position is mapped back
 * to a file offset. `write` overwrites bytes in place, and `onlyPatchedBytesDiffer` checks a
 * patched copy chunk by chunk.
 */
#include "metadata/HeifDatePatch.h"

#include <QFile>

#include <algorithm>

namespace {

// Bounds on what is read into memory: the metadata box and the Exif item are small in real files.
constexpr qint64 maxMetaBoxSize = 16 * 1024 * 1024;
// The cap is on the whole item: `readExifItem` checks the running total of its extents against it.
constexpr qint64 maxExifItemSize = 16 * 1024 * 1024;
// `onlyPatchedBytesDiffer` reads both files in pieces of this size, so memory use stays the same
// whatever the file size.
constexpr qint64 compareChunk = 1024 * 1024;

// IFD0 holds DateTime and the pointer to the Exif IFD; DateTimeOriginal and DateTimeDigitized are
// looked up in that Exif IFD.
constexpr quint16 tagDateTime = 0x0132;
constexpr quint16 tagExifIfd = 0x8769;
constexpr quint16 tagDateTimeOriginal = 0x9003;
constexpr quint16 tagDateTimeDigitized = 0x9004;
constexpr quint16 typeAscii = 2;

// Big-endian reads that fail instead of running past the end.
class Reader {
public:
    // A negative `end` means the whole array; a larger one is clipped to the data size. The reader
    // keeps a reference, so `data` must outlive it.
    Reader(const QByteArray &data, qint64 pos = 0, qint64 end = -1)
        : m_data(data), m_pos(pos),
          m_end(end < 0 ? data.size() : std::min<qint64>(end, data.size()))
    {
    }

    bool ok() const { return m_ok; }
    qint64 pos() const { return m_pos; }
    qint64 end() const { return m_end; }
    void seek(qint64 pos) { m_pos = pos; }

    // Failure is sticky: once a read runs past `m_end`, `ok()` stays false, so callers make
    // several reads and check once. A zero-width read returns 0 without moving, which iloc fields
    // declared with size 0 rely on.
    quint64 uint(int bytes)
    {
        if (bytes == 0)
            return 0;
        if (bytes < 0 || m_pos < 0 || m_pos + bytes > m_end) {
            m_ok = false;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data[m_pos + i]);
        m_pos += bytes;
        return value;
    }
    // On failure the result is empty, so any comparison with a box or item type is false.
    QByteArray fourCC()
    {
        if (m_pos < 0 || m_pos + 4 > m_end) {
            m_ok = false;
            return {};
        }
        m_pos += 4;
        return m_data.mid(m_pos - 4, 4);
    }

private:
    const QByteArray &m_data;
    qint64 m_pos;
    qint64 m_end;
    bool m_ok = true;
};

// Offsets are in whatever space the header was read from: file offsets from `boxInFile`, positions
// in the meta payload from `boxInData`.
struct Box {
    QByteArray type;
    qint64 payload = 0; // offset of the payload
    qint64 end = 0;     // offset just past the box
};

// The next box header at `pos` within [pos, limit); none when it is malformed.
std::optional<Box> boxAt(const QByteArray &header, qint64 pos, qint64 limit)
{
    // `header` is already sliced at `pos`, so the reader starts at 0. For example, a size field of
    // 0x20 at `pos` 100 gives a payload at 108 and an end of 132.
    Reader r(header);
    quint64 size = r.uint(4);
    Box box;
    box.type = r.fourCC();
    qint64 headerSize = 8;
    // Size 1 means a 64-bit size follows the type, making the header 16 bytes; size 0 means the
    // box runs to `limit`.
    if (size == 1) {
        size = r.uint(8);
        headerSize = 16;
    } else if (size == 0) {
        size = quint64(limit - pos);
    }
    // Rejecting sizes below the header length keeps `end` past `pos`, so the box loops always
    // advance. Rejecting sizes past `limit` keeps children inside their parent.
    if (!r.ok() || size < quint64(headerSize) || size > quint64(limit - pos))
        return std::nullopt;
    box.payload = pos + headerSize;
    box.end = pos + qint64(size);
    return box;
}

std::optional<Box> boxInFile(QFile &file, qint64 pos, qint64 limit)
{
    if (!file.seek(pos))
        return std::nullopt;
    // Up to 16 bytes are read; a short read near the end of the file makes the header parse fail
    // rather than read stale data.
    return boxAt(file.read(16), pos, limit);
}

std::optional<Box> boxInData(const QByteArray &data, qint64 pos, qint64 limit)
{
    if (pos < 0 || pos >= limit)
        return std::nullopt;
    return boxAt(data.mid(pos, 16), pos, limit);
}

// A piece of the Exif item: where it lies in the file and how long it is.
struct Extent {
    qint64 fileOffset = 0;
    qint64 length = 0;
};

struct MetaParts {
    std::optional<quint32> exifItem;
    qint64 idatOffset = -1; // file offset of the idat payload
    qint64 idatLength = 0;
    QByteArray iloc; // payload of the iloc box
};

// A v0 iinf counts entries in 16 bits, later versions in 32. Only infe version 2 or 3 carries an
// item type, after a 16- or 32-bit item ID and the protection index. The first item typed "Exif"
// wins.
std::optional<quint32> exifItemId(const QByteArray &meta, const Box &iinf)
{
    Reader r(meta, iinf.payload, iinf.end);
    const int version = int(r.uint(1));
    r.uint(3);
    const quint64 count = r.uint(version == 0 ? 2 : 4);
    qint64 pos = r.pos();
    for (quint64 i = 0; i < count && r.ok(); ++i) {
        const auto infe = boxInData(meta, pos, iinf.end);
        if (!infe)
            return std::nullopt;
        pos = infe->end;
        if (infe->type != "infe")
            continue;
        Reader e(meta, infe->payload, infe->end);
        const int infeVersion = int(e.uint(1));
        e.uint(3);
        if (infeVersion < 2)
            continue;
        const quint64 id = e.uint(infeVersion == 2 ? 2 : 4);
        e.uint(2); // protection index
        if (e.fourCC() == "Exif" && e.ok())
            return quint32(id);
    }
    return std::nullopt;
}

// Field widths are packed in nibbles: 0x4400 gives 4-byte offsets, 4-byte lengths and no base
// offset. Every item is parsed, even one that is not the Exif item, because the reader must step
// over it to reach the next.
std::optional<QList<Extent>> exifExtents(const MetaParts &parts, qint64 fileSize)
{
    Reader r(parts.iloc);
    const int version = int(r.uint(1));
    r.uint(3);
    const quint64 sizes = r.uint(2);
    const int offsetSize = int(sizes >> 12) & 0xF;
    const int lengthSize = int(sizes >> 8) & 0xF;
    const int baseOffsetSize = int(sizes >> 4) & 0xF;
    const int indexSize = (version == 1 || version == 2) ? int(sizes) & 0xF : 0;
    const quint64 itemCount = r.uint(version < 2 ? 2 : 4);
    for (quint64 i = 0; i < itemCount && r.ok(); ++i) {
        const quint64 id = r.uint(version < 2 ? 2 : 4);
        // Construction method 0 places extents by file offset and 1 places them inside the idat
        // payload; only these two are accepted below.
        const int construction = (version == 1 || version == 2) ? int(r.uint(2)) & 0xF : 0;
        r.uint(2); // data reference index
        const qint64 base = qint64(r.uint(baseOffsetSize));
        const quint64 extentCount = r.uint(2);
        QList<Extent> extents;
        for (quint64 k = 0; k < extentCount && r.ok(); ++k) {
            r.uint(indexSize);
            Extent extent{base + qint64(r.uint(offsetSize)), qint64(r.uint(lengthSize))};
            extents.append(extent);
        }
        if (!r.ok())
            return std::nullopt;
        if (id != *parts.exifItem)
            continue;
        // Only items stored in the file itself or in the idat box can be patched in place.
        if (construction > 1 || (construction == 1 && parts.idatOffset < 0))
            return std::nullopt;
        // For idat items, offsets count from the idat payload: an idat payload at file offset 500
        // and an extent offset of 20 give file offset 520.
        const qint64 areaStart = construction == 1 ? parts.idatOffset : 0;
        const qint64 areaLength = construction == 1 ? parts.idatLength : fileSize;
        for (Extent &extent : extents) {
            // A zero length is allowed only for a lone extent and then means the rest of the area.
            if (extent.length == 0 && extents.size() == 1)
                extent.length = areaLength - extent.fileOffset;
            if (extent.fileOffset < 0 || extent.length <= 0 ||
                extent.fileOffset + extent.length > areaLength)
                return std::nullopt;
            extent.fileOffset += areaStart;
        }
        return extents;
    }
    return std::nullopt;
}

// The file must begin with ftyp, and the first top-level meta box after it is used. The meta
// payload is read whole, so child offsets are relative to `metaStart`, which is added back for
// idat. A later duplicate child box replaces an earlier one.
std::optional<MetaParts> readMeta(QFile &file)
{
    const qint64 fileSize = file.size();
    const auto ftyp = boxInFile(file, 0, fileSize);
    if (!ftyp || ftyp->type != "ftyp")
        return std::nullopt;
    std::optional<Box> meta;
    for (qint64 pos = ftyp->end; pos < fileSize && !meta;) {
        const auto box = boxInFile(file, pos, fileSize);
        if (!box)
            return std::nullopt;
        if (box->type == "meta")
            meta = box;
        pos = box->end;
    }
    if (!meta || meta->end - meta->payload > maxMetaBoxSize)
        return std::nullopt;
    const qint64 metaStart = meta->payload;
    file.seek(metaStart);
    const QByteArray data = file.read(meta->end - metaStart);
    if (data.size() != meta->end - metaStart)
        return std::nullopt;

    MetaParts parts;
    std::optional<Box> iinf;
    // Offset 4 skips the full-box version and flags.
    for (qint64 pos = 4; pos < data.size();) { // after the meta box's version and flags
        const auto box = boxInData(data, pos, data.size());
        if (!box)
            return std::nullopt;
        if (box->type == "iinf")
            iinf = box;
        else if (box->type == "iloc")
            parts.iloc = data.mid(box->payload, box->end - box->payload);
        else if (box->type == "idat") {
            parts.idatOffset = metaStart + box->payload;
            parts.idatLength = box->end - box->payload;
        }
        pos = box->end;
    }
    if (!iinf || parts.iloc.isEmpty())
        return std::nullopt;
    parts.exifItem = exifItemId(data, *iinf);
    if (!parts.exifItem)
        return std::nullopt;
    return parts;
}

// The Exif item's bytes, read from its extents in order.
struct ExifItem {
    QByteArray data;
    QList<Extent> extents;

    // The file offset of item bytes [pos, pos + length), when they lie in one extent.
    std::optional<qint64> fileOffset(qint64 pos, qint64 length) const
    {
        qint64 start = 0;
        for (const Extent &extent : extents) {
            if (pos >= start && pos + length <= start + extent.length)
                return extent.fileOffset + (pos - start);
            start += extent.length;
        }
        return std::nullopt;
    }
};

std::optional<ExifItem> readExifItem(QFile &file)
{
    const auto meta = readMeta(file);
    if (!meta)
        return std::nullopt;
    const auto extents = exifExtents(*meta, file.size());
    if (!extents)
        return std::nullopt;
    ExifItem item{{}, *extents};
    for (const Extent &extent : item.extents) {
        // A failed seek or an extent pushing the total past the cap rejects the whole item.
        if (item.data.size() + extent.length > maxExifItemSize || !file.seek(extent.fileOffset))
            return std::nullopt;
        const QByteArray piece = file.read(extent.length);
        if (piece.size() != extent.length)
            return std::nullopt;
        item.data.append(piece);
    }
    return item;
}

// A TIFF structure inside the Exif item, in either byte order.
class Tiff {
public:
    // All offsets are TIFF offsets counted from `m_start`; the data is held by reference.
    Tiff(const QByteArray &data, qint64 start) : m_data(data), m_start(start) {}

    // The byte-order mark must be read before the magic 42, because `read` depends on `m_little`.
    bool readHeader()
    {
        const QByteArray order = m_data.mid(m_start, 2);
        if (order != "II" && order != "MM")
            return false;
        m_little = order == "II";
        return read(2, 2) == 42;
    }
    std::optional<quint64> read(qint64 at, int bytes) const
    {
        const qint64 pos = m_start + at;
        if (at < 0 || pos + bytes > m_data.size())
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint64 byte = quint8(m_data[pos + (m_little ? bytes - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    struct Entry {
        quint16 type = 0;
        quint32 count = 0;
        qint64 valueAt = 0; // TIFF offset of the value: inline, or where the entry points
    };

    // The entry of `tag` in the IFD at TIFF offset `ifd`.
    std::optional<Entry> entry(qint64 ifd, quint16 tag) const
    {
        const auto count = read(ifd, 2);
        if (!count)
            return std::nullopt;
        for (quint64 i = 0; i < *count; ++i) {
            const qint64 at = ifd + 2 + qint64(i) * 12;
            const auto entryTag = read(at, 2);
            const auto type = read(at + 2, 2);
            const auto n = read(at + 4, 4);
            const auto value = read(at + 8, 4);
            if (!entryTag || !type || !n || !value)
                return std::nullopt;
            if (*entryTag != tag)
                continue;
            // Only ASCII and LONG values are looked at here: both are one byte or four per item.
            const quint64 size = *type == typeAscii ? *n : *n * 4;
            // For the Exif IFD pointer (one LONG), `valueAt` is the inline field, which
            // `datesInExif` reads as the IFD offset.
            return Entry{quint16(*type), quint32(*n), size <= 4 ? at + 8 : qint64(*value)};
        }
        return std::nullopt;
    }
    qint64 start() const { return m_start; }

private:
    const QByteArray &m_data;
    qint64 m_start;
    bool m_little = false;
};

} // namespace

// IFD0's offset is stored at TIFF offset 4. A text is kept only when its entry is ASCII with at
// least 19 characters and all 19 bytes lie within `data`; the returned offsets are positions in
// `data`.
QList<HeifDatePatch::DateText> HeifDatePatch::datesInExif(const QByteArray &data, qint64 tiffStart)
{
    Tiff tiff(data, tiffStart);
    const auto ifd0 = tiff.readHeader() ? tiff.read(4, 4) : std::nullopt;
    if (!ifd0)
        return {};
    QList<DateText> dates;
    auto addDate = [&](Field field, qint64 ifd, quint16 tag) {
        const auto entry = tiff.entry(ifd, tag);
        // When the entry is missing, `at` is computed but never used, because the condition below
        // checks `entry` first.
        const qint64 at = tiffStart + (entry ? entry->valueAt : 0);
        if (entry && entry->type == typeAscii && entry->count >= textLength &&
            at + textLength <= data.size())
            dates.append({field, at, data.mid(at, textLength)});
    };
    // The pointer must be a single value for its inline field to be the Exif IFD offset.
    if (const auto exif = tiff.entry(qint64(*ifd0), tagExifIfd); exif && exif->count == 1) {
        if (const auto exifIfd = tiff.read(exif->valueAt, 4)) {
            addDate(Field::dateTimeOriginal, qint64(*exifIfd), tagDateTimeOriginal);
            addDate(Field::dateTimeDigitized, qint64(*exifIfd), tagDateTimeDigitized);
        }
    }
    addDate(Field::dateTime, qint64(*ifd0), tagDateTime);
    return dates;
}

std::optional<HeifDatePatch> HeifDatePatch::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto item = readExifItem(file);
    if (!item || item->data.size() < 4)
        return std::nullopt;
    // The item starts with the offset of the TIFF header past this 4-byte field.
    const quint64 headerOffset = Reader(item->data).uint(4);
    // The offset must lie within the item, although the TIFF reads that follow do their own bounds
    // checks.
    if (headerOffset > quint64(item->data.size()))
        return std::nullopt;
    qint64 tiffStart = 4 + qint64(headerOffset);
    // Some writers give an offset of 0 and still start the item with the JPEG-style prefix.
    if (item->data.mid(tiffStart, 6) == QByteArray("Exif\0\0", 6))
        tiffStart += 6;
    // A HEIF file with an Exif item but no date texts yields a patch with an empty list, not none.
    HeifDatePatch patch;
    for (DateText date : datesInExif(item->data, tiffStart)) {
        // A text split across two extents is dropped, because one in-place write at one file
        // offset cannot cover it.
        if (const auto offset = item->fileOffset(date.offset, textLength)) {
            date.offset = *offset;
            patch.m_dates.append(date);
        }
    }
    return patch;
}

// Returns the first text recorded for `field`.
std::optional<QByteArray> HeifDatePatch::text(Field field) const
{
    for (const DateText &date : m_dates) {
        if (date.field == field)
            return date.text;
    }
    return std::nullopt;
}

// Replacements are written in list order; on a failure the ones already written stay in the file.
// The size check refuses any write that would grow the file. `error` is written on every failure.
bool HeifDatePatch::write(const QString &path, const QList<Replacement> &replacements,
                          QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
    for (const Replacement &replacement : replacements) {
        const qint64 length = replacement.bytes.size();
        if (replacement.offset + length > file.size() || !file.seek(replacement.offset) ||
            file.write(replacement.bytes) != length) {
            *error = file.error() == QFileDevice::NoError ? QStringLiteral("Date text out of place")
                                                          : file.errorString();
            return false;
        }
    }
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Each chunk of the original is overlaid with the replacement bytes that fall inside it and then
// compared with the patched chunk. For example, with 1 MiB chunks, a replacement at 1048570 spans
// two chunks: the first overlays its first 6 bytes and the second overlays the remaining 13,
// indexed by `i - replacement.offset`.
bool HeifDatePatch::onlyPatchedBytesDiffer(const QString &original, const QString &patched,
                                           const QList<Replacement> &replacements)
{
    QFile before(original);
    QFile after(patched);
    if (!before.open(QIODevice::ReadOnly) || !after.open(QIODevice::ReadOnly) ||
        before.size() != after.size())
        return false;
    for (qint64 pos = 0; pos < before.size(); pos += compareChunk) {
        QByteArray expected = before.read(compareChunk);
        const QByteArray actual = after.read(compareChunk);
        // An empty read before the end of the file counts as a mismatch, so a short read never
        // passes as equal.
        if (expected.isEmpty() || expected.size() != actual.size())
            return false;
        const qint64 chunkEnd = pos + expected.size();
        for (const Replacement &replacement : replacements) {
            const qint64 from = std::max(pos, replacement.offset);
            const qint64 to =
                std::min(chunkEnd, replacement.offset + qint64(replacement.bytes.size()));
            for (qint64 i = from; i < to; ++i)
                expected[i - pos] = replacement.bytes[i - replacement.offset];
        }
        if (expected != actual)
            return false;
    }
    return true;
}
