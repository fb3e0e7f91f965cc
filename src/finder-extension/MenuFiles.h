#pragma once

// The menu as the file managers read it, under the user's data folder:
//   Nautilus: one executable script per item in nautilus/scripts/Tarnwick/ (the folder is the
//             submenu, a script's file name its title);
//   Dolphin:  the service menu kio/servicemenus/tarnwick-finder.desktop, submenu "Tarnwick";
//   Nemo:     one action per item, nemo/actions/tarnwick-finder-NNN.nemo_action.
// Each item calls tarnwick-finder with its action, the selection and the folder. Titles only ever
// appear as titles, escaped for the file they are in. Separators are left out: Nautilus scripts
// and Nemo actions have none, and Dolphin gathers a service menu's separators in one place (and a
// valid desktop entry may not name one).

#include "finder-extension/FinderMenu.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace finder {

struct MenuFile {
    QString path; // relative to the user's data folder
    QByteArray content;
    bool executable = false;

    bool operator==(const MenuFile &) const = default;
};

QList<MenuFile> nautilusScripts(const QList<FinderMenu::MenuItem> &menu, const QString &program);
MenuFile dolphinServiceMenu(const QList<FinderMenu::MenuItem> &menu, const QString &program);
QList<MenuFile> nemoActions(const QList<FinderMenu::MenuItem> &menu, const QString &program);
QList<MenuFile> menuFiles(const QList<FinderMenu::MenuItem> &menu, const QString &program);

// Writes the files that changed (atomically) and removes the ones of an earlier run that are no
// longer part of the menu. False when a file could not be written.
bool installMenuFiles(const QString &dataHome, const QList<MenuFile> &files);

} // namespace finder
