/*
 * Builds small image files in memory for tests: a JPEG, a PNG, a plain TIFF and raw-style TIFF
 * variants, HEIF and CR3, each able to carry Exif dates. TiffBuilder lays out a TIFF byte stream
 * (header, IFD0, an optional Exif IFD, out-of-line values, then a strip), with Bytes writing every
 * number in the chosen byte order. exifTiff turns the dates into such a stream, which jpeg, png,
 * heif and cr3 embed in the container each format uses. box and fullBox write ISO base media
 * boxes, and pngChunk adds the length and CRC a PNG chunk needs.
 */
#include "support/ImageFixtures.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <array>

namespace imagefixtures {
namespace {

// A 16 × 8 colour gradient saved as a baseline JPEG (JFIF, quality 40).
const char *const tinyJpegHex =
    "ffd8ffe000104a46494600010101006400640000ffdb004300140e0f120f0d14121012171514181e32211e1c1c1e3d"
    "2c"
    "2e243249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e817cffdb00430115"
    "17"
    "171e1a1e3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c"
    "7c7c7c7c7c7c7c7c7c7c7c7c7c7cffc00011080008001003012200021101031101ffc4001f00000105010101010101"
    "00"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d0102030004110512"
    "21"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a343536373839"
    "3a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798"
    "99"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9ea"
    "f1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b511"
    "00"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f0"
    "15"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a636465666768"
    "69"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3"
    "c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00"
    "a7"
    "0e91fecd5f8748ff00668a2b3a95e7dcc30589a9a6a7ffd9";

// Decodes the hex text on each call; every JPEG fixture starts from these bytes.
QByteArray tinyJpeg()
{
    return QByteArray::fromHex(tinyJpegHex);
}

// Writes unsigned numbers in a chosen byte order, big-endian by default as PNG chunks and ISO
// boxes need.
class Bytes {
public:
    explicit Bytes(ByteOrder order = ByteOrder::big) : m_order(order) {}

    QByteArray u16(quint32 value) const { return number(value, 2); }
    QByteArray u32(quint32 value) const { return number(value, 4); }

private:
    // Takes the low `size` bytes of value and drops any bits above them; big order writes the
    // highest byte first, so u16(42) is 00 2A, and in little order 2A 00.
    QByteArray number(quint32 value, int size) const
    {
        QByteArray out(size, '\0');
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (m_order == ByteOrder::big ? size - 1 - i : i);
            out[i] = char((value >> shift) & 0xFF);
        }
        return out;
    }
    ByteOrder m_order;
};

// TIFF field types used by the entry helpers; the strip-offset and Exif-pointer tags below are the
// two that build() fills in.
constexpr quint16 typeByte = 1;
constexpr quint16 typeAscii = 2;
constexpr quint16 typeShort = 3;
constexpr quint16 typeLong = 4;
constexpr quint16 tagStripOffsets = 273;
constexpr quint16 tagExifIfd = 0x8769;

// One IFD entry before layout; build() decides where data longer than four bytes goes.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray data; // in the file's byte order
};

// Lays out a complete TIFF stream in one byte order; the entry helpers encode their values in that
// same order.
class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order) : m_order(order), m_bytes(order) {}

    // The count includes the terminating NUL, so "Canon" has count 6.
    Entry ascii(quint16 tag, const QByteArray &text) const
    {
        return {tag, typeAscii, quint32(text.size() + 1), text + '\0'};
    }
    Entry shortValue(quint16 tag, quint32 value) const
    {
        return {tag, typeShort, 1, m_bytes.u16(value)};
    }
    Entry longValue(quint16 tag, quint32 value) const
    {
        return {tag, typeLong, 1, m_bytes.u32(value)};
    }
    Entry bytes(quint16 tag, const QByteArray &data) const
    {
        return {tag, typeByte, quint32(data.size()), data};
    }

    // Header (with `extraHeader` after the first IFD offset), IFD0, the Exif IFD, the values that
    // do not fit in their entries, then `strip`. The Exif IFD pointer and the strip offset are
    // filled in here.
    QByteArray build(QList<Entry> ifd0, QList<Entry> exif, const QByteArray &strip,
                     const QByteArray &extraHeader = {}) const
    {
        // The Exif pointer is added only when there are Exif entries, with a placeholder value
        // filled in below.
        if (!exif.isEmpty())
            ifd0.append(longValue(tagExifIfd, 0));
        auto byTag = [](const Entry &a, const Entry &b) { return a.tag < b.tag; };
        // Entries are sorted by tag, the ascending order TIFF readers expect, so the order callers
        // give does not matter.
        std::sort(ifd0.begin(), ifd0.end(), byTag);
        std::sort(exif.begin(), exif.end(), byTag);

        // Example: with no extra header and three IFD0 entries, the header is 8 bytes and IFD0 is
        // 2 + 36 + 4 = 42, so a following Exif IFD starts at 50.
        const quint32 headerSize = 8 + quint32(extraHeader.size());
        const quint32 ifd0Size = 2 + 12 * quint32(ifd0.size()) + 4;
        const quint32 exifSize = exif.isEmpty() ? 0 : 2 + 12 * quint32(exif.size()) + 4;
        const quint32 dataStart = headerSize + ifd0Size + exifSize;
        // Each value over four bytes is rounded up to an even size, matching the padding ifdBytes
        // adds; a 14-byte string takes 14, and a 13-byte one also takes 14.
        quint32 outOfLine = 0;
        for (const QList<Entry> *ifd : {&ifd0, &exif}) {
            for (const Entry &entry : *ifd)
                outOfLine += entry.data.size() > 4 ? (entry.data.size() + 1) & ~1 : 0;
        }
        // Offsets are filled in after sorting and sizing; both are four-byte values that stay
        // inline, so the sizes above do not change. The strip lands right after all out-of-line
        // values.
        for (Entry &entry : ifd0) {
            if (entry.tag == tagExifIfd)
                entry.data = m_bytes.u32(headerSize + ifd0Size);
            if (entry.tag == tagStripOffsets)
                entry.data = m_bytes.u32(dataStart + outOfLine);
        }

        QByteArray data;
        // The byte-order mark, the number 42, then the offset of IFD0, which comes right after the
        // header and extraHeader.
        QByteArray out = (m_order == ByteOrder::little ? QByteArray("II") : QByteArray("MM")) +
                         m_bytes.u16(42) + m_bytes.u32(headerSize) + extraHeader;
        // Both IFDs append to the same data buffer, IFD0's values first, in the order outOfLine
        // was summed.
        out += ifdBytes(ifd0, dataStart, data);
        if (!exif.isEmpty())
            out += ifdBytes(exif, dataStart, data);
        return out + data + strip;
    }

private:
    // Writes the entry count, 12 bytes per entry and a zero next-IFD offset; values of up to four
    // bytes sit inline, padded with zeros, and longer ones are appended to `data` at dataStart
    // plus what it already holds.
    QByteArray ifdBytes(const QList<Entry> &entries, quint32 dataStart, QByteArray &data) const
    {
        QByteArray out = m_bytes.u16(quint32(entries.size()));
        for (const Entry &entry : entries) {
            out += m_bytes.u16(entry.tag) + m_bytes.u16(entry.type) + m_bytes.u32(entry.count);
            if (entry.data.size() <= 4) {
                out += entry.data + QByteArray(4 - entry.data.size(), '\0');
            } else {
                out += m_bytes.u32(dataStart + quint32(data.size()));
                data += entry.data;
                // Padding keeps every value starting at an even offset.
                if (data.size() % 2)
                    data += '\0';
            }
        }
        return out + m_bytes.u32(0);
    }

    ByteOrder m_order;
    Bytes m_bytes;
};

// Only the original and digitized dates go into the Exif IFD; the plain date time belongs to IFD0,
// where the callers add it.
QList<Entry> exifEntries(const TiffBuilder &tiff, const ExifDates &dates)
{
    QList<Entry> entries;
    if (dates.dateTimeOriginal)
        entries.append(tiff.ascii(0x9003, *dates.dateTimeOriginal));
    if (dates.dateTimeDigitized)
        entries.append(tiff.ascii(0x9004, *dates.dateTimeDigitized));
    return entries;
}

// True when any of the three dates is set, including the one that goes only into IFD0.
bool hasDates(const ExifDates &dates)
{
    return dates.dateTimeOriginal || dates.dateTimeDigitized || dates.dateTime;
}

// Table-driven CRC-32 of the reflected kind that PNG chunks carry; the table is built once, on
// first use.
quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The length counts only the data, while the CRC covers type and data.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const Bytes be;
    return be.u32(quint32(data.size())) + type + data + be.u32(crc32(type + data));
}

// The size field counts the 8-byte header, so a box with 32 bytes of payload is 40 bytes long.
QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    return Bytes().u32(quint32(8 + payload.size())) + type + payload;
}

// A version byte, then three zero flag bytes, come before the payload.
QByteArray fullBox(const QByteArray &type, quint8 version, const QByteArray &payload)
{
    return box(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + payload);
}

} // namespace

// IFD0 always holds the maker text, so it is never empty even without dates; the whole stream uses
// the chosen byte order.
QByteArray exifTiff(const ExifDates &dates, ByteOrder order)
{
    const TiffBuilder tiff(order);
    QList<Entry> ifd0{tiff.ascii(0x010F, "Tarnwick Test")};
    if (dates.dateTime)
        ifd0.append(tiff.ascii(0x0132, *dates.dateTime));
    return tiff.build(ifd0, exifEntries(tiff, dates), {});
}

QByteArray jpeg(const ExifDates &dates)
{
    const QByteArray base = tinyJpeg();
    // Without dates the base JPEG comes back unchanged, with no APP1.
    if (!hasDates(dates))
        return base;
    // The APP1 length counts its own two bytes and the Exif payload, but not the FF E1 marker.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + exifTiff(dates);
    const QByteArray app1 = QByteArray("\xFF\xE1") + Bytes().u16(quint32(exif.size() + 2)) + exif;
    // The segment goes right after the first two bytes of the base image.
    return base.left(2) + app1 + base.mid(2);
}

QByteArray jpegImageData()
{
    const QByteArray base = tinyJpeg();
    // Everything from the first FF DB pair onward, dropping the bytes before it.
    return base.mid(base.indexOf("\xFF\xDB"));
}

QByteArray pngImageChunks()
{
    const Bytes be;
    // IHDR data for a 4 × 2 image, width then height, followed by five bytes giving 8-bit RGB with
    // the default methods.
    const QByteArray header = be.u32(4) + be.u32(2) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray rows;
    // Each row is a filter byte and four three-byte pixels, 13 bytes, so 26 bytes are compressed.
    for (int y = 0; y < 2; ++y) {
        rows += '\0'; // no filter
        for (int x = 0; x < 4; ++x)
            rows += QByteArray(1, char(x * 60)) + char(y * 120) + char(200 - x * 40);
    }
    const QByteArray zlib = qCompress(rows).mid(4); // drop Qt's length prefix
    return pngChunk("IHDR", header) + pngChunk("IDAT", zlib);
}

QByteArray png(const ExifDates &dates)
{
    const QByteArray chunks = pngImageChunks();
    // One chunk's 12 bytes of length, type and CRC plus the 13 bytes of IHDR data, so left() takes
    // exactly the IHDR chunk.
    const qsizetype ihdrSize = 12 + 13;
    QByteArray out = QByteArray("\x89PNG\r\n\x1A\n") + chunks.left(ihdrSize);
    // The eXIf chunk goes between IHDR and IDAT, and IEND closes every image.
    if (hasDates(dates))
        out += pngChunk("eXIf", exifTiff(dates));
    return out + chunks.mid(ihdrSize) + pngChunk("IEND", {});
}

QByteArray tiffPixels()
{
    // Eight one-byte samples, filling the single strip of the 4 × 2 image below.
    return QByteArray::fromHex("00204060 8090a0ff");
}

QByteArray tiffImage(const ExifDates &dates, TiffFlavour flavour)
{
    const TiffBuilder tiff(ByteOrder::little);
    const QByteArray pixels = tiffPixels();
    // Little-endian baseline entries: width 4, height 2, 8 bits per sample, one sample per pixel,
    // two rows per strip, and a byte count equal to tiffPixels' size; build() fills in the strip
    // offset.
    QList<Entry> ifd0{
        tiff.shortValue(256, 4),
        tiff.shortValue(257, 2),
        tiff.shortValue(258, 8),
        tiff.shortValue(259, 1),
        tiff.shortValue(262, 1),
        tiff.longValue(tagStripOffsets, 0),
        tiff.shortValue(277, 1),
        tiff.shortValue(278, 2),
        tiff.longValue(279, quint32(pixels.size())),
    };
    if (dates.dateTime)
        ifd0.append(tiff.ascii(0x0132, *dates.dateTime));
    QByteArray extraHeader;
    // The flavours differ only in maker text, an extra four-byte BYTE entry for dng, and, for cr2,
    // eight more header bytes, which move IFD0 to offset 16.
    switch (flavour) {
    case TiffFlavour::tiff:
        break;
    case TiffFlavour::dng:
        ifd0.append(tiff.ascii(0x010F, "Tarnwick"));
        ifd0.append(tiff.bytes(50706, QByteArray("\x01\x04\x00\x00", 4)));
        break;
    case TiffFlavour::cr2:
        ifd0.append(tiff.ascii(0x010F, "Canon"));
        extraHeader = QByteArray("CR\x02\x00", 4) + Bytes(ByteOrder::little).u32(0);
        break;
    case TiffFlavour::nef:
        ifd0.append(tiff.ascii(0x010F, "NIKON CORPORATION"));
        break;
    case TiffFlavour::arw:
        ifd0.append(tiff.ascii(0x010F, "SONY"));
        break;
    }
    return tiff.build(ifd0, exifEntries(tiff, dates), pixels, extraHeader);
}

QByteArray heifImageData()
{
    // A four-byte big-endian length of 24 followed by 24 bytes, 28 in all; the byte values wrap as
    // chars.
    QByteArray data("\x00\x00\x00\x18", 4);
    for (int i = 0; i < 24; ++i)
        data += char(0x26 + i * 7);
    return data;
}

QByteArray heif(const ExifDates &dates, ExifStorage storage)
{
    const Bytes be;
    // The leading 6 counts the "Exif\0\0" bytes that come before the TIFF header; this stream is
    // always big-endian.
    const QByteArray exif = be.u32(6) + QByteArray("Exif\0\0", 6) + exifTiff(dates, ByteOrder::big);
    const QByteArray image = heifImageData();
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be.u32(0) + "mif1heic");
    // With itemData the Exif item sits in the meta box's idat; otherwise it follows the image in
    // mdat.
    const bool inIdat = storage == ExifStorage::itemData;

    // meta's size does not depend on the two offsets, which are written at a fixed width, so it
    // can be built once with zeros to measure it and again with the real values.
    auto meta = [&](quint32 imageOffset, quint32 exifOffset) {
        const QByteArray hdlr =
            fullBox("hdlr", 0, be.u32(0) + "pict" + QByteArray(12, '\0') + QByteArray(1, '\0'));
        const QByteArray pitm = fullBox("pitm", 0, be.u16(1));
        const QByteArray iinf =
            fullBox("iinf", 0,
                    be.u16(2) + fullBox("infe", 2, be.u16(1) + be.u16(0) + "hvc1" + '\0') +
                        fullBox("infe", 2, be.u16(2) + be.u16(0) + "Exif" + '\0'));
        // Version 1 with four-byte offsets and lengths and no base offset; each item gives its id,
        // its construction method (1 for the Exif item when it is in idat), data reference 0 and
        // one extent.
        const QByteArray iloc =
            fullBox("iloc", 1,
                    QByteArray("\x44\x00", 2) + be.u16(2) +                   // sizes, 2 items
                        be.u16(1) + be.u16(0) + be.u16(0) + be.u16(1) +       // image item
                        be.u32(imageOffset) + be.u32(quint32(image.size())) + //
                        be.u16(2) + be.u16(inIdat ? 1 : 0) + be.u16(0) + be.u16(1) + // Exif item
                        be.u32(exifOffset) + be.u32(quint32(exif.size())));
        const QByteArray idat = inIdat ? box("idat", exif) : QByteArray();
        return fullBox("meta", 0, hdlr + pitm + iinf + iloc + idat);
    };
    // The image's file offset: ftyp, meta and the 8-byte mdat header come before it.
    const quint32 mdatPayload = quint32(ftyp.size() + meta(0, 0).size() + 8);
    // In idat the Exif offset is counted from idat's payload, so it is 0; otherwise the Exif data
    // follows the image in mdat.
    const quint32 exifOffset = inIdat ? 0 : mdatPayload + quint32(image.size());
    return ftyp + meta(mdatPayload, exifOffset) + box("mdat", inIdat ? image : image + exif);
}

QByteArray cr3(const ExifDates &dates)
{
    const TiffBuilder tiff(ByteOrder::little);
    QList<Entry> ifd0{tiff.ascii(0x010F, "Canon")};
    if (dates.dateTime)
        ifd0.append(tiff.ascii(0x0132, *dates.dateTime));
    const QByteArray canonUuid = QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48");
    // The uuid box holds the fixed identifier, then CNCV, then CMT1 with IFD0 as its own TIFF,
    // then CMT2 with the Exif dates as the first IFD of a second TIFF, so CMT2's IFD has no
    // entries when neither date is set.
    const QByteArray uuid =
        box("uuid", canonUuid + box("CNCV", "CanonCR3_001/00.09.00/00.00.00") +
                        box("CMT1", tiff.build(ifd0, {}, {})) +
                        box("CMT2", tiff.build(exifEntries(tiff, dates), {}, {})));
    const Bytes be;
    // mdat holds 32 zero bytes in place of image data.
    return box("ftyp", QByteArray("crx ") + be.u32(1) + "crx isom") + box("moov", uuid) +
           box("mdat", QByteArray(32, '\0'));
}

// Returns false if the file cannot be opened or is not written whole; unlike
// testsupport::writeFile, it makes no folders and asserts nothing.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives empty bytes, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace imagefixtures
