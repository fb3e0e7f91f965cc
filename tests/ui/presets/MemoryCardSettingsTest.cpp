// The presets pane: the list, the default badge, making a default, deleting, creating, exporting
// and importing, and the switch to the editor and back.
#include "PresetsFixture.h"

#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "model/PresetFile.h"
#include "ui/presets/MemoryCardSettings.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace presetstest;

namespace {

// Holds one presets pane on the fixture world, shown in a Window. Members are initialised in
// declaration order, so world must come before view, which is built from its settings, state and
// pane factory, and view must come before window, which is given it.
struct CardPane {
    PresetWorld world;
    MemoryCardSettings *view = new MemoryCardSettings(world.settings, world.state,
                                                       world.paneFactory());
    Window window{view};

    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(*view, name); }
    // The button `name` in the row of the preset `preset`.
    QAbstractButton *rowButton(const QString &preset, const QString &name) const
    {
        for (QWidget *row : view->findChildren<QWidget *>(QStringLiteral("presetRow")))
            if (row->isVisible() && row->property("presetName").toString() == preset)
                return row->findChild<QAbstractButton *>(name);
        return nullptr;
    }
    // Settles after the click so that the pane's rebuild has run before the test reads it.
    void click(QAbstractButton *b)
    {
        // An ASSERT in a helper ends only this function, not the calling test, but the failure is
        // still recorded.
        ASSERT_NE(b, nullptr);
        b->click();
        settle();
    }
};

} // namespace

// With an empty world the pane shows the empty-state label and no rows, and both the New preset
// and Import buttons are still present.
TEST(MemoryCardSettings, WithNoPresetsShowsTheEmptyTextAndTheButtons)
{
    CardPane pane;
    auto *empty = find<QLabel>(*pane.view, QStringLiteral("noPresetsText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(),
              QStringLiteral("No presets yet. Run the wizard from the home screen, or create one "
                             "here."));
    EXPECT_TRUE(rows(*pane.view).isEmpty());
    ASSERT_NE(pane.button(QStringLiteral("newPreset")), nullptr);
    EXPECT_EQ(pane.button(QStringLiteral("newPreset"))->text(), QStringLiteral("New preset…"));
    EXPECT_EQ(pane.button(QStringLiteral("importPreset"))->toolTip(),
              QStringLiteral("Add a preset from an exported XML file"));
    // Saves a 560 by 560 image of the whole window under the name presets-empty.
    uitest::saveScreenshot(pane.window.window, QStringLiteral("presets-empty"), QSize(560, 560));
}

// The badge appears only when activePresetName equals a preset's name exactly. A name matching no
// preset, or one that differs only in letter case, leaves every row without a badge and every row
// keeps its Make default button.
TEST(MemoryCardSettings, BadgeFollowsTheDefaultByExactName)
{
    CardPane pane;
    pane.world.addPreset(QStringLiteral("Weddings"), QStringLiteral("/w"));
    pane.world.addPreset(QStringLiteral("Portraits"), QStringLiteral("/p"));
    settle();
    // rows yields (name, badged) pairs in display order, which here is the order the presets were
    // added.
    const QList<std::pair<QString, bool>> none = {{"Weddings", false}, {"Portraits", false}};
    EXPECT_EQ(rows(*pane.view), none); // no default at all
    // "Nobody" matches no preset, and "weddings" differs from "Weddings" only in its first
    // letter's case.
    for (const QString &active : {QStringLiteral("Nobody"), QStringLiteral("weddings")}) {
        pane.world.settings.set(sk::activePresetName, std::optional<QString>(active));
        settle();
        EXPECT_EQ(rows(*pane.view), none) << active.toStdString();
        EXPECT_NE(pane.rowButton(QStringLiteral("Weddings"), QStringLiteral("makeDefault")), nullptr);
    }
    // "Make default" moves the badge and makes the preset's values live at once.
    pane.click(pane.rowButton(QStringLiteral("Portraits"), QStringLiteral("makeDefault")));
    // Only the badge moves; the order of the rows stays as it was.
    EXPECT_EQ(rows(*pane.view), (QList<std::pair<QString, bool>>{{"Weddings", false},
                                                                  {"Portraits", true}}));
    // The live destinationPath is now "/p", the value Portraits was added with, so making a preset
    // the default also applies its values.
    EXPECT_EQ(pane.world.settings.get(sk::destinationPath), QStringLiteral("/p"));
    // The default row has no Make default button, so rowButton finds nothing there.
    EXPECT_EQ(pane.rowButton(QStringLiteral("Portraits"), QStringLiteral("makeDefault")), nullptr);
    EXPECT_EQ(pane.rowButton(QStringLiteral("Portraits"), QStringLiteral("deletePreset"))->toolTip(),
              QStringLiteral("Delete this preset"));
    EXPECT_EQ(pane.rowButton(QStringLiteral("Portraits"), QStringLiteral("editPreset"))->toolTip(),
              QStringLiteral("Edit this preset's settings"));
    EXPECT_EQ(pane.rowButton(QStringLiteral("Portraits"), QStringLiteral("exportPreset"))->toolTip(),
              QStringLiteral("Export this preset as an XML file"));
    uitest::saveScreenshot(pane.window.window, QStringLiteral("presets-list"), QSize(560, 560));
}

// Deleting a preset that isn't the default leaves the default alone. Deleting the default unsets
// activePresetName, but the live values it applied stay in place.
TEST(MemoryCardSettings, DeletingTheDefaultLeavesNoDefaultAndTheLiveSettings)
{
    CardPane pane;
    pane.world.addPreset(QStringLiteral("A"), QStringLiteral("/a"));
    pane.world.addPreset(QStringLiteral("B"), QStringLiteral("/b"));
    // apply makes B the default and copies its values into the live settings, so destinationPath
    // becomes "/b".
    pane.world.settings.apply(*pane.world.presetNamed(QStringLiteral("B")));
    settle();
    pane.click(pane.rowButton(QStringLiteral("A"), QStringLiteral("deletePreset")));
    EXPECT_EQ(pane.world.settings.get(sk::activePresetName), QStringLiteral("B"));
    pane.click(pane.rowButton(QStringLiteral("B"), QStringLiteral("deletePreset")));
    EXPECT_EQ(pane.world.settings.get(sk::activePresetName), std::nullopt);
    // The key is removed from the store rather than kept with an empty value.
    EXPECT_FALSE(pane.world.store.contains(QStringLiteral("activePresetName")));
    EXPECT_EQ(pane.world.settings.get(sk::destinationPath), QStringLiteral("/b"));
    EXPECT_TRUE(rows(*pane.view).isEmpty());
    // The empty-state label comes back once the last row is gone.
    EXPECT_NE(find<QLabel>(*pane.view, QStringLiteral("noPresetsText")), nullptr);
}

// The typed name is trimmed, then numbered until it is free. "  Wedding  " trims to "Wedding",
// which is taken, as is "Wedding 2", so the result is "Wedding 3". The new preset becomes the
// default and opens in the editor.
TEST(MemoryCardSettings, CreatingTrimsFindsAFreeNameMakesItTheDefaultAndOpensIt)
{
    CardPane pane;
    pane.world.addPreset(QStringLiteral("Wedding"), QStringLiteral("/w"));
    pane.world.addPreset(QStringLiteral("Wedding 2"), QStringLiteral("/w2"));
    settle();
    pane.click(pane.button(QStringLiteral("newPreset")));
    EXPECT_TRUE(pane.view->showNewPreset());
    auto *field = find<QLineEdit>(*pane.view, QStringLiteral("newPresetName"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("New preset name (e.g. Wedding)"));
    auto *create = pane.button(QStringLiteral("createPreset"));
    // Create stays disabled while the name field is empty.
    EXPECT_FALSE(create->isEnabled());
    uitest::saveScreenshot(pane.window.window, QStringLiteral("presets-new-row"), QSize(560, 560));

    // Blank: disabled, and Return does nothing.
    field->setText(QStringLiteral(" \t "));
    // A name made only of spaces and tabs counts as blank, because it is judged after trimming.
    EXPECT_FALSE(create->isEnabled());
    // Return in a blank field creates nothing and leaves the new-preset row open.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(pane.world.names().size(), 2);
    EXPECT_TRUE(pane.view->showNewPreset());

    field->setText(QStringLiteral("  Wedding  "));
    EXPECT_TRUE(create->isEnabled());
    pane.click(create);
    const SettingsPreset *made = pane.world.presetNamed(QStringLiteral("Wedding 3"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pane.world.settings.get(sk::activePresetName), QStringLiteral("Wedding 3"));
    // Creating the preset also sets the state's edit id to the new preset's id, which switches the
    // pane from the list to the editor.
    EXPECT_EQ(pane.world.state.editPresetID(), made->id);
    EXPECT_FALSE(pane.view->showNewPreset());
    ASSERT_NE(pane.view->editor(), nullptr);
    EXPECT_EQ(pane.view->editor()->presetName(), QStringLiteral("Wedding 3"));
    EXPECT_TRUE(rows(*pane.view).isEmpty()); // the list is not built while editing
}

// Cancel hides the new-preset row but keeps the typed text in newPresetName, while reopening the
// row starts with an empty field. Return in the field creates the preset just as the button does.
TEST(MemoryCardSettings, ReturnCreatesAndCancelKeepsNothingForNextTime)
{
    CardPane pane;
    pane.click(pane.button(QStringLiteral("newPreset")));
    auto *field = find<QLineEdit>(*pane.view, QStringLiteral("newPresetName"));
    field->setText(QStringLiteral("Studio"));
    pane.click(pane.button(QStringLiteral("cancelNewPreset")));
    EXPECT_FALSE(pane.view->showNewPreset());
    EXPECT_EQ(pane.view->newPresetName(), QStringLiteral("Studio")); // kept until reopened
    pane.click(pane.button(QStringLiteral("newPreset")));
    field = find<QLineEdit>(*pane.view, QStringLiteral("newPresetName"));
    // The field is looked up again after each reopen rather than reusing the earlier pointer.
    EXPECT_TRUE(field->text().isEmpty());

    // A name another preset holds in another letter case gets a number, so neither is lost.
    pane.world.addPreset(QStringLiteral("studio"), QStringLiteral("/s"));
    settle();
    field = find<QLineEdit>(*pane.view, QStringLiteral("newPresetName"));
    field->setText(QStringLiteral("Studio"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // "Studio" counts as taken by "studio" even though the case differs, so the new preset becomes
    // "Studio 2". It is added after the existing one in store order.
    EXPECT_EQ(pane.world.names(), (QStringList{"studio", "Studio 2"}));
}

// The name button in a row opens the editor and applies that preset's values to the live settings.
// Edits made to the live settings are written back into the preset on Back. The list then shows
// Zoo badged, since there was no earlier default to restore.
TEST(MemoryCardSettings, EditorReplacesTheListAndBackShowsTheSavedPresetInPlace)
{
    CardPane pane;
    pane.world.addPreset(QStringLiteral("Zoo"), QStringLiteral("/z"));
    pane.world.addPreset(QStringLiteral("Alpha"), QStringLiteral("/a"));
    settle();
    // The preset's name in its row is itself a button, presetName, that opens the editor like
    // editPreset does.
    pane.click(pane.rowButton(QStringLiteral("Zoo"), QStringLiteral("presetName")));
    ASSERT_NE(pane.view->editor(), nullptr);
    EXPECT_TRUE(pane.view->editor()->isOpen());
    EXPECT_EQ(pane.world.settings.get(sk::destinationPath), QStringLiteral("/z"));
    // The edit goes to the live settings, not to the stored preset; the save on Back is what
    // carries it over.
    pane.world.settings.set(sk::destinationPath, QStringLiteral("/z-edited"));
    pane.click(find<QAbstractButton>(*pane.view, QStringLiteral("presetEditorBack")));
    // Back clears the edit id, and the pane drops its editor.
    EXPECT_EQ(pane.world.state.editPresetID(), std::nullopt);
    EXPECT_EQ(pane.view->editor(), nullptr);
    // Sorted into place by the save, and the default it was before (none) is not restored.
    EXPECT_EQ(rows(*pane.view), (QList<std::pair<QString, bool>>{{"Alpha", false}, {"Zoo", true}}));
    // The stored Zoo now holds the value edited in the live settings.
    EXPECT_EQ(pane.world.presetNamed(QStringLiteral("Zoo"))->destinationPath,
              QStringLiteral("/z-edited"));
}

// Hiding the pane while the editor is open saves the preset, which gives it a new id. The state
// keeps the old id, and showing the pane again shows the list instead of an editor.
TEST(MemoryCardSettings, LeavingTheTabSavesAndComingBackShowsTheList)
{
    CardPane pane;
    pane.world.addPreset(QStringLiteral("Zoo"), QStringLiteral("/z"));
    settle();
    pane.click(pane.rowButton(QStringLiteral("Zoo"), QStringLiteral("editPreset")));
    ASSERT_NE(pane.view->editor(), nullptr);
    const QUuid oldID = pane.world.presetNamed(QStringLiteral("Zoo"))->id;
    pane.view->hide(); // what a tab widget does to the page it leaves
    settle();
    // A save replaces the preset's id, so a changed id is the sign that a save happened.
    EXPECT_NE(pane.world.presetNamed(QStringLiteral("Zoo"))->id, oldID);
    EXPECT_EQ(pane.world.state.editPresetID(), oldID); // still set, naming nothing
    pane.view->show();
    settle();
    // With the stored edit id matching no preset, showing the pane again builds the list rather
    // than an editor.
    EXPECT_EQ(pane.view->editor(), nullptr);
    EXPECT_EQ(rows(*pane.view).size(), 1);
}

TEST(MemoryCardSettings, ExportWritesTheFileOrSaysWhyNot)
{
    // Each answer queued with chooseNext or pressNext is used, in order, by the next dialog the
    // pane opens. Every dialog shown is logged in requests().
    uitest::ScriptedDialogs dialogs;
    CardPane pane;
    const SettingsPreset preset = pane.world.addPreset(QStringLiteral("Wed/ding"), QStringLiteral("/w"));
    settle();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.xml"));

    // Cancelled: nothing written, nothing said.
    dialogs.chooseNext(std::nullopt);
    // The preset name holds a slash, which tests how the file name is suggested.
    pane.click(pane.rowButton(QStringLiteral("Wed/ding"), QStringLiteral("exportPreset")));
    uitest::ScriptedDialogs::settle();
    // Exactly one request means the cancelled save panel was followed by no alert.
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests().at(0).kind, uitest::ScriptedDialogs::Kind::SaveFile);
    EXPECT_EQ(dialogs.requests().at(0).panel.title, QStringLiteral("Export preset"));
    // The slash in "Wed/ding" becomes a hyphen and ".xml" is added, giving "Wed-ding.xml".
    EXPECT_EQ(dialogs.requests().at(0).panel.suggestedName, QStringLiteral("Wed-ding.xml"));
    EXPECT_FALSE(QFile::exists(path));

    dialogs.chooseNext(path);
    pane.click(pane.rowButton(QStringLiteral("Wed/ding"), QStringLiteral("exportPreset")));
    uitest::ScriptedDialogs::settle();
    // A successful export adds only its save panel, so there are two requests in all.
    EXPECT_EQ(dialogs.requests().size(), 2);
    const auto read = presetfile::read(path);
    ASSERT_TRUE(read.ok());
    // Reading the file back gives a preset equal to the one added, so the export round-trips.
    EXPECT_EQ(*read, preset);

    // The chosen path lies in a folder that doesn't exist, so writing fails. The queued OK answers
    // the alert that follows.
    dialogs.chooseNext(folder.filePath(QStringLiteral("missing/out.xml")));
    dialogs.pressNext(QStringLiteral("OK"));
    pane.click(pane.rowButton(QStringLiteral("Wed/ding"), QStringLiteral("exportPreset")));
    uitest::ScriptedDialogs::settle();
    // The third export adds its save panel at index 2 and its alert at index 3.
    ASSERT_EQ(dialogs.requests().size(), 4);
    EXPECT_EQ(dialogs.requests().at(3).kind, uitest::ScriptedDialogs::Kind::Alert);
    EXPECT_EQ(dialogs.requests().at(3).alert.text, QStringLiteral("Couldn't export the preset"));
    // The informative text carries the reason for the failure; only its presence is checked, not
    // its wording.
    EXPECT_FALSE(dialogs.requests().at(3).alert.informativeText.isEmpty());
}

// A cancelled import adds nothing. A valid file adds its preset at the end under a free name,
// "Wedding 2" because "Wedding" exists, and leaves the default alone. A file that isn't a preset
// export raises an alert and adds nothing.
TEST(MemoryCardSettings, ImportAppendsAFreeNamedPresetOrRefusesTheFile)
{
    uitest::ScriptedDialogs dialogs;
    CardPane pane;
    const SettingsPreset preset = pane.world.addPreset(QStringLiteral("Wedding"), QStringLiteral("/w"));
    pane.world.addPreset(QStringLiteral("Alpha"), QStringLiteral("/a"));
    pane.world.settings.set(sk::activePresetName, std::optional<QString>(QStringLiteral("Alpha")));
    settle();
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("Wedding.xml"));
    // write yields no value on success, so an empty optional means the file was written.
    ASSERT_EQ(presetfile::write(preset, good), std::nullopt);
    const QString bad = folder.filePath(QStringLiteral("bad.xml"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This is well-formed XML, but it isn't a preset export.
    file.write("<plist><array/></plist>");
    file.close();

    dialogs.chooseNext(std::nullopt);
    pane.click(pane.button(QStringLiteral("importPreset")));
    uitest::ScriptedDialogs::settle();
    EXPECT_EQ(dialogs.requests().at(0).kind, uitest::ScriptedDialogs::Kind::OpenFile);
    EXPECT_EQ(dialogs.requests().at(0).panel.title, QStringLiteral("Import preset"));
    // The cancelled open panel leaves the two presets as they were.
    EXPECT_EQ(pane.world.names().size(), 2);

    dialogs.chooseNext(good);
    pane.click(pane.button(QStringLiteral("importPreset")));
    uitest::ScriptedDialogs::settle();
    // The first settle lets the dialog finish; the second lets the pane rebuild its list after the
    // import.
    settle();
    // The imported preset is added after the existing ones and not sorted in among them.
    EXPECT_EQ(pane.world.names(), (QStringList{"Wedding", "Alpha", "Wedding 2"}));
    // The imported row carries no badge.
    EXPECT_EQ(rows(*pane.view).last(), (std::pair<QString, bool>{"Wedding 2", false}));
    // Importing doesn't change the default.
    EXPECT_EQ(pane.world.settings.get(sk::activePresetName), QStringLiteral("Alpha"));

    dialogs.chooseNext(bad);
    dialogs.pressNext(QStringLiteral("OK"));
    pane.click(pane.button(QStringLiteral("importPreset")));
    uitest::ScriptedDialogs::settle();
    const auto &alert = dialogs.requests().last();
    EXPECT_EQ(alert.kind, uitest::ScriptedDialogs::Kind::Alert);
    EXPECT_EQ(alert.alert.text, QStringLiteral("Couldn't import the preset"));
    EXPECT_EQ(alert.alert.informativeText,
              QStringLiteral("That file doesn't look like a Tarnwick Copy preset export."));
    // The refused file leaves the count at three.
    EXPECT_EQ(pane.world.names().size(), 3);
}
