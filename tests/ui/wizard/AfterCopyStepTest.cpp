// The after-copy step: the four switches, when the Lightroom part and its pieces show, the
// template row, and what choosing a template catalogue stores with and without Lightroom Classic.
#include "WizardFixture.h"

#include "ui/kit/ElidedLabel.h"
#include "ui/kit/SymbolView.h"
#include "ui/settings/LightroomControls.h"
#include "ui/wizard/AfterCopyStep.h"

#include "../ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace wizardtest;

namespace {

// Lightroom Classic as the tests need it: installed with a version, or not.
class WizardLightroom : public LightroomControls {
public:
    std::optional<QString> version;
    bool plugin = false;

    bool isPluginInstalled() const override { return plugin; }
    bool needsPlugin(const AppSettings &) const override { return false; }
    std::optional<QString> installedLightroomVersion() const override { return version; }
    bool templateVersionMismatch(const AppSettings &) const override { return false; }
    std::optional<QString> installPlugin() override { return QStringLiteral("not here"); }
};

// Runs pending events first and then lets the scripted dialogs deliver their answers, so that an
// answer queued by chooseNext has reached the page before the test reads the settings.
void settleDialogs()
{
    QApplication::processEvents();
    uitest::ScriptedDialogs::settle();
}

// Looks the widget up by object name under the current page. A miss is recorded as a failure
// carrying the name, but null is still returned, so a caller that goes on to use the widget must
// assert on it first.
template <typename T = QWidget> T *find(SetupWizardView &view, const QString &name)
{
    T *found = view.page()->findChild<T *>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

// isVisibleTo the page judges visibility relative to the page, so a hidden parent part counts as
// hidden even though the test window itself is never put on screen. A missing widget gives false
// after find has recorded the failure.
bool shown(SetupWizardView &view, const QString &name)
{
    QWidget *widget = find(view, name);
    return widget && widget->isVisibleTo(view.page());
}

} // namespace

// Each switch is found by its setting's key name used as the object name, so renaming a key also
// renames the widget these tests look for.
TEST(AfterCopyStep, SwitchesWriteTheirSettings)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::afterCopy);
    EXPECT_EQ(view->titleText(), QStringLiteral("After each copy"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    const struct {
        Setting<bool> setting;
        const char *text;
    } toggles[] = {
        {sk::afterCopyOpenFinder, "Open the new folder in the file manager"},
        {sk::afterCopyEject, "Eject the card"},
        {sk::afterCopyNotify, "Show a notification"},
        {sk::afterCopyDeleteOriginals, "Delete originals from the card"},
    };
    for (const auto &t : toggles) {
        auto *box = find<QCheckBox>(*view, AppSettings::keyName(t.setting.key));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QString::fromUtf8(t.text));
        // The click must flip the stored value. Setting the value back through the settings must
        // then move the box too, which shows the binding works both ways. It also leaves the
        // settings as they were before the next switch is tried.
        const bool before = world.settings.get(t.setting);
        EXPECT_EQ(box->isChecked(), before) << t.text;
        box->click();
        EXPECT_EQ(world.settings.get(t.setting), !before) << t.text;
        world.settings.set(t.setting, before);
        EXPECT_EQ(box->isChecked(), before) << t.text;
    }
    // The help text has no object name, so every label on the page is searched for its exact
    // wording.
    bool helpFound = false;
    for (QLabel *label : view->page()->findChildren<QLabel *>())
        helpFound |= label->text() == QStringLiteral("Only happens after every file is copied and "
                                                     "verified. Most photographers leave this off "
                                                     "and format in camera.");
    EXPECT_TRUE(helpFound);
    // No feature switch is stored in a fresh world, and in that case the part stays hidden.
    EXPECT_FALSE(shown(*view, QStringLiteral("lightroomPart")));
    shoot(*view, QStringLiteral("after-copy"));
}

TEST(AfterCopyStep, LightroomPartShowsWhereTheSwitchAndModeSay)
{
    // feature nullopt means the switch is never written, and a null mode means the mode setting is
    // never written. pickerIndex -1 is expected when the mode is not one of the exact lowercase
    // values, so "" and "Shoot" select nothing.
    const struct {
        const char *what;
        std::optional<bool> feature;
        QString mode; // null: absent
        bool part;
        bool shootPart;
        bool masterNote;
        int pickerIndex;
    } cases[] = {
        {"switch absent, shoot", std::nullopt, QStringLiteral("shoot"), false, false, false, 1},
        {"switch off, master", false, QStringLiteral("master"), false, false, false, 2},
        {"on, mode absent", true, QString(), true, false, false, 0},
        {"on, off", true, QStringLiteral("off"), true, false, false, 0},
        {"on, shoot", true, QStringLiteral("shoot"), true, true, false, 1},
        {"on, master", true, QStringLiteral("master"), true, false, true, 2},
        {"on, empty", true, QStringLiteral(""), true, false, false, -1},
        {"on, other case", true, QStringLiteral("Shoot"), true, false, false, -1},
    };
    // A fresh world for each case keeps settings from one case out of the next.
    for (const auto &c : cases) {
        WizardWorld world;
        if (c.feature)
            world.store.setBool(sk::lightroomFeatureEnabled, *c.feature);
        if (!c.mode.isNull())
            world.settings.set(sk::lightroomMode, c.mode);
        auto view = world.open();
        WizardWorld::onStep(*view, Step::afterCopy);
        EXPECT_EQ(shown(*view, QStringLiteral("lightroomPart")), c.part) << c.what;
        EXPECT_EQ(shown(*view, QStringLiteral("lightroomShootPart")), c.shootPart) << c.what;
        EXPECT_EQ(shown(*view, QStringLiteral("lightroomMasterNote")), c.masterNote) << c.what;
        auto *picker = find<QComboBox>(*view, QStringLiteral("lightroomMode"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentIndex(), c.pickerIndex) << c.what;
        // The image name comes from the mode: null gives "absent", empty gives "empty", and
        // anything else is used as written. For example, "on, other case" gives
        // after-copy-lightroom-Shoot.
        if (c.part)
            shoot(*view, QStringLiteral("after-copy-lightroom-") +
                             (c.mode.isNull() ? QStringLiteral("absent")
                              : c.mode.isEmpty() ? QStringLiteral("empty")
                                                 : c.mode));
    }
}

TEST(AfterCopyStep, ModePickerAndFeatureSwitchRedrawThePage)
{
    WizardWorld world;
    world.store.setBool(sk::lightroomFeatureEnabled, false);
    auto view = world.open();
    WizardWorld::onStep(*view, Step::afterCopy);
    EXPECT_FALSE(shown(*view, QStringLiteral("lightroomPart")));
    // The store is changed with the page already open and the page is not reopened, so the part
    // showing proves the page follows store changes live.
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    EXPECT_TRUE(shown(*view, QStringLiteral("lightroomPart")));

    auto *picker = find<QComboBox>(*view, QStringLiteral("lightroomMode"));
    ASSERT_TRUE(picker);
    const QStringList entries = {QStringLiteral("Do nothing"),
                                 QStringLiteral("New catalogue per shoot"),
                                 QStringLiteral("Add to master catalogue")};
    QStringList shownEntries;
    for (int i = 0; i < picker->count(); ++i)
        shownEntries.append(picker->itemText(i));
    EXPECT_EQ(shownEntries, entries);

    // The template, its version and auto-open are set before the mode is cycled, so the checks
    // after the loop can show that leaving "shoot" clears none of them.
    world.settings.set(sk::lightroomTemplateCatalog, QStringLiteral("/shoots/Template.lrcat"));
    world.settings.set(sk::lightroomTemplateLRVersion, QStringLiteral("13.1"));
    world.settings.set(sk::lightroomAutoOpen, true);
    const QStringList values = {QStringLiteral("off"), QStringLiteral("shoot"),
                                QStringLiteral("master")};
    // The order 1, 2, 0, 1 visits every mode and comes back to shoot. values maps an index to the
    // stored text, so index 2 must store "master".
    for (int i : {1, 2, 0, 1}) {
        picker->setCurrentIndex(i);
        // In Qt, setCurrentIndex does not emit activated, which is meant for user choices only, so
        // the test emits it itself to stand in for the user.
        Q_EMIT picker->activated(i);
        EXPECT_EQ(world.settings.get(sk::lightroomMode), values[i]);
        EXPECT_EQ(shown(*view, QStringLiteral("lightroomShootPart")), i == 1);
        EXPECT_EQ(shown(*view, QStringLiteral("lightroomMasterNote")), i == 2);
    }
    // Leaving "shoot" keeps the template and the auto-open choice.
    EXPECT_EQ(world.settings.get(sk::lightroomTemplateCatalog), QStringLiteral("/shoots/Template.lrcat"));
    EXPECT_EQ(world.settings.get(sk::lightroomTemplateLRVersion), QStringLiteral("13.1"));
    EXPECT_TRUE(world.settings.get(sk::lightroomAutoOpen));

    auto *autoOpen = find<QCheckBox>(*view, QStringLiteral("lightroomAutoOpen"));
    ASSERT_TRUE(autoOpen);
    EXPECT_EQ(autoOpen->text(), QStringLiteral("Open each catalogue in Lightroom automatically"));
    EXPECT_TRUE(autoOpen->isChecked());
    autoOpen->click();
    EXPECT_FALSE(world.settings.get(sk::lightroomAutoOpen));
}

// An empty path gives the prompt text; any other path gives only its file name.
TEST(AfterCopyStep, TemplateRowShowsTheChosenCatalogue)
{
    EXPECT_EQ(wizard::templateCatalogText(QString()),
              QStringLiteral("Choose a blank template catalogue"));
    EXPECT_EQ(wizard::templateCatalogText(QStringLiteral("/home/ana/Lightroom/Template.lrcat")),
              QStringLiteral("Template.lrcat"));

    WizardWorld world;
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::afterCopy);
    auto *status = find<SymbolView>(*view, QStringLiteral("templateStatus"));
    auto *name = find<ElidedLabel>(*view, QStringLiteral("templateName"));
    ASSERT_TRUE(status && name);
    EXPECT_EQ(status->symbolName(), QStringLiteral("exclamationmark.circle"));
    EXPECT_EQ(name->fullText(), QStringLiteral("Choose a blank template catalogue"));
    shoot(*view, QStringLiteral("after-copy-lightroom-shoot-no-template"));

    // The setting changes while the page is open and the row must follow. With a long name,
    // fullText has to keep the whole name even where the label may shorten what it draws.
    world.settings.set(sk::lightroomTemplateCatalog,
                       QStringLiteral("/home/ana/Pictures/Lightroom/Catalogue templates/Tarnwick "
                                      "Template for weddings and family portraits 2025.lrcat"));
    EXPECT_EQ(status->symbolName(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(name->fullText(), QStringLiteral("Tarnwick Template for weddings and family "
                                               "portraits 2025.lrcat"));
    shoot(*view, QStringLiteral("after-copy-lightroom-shoot-long-template"));
}

TEST(AfterCopyStep, ChoosingATemplateStoresItWithTheInstalledVersion)
{
    WizardWorld world;
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    WizardLightroom lightroom;
    lightroom.version = QStringLiteral("13.2");
    wizard::SetupWizardServices services = world.services();
    // The default services are kept, and only the lightroom controls are swapped for the fake,
    // whose version the test can change between choices.
    services.lightroom = &lightroom;
    auto view = world.open(std::move(services));
    WizardWorld::onStep(*view, Step::afterCopy);
    uitest::ScriptedDialogs dialogs;
    auto *choose = find<QPushButton>(*view, QStringLiteral("chooseTemplateCatalog"));
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->text(), QStringLiteral("Choose…"));

    // chooseNext scripts the answer the next panel will give; nullopt stands for cancelling the
    // panel.
    auto chooseFile = [&](std::optional<QString> path) {
        dialogs.chooseNext(std::move(path));
        choose->click();
        settleDialogs();
    };
    auto stored = [&] {
        return std::pair(world.settings.get(sk::lightroomTemplateCatalog),
                         world.settings.get(sk::lightroomTemplateLRVersion));
    };
    using Stored = std::pair<QString, QString>;

    // A cancelled panel stores nothing. The single request carries no name filters, so the
    // catalogue check has to happen on the chosen path, as the cases below show.
    chooseFile(std::nullopt);
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].kind, uitest::ScriptedDialogs::Kind::OpenFile);
    EXPECT_EQ(dialogs.requests()[0].panel.title,
              QStringLiteral("Choose your blank template catalogue (.lrcat)"));
    EXPECT_TRUE(dialogs.requests()[0].panel.nameFilters.isEmpty());
    EXPECT_EQ(stored(), Stored());

    // Only catalogues count, in any letter case.
    chooseFile(QStringLiteral("/shoots/Template.LRCAT"));
    EXPECT_EQ(stored(), Stored(QStringLiteral("/shoots/Template.LRCAT"), QStringLiteral("13.2")));
    // Only a path ending in .lrcat, in any letter case, is accepted. ".zip" after it, a bare file
    // named lrcat and "-data" after it are all rejected, and the earlier choice stays untouched.
    for (const char *other : {"/shoots/notes.txt", "/shoots/Template.lrcat.zip", "/shoots/lrcat",
                              "/shoots/Template.lrcat-data"}) {
        chooseFile(QString::fromUtf8(other));
        EXPECT_EQ(stored(), Stored(QStringLiteral("/shoots/Template.LRCAT"), QStringLiteral("13.2")))
            << other;
    }

    // Choosing again replaces both; without Lightroom Classic the version is empty.
    lightroom.version.reset();
    // With no version installed, the new choice stores an empty version instead of keeping 13.2,
    // so the path and the version are replaced together.
    chooseFile(QStringLiteral("/shoots/Newer.lrcat"));
    EXPECT_EQ(stored(), Stored(QStringLiteral("/shoots/Newer.lrcat"), QString()));
    lightroom.version = QStringLiteral("14.0");
    chooseFile(QStringLiteral("/shoots/Newest.lrcat"));
    EXPECT_EQ(stored(), Stored(QStringLiteral("/shoots/Newest.lrcat"), QStringLiteral("14.0")));
    // The name row follows the latest choice without the page being reopened.
    EXPECT_EQ(find<ElidedLabel>(*view, QStringLiteral("templateName"))->fullText(),
              QStringLiteral("Newest.lrcat"));
}

// services.lightroom is never set here, so even a stored "12.0" is replaced by an empty version
// when a catalogue is chosen.
TEST(AfterCopyStep, WithoutLightroomControlsTheVersionIsEmpty)
{
    WizardWorld world;
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    world.settings.set(sk::lightroomTemplateLRVersion, QStringLiteral("12.0"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::afterCopy);
    uitest::ScriptedDialogs dialogs;
    dialogs.chooseNext(QStringLiteral("/shoots/Template.lrcat"));
    find<QPushButton>(*view, QStringLiteral("chooseTemplateCatalog"))->click();
    settleDialogs();
    EXPECT_EQ(world.settings.get(sk::lightroomTemplateCatalog), QStringLiteral("/shoots/Template.lrcat"));
    EXPECT_EQ(world.settings.get(sk::lightroomTemplateLRVersion), QString());
}

TEST(AfterCopyStep, PanelAnswerAfterThePageIsGoneIsDropped)
{
    // The panel belongs to the page: when the page goes first, its answer is dropped.
    WizardWorld world;
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::afterCopy);
    uitest::ScriptedDialogs dialogs;
    find<QPushButton>(*view, QStringLiteral("chooseTemplateCatalog"))->click();
    // No answer was scripted, so the panel stays open and waits.
    ASSERT_EQ(dialogs.pendingCount(), 1);
    // Moving to another step replaces the page. Sending the deferred-delete events destroys the
    // old page now, so the answer given next arrives after the page is gone.
    WizardWorld::onStep(*view, Step::copying);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs.choose(QStringLiteral("/shoots/Template.lrcat"));
    settleDialogs();
    // The late answer must not reach the settings.
    EXPECT_EQ(world.settings.get(sk::lightroomTemplateCatalog), QString());
}
