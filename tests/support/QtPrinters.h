#pragma once

// Readable failure messages: a QString shown as its quoted text rather than as bytes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
