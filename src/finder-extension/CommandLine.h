#pragma once

// tarnwick-finder's command line, as the installed menus call it:
//
//   tarnwick-finder install
//   tarnwick-finder ACTION [SECTION] [--sections=DIGEST] [--folder=FOLDER] [--] [ITEM...]
//
// ACTION is one of the words of FinderMenu::commandWord; SECTION, the index of an organise
// section, and DIGEST, FinderMenu::sectionsDigest of the list it counts in, follow add-to-social
// only (a menu written before the digest existed gives none, and hands off nothing). FOLDER is the folder the menu was opened in and each ITEM a
// selected entry: an absolute path, a path relative to the working folder (Nautilus passes those)
// or a file:// URI. Arguments stay bytes throughout, as the file system names them.

#include "finder-extension/FinderMenu.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace finder {

struct Command {
    bool install = false;
    FinderMenu::Action action = FinderMenu::Action::copyFromHere;
    int tag = 0;
    // add-to-social: the digest its menu item carries, empty when it carries none; none for the
    // other actions.
    std::optional<QString> sections;
    Selection selection;
};

// None for a command line of another shape, or an item that names no local path.
std::optional<Command> parseCommand(const QList<QByteArray> &arguments,
                                    const QByteArray &workingDirectory);

// The local path an argument names, cleaned; none for a URI of another scheme or host, or a
// relative path without a working folder.
std::optional<QByteArray> localPath(const QByteArray &argument, const QByteArray &workingDirectory);

} // namespace finder
