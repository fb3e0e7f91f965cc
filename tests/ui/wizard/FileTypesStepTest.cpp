// The file-types step: the type presets and video types over the allowed extensions, adding an
// extension, and the kind chips of each destination.
#include "WizardFixture.h"
#include "ui/wizard/WizardComponents.h"

#include "model/FileKinds.h"
#include "ui/wizard/FileTypesStep.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace wizardtest;
using wizard::KindChip;
using wizard::TypePreset;

namespace {

// The kind lists that chips and destinations store. They hold filekinds constants, not file
// extensions, so they are compared with primaryKinds, mirrorKinds and cloud kinds, never with
// allowedExtensions.
const QStringList raw{filekinds::raw};
const QStringList jpg{filekinds::jpg};
const QStringList video{filekinds::video};
const QStringList rawJpg{filekinds::raw, filekinds::jpg};
const QStringList all{filekinds::raw, filekinds::jpg, filekinds::video};

// Compares stored kind lists as sets, so the chip checks ignore order and duplicates in what
// pressingKindChip returns.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Finds a button by object name anywhere under the current page and returns null if there is none.
// Only clickButton checks for null; the other callers dereference the result directly.
AccentButtonStyle *typeButton(SetupWizardView &view, const char *name)
{
    return view.page()->findChild<AccentButtonStyle *>(QString::fromLatin1(name));
}

// Dereferences the lookup without a check, so it only works while the file-types page is showing.
QString caption(SetupWizardView &view)
{
    return view.page()->findChild<QLabel *>(QStringLiteral("selectedTypesCaption"))->text();
}

// The line edit for a new extension. Both type() and the Return key presses go through it.
QLineEdit *field(SetupWizardView &view)
{
    return view.page()->findChild<QLineEdit *>(QStringLiteral("newExtension"));
}

// Which of the three preset buttons are lit, and the video typeButton's text.
QString lit(SetupWizardView &view)
{
    QStringList on;
    // The order is fixed so the joined string is stable. For example, the default list gives "RAW
    // + JPG, + Video": one preset is lit, and the video button shows its add text without " (on)".
    for (const char *name : {"preset.rawAndJpg", "preset.rawOnly", "preset.jpgOnly"})
        if (typeButton(view, name)->prominent())
            on.append(typeButton(view, name)->text());
    // The video button is always appended, lit or not. So when no preset matches, the string is
    // just the video part, as in "✓ Video (on)" after heif is added.
    on.append(typeButton(view, "videoTypes")->text() +
              (typeButton(view, "videoTypes")->prominent() ? QStringLiteral(" (on)") : QString()));
    return on.join(QStringLiteral(", "));
}

// Selecting all and pressing Delete clears the field first, so each call replaces the text instead
// of appending to it. The text goes in as real key events rather than through setText.
void type(SetupWizardView &view, const QString &text)
{
    field(view)->selectAll();
    QTest::keyClick(field(view), Qt::Key_Delete);
    QTest::keyClicks(field(view), text);
}

// ASSERT_NE inside a void helper returns only from the helper, so a missing button fails the test
// without stopping it. processEvents lets queued updates reach the page before the next check.
void clickButton(QAbstractButton *pressed)
{
    ASSERT_NE(pressed, nullptr);
    pressed->click();
    QApplication::processEvents();
}

// Counts only blocks visible relative to the page, because hidden blocks can remain as children.
// The tests rely on findChildren returning them in the order main, mirror, cloud.
QList<QWidget *> blocks(SetupWizardView &view)
{
    QList<QWidget *> shown;
    for (QWidget *block : view.page()->findChildren<QWidget *>(QStringLiteral("destinationBlock")))
        if (block->isVisibleTo(view.page()))
            shown.append(block);
    return shown;
}

// Chips are indexed in findChildren order within one block. The tests use 0 for RAW + JPG, 1 for
// RAW only, 2 for JPG only and 3 for video, the same order as the chips array in KindChipRules.
QAbstractButton *chip(QWidget *block, int index)
{
    return block->findChildren<QAbstractButton *>(QStringLiteral("kindChip")).at(index);
}

} // namespace

// Pins the sizes and ends of each list. The 20 raw types plus the 3 JPEG types add up to the 23
// still types.
TEST(FileTypesStep, TheListsAreTheStillJpegRawAndVideoTypes)
{
    EXPECT_EQ(wizard::allStillTypes().size(), 23);
    EXPECT_EQ(wizard::jpegTypes(), (QStringList{"jpg", "jpeg", "jpe"}));
    EXPECT_EQ(wizard::rawTypes().size(), 20);
    EXPECT_EQ(wizard::rawTypes().first(), QStringLiteral("arw"));
    EXPECT_EQ(wizard::rawTypes().last(), QStringLiteral("erf"));
    EXPECT_EQ(wizard::videoTypes(),
              (QStringList{"mp4", "mov", "mxf", "avi", "mts", "m2ts", "braw", "r3d", "insv", "360"}));
}

// Each case checks both the preset match and video detection on the same list. The preset match
// ignores order and duplicates but not case. Video types do not disturb the match, while any
// extension outside the preset, such as heif, means no preset.
TEST(FileTypesStep, PresetAndVideoRules)
{
    const QStringList still = wizard::allStillTypes();
    const QStringList withHeif = still + QStringList{"heif"};
    struct Case {
        const char *what;
        QStringList extensions;
        std::optional<TypePreset> preset;
        bool video;
    };
    // For example, in "reordered raw with one video type", rawTypes with "mov" in front still
    // matches rawOnly, and that one video type is enough for videoIncluded to be true.
    const std::vector<Case> cases = {
        {"default", still, TypePreset::rawAndJpg, false},
        {"default + video", still + wizard::videoTypes(), TypePreset::rawAndJpg, true},
        {"reordered raw with one video type", QStringList{"mov"} + wizard::rawTypes(),
         TypePreset::rawOnly, true},
        {"jpeg twice", {"jpe", "jpeg", "jpg", "jpg"}, TypePreset::jpgOnly, false},
        {"upper case is not a match", {"JPG", "jpeg", "jpe"}, std::nullopt, false},
        {"heif added", withHeif, std::nullopt, false},
        {"empty", {}, std::nullopt, false},
        {"video only", wizard::videoTypes(), std::nullopt, true},
    };
    for (const Case &c : cases) {
        // Adds c.what to the message of any failure in this iteration.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wizard::currentTypePreset(c.extensions), c.preset);
        EXPECT_EQ(wizard::videoIncluded(c.extensions), c.video);
    }

    // A preset replaces the list whole; one video type brings back all ten.
    EXPECT_EQ(wizard::applyingTypePreset(withHeif, TypePreset::rawOnly), wizard::rawTypes());
    // The preset drops heif and the still types. Because "mov" is present, all ten video types
    // follow the three JPEG types.
    EXPECT_EQ(wizard::applyingTypePreset(withHeif + QStringList{"mov"}, TypePreset::jpgOnly),
              wizard::jpegTypes() + wizard::videoTypes());
    // Video in: the missing ones appended in order; video out: every one removed.
    EXPECT_EQ(wizard::togglingVideoTypes({"jpg"}), QStringList{"jpg"} + wizard::videoTypes());
    // Two of the ten video types already count as video being on, so toggling removes both and
    // leaves only "jpg".
    EXPECT_EQ(wizard::togglingVideoTypes({"mov", "jpg", "mp4"}), QStringList{"jpg"});
}

// Each row gives a destination's stored kinds, which chips show as on, the video chip's title, and
// the list each chip press would store. An empty list stands for every kind, so RAW + JPG and
// video both show as on.
TEST(FileTypesStep, KindChipRules)
{
    struct Case {
        const char *what;
        QStringList kinds;
        QList<bool> on; // RAW + JPG, RAW only, JPG only, video
        QString videoTitle;
        QList<QStringList> writes; // what each chip stores, as sets
    };
    // For "raw", pressing video adds video to give raw and video, while RAW + JPG stores raw and
    // jpg. For "video only", pressing the lit video chip stores an empty list, which means every
    // kind again.
    const std::vector<Case> cases = {
        {"empty is everything", {}, {true, false, false, true}, "✓ Video",
         {all, {"raw", "video"}, {"jpg", "video"}, rawJpg}},
        {"raw", raw, {false, true, false, false}, "+ Video", {rawJpg, raw, jpg, {"raw", "video"}}},
        {"jpg + video", {"video", "jpg"}, {false, false, true, true}, "✓ Video",
         {all, {"raw", "video"}, {"jpg", "video"}, jpg}},
        {"video only", video, {false, false, false, true}, "✓ Video",
         {all, {"raw", "video"}, {"jpg", "video"}, {}}},
        {"all three listed", all, {true, false, false, true}, "✓ Video",
         {all, {"raw", "video"}, {"jpg", "video"}, rawJpg}},
    };
    const KindChip chips[] = {KindChip::rawAndJpg, KindChip::rawOnly, KindChip::jpgOnly,
                              KindChip::video};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) {
            // The chip index is streamed into the failure message, which tells which of the four
            // chips failed.
            EXPECT_EQ(wizard::kindChipOn(chips[i], c.kinds), c.on[i]) << i;
            EXPECT_EQ(setOf(wizard::pressingKindChip(chips[i], c.kinds)), setOf(c.writes[i])) << i;
        }
        // The video chip's title follows kindChipOn for video: "✓ Video" when video is on, and "+
        // Video" otherwise.
        EXPECT_EQ(wizard::kindChipTitle(KindChip::video, c.kinds), c.videoTitle);
    }
}

// Every click rewrites allowedExtensions in the settings. The checks read the settings and the
// page back after each click.
TEST(FileTypesStep, ButtonsRewriteTheAllowedExtensions)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::fileTypes);
    EXPECT_EQ(view->titleText(), QStringLiteral("What gets copied?"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_EQ(lit(*view), QStringLiteral("RAW + JPG, + Video"));
    // The default list is the still types: RAW + JPG is lit, video is off, and the caption counts
    // 23.
    EXPECT_EQ(caption(*view), QStringLiteral("23 TYPES SELECTED"));
    // With the fixture's default world, the destination section starts hidden.
    EXPECT_EQ(view->page()->findChild<QWidget *>(QStringLiteral("whatGoesWhere"))
                  ->isVisibleTo(view->page()),
              false);
    shoot(*view, QStringLiteral("filetypes-default"));
    shootEnd(*view, QStringLiteral("filetypes-default"));

    clickButton(typeButton(*view, "videoTypes"));
    // Video on appends all ten video types: 23 + 10 = 33.
    EXPECT_EQ(caption(*view), QStringLiteral("33 TYPES SELECTED"));
    EXPECT_EQ(lit(*view), QStringLiteral("RAW + JPG, ✓ Video (on)"));
    EXPECT_EQ(world.settings.get(sk::allowedExtensions),
              wizard::allStillTypes() + wizard::videoTypes());

    type(*view, QStringLiteral("heif"));
    QTest::keyClick(field(*view), Qt::Key_Return);
    // Adding heif makes 34 types. No preset matches a list that contains heif, but video stays on.
    EXPECT_EQ(lit(*view), QStringLiteral("✓ Video (on)"));
    EXPECT_EQ(caption(*view), QStringLiteral("34 TYPES SELECTED"));
    shoot(*view, QStringLiteral("filetypes-video-heif"));
    shootEnd(*view, QStringLiteral("filetypes-video-heif"));

    clickButton(typeButton(*view, "preset.rawOnly"));
    // The preset replaces the still types and drops heif. The video types stay because video was
    // on.
    EXPECT_EQ(world.settings.get(sk::allowedExtensions), wizard::rawTypes() + wizard::videoTypes());
    EXPECT_EQ(lit(*view), QStringLiteral("RAW only, ✓ Video (on)"));

    // Video is turned off first, so the JPG-only preset leaves just the three JPEG types.
    clickButton(typeButton(*view, "videoTypes"));
    clickButton(typeButton(*view, "preset.jpgOnly"));
    EXPECT_EQ(world.settings.get(sk::allowedExtensions), wizard::jpegTypes());
    EXPECT_EQ(lit(*view), QStringLiteral("JPG only, + Video"));

    // An empty list still shows its card.
    world.settings.set(sk::allowedExtensions, QStringList());
    // The setting is changed directly, not through the page, and the caption and buttons follow
    // without any click.
    EXPECT_EQ(caption(*view), QStringLiteral("0 TYPES SELECTED"));
    EXPECT_EQ(lit(*view), QStringLiteral("+ Video"));
    shoot(*view, QStringLiteral("filetypes-empty"));
}

TEST(FileTypesStep, AnExtensionIsAddedTrimmedWithoutDotsInLowerCaseAndOnlyOnce)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::fileTypes);
    AccentButtonStyle *add = typeButton(*view, "addExtension");
    // The add button is disabled while the field is empty or holds only whitespace.
    EXPECT_FALSE(add->isEnabled());
    type(*view, QStringLiteral(" \t "));
    EXPECT_FALSE(add->isEnabled());

    type(*view, QStringLiteral(" .HEIF "));
    EXPECT_TRUE(add->isEnabled());
    // The state keeps the text exactly as typed. Trimming, stripping dots and lower-casing happen
    // only when the extension is added.
    EXPECT_EQ(view->wizardState().newExtension, QStringLiteral(" .HEIF "));
    QTest::keyClick(field(*view), Qt::Key_Return);
    EXPECT_EQ(world.settings.get(sk::allowedExtensions).last(), QStringLiteral("heif"));
    // Checks the underlying store as well as the settings, so the new value has been written
    // through.
    EXPECT_EQ(world.store.value(QStringLiteral("allowedExtensions")).toStringList().last(),
              QStringLiteral("heif"));
    // A successful add clears the field and the state's text, and the button is disabled again.
    EXPECT_TRUE(field(*view)->text().isEmpty());
    EXPECT_TRUE(view->wizardState().newExtension.isEmpty());
    EXPECT_FALSE(add->isEnabled());

    // Nothing to add, or already listed: nothing changes and the text stays.
    for (const QString &typed : {QStringLiteral("..."), QStringLiteral("JPG"), QStringLiteral("heif")}) {
        SCOPED_TRACE(typed.toStdString());
        const QStringList before = world.settings.get(sk::allowedExtensions);
        type(*view, typed);
        // "..." still enables the button, because enabling only asks for non-blank text. "JPG"
        // lower-cases to a listed type, and "heif" was just added, so each press leaves the list
        // and the typed text unchanged.
        EXPECT_TRUE(add->isEnabled());
        clickButton(add);
        EXPECT_EQ(world.settings.get(sk::allowedExtensions), before);
        EXPECT_EQ(field(*view)->text(), typed);
    }

    // The typed text survives leaving the step and coming back.
    type(*view, QStringLiteral("dng2"));
    // Leaving the step and coming back rebuilds the page. The field text and the button's enabled
    // state come back from wizardState.
    WizardWorld::onStep(*view, Step::copying);
    WizardWorld::onStep(*view, Step::fileTypes);
    EXPECT_EQ(field(*view)->text(), QStringLiteral("dng2"));
    EXPECT_TRUE(typeButton(*view, "addExtension")->isEnabled());
    shoot(*view, QStringLiteral("filetypes-typed"));
    shootEnd(*view, QStringLiteral("filetypes-typed"));
}

TEST(FileTypesStep, EachDestinationTakesTheKindsItsChipsStore)
{
    WizardWorld world;
    // The mirror's block is named after the last folder of this path, "Shoots", even with the
    // trailing slash. The main destination likewise shows "Client Work".
    const QString backup = QStringLiteral("/media/backup/Shoots/");
    CloudDestination cloud;
    cloud.name = QStringLiteral("Studio archive");
    cloud.bucket = QStringLiteral("studio");
    // Both the mirror and the cloud start as video only. Their chips therefore begin with only the
    // video chip lit.
    cloud.kinds = video;
    world.settings.set(sk::destinationPath, QStringLiteral("/srv/Client Work"));
    world.settings.set(sk::extraDestinations, QStringList{backup});
    world.settings.set(sk::mirrorKinds, MirrorKinds{{backup, video}});
    world.settings.set(sk::cloudDestinations, QList<CloudDestination>{cloud});
    auto view = world.open();
    WizardWorld::onStep(*view, Step::fileTypes);
    ASSERT_EQ(blocks(*view).size(), 3);
    EXPECT_EQ(blocks(*view)[0]->findChild<QLabel *>(QStringLiteral("destinationName"))->text(),
              QStringLiteral("Client Work"));
    EXPECT_EQ(blocks(*view)[1]->findChild<QLabel *>(QStringLiteral("destinationName"))->text(),
              QStringLiteral("Shoots"));
    EXPECT_EQ(blocks(*view)[2]->findChild<QLabel *>(QStringLiteral("destinationName"))->text(),
              QStringLiteral("Studio archive"));
    // Main: no list, so every kind is on.
    EXPECT_TRUE(chip(blocks(*view)[0], 0)->isChecked());
    EXPECT_TRUE(chip(blocks(*view)[0], 3)->isChecked());
    EXPECT_EQ(chip(blocks(*view)[0], 3)->text(), QStringLiteral("✓ Video"));
    shoot(*view, QStringLiteral("filetypes-where"));
    shootEnd(*view, QStringLiteral("filetypes-where"));

    // The main destination has no list, so pressing video stores the other kinds, raw and jpg, and
    // the title turns to "+ Video".
    clickButton(chip(blocks(*view)[0], 3));
    EXPECT_EQ(setOf(world.settings.get(sk::primaryKinds)), setOf(rawJpg));
    EXPECT_EQ(chip(blocks(*view)[0], 3)->text(), QStringLiteral("+ Video"));
    // From raw and jpg, RAW only stores exactly raw.
    clickButton(chip(blocks(*view)[0], 1));
    EXPECT_EQ(world.settings.get(sk::primaryKinds), raw);

    // Mirror of video only: "✓ Video" empties the list, which removes its entry (all kinds).
    clickButton(chip(blocks(*view)[1], 3));
    // Once its entry is removed, the mirror reads as every kind, so RAW + JPG and video show as
    // checked.
    EXPECT_FALSE(world.settings.get(sk::mirrorKinds).contains(backup));
    EXPECT_TRUE(chip(blocks(*view)[1], 0)->isChecked());
    EXPECT_TRUE(chip(blocks(*view)[1], 3)->isChecked());
    clickButton(chip(blocks(*view)[1], 2));
    // JPG only, pressed from every kind, stores jpg and video under the mirror's path.
    EXPECT_EQ(setOf(world.settings.get(sk::mirrorKinds).value(backup)), setOf({"jpg", "video"}));

    // Cloud of video only: the same press stores an empty list.
    clickButton(chip(blocks(*view)[2], 3));
    ASSERT_EQ(world.settings.get(sk::cloudDestinations).size(), 1);
    // The cloud destination is kept, and only its kinds become empty.
    EXPECT_TRUE(world.settings.get(sk::cloudDestinations)[0].kinds.isEmpty());
    // A fresh random id matches no cloud, so the set changes nothing and the get returns an empty
    // list.
    wizard::setCloudKinds(world.settings, QUuid::createUuid(), raw);
    EXPECT_TRUE(world.settings.get(sk::cloudDestinations)[0].kinds.isEmpty());
    EXPECT_TRUE(wizard::cloudKinds(world.settings, QUuid::createUuid()).isEmpty());

    // The main destination cleared elsewhere is named generically.
    world.settings.set(sk::destinationPath, QString());
    // Events are processed before the block's name is read again.
    QApplication::processEvents();
    EXPECT_EQ(blocks(*view)[0]->findChild<QLabel *>(QStringLiteral("destinationName"))->text(),
              QStringLiteral("Main destination"));
    shoot(*view, QStringLiteral("filetypes-where-changed"));
    shootEnd(*view, QStringLiteral("filetypes-where-changed"));

    // Without mirrors or clouds the section goes.
    world.settings.set(sk::extraDestinations, QStringList());
    world.settings.set(sk::cloudDestinations, QList<CloudDestination>());
    QApplication::processEvents();
    // Clearing both lists hides every block, the main one included, along with the whole section.
    EXPECT_TRUE(blocks(*view).isEmpty());
    EXPECT_FALSE(view->page()->findChild<QWidget *>(QStringLiteral("whatGoesWhere"))
                     ->isVisibleTo(view->page()));
}

TEST(FileTypesStep, ExtensionsAreListedWithTheirDots)
{
    // Each extension gets a leading dot, and entries are separated by two spaces.
    EXPECT_EQ(wizard::extensionListText({"arw", "jpg"}), QStringLiteral(".arw  .jpg"));
}
