#pragma once

// Small image files built byte by byte, with capture-time tags placed where cameras put them:
// a JPEG, a PNG, TIFF-structured images and raws, and HEIF containers with an Exif item.

#include <QByteArray>
#include <QString>

#include <optional>

namespace imagefixtures {

// The capture-time texts to embed ("yyyy:MM:dd HH:mm:ss"); absent ones are left out.
struct ExifDates {
    std::optional<QByteArray> dateTimeOriginal;
    std::optional<QByteArray> dateTimeDigitized;
    std::optional<QByteArray> dateTime;

    friend bool operator==(const ExifDates &, const ExifDates &) = default;
};

enum class ByteOrder { little, big };

// A TIFF structure with IFD0 (DateTime, and a pointer to the Exif IFD when it has dates) and the
// Exif IFD (DateTimeOriginal, DateTimeDigitized), as an Exif block carries it.
QByteArray exifTiff(const ExifDates &dates, ByteOrder order = ByteOrder::little);

// A 16 × 8 baseline JPEG, with an Exif segment when `dates` holds any.
QByteArray jpeg(const ExifDates &dates);
// The JPEG's bytes from its first quantisation table to the end: the image data.
QByteArray jpegImageData();

// A 4 × 2 RGB PNG, with an eXIf chunk when `dates` holds any.
QByteArray png(const ExifDates &dates);
// The PNG's IHDR and IDAT chunks as they appear in the file.
QByteArray pngImageChunks();

enum class TiffFlavour { tiff, dng, cr2, nef, arw };

// A 4 × 2 greyscale, uncompressed TIFF-structured image; the raw flavours carry the markers by
// which readers recognise them.
QByteArray tiffImage(const ExifDates &dates, TiffFlavour flavour);
// The 8 pixel bytes of every tiffImage.
QByteArray tiffPixels();

enum class ExifStorage {
    mediaData, // the Exif item lives in the mdat box (construction method 0)
    itemData,  // the Exif item lives in the meta box's idat (construction method 1)
};

// A HEIF container: ftyp, meta (hdlr, pitm, iinf, iloc[, idat]) and mdat holding stand-in coded
// image bytes and, unless stored in idat, the Exif item (big-endian TIFF, "Exif\0\0" prefix).
QByteArray heif(const ExifDates &dates, ExifStorage storage = ExifStorage::mediaData);
// The stand-in coded image bytes of every heif().
QByteArray heifImageData();

// A Canon CR3 in outline: ftyp "crx ", and moov with Canon's uuid box holding CMT1 (IFD0 with
// DateTime) and CMT2 (the Exif IFD with DateTimeOriginal and DateTimeDigitized), then mdat.
QByteArray cr3(const ExifDates &dates);

bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace imagefixtures
