#pragma once

// Small text helpers the naming rules share. A character is a user-perceived character.

#include <QString>
#include <QStringList>

namespace namingtext {

// The text without any character of `set` at either end.
QString trimmedOf(const QString &text, const QString &set);

// The number of user-perceived characters.
qsizetype characterCount(const QString &text);

// The first `count` user-perceived characters (the whole text when it has fewer).
QString firstCharacters(const QString &text, qsizetype count);

// Each user-perceived character of the text, in order.
QStringList characters(const QString &text);

} // namespace namingtext
