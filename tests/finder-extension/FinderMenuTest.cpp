// The "Tarnwick" menu and its items with a recorded desktop: which items the family's
// applications bring, where the organise sections come from, which folder or items a choice
// sends, and that nothing is sent when it cannot be sent unchanged.

#include "finder-extension/FinderMenu.h"

#include "finder-extension/HandOffUrls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace finder;
using Action = FinderMenu::Action;

// The Environment hooks read and write this fixture's fields, so a test sets installed and shared,
// then calls menu() or perform(), then checks opened and sharedReads. The lambdas capture this, so
// an environment must not outlive its fixture.
struct FinderMenuTest : ::testing::Test {
    QStringList installed;
    std::optional<QStringList> shared;
    // Counts calls to the settings reader, so a test can show the shared list is not read when the
    // social application is absent.
    int sharedReads = 0;
    QStringList opened;
    QTemporaryDir dir;

    // Each call builds a fresh Environment, but its hooks look at the fixture's fields when they
    // run, so changing installed after a FinderMenu is built changes what that menu sees.
    FinderMenu::Environment environment()
    {
        FinderMenu::Environment recorded;
        recorded.isInstalled = [this](const QString &id) { return installed.contains(id); };
        recorded.readOrganiseSections = [this] {
            ++sharedReads;
            // Returns shared as it is at the time of the call; std::nullopt plays a missing or
            // refused settings file.
            return shared;
        };
        // Records each URL in the order perform() sends it instead of launching anything.
        recorded.open = [this](const QString &url) { opened << url; };
        return recorded;
    }

    // The menu as "title/action/tag", a separator as "-".
    static QStringList describe(const QList<FinderMenu::MenuItem> &menu)
    {
        // A separator prints as "-" without its title or tag being looked at; any other item
        // becomes, for example, "Add to Organise: Blog/add-to-social/2" for the third section.
        QStringList lines;
        for (const FinderMenu::MenuItem &item : menu)
            lines << (item.separator ? QStringLiteral("-")
                                     : QStringLiteral("%1/%2/%3")
                                           .arg(item.title, FinderMenu::commandWord(item.action))
                                           .arg(item.tag));
        return lines;
    }

    // Creates a folder (with parents) or an empty file under the temporary folder and returns its
    // path in the local 8-bit encoding, the byte form a Selection holds.
    QByteArray make(const QString &name, bool folder)
    {
        const QString path = dir.filePath(name);
        if (folder) {
            EXPECT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return QFile::encodeName(path);
    }
};

TEST_F(FinderMenuTest, HoldsTheCopyItemsAndWhatTheFamilysApplicationsBring)
{
    // shared is set although the social application is absent, so the check on sharedReads below
    // shows the list is not read at all.
    shared = QStringList{"Weddings", "Portraits"};
    FinderMenu menu(environment());
    // With nothing installed only the two copy items remain, each with tag 0.
    EXPECT_EQ(describe(menu.menu()),
              (QStringList{"Copy from here/copy-from/0", "Copy to here/copy-to/0"}));
    EXPECT_EQ(sharedReads, 0) << "the shared list is not read without Tarnwick Social";

    // The same menu object is asked again; the view adds a separator and then its single item.
    installed = {"tarnwick-view"};
    EXPECT_EQ(describe(menu.menu()),
              (QStringList{"Copy from here/copy-from/0", "Copy to here/copy-to/0", "-",
                           "Add to Tarnwick View/add-to-view/0"}));

    installed = {"tarnwick-social"};
    // With no shared list the section items use four built-in sections, tagged 0 to 3 by position,
    // and the edit item follows them.
    shared.reset();
    EXPECT_EQ(describe(menu.menu()),
              (QStringList{"Copy from here/copy-from/0", "Copy to here/copy-to/0", "-",
                           "Add to Organise: Social Media/add-to-social/0",
                           "Add to Organise: Competition/add-to-social/1",
                           "Add to Organise: Blog/add-to-social/2",
                           "Add to Organise: Misc/add-to-social/3",
                           "Edit in Tarnwick Social/edit-in-social/0"}));

    installed = {"tarnwick-view", "tarnwick-social"};
    shared = QStringList{"Weddings", "Portraits"};
    // With both installed, each application's group gets its own separator, the view's first.
    EXPECT_EQ(describe(menu.menu()),
              (QStringList{"Copy from here/copy-from/0", "Copy to here/copy-to/0", "-",
                           "Add to Tarnwick View/add-to-view/0", "-",
                           "Add to Organise: Weddings/add-to-social/0",
                           "Add to Organise: Portraits/add-to-social/1",
                           "Edit in Tarnwick Social/edit-in-social/0"}));

    // An empty or missing list later leaves the sections this run has.
    for (const std::optional<QStringList> &later :
         {std::optional(QStringList()), std::optional<QStringList>()}) {
        shared = later;
        menu.menu();
        // These are the sections read two calls earlier: once a list has been read, an empty or
        // missing list does not bring back the four built-in ones seen above.
        EXPECT_EQ(menu.socialSections(), (QStringList{"Weddings", "Portraits"}));
    }
}

TEST_F(FinderMenuTest, CopyHandOffsSendTheTargetFolder)
{
    const QByteArray folder = make(QStringLiteral("F"), true);
    const QByteArray first = make(QStringLiteral("F/A folder"), true);
    const QByteArray second = make(QStringLiteral("F/B"), true);
    const QByteArray file = make(QStringLiteral("F/a.jpg"), false);
    // Never created, so it plays an item that vanished between the selection and the click.
    const QByteArray gone = QFile::encodeName(dir.filePath(QStringLiteral("F/gone")));

    struct Case {
        const char *what;
        Selection selection;
        // The folder the copy and view hand-offs must carry, or std::nullopt when none of them may
        // send anything.
        std::optional<QByteArray> target;
    };
    // Only the first selected item can be the target, and only when it is an existing folder: in
    // {file, first} the later folder is passed over. Otherwise the folder the menu was opened in
    // is used, and without one there is no target.
    const QList<Case> cases = {
        {"a selected folder", {{first}, folder}, first},
        {"two folders: the first", {{first, second}, folder}, first},
        {"a file: the folder of the menu", {{file, first}, folder}, folder},
        {"a vanished item: the folder of the menu", {{gone}, folder}, folder},
        {"nothing selected: the folder of the menu", {{}, folder}, folder},
        {"nothing at all", {{}, std::nullopt}, std::nullopt},
        {"a file and no folder", {{file}, std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all cases, so earlier URLs are cleared here.
        opened.clear();
        FinderMenu menu(environment(), c.selection);
        EXPECT_EQ(menu.targetFolder(), c.target);
        menu.perform(Action::copyFromHere);
        menu.perform(Action::copyToHere);
        // Set before the view action is performed; it stays set for the later cases as well.
        installed = {"tarnwick-view"};
        menu.perform(Action::addToTarnwickView);
        // With no target, none of the three actions may open anything.
        if (!c.target) {
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        // The expected path comes from the same encodePath, so this checks that each hand-off
        // carries the target through it; only the scheme, host and key are fixed text.
        const QString path = encodePath(QString::fromUtf8(*c.target));
        EXPECT_EQ(opened, (QStringList{"tarnwick://copy-from?path=" + path,
                                       "tarnwick://copy-to?path=" + path,
                                       "tarnwickview://new-folio?path=" + path}));
    }
}

TEST_F(FinderMenuTest, SocialHandOffsSendEveryItemOrTheFolder)
{
    installed = {"tarnwick-social"};
    shared = QStringList{"Social Media", "Blog"};
    const QByteArray folder = make(QStringLiteral("F"), true);
    const QByteArray a = make(QStringLiteral("F/a.jpg"), false);
    const QByteArray sub = make(QStringLiteral("F/sub"), true);
    const QString root = QString::fromUtf8(folder);

    // A file and a folder are both sent as items: the social actions carry every selected item,
    // not one target folder.
    FinderMenu mixed(environment(), {{a, sub}, folder});
    // menu() reads the sections first; the tags given to perform() index that list.
    mixed.menu();
    mixed.perform(Action::addToTarnwickSocial, 0);
    mixed.perform(Action::editInTarnwickSocial);
    // A tag past the current sections sends nothing.
    mixed.perform(Action::addToTarnwickSocial, 2);
    mixed.perform(Action::addToTarnwickSocial, -1);
    // Tag 0 is "Social Media", whose space goes as %20; the paths follow in selection order, one
    // path= each, and keep their "/" unencoded, unlike the copy URLs. Tags 2 and -1 added nothing.
    EXPECT_EQ(opened,
              (QStringList{"tarnwicksocial://add?section=Social%20Media&path=" + root +
                               "/a.jpg&path=" + root + "/sub",
                           "tarnwicksocial://edit?path=" + root + "/a.jpg&path=" + root + "/sub"}));

    opened.clear();
    // With nothing selected, the menu's folder is the single path sent.
    FinderMenu background(environment(), {{}, folder});
    background.menu();
    background.perform(Action::addToTarnwickSocial, 1);
    EXPECT_EQ(opened, (QStringList{"tarnwicksocial://add?section=Blog&path=" + root}));

    opened.clear();
    // An empty Selection has neither items nor a folder, so neither social action sends anything.
    FinderMenu nowhere(environment(), {});
    nowhere.menu();
    nowhere.perform(Action::editInTarnwickSocial);
    nowhere.perform(Action::addToTarnwickSocial, 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FinderMenuTest, ASectionItemOfAListThatChangedHandsOffNothing)
{
    installed = {"tarnwick-social"};
    const QByteArray folder = make(QStringLiteral("F"), true);
    const QString root = QString::fromUtf8(folder);
    shared = QStringList{"Portfolio", "Blog", "Prints"};
    // A temporary FinderMenu builds the list; the items are kept by value after it is gone.
    const QList<FinderMenu::MenuItem> built = FinderMenu(environment()).menu();
    // Index 4: two copy items, a separator, then Portfolio at 3 and Blog at 4; the view is not
    // installed, so there is no view item or second separator.
    const FinderMenu::MenuItem blog = built.at(4);
    ASSERT_EQ(blog.title, QStringLiteral("Add to Organise: Blog"));
    ASSERT_EQ(blog.tag, 1);
    // Every section item carries the digest of the whole list, so a later click can tell whether
    // the list it was built from has changed.
    EXPECT_EQ(blog.sections, FinderMenu::sectionsDigest({"Portfolio", "Blog", "Prints"}));
    EXPECT_EQ(built.at(3).sections, blog.sections) << "every section item carries its list";
    // Index 0 is a copy item, and items that name no section carry an empty digest.
    EXPECT_TRUE(built.at(0).sections.isEmpty());

    // The same list: the item's section goes.
    FinderMenu same(environment(), {{}, folder});
    same.menu();
    // A new FinderMenu reading the same list finds the digest matching and sends Blog for tag 1.
    same.perform(Action::addToTarnwickSocial, blog.tag, blog.sections);
    EXPECT_EQ(opened, (QStringList{"tarnwicksocial://add?section=Blog&path=" + root}));

    // "Portfolio" dropped, or the list gone back to the defaults, or no digest at all: nothing.
    opened.clear();
    for (const std::optional<QStringList> &later :
         {std::optional(QStringList{"Blog", "Prints"}), std::optional<QStringList>()}) {
        // With "Portfolio" dropped, tag 1 would now name "Prints"; with no list, the built-in
        // sections would give it yet another name. The digest keeps either click from sending a
        // section the item did not show.
        shared = later;
        FinderMenu changed(environment(), {{}, folder});
        changed.menu();
        changed.perform(Action::addToTarnwickSocial, blog.tag, blog.sections);
        changed.perform(Action::addToTarnwickSocial, blog.tag, QString());
    }
    // The message lists whatever was sent, one URL per line.
    EXPECT_TRUE(opened.isEmpty()) << opened.join('\n').toStdString();

    // Lists that differ only in how their texts are cut read differently; a digest is hex.
    EXPECT_NE(FinderMenu::sectionsDigest({"a b", "c"}), FinderMenu::sectionsDigest({"a", "b c"}));
    // The count of entries counts too: a repeated section changes the digest.
    EXPECT_NE(FinderMenu::sectionsDigest({"Blog"}), FinderMenu::sectionsDigest({"Blog", "Blog"}));
    const QString digest = FinderMenu::sectionsDigest({"\"$(id)\" %F"});
    // 16 lowercase hex digits whatever the sections hold, which is why the menu files can write it
    // unquoted after --sections=.
    EXPECT_EQ(digest.size(), 16);
    EXPECT_TRUE(std::all_of(digest.cbegin(), digest.cend(), [](QChar c) {
        return QStringLiteral("0123456789abcdef").contains(c);
    }));
}

TEST_F(FinderMenuTest, APathThatIsNotUtf8IsNotHandedOffAtAll)
{
    installed = {"tarnwick-view", "tarnwick-social"};
    const QByteArray folder = make(QStringLiteral("F"), true);
    // A lone \xe9 byte is not valid UTF-8; the folder is made through mkdir with the raw bytes, so
    // no Qt conversion touches the name.
    const QByteArray latin1 = folder + "/Caf\xe9";
    ASSERT_EQ(::mkdir(latin1.constData(), 0700), 0) << errno;
    const QByteArray good = make(QStringLiteral("F/good.jpg"), false);

    // The folder itself, the menu's folder, or one of several items: nothing goes.
    const QList<Selection> selections = {
        {{latin1}, folder}, {{}, latin1}, {{latin1 + "/x.jpg"}, latin1}};
    // shared is never set here, so the social items use the built-in sections and tag 0 is valid;
    // anything refused is refused for its path alone.
    for (const Selection &selection : selections) {
        FinderMenu menu(environment(), selection);
        menu.menu();
        for (const Action action : {Action::copyFromHere, Action::copyToHere,
                                    Action::addToTarnwickView, Action::editInTarnwickSocial})
            menu.perform(action);
        menu.perform(Action::addToTarnwickSocial, 0);
    }
    FinderMenu mixed(environment(), {{good, latin1}, folder});
    // One bad item among good ones refuses the whole URL rather than dropping that item; the edit
    // action needs no sections, so menu() is not called first.
    mixed.perform(Action::editInTarnwickSocial);
    EXPECT_TRUE(opened.isEmpty()) << opened.join('\n').toStdString();

    // A file whose name is not UTF-8 still targets its (UTF-8) folder unchanged.
    const QByteArray file = folder + "/\xff.jpg";
    // The file is never created and is not an existing folder, so the copy target is the menu's
    // folder, whose name is valid; the bad bytes are never encoded.
    FinderMenu copy(environment(), {{file}, folder});
    copy.perform(Action::copyFromHere);
    EXPECT_EQ(opened,
              (QStringList{"tarnwick://copy-from?path=" + encodePath(QString::fromUtf8(folder))}));
    ::rmdir(latin1.constData()); // QTemporaryDir cannot name it
}

} // namespace
