// The Copy Files defaults tab: what it loads from each stored form, that the first change writes
// all eleven keys, and the folder rows.
#include "PresetsFixture.h"

#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/Toggle.h"
#include "ui/presets/CopyFilesSettings.h"

#include <QComboBox>
#include <QDir>
#include <QSpinBox>

using namespace presetstest;

namespace {

// The full set of keys that the first change on the tab must write.
const QStringList allKeys = {"copyFilesSource",     "copyFilesDestination", "copyFilesTypes",
                             "copyFilesVideo",      "copyFilesSpeedAuto",   "copyFilesConcurrent",
                             "copyFilesVerify",     "copyFilesOneAtATime",  "copyFilesOpenFinder",
                             "copyFilesNotify",     "copyFilesRemember"};

// Builds the tab on a fresh PresetWorld. The view is made with new and handed to Window, which
// shows it at the screenshot size.
struct Tab {
    PresetWorld world;
    std::unique_ptr<Window> window;
    CopyFilesSettings *view = nullptr;

    void build()
    {
        view = new CopyFilesSettings(world.settings);
        window = std::make_unique<Window>(view, QSize(560, 620));
    }
    // Reads the row's full path from the path label's tooltip, because the label text itself may
    // be shortened.
    QString path(const QString &row) const
    {
        return find<QWidget>(*view, row)->findChild<QLabel *>(QStringLiteral("path"))->toolTip();
    }
    // Collects only keys with the copyFiles prefix, so other keys in the world's store do not
    // count.
    QStringList storedKeys() const
    {
        QStringList keys;
        for (const QString &key : world.store.keys())
            if (key.startsWith(QStringLiteral("copyFiles")))
                keys.append(key);
        return keys;
    }
};

} // namespace

TEST(CopyFilesSettings, WithNoKeysShowsTheDefaultsAndWritesNothing)
{
    Tab tab;
    tab.build();
    // With nothing stored, both folder rows show "None".
    EXPECT_EQ(tab.path(QStringLiteral("defaultSource")), QStringLiteral("None"));
    EXPECT_EQ(tab.path(QStringLiteral("defaultDestination")), QStringLiteral("None"));
    EXPECT_EQ(find<QComboBox>(*tab.view, QStringLiteral("defaultFileTypes"))->currentText(),
              QStringLiteral("Everything"));
    // The video switch stays hidden for "Everything", and the stepper stays hidden while speed is
    // automatic.
    EXPECT_FALSE(find<Toggle>(*tab.view, QStringLiteral("includeVideo"))->isVisible());
    EXPECT_TRUE(find<Toggle>(*tab.view, QStringLiteral("speedAuto"))->isChecked());
    EXPECT_FALSE(find<QSpinBox>(*tab.view, QStringLiteral("concurrentFiles"))->isVisible());
    EXPECT_EQ(find<QComboBox>(*tab.view, QStringLiteral("verifyCopiesBy"))->currentText(),
              QStringLiteral("xxHash64 checksum (thorough + fast \u2014 the industry standard)"));
    for (const char *name : {"oneAtATime", "openFinder", "notify"})
        EXPECT_TRUE(find<Toggle>(*tab.view, QLatin1String(name))->isChecked()) << name;
    // The clear button is hidden while no folder is set.
    EXPECT_FALSE(find<QWidget>(*tab.view, QStringLiteral("defaultSource"))
                     ->findChild<QWidget *>(QStringLiteral("clear"))
                     ->isVisible());
    uitest::saveScreenshot(tab.window->window, QStringLiteral("copy-files-defaults"), QSize(560, 620));
    // Closing the window before the check shows that tearing down the tab writes nothing either.
    tab.window.reset();
    EXPECT_TRUE(tab.storedKeys().isEmpty());
}

TEST(CopyFilesSettings, TheFirstChangeWritesAllElevenKeys)
{
    Tab tab;
    tab.build();
    // One click writes all eleven keys; the untouched ones get their defaults, as the checks below
    // show.
    find<Toggle>(*tab.view, QStringLiteral("notify"))->click();
    QStringList stored = tab.storedKeys();
    stored.sort();
    QStringList expected = allKeys;
    expected.sort();
    EXPECT_EQ(stored, expected);
    const DefaultsStore &s = tab.world.store;
    EXPECT_EQ(s.boolValue(QStringLiteral("copyFilesNotify")), false);
    EXPECT_EQ(s.boolValue(QStringLiteral("copyFilesRemember")), true);
    EXPECT_EQ(s.stringValue(QStringLiteral("copyFilesTypes")), QStringLiteral("all"));
    EXPECT_EQ(s.integerValue(QStringLiteral("copyFilesConcurrent")), 4);
    EXPECT_EQ(s.stringValue(QStringLiteral("copyFilesVerify")), QStringLiteral("xxhash"));
    EXPECT_EQ(s.stringValue(QStringLiteral("copyFilesSource")), QString());
}

TEST(CopyFilesSettings, LoadsEachStoredFormByItsRule)
{
    struct Case {
        const char *key;
        QVariant stored;
        std::function<void(const CopyFilesDefaults &)> check;
    };
    // Concurrency is clamped to 1..16, and a string is ignored for the default of 4. An unknown or
    // empty verify mode gives xxhash. Values of the wrong type (string "false", integer 0, "yes",
    // an integer for types) are ignored in favour of the defaults.
    const Case cases[] = {
        {"copyFilesConcurrent", qint64(40), [](auto &d) { EXPECT_EQ(d.concurrent, 16); }},
        {"copyFilesConcurrent", qint64(0), [](auto &d) { EXPECT_EQ(d.concurrent, 1); }},
        {"copyFilesConcurrent", qint64(-5), [](auto &d) { EXPECT_EQ(d.concurrent, 1); }},
        {"copyFilesConcurrent", QStringLiteral("7"), [](auto &d) { EXPECT_EQ(d.concurrent, 4); }},
        {"copyFilesVerify", QStringLiteral("md5"), [](auto &d) { EXPECT_EQ(d.verify, VerifyMode::xxhash); }},
        {"copyFilesVerify", QString(), [](auto &d) { EXPECT_EQ(d.verify, VerifyMode::xxhash); }},
        {"copyFilesVerify", QStringLiteral("size"), [](auto &d) { EXPECT_EQ(d.verify, VerifyMode::size); }},
        {"copyFilesVerify", QStringLiteral("checksum"),
         [](auto &d) { EXPECT_EQ(d.verify, VerifyMode::checksum); }},
        {"copyFilesSpeedAuto", QStringLiteral("false"), [](auto &d) { EXPECT_TRUE(d.speedAuto); }},
        {"copyFilesSpeedAuto", false, [](auto &d) { EXPECT_FALSE(d.speedAuto); }},
        {"copyFilesNotify", qint64(0), [](auto &d) { EXPECT_TRUE(d.notify); }},
        {"copyFilesVideo", QStringLiteral("yes"), [](auto &d) { EXPECT_FALSE(d.video); }},
        {"copyFilesTypes", qint64(3), [](auto &d) { EXPECT_EQ(d.types, QStringLiteral("all")); }},
        {"copyFilesSource", QStringLiteral("/media/card"),
         [](auto &d) { EXPECT_EQ(d.source, QStringLiteral("/media/card")); }},
    };
    for (const Case &c : cases) {
        MemoryDefaultsStore store;
        store.setValue(QLatin1String(c.key), c.stored);
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        c.check(CopyFilesDefaults::load(store));
        // The store still holds only the one key, showing that loading wrote nothing back.
        EXPECT_EQ(store.keys().size(), 1); // loading writes nothing back
    }
}

TEST(CopyFilesSettings, ControlsShowHideAndStore)
{
    Tab tab;
    // 40 is stored before the tab is built, above the stepper's range.
    tab.world.store.setInteger(QStringLiteral("copyFilesConcurrent"), 40);
    tab.build();
    // Manual speed shows the stepper with the value brought into range.
    find<Toggle>(*tab.view, QStringLiteral("speedAuto"))->click();
    auto *stepper = find<QSpinBox>(*tab.view, QStringLiteral("concurrentFiles"));
    EXPECT_TRUE(stepper->isVisible());
    // Switching to manual shows the value clamped to 16 and stores that clamped value.
    EXPECT_EQ(stepper->value(), 16);
    EXPECT_EQ(tab.world.store.integerValue(QStringLiteral("copyFilesConcurrent")), 16);
    stepper->setValue(2);
    EXPECT_EQ(tab.world.store.integerValue(QStringLiteral("copyFilesConcurrent")), 2);

    auto *types = find<QComboBox>(*tab.view, QStringLiteral("defaultFileTypes"));
    auto *video = find<Toggle>(*tab.view, QStringLiteral("includeVideo"));
    QStringList texts;
    for (int i = 0; i < types->count(); ++i)
        texts.append(types->itemText(i));
    EXPECT_EQ(texts, (QStringList{"Everything", "RAW + JPG", "RAW only", "JPG only"}));
    types->setCurrentIndex(2);
    // activated is a signal of user choice that setCurrentIndex does not send, so the test sends
    // it to act as the user. Index 2 stores "raw".
    Q_EMIT types->activated(2);
    // A file-type choice other than Everything shows the video switch.
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(tab.world.store.stringValue(QStringLiteral("copyFilesTypes")), QStringLiteral("raw"));
    video->click();
    EXPECT_EQ(tab.world.store.boolValue(QStringLiteral("copyFilesVideo")), true);
    {
        // Built afresh from what was stored, so the switches stand still for the picture.
        CopyFilesSettings reloaded(tab.world.settings);
        // A tab built afresh from the store reads back the same values as the live one.
        EXPECT_EQ(reloaded.values(), tab.view->values());
        uitest::saveScreenshot(reloaded, QStringLiteral("copy-files-manual-raw"), QSize(560, 620));
    }
    types->setCurrentIndex(0);
    Q_EMIT types->activated(0);
    EXPECT_FALSE(video->isVisible());
    // Hiding the video switch keeps its stored value.
    EXPECT_EQ(tab.world.store.boolValue(QStringLiteral("copyFilesVideo")), true); // kept

    auto *verify = find<QComboBox>(*tab.view, QStringLiteral("verifyCopiesBy"));
    // Index 2 stores "checksum", which the box labels as SHA-256.
    verify->setCurrentIndex(2);
    Q_EMIT verify->activated(2);
    EXPECT_EQ(tab.world.store.stringValue(QStringLiteral("copyFilesVerify")),
              QStringLiteral("checksum"));
    EXPECT_EQ(verify->currentText(), QStringLiteral("SHA-256 checksum (paranoid)"));
}

TEST(CopyFilesSettings, FolderRowsChooseShowHomeAsTildeAndClear)
{
    // ScriptedDialogs answers folder dialogs in order, and nullopt acts as a cancel.
    uitest::ScriptedDialogs dialogs;
    Tab tab;
    tab.build();
    const QString chosen = QDir::homePath() +
                           QStringLiteral("/Pictures/Clients/2024/A very long folder name that "
                                          "will not fit in the row at all/Selects");
    auto *destination = find<QWidget>(*tab.view, QStringLiteral("defaultDestination"));
    dialogs.chooseNext(std::nullopt);
    destination->findChild<QAbstractButton *>(QStringLiteral("choose"))->click();
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(dialogs.requests().at(0).kind, uitest::ScriptedDialogs::Kind::OpenFolder);
    EXPECT_EQ(dialogs.requests().at(0).panel.title, QStringLiteral("Choose where transfers usually land"));
    // A cancelled dialog writes no key.
    EXPECT_TRUE(tab.storedKeys().isEmpty()); // cancelled: nothing changes

    dialogs.chooseNext(chosen);
    destination->findChild<QAbstractButton *>(QStringLiteral("choose"))->click();
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(tab.world.store.stringValue(QStringLiteral("copyFilesDestination")), chosen);
    // The tooltip shows the full path with the home folder replaced by a tilde.
    EXPECT_EQ(tab.path(QStringLiteral("defaultDestination")),
              QStringLiteral("~") + chosen.mid(QDir::homePath().size()));
    auto *shown = destination->findChild<QLabel *>(QStringLiteral("path"));
    // The visible text is elided in the middle, keeping the ~/ start and the last folder.
    EXPECT_TRUE(shown->text().contains(QChar(0x2026))); // shortened in the middle
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("~/")));
    EXPECT_TRUE(shown->text().endsWith(QStringLiteral("Selects")));
    auto *clear = destination->findChild<QAbstractButton *>(QStringLiteral("clear"));
    EXPECT_TRUE(clear->isVisible());
    uitest::saveScreenshot(tab.window->window, QStringLiteral("copy-files-long-path"), QSize(560, 620));
    clear->click();
    EXPECT_EQ(tab.path(QStringLiteral("defaultDestination")), QStringLiteral("None"));
    EXPECT_EQ(tab.world.store.stringValue(QStringLiteral("copyFilesDestination")), QString());
    // After clear, the row shows "None", the stored path is empty and the button hides again.
    EXPECT_FALSE(clear->isVisible());

    EXPECT_EQ(CopyFilesSettings::displayPath(QStringLiteral("/media/card")),
              QStringLiteral("/media/card"));
    // Only a path under home followed by a separator gets the tilde. A path that merely starts
    // with home's text stays whole.
    EXPECT_EQ(CopyFilesSettings::displayPath(QDir::homePath() + QStringLiteral("x")),
              QDir::homePath() + QStringLiteral("x")); // a sibling of home is not under it
}
