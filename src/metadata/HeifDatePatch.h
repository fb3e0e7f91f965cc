#pragma once

// The capture-time texts inside a HEIF file's Exif item, located by their byte offsets in the
// file. HEIF metadata cannot be re-serialised here, so its dates are moved by overwriting each
// 19-character text in place at the same length; nothing else in the file changes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class HeifDatePatch {
public:
    enum class Field { dateTimeOriginal, dateTimeDigitized, dateTime };

    // One capture-time text: where it starts in the file and its 19 bytes.
    struct DateText {
        Field field;
        qint64 offset = 0;
        QByteArray text;
    };

    // Bytes to write over the file's own at an offset.
    struct Replacement {
        qint64 offset = 0;
        QByteArray bytes;
    };

    // The date texts of the HEIF file at `path`, in the order DateTimeOriginal, DateTimeDigitized,
    // DateTime (each only when present); none when the file is not a HEIF file with an Exif item.
    static std::optional<HeifDatePatch> read(const QString &path);

    const QList<DateText> &dates() const { return m_dates; }
    std::optional<QByteArray> text(Field field) const;

    // The date texts of the Exif TIFF structure that starts at `tiffStart` in `data`; each offset
    // is a position in `data`. Other containers that keep Exif as one block use it too.
    static QList<DateText> datesInExif(const QByteArray &data, qint64 tiffStart);

    // Overwrites each replacement's bytes at its offset in the file at `path`.
    static bool write(const QString &path, const QList<Replacement> &replacements, QString *error);

    // True when `patched` has the size of `original`, holds each replacement's bytes at its offset,
    // and equals `original` in every other byte.
    static bool onlyPatchedBytesDiffer(const QString &original, const QString &patched,
                                       const QList<Replacement> &replacements);

    static constexpr qsizetype textLength = 19;

private:
    QList<DateText> m_dates;
};
