/*
 * Turns the menu helper's arguments into a Command: the first word picks the action, add-to-social
 * then takes a section index, and the rest are options up to "--" followed by items. Every item
 * and the folder pass through localPath, which turns absolute paths, paths under the working
 * folder and local file URIs into cleaned absolute byte paths, so a parsed command holds only
 * absolute paths.
 */
#include "finder-extension/CommandLine.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace finder {

namespace {

constexpr char folderOption[] = "--folder=";
constexpr char sectionsOption[] = "--sections=";

// Lexical, on bytes: "." and empty steps go, ".." takes the step before it; "/" stays "/".
QByteArray cleanPath(const QByteArray &path)
{
    // "/a/./b/../c//" gives "/a/c"; ".." at the root is dropped, so "/.." gives "/".
    QList<QByteArray> steps;
    for (const QByteArray &step : path.split('/')) {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == "..") {
            if (!steps.isEmpty())
                steps.removeLast();
            continue;
        }
        steps << step;
    }
    return '/' + steps.join('/');
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // Inputs are cleaned absolute paths: "/a/b" gives "/a", and "/a", its slash at 0, gives "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// "scheme://": no relative path a file manager gives holds "//", so this is a URI.
bool isUri(const QByteArray &argument)
{
    const qsizetype separator = argument.indexOf("://");
    if (separator <= 0 || !std::isalpha(static_cast<unsigned char>(argument.at(0))))
        return false;
    return std::all_of(argument.cbegin(), argument.cbegin() + separator, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

std::optional<int> sectionIndex(const QByteArray &argument)
{
    bool ok = false;
    const int index = argument.toInt(&ok);
    // A leading '+' is refused so the index cannot be written "+3"; a missing argument arrives
    // empty and fails too.
    if (!ok || index < 0 || argument.startsWith('+'))
        return std::nullopt;
    return index;
}

} // namespace

std::optional<QByteArray> localPath(const QByteArray &argument, const QByteArray &workingDirectory)
{
    if (argument.startsWith("file://")) {
        const QByteArray rest = argument.mid(7);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return std::nullopt;
        const QByteArray host = rest.left(slash);
        if (!host.isEmpty() && host != "localhost")
            return std::nullopt;
        return cleanPath(QByteArray::fromPercentEncoding(rest.mid(slash)));
    }
    if (isUri(argument))
        return std::nullopt; // another scheme: nothing there has a local path
    if (argument.startsWith('/'))
        return cleanPath(argument);
    if (argument.isEmpty() || !workingDirectory.startsWith('/'))
        return std::nullopt;
    return cleanPath(workingDirectory + '/' + argument);
}

std::optional<Command> parseCommand(const QList<QByteArray> &arguments,
                                    const QByteArray &workingDirectory)
{
    Command command;
    // Only the lone word install is the install command; install with further arguments is looked
    // up as an action word.
    if (arguments == QList<QByteArray>{"install"}) {
        command.install = true;
        return command;
    }
    if (arguments.isEmpty())
        return std::nullopt;
    const std::optional<FinderMenu::Action> action =
        FinderMenu::actionForWord(QString::fromLatin1(arguments.first()));
    if (!action)
        return std::nullopt;
    command.action = *action;

    qsizetype next = 1;
    if (*action == FinderMenu::Action::addToTarnwickSocial) {
        const std::optional<int> index = sectionIndex(arguments.value(next));
        if (!index)
            return std::nullopt;
        command.tag = *index;
        // An engaged but empty digest lets --sections= be accepted below; for other actions it
        // stays none, so that option fails the parse as unknown.
        command.sections = QString();
        ++next;
    }

    std::optional<QByteArray> folder;
    bool itemsOnly = false;
    // Before "--" a later --folder replaces an earlier one; after it every argument, even one
    // starting with '-', is an item, and any item without a local path fails the whole command.
    for (; next < arguments.size(); ++next) {
        const QByteArray &argument = arguments.at(next);
        if (!itemsOnly && argument == "--") {
            itemsOnly = true;
        } else if (!itemsOnly && command.sections && argument.startsWith(sectionsOption)) {
            command.sections = QString::fromLatin1(argument.mid(sizeof(sectionsOption) - 1));
        } else if (!itemsOnly && argument.startsWith(folderOption)) {
            // An empty or remote folder leaves the guess from the items below.
            folder = localPath(argument.mid(sizeof(folderOption) - 1), workingDirectory);
        } else if (!itemsOnly && argument.startsWith('-')) {
            return std::nullopt;
        } else {
            const std::optional<QByteArray> item = localPath(argument, workingDirectory);
            if (!item)
                return std::nullopt;
            command.selection.selectedItems << *item;
        }
    }
    // Without a usable folder the first item's parent is taken; with no items the folder stays
    // none.
    if (!folder && !command.selection.selectedItems.isEmpty())
        folder = parentOf(command.selection.selectedItems.first());
    command.selection.targetedFolder = folder;
    return command;
}

} // namespace finder
