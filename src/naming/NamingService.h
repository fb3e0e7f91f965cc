#pragma once

#include <QString>

// Shoot-folder naming. For now it offers the cleaner that makes any text safe as a folder name.
class NamingService {
public:
    // Makes the text safe as one folder name: trimmed, line feeds as spaces, no double quotes, "/"
    // and ":" as "-", no control characters, no leading full stops, at most 80 characters. The
    // result may be empty.
    static QString cleanFolderName(const QString &text);
};
