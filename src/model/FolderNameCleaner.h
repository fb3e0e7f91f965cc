#pragma once

// The one rule that makes any text safe as a single folder name. The settings use it for the type
// subfolders and the naming service for every suggestion (as `NamingService::cleanFolderName`).

#include <QString>

// Trimmed, line feeds as spaces, no double quotes, "/" and ":" as "-", no control characters, no
// leading full stops, at most 80 characters and 255 bytes of UTF-8 (the file-name limit). The
// result may be empty.
QString cleanFolderName(const QString &text);
