// tarnwick-finder's command line as the three file managers fill it in: absolute paths (Dolphin,
// Nemo), paths relative to the working folder with the folder's URI (Nautilus), file URIs.

#include "finder-extension/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using namespace finder;
using Action = FinderMenu::Action;

// Each case lists the arguments after the program name, then the expected action, tag, items and
// targeted folder. The cases cover these rules: "--" ends the options, so a later "--" or "-x.jpg"
// is an item. Trailing slashes and dot segments are removed. Relative items are joined to the
// working folder.
TEST(CommandLine, ReadsTheActionTheFolderAndTheItems)
{
    struct Case {
        const char *what;
        QList<QByteArray> arguments;
        Action action;
        int tag;
        QList<QByteArray> items;
        std::optional<QByteArray> folder;
    };
    // The working folder contains a space, which must survive both as a plain path and
    // percent-encoded in --folder.
    const QByteArray cwd = "/home/anna/Shoot 5";
    // Percent escapes in --folder and in file URIs decode to raw bytes, even ones that are not
    // valid UTF-8. A --folder that is not a file URI gives way to the items' folder. Without
    // --folder, the folder comes from the first item: /media here, not /a. An empty --folder with
    // no items gives no folder.
    const QList<Case> cases = {
        {"Dolphin, a selection",
         {"copy-from", "--", "/media/card/DCIM", "/media/card/a.jpg"},
         Action::copyFromHere,
         0,
         {"/media/card/DCIM", "/media/card/a.jpg"},
         "/media/card"},
        {"Dolphin, the background of the root",
         {"copy-to", "--", "/"},
         Action::copyToHere,
         0,
         {"/"},
         "/"},
        {"Nemo",
         {"add-to-social", "2", "--folder=/media/card", "--", "/media/card/DCIM/"},
         Action::addToTarnwickSocial,
         2,
         {"/media/card/DCIM"},
         "/media/card"},
        {"Nemo, nothing selected",
         {"add-to-view", "--folder=/a b", "--", "/a b"},
         Action::addToTarnwickView,
         0,
         {"/a b"},
         "/a b"},
        {"Nautilus, relative names",
         {"edit-in-social", "--folder=file:///home/anna/Shoot%205", "--", "a.jpg", "-x.jpg", "--",
          "sub/./../b.jpg"},
         Action::editInTarnwickSocial,
         0,
         {cwd + "/a.jpg", cwd + "/-x.jpg", cwd + "/--", cwd + "/b.jpg"},
         cwd},
        {"Nautilus, the background",
         {"copy-from", "--folder=file:///home/anna/Caf%C3%A9", "--"},
         Action::copyFromHere,
         0,
         {},
         "/home/anna/Caf\xc3\xa9"},
        {"Nautilus, a remote folder: the items' folder",
         {"copy-from", "--folder=sftp://host/x", "--", "/x/y"},
         Action::copyFromHere,
         0,
         {"/x/y"},
         "/x"},
        {"Nautilus outside a folder",
         {"copy-from", "--folder=", "--"},
         Action::copyFromHere,
         0,
         {},
         std::nullopt},
        {"file URIs, localhost, bytes kept",
         {"copy-to", "--", "file://localhost/media/Caf%E9", "file:///a/%2Fb"},
         Action::copyToHere,
         0,
         {"/media/Caf\xe9", "/a/b"},
         "/media"},
    };
    for (const Case &c : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        const std::optional<Command> command = parseCommand(c.arguments, cwd);
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->install);
        EXPECT_EQ(command->action, c.action);
        EXPECT_EQ(command->tag, c.tag);
        EXPECT_EQ(command->selection.selectedItems, c.items);
        EXPECT_EQ(command->selection.targetedFolder, c.folder);
    }
}

TEST(CommandLine, ASectionItemCarriesTheDigestOfItsList)
{
    // sections is engaged only for add-to-social. It holds the --sections text when given and an
    // empty string when not; for copy-from it is nullopt.
    const auto sections = [](const QList<QByteArray> &arguments) {
        const std::optional<Command> command = parseCommand(arguments, "/home/anna");
        EXPECT_TRUE(command) << arguments.join(' ').toStdString();
        // A refused command also yields nullopt here, after EXPECT_TRUE has already reported the
        // failure.
        return command ? command->sections : std::nullopt;
    };
    EXPECT_EQ(sections({"add-to-social", "1", "--sections=0123456789abcdef", "--folder=/a", "--",
                        "/a/b"}),
              QStringLiteral("0123456789abcdef"));
    // A menu written before the digest: one that matches no list.
    EXPECT_EQ(sections({"add-to-social", "1", "--", "/a/b"}), QString());
    EXPECT_EQ(sections({"copy-from", "--", "/a/b"}), std::nullopt);
    // After "--" it is an item like any other.
    const std::optional<Command> item =
        parseCommand({"add-to-social", "1", "--", "--sections=x"}, "/home/anna");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sections, QString());
    EXPECT_EQ(item->selection.selectedItems, QList<QByteArray>{"/home/anna/--sections=x"});
}

TEST(CommandLine, RefusesOtherShapesAndItemsThatAreNotLocal)
{
    // A bare install parses, with install set; any argument after it is refused.
    EXPECT_TRUE(parseCommand({"install"}, "/")->install);
    // Refused shapes: no arguments, and install with an extra word. Also an unknown action, and
    // add-to-social with no tag or with a negative or non-numeric tag. Also an unknown option, and
    // items that are remote URIs or file URIs naming another host, even beside local items.
    // Finally, --sections given to an action that takes no tag.
    const QList<QList<QByteArray>> refused = {
        {},
        {"install", "now"},
        {"copy"},
        {"add-to-social", "--", "/a"},
        {"add-to-social", "-1", "--", "/a"},
        {"add-to-social", "x", "--", "/a"},
        {"copy-from", "--verbose", "--", "/a"},
        {"copy-from", "--", "sftp://host/a"},
        {"copy-from", "--", "file://otherhost/a"},
        {"copy-from", "--", "/a", "smb://host/b"},
        {"copy-from", "--sections=0123456789abcdef", "--", "/a"},
    };
    for (const QList<QByteArray> &arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_FALSE(parseCommand(arguments, "/home/anna"));
    }
    // Relative items need a working folder.
    EXPECT_FALSE(parseCommand({"copy-from", "--", "a.jpg"}, QByteArray()));
}

} // namespace
