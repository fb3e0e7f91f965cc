// tarnwick-finder: the file-manager side of Tarnwick Copy. It stands apart from the application
// and reaches it, and the family's other applications, only through the URLs it asks the desktop
// to open. Every run also rewrites the installed menus, so they follow the family's applications
// and organise sections. A hand-off that cannot be made fails silently, as menus do.

#include "finder-extension/CommandLine.h"
#include "finder-extension/FinderMenu.h"
#include "finder-extension/MenuFiles.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr char usage[] =
    "usage: tarnwick-finder install\n"
    "       tarnwick-finder copy-from|copy-to|add-to-view|edit-in-social [--folder=FOLDER] [--] "
    "[ITEM...]\n"
    "       tarnwick-finder add-to-social SECTION [--folder=FOLDER] [--] [ITEM...]\n";

// As bytes: a folder whose name is not UTF-8 must not be repaired on its way in.
QByteArray workingDirectory()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof(buffer)) ? QByteArray(buffer) : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    QCoreApplication app(argc, argv);

    const std::optional<finder::Command> command =
        finder::parseCommand(arguments, workingDirectory());
    if (!command) {
        std::fputs(usage, stderr);
        return 2;
    }

    finder::FinderMenu menu(finder::FinderMenu::Environment::live(), command->selection);
    const QList<finder::FinderMenu::MenuItem> items = menu.menu();
    if (!command->install)
        menu.perform(command->action, command->tag, command->sections);

    const bool written = finder::installMenuFiles(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        finder::menuFiles(items, QCoreApplication::applicationFilePath()));
    if (command->install && !written) {
        std::fputs("tarnwick-finder: the file-manager menus could not all be written\n", stderr);
        return 1;
    }
    return 0;
}
