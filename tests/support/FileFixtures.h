#pragma once

// Files the engine tests write and read back: a file written whole (the test fails if it cannot
// be), its bytes read back, and bytes that differ from file to file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

inline constexpr qint64 MiB = 1024 * 1024;

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ from file to file (a fixed sequence for each seed).
inline QByteArray content(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2166136261u ^ quint32(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace testsupport
