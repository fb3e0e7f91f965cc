#pragma once

// The text rules that make a shoot's name pieces into one safe folder name: the cleaner, the
// user's excluded words and characters, and the folder-name template.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class DefaultsStore;

// The user's excluded words and characters, read from the two user-defaults keys that the
// settings write when the user edits them.
struct NameExclusions {
    // "excludedNameWords" split at every space and comma; absent gives none.
    QStringList words;
    // Each character of "excludedNameCharacters"; absent gives apostrophe, ampersand and hyphen.
    QString characters = QStringLiteral("'&-");

    static NameExclusions fromDefaults(const DefaultsStore &defaults);
    // From the application's settings store.
    static NameExclusions current();
};

class FolderNameFormatter {
public:
    // Makes the text safe as one folder name: trimmed, line feeds as spaces, no double quotes, "/"
    // and ":" as "-", no control characters, no leading full stops, at most 80 characters and
    // 255 bytes of UTF-8 (the file-name limit). The result may be empty.
    static QString cleanFolderName(const QString &text);

    // The text without the excluded words, matched whole (ASCII letters and digits fence a word)
    // and ignoring case; the spaces around a removed word stay.
    static QString removeExcludedWords(const QString &text);
    static QString removeExcludedWords(const QString &text, const QStringList &words);
    // One value as it goes into a folder name: without the excluded words and characters, runs
    // of white space closed to one space, trimmed. Not shortened and not cleaned as a folder name.
    static QString withoutExclusions(const QString &value, const NameExclusions &exclusions);

    // The template with "{name}", "{date}", "{type}" and each extra's "{label}" filled in,
    // separators tidied and the result cleaned. Falls back to the date when nothing is left.
    static QString formatFolderName(const QString &folderTemplate, const QString &name,
                                    const QDateTime &date, const std::optional<QString> &type,
                                    const QMap<QString, QString> &extras);
    static QString formatFolderName(const QString &folderTemplate, const QString &name,
                                    const QDateTime &date, const std::optional<QString> &type,
                                    const QMap<QString, QString> &extras,
                                    const NameExclusions &exclusions);
};
