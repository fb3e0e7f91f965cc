#pragma once

// Shoot folders of real image files for the writer: JPEG, PNG and TIFF-structured files with
// their capture dates and orientation written through Exiv2, and stand-ins for raws and videos.

#include "support/ImageFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <exiv2/exiv2.hpp>
#include <memory>

namespace shootfixture {

// Writes the bytes at `relative` inside `root`, making its folders.
inline bool put(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString path = QDir(root).filePath(relative);
    return QDir().mkpath(QFileInfo(path).path()) && imagefixtures::writeFile(path, bytes);
}

// Sets the EXIF orientation of an image through Exiv2.
inline bool setOrientation(const QString &path, int orientation)
{
    try {
        std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

inline bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace shootfixture
