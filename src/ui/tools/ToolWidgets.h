#pragma once

// The desktop actions the tool views share (open a file, show a folder), behind one seam that
// tests replace.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace tooldesktop {
using Handler = std::function<void(const QUrl &)>;
// Opens a file with its default application.
void open(const QUrl &file);
// Shows a folder (selected) in the file manager.
void reveal(const QUrl &folder);
// Replaces the two actions; empty handlers restore the desktop's own.
void setHandlers(Handler open, Handler reveal);
} // namespace tooldesktop
