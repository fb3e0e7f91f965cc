/*
 * Reads no capture dates and retimes nothing: each lookup returns an empty result, and only the
 * set of retimable extensions holds data.
 */
#include "copy/CaptureDates.h"

namespace FileCopier {

std::optional<QDateTime> captureDate(const QString &)
{
    return std::nullopt;
}

const QSet<QString> &retimeExtensions()
{
    // The set is built on first use and returned by reference; the entries are lower case, without
    // dots.
    static const QSet<QString> extensions{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("png")};
    return extensions;
}

RetimeResult retime(const QString &, double)
{
    return {};
}

std::optional<QString> shiftedDateText(const QString &, double)
{
    return std::nullopt;
}

} // namespace FileCopier
