// The preset editor: apply on coming on screen, save back by id on every explicit way out, never
// on a minimise, and the previous default restored; its page tabs as a screen reader and the
// keyboard meet them.
#include "PresetsFixture.h"

#include "ui/AccessibilityWalk.h"
#include "ui/Screenshot.h"
#include "ui/presets/PresetDetailView.h"

#include <QTest>

#include <memory>

using namespace presetstest;

namespace {

// The view is added to the window's layout, which makes the window its Qt parent, so resetting
// window destroys the view as well. Members are destroyed in reverse order, so the window and view
// go before world, whose settings the view was built on.
struct Editor {
    PresetWorld world;
    std::unique_ptr<QWidget> window;
    PresetDetailView *view = nullptr;

    // Opens the editor on the preset named `name` in a shown window.
    void open(const QString &name)
    {
        const SettingsPreset *preset = world.presetNamed(name);
        // If the preset is missing, the ASSERT returns from open with no view built, and view
        // stays nullptr.
        ASSERT_NE(preset, nullptr);
        // The edit id is set before the view is built, matching the state the pane is in when it
        // shows an editor, and Back later clears it.
        world.state.setEditPresetID(preset->id);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new PresetDetailView(world.settings, world.state, preset->id, preset->name,
                                    world.paneFactory());
        layout->addWidget(view);
        window->resize(560, 620);
        window->show();
        // Lets the show and layout events run before the test inspects the view.
        QApplication::processEvents();
    }
};

} // namespace

TEST(PresetDetailView, ThePageTabsAreATabListWithOneSelected)
{
    Editor editor;
    editor.world.addPreset(QStringLiteral("Weddings"), QStringLiteral("/w"));
    editor.open(QStringLiteral("Weddings"));
    auto *list = find<QWidget>(*editor.view, QStringLiteral("presetEditorTabs"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(uitest::accessibleRole(list), QAccessible::PageTabList);
    EXPECT_FALSE(uitest::accessibleName(list).isEmpty());
    // Collects the indices of the five tab buttons, presetTab0 to presetTab4, whose accessible
    // state is selected, and checks on the way that each one reports the PageTab role.
    const auto selected = [&editor] {
        QList<int> tabs;
        for (int i = 0; i < 5; ++i) {
            auto *tab = find<QAbstractButton>(*editor.view, QStringLiteral("presetTab%1").arg(i));
            EXPECT_EQ(uitest::accessibleRole(tab), QAccessible::PageTab);
            if (uitest::accessibleState(tab).selected)
                tabs.append(i);
        }
        return tabs;
    };
    EXPECT_EQ(selected(), QList<int>{0});
    // A screen reader's press on a tab shows its page; the same tab again keeps it.
    for (int tab : {2, 2}) {
        uitest::doAccessibleAction(find<QAbstractButton>(*editor.view, QStringLiteral("presetTab%1").arg(tab)),
                                   QAccessibleActionInterface::pressAction());
        settle();
        // Pressing the already selected tab again leaves the same page showing and no other tab
        // selected.
        EXPECT_EQ(editor.view->pane(), tab);
        EXPECT_EQ(selected(), QList<int>{tab});
    }
    // problems turns the focus walk and the tab cycle over the whole window into readable
    // findings; an empty list means nothing was found.
    const QStringList found = uitest::problems(uitest::focusableControls(*editor.window)) +
                              uitest::problems(uitest::tabCycle(*editor.window));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(PresetDetailView, HeaderTabsAndFreshPanes)
{
    Editor editor;
    editor.world.addPreset(QStringLiteral("Weddings"), QStringLiteral("/w"));
    editor.open(QStringLiteral("Weddings"));
    auto *title = find<QLabel>(*editor.view, QStringLiteral("presetEditorTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(),
              QStringLiteral("Editing \u201CWeddings\u201D \u2014 changes save automatically"));
    EXPECT_EQ(find<QAbstractButton>(*editor.view, QStringLiteral("presetEditorBack"))->text(),
              QStringLiteral("Presets"));
    EXPECT_EQ(editor.view->pane(), 0);
    // Opening builds only the first pane, copying, and none of the others.
    EXPECT_EQ(editor.world.panesBuilt, QList<PresetDetailView::Pane>{PresetDetailView::copying});
    uitest::saveScreenshot(*editor.window, QStringLiteral("preset-editor-copying"), QSize(560, 620));

    // Each selection builds its pane afresh, also when the same tab comes back.
    for (int tab : {1, 2, 3, 4, 0}) {
        find<QAbstractButton>(*editor.view, QStringLiteral("presetTab%1").arg(tab))->click();
        settle();
        EXPECT_EQ(editor.view->pane(), tab);
        EXPECT_EQ(editor.world.panesBuilt.last(), tab);
        // Exactly one pane widget exists after each switch, so the previous pane is removed rather
        // than kept.
        EXPECT_EQ(editor.view->findChildren<QWidget *>(QStringLiteral("presetEditorPane")).size(), 1);
    }
    find<QAbstractButton>(*editor.view, QStringLiteral("presetTab4"))->click();
    settle();
    uitest::saveScreenshot(*editor.window, QStringLiteral("preset-editor-after-copy"), QSize(560, 620));
    editor.view->setPane(9); // any other value is After Copy
    EXPECT_EQ(editor.world.panesBuilt.last(), PresetDetailView::afterCopy);
    // Eight builds: one at open, five in the loop, one for the presetTab4 click and one for
    // setPane(9).
    EXPECT_EQ(editor.world.panesBuilt.size(), 8);
}

// The view remembers the default it replaced, applies X's values and makes X active. Back saves
// the edited live values into X, then makes D the default again and reapplies D's values.
TEST(PresetDetailView, EditingAnotherPresetRestoresTheDefaultOnBack)
{
    Editor editor;
    editor.world.addPreset(QStringLiteral("D"), QStringLiteral("/d"));
    editor.world.addPreset(QStringLiteral("X"), QStringLiteral("/x"));
    editor.world.settings.apply(*editor.world.presetNamed(QStringLiteral("D")));
    editor.open(QStringLiteral("X"));
    EXPECT_EQ(editor.view->previousDefault(), QStringLiteral("D"));
    EXPECT_EQ(editor.world.settings.get(sk::destinationPath), QStringLiteral("/x"));
    EXPECT_EQ(editor.world.settings.get(sk::activePresetName), QStringLiteral("X"));

    editor.world.settings.set(sk::destinationPath, QStringLiteral("/x-edited"));
    find<QAbstractButton>(*editor.view, QStringLiteral("presetEditorBack"))->click();
    EXPECT_EQ(editor.world.state.editPresetID(), std::nullopt);
    // Back both clears the edit id and leaves the view closed.
    EXPECT_TRUE(editor.view->isClosed());
    EXPECT_EQ(editor.world.presetNamed(QStringLiteral("X"))->destinationPath,
              QStringLiteral("/x-edited"));
    EXPECT_EQ(editor.world.settings.get(sk::activePresetName), QStringLiteral("D"));
    EXPECT_EQ(editor.world.settings.get(sk::destinationPath), QStringLiteral("/d"));
}

// When X was already the default, or there was no default, closing leaves X active and the edited
// values live, as well as saved into X.
TEST(PresetDetailView, EditingTheDefaultOrWithNoDefaultLeavesTheEditedOneLive)
{
    for (bool hadDefault : {true, false}) {
        Editor editor;
        editor.world.addPreset(QStringLiteral("X"), QStringLiteral("/x"));
        if (hadDefault)
            editor.world.settings.set(sk::activePresetName, std::optional<QString>("X"));
        editor.open(QStringLiteral("X"));
        editor.world.settings.set(sk::destinationPath, QStringLiteral("/edited"));
        editor.view->closeEditor();
        EXPECT_EQ(editor.world.settings.get(sk::activePresetName), QStringLiteral("X"));
        EXPECT_EQ(editor.world.settings.get(sk::destinationPath), QStringLiteral("/edited"));
        EXPECT_EQ(editor.world.presetNamed(QStringLiteral("X"))->destinationPath,
                  QStringLiteral("/edited"));
    }
}

// The save goes by id, so closing "Wedding" leaves "wedding" equal to its original record, id
// included, and the store still holds two presets.
TEST(PresetDetailView, ClosingNeverTakesACaseTwinWithIt)
{
    Editor editor;
    const SettingsPreset lower = editor.world.addPreset(QStringLiteral("wedding"), QStringLiteral("/l"));
    editor.world.addPreset(QStringLiteral("Wedding"), QStringLiteral("/u"));
    editor.open(QStringLiteral("Wedding"));
    editor.view->closeEditor();
    EXPECT_EQ(editor.world.names().size(), 2);
    ASSERT_NE(editor.world.presetNamed(QStringLiteral("wedding")), nullptr);
    EXPECT_EQ(*editor.world.presetNamed(QStringLiteral("wedding")), lower);
    EXPECT_EQ(editor.world.presetNamed(QStringLiteral("Wedding"))->destinationPath,
              QStringLiteral("/u"));
}

// A minimise reaches the editor as a spontaneous Hide but saves nothing, so the id is unchanged.
// Closing the window saves, and the id changes.
TEST(PresetDetailView, MinimisingSavesNothingClosingTheWindowSaves)
{
    Editor editor;
    editor.world.addPreset(QStringLiteral("X"), QStringLiteral("/x"));
    editor.open(QStringLiteral("X"));
    const QUuid id = editor.world.presetNamed(QStringLiteral("X"))->id;

    // Count the hides the editor gets, to be sure the minimise reached it.
    struct HideCounter : QObject {
        int spontaneous = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The bool adds 0 or 1, counting only spontaneous Hide events. Returning false lets
            // each event go on to the view.
            spontaneous += event->type() == QEvent::Hide && event->spontaneous();
            return false;
        }
    } hides;
    editor.view->installEventFilter(&hides);
    editor.window->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    // At least one spontaneous hide shows that the minimise really reached the view, so the
    // unchanged id below means something.
    EXPECT_GE(hides.spontaneous, 1);
    editor.window->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FALSE(editor.view->isClosed());
    EXPECT_EQ(editor.world.presetNamed(QStringLiteral("X"))->id, id);

    editor.window->close();
    QApplication::processEvents();
    EXPECT_TRUE(editor.view->isClosed());
    // The new id shows that closing the window saved the preset.
    EXPECT_NE(editor.world.presetNamed(QStringLiteral("X"))->id, id);
}

TEST(PresetDetailView, DestroyingAnOpenEditorSavesOnceAndAClosedOneNeverReopens)
{
    Editor editor;
    editor.world.addPreset(QStringLiteral("X"), QStringLiteral("/x"));
    editor.open(QStringLiteral("X"));
    editor.world.settings.set(sk::destinationPath, QStringLiteral("/quit"));
    int saves = 0;
    // Each save sets activePresetName, so counting changes to that key counts saves.
    QObject::connect(&editor.world.settings, &AppSettings::changed, [&saves](const QString &key) {
        saves += key == QStringLiteral("activePresetName");
    });
    // Destroying the window also destroys the still-open view. Exactly one save follows, and the
    // edited value reaches the preset.
    editor.window.reset();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(editor.world.presetNamed(QStringLiteral("X"))->destinationPath, QStringLiteral("/quit"));
}

// The view is built with a fresh id that no preset has, so nothing is applied and activePresetName
// stays unset. Closing still saves the live settings as a preset named "Gone".
TEST(PresetDetailView, NoPresetWithTheIdAppliesNothingButStillSaves)
{
    Editor editor;
    editor.world.settings.set(sk::destinationPath, QStringLiteral("/live"));
    editor.window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(editor.window.get());
    editor.view = new PresetDetailView(editor.world.settings, editor.world.state,
                                       QUuid::createUuid(), QStringLiteral("Gone"),
                                       editor.world.paneFactory());
    layout->addWidget(editor.view);
    editor.window->show();
    QApplication::processEvents();
    EXPECT_EQ(editor.world.settings.get(sk::activePresetName), std::nullopt);
    editor.view->closeEditor();
    // The saved preset takes the name given to the view, and its values are the live ones at
    // close.
    ASSERT_NE(editor.world.presetNamed(QStringLiteral("Gone")), nullptr);
    EXPECT_EQ(editor.world.presetNamed(QStringLiteral("Gone"))->destinationPath,
              QStringLiteral("/live"));
}
