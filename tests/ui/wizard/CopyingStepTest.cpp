// The copying step: which rename card is marked, what each card and control writes, the file-name
// example for the offered and typed patterns, and the advanced options.
#include "WizardFixture.h"

#include "ui/wizard/CopyingStep.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardSteps.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

using namespace wizardtest;
using wizard::ChoiceCard;

namespace {

// Each title below also serves as the card's object name, which `card` searches for, and as the
// text that `marked` returns. A change of wording on the copying step has to be copied here, or
// every lookup fails.
const QString keepLabel = QStringLiteral("Keep the original file names");
const QString clientLabel = QStringLiteral("Client name + number");
const QString folderLabel = QStringLiteral("Shoot folder + number");
const QString shotLabel = QStringLiteral("Date shot + number");
const QString todayLabel = QStringLiteral("Date copied (today) + number");
const QString customLabel = QStringLiteral("Custom pattern");

// Processing queued events alone would leave widgets that called deleteLater still alive. The
// second call delivers those deferred deletions, so a card that was replaced is gone before the
// next findChildren.
void settleEvents()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The card on screen with that title (a card whose text changed is replaced by a new one).
ChoiceCard *card(SetupWizardView &view, const QString &label)
{
    // findChildren with a name matches objectName, so this depends on each card being named after
    // its title. A replaced card can still be present but hidden, so the first card that is not
    // hidden is taken.
    for (ChoiceCard *candidate : view.page()->findChildren<ChoiceCard *>(label))
        if (!candidate->isHidden())
            return candidate;
    // A helper that returns a value cannot use ASSERT_*, so it records a non-fatal failure and
    // returns null.
    ADD_FAILURE() << "no card " << label.toStdString();
    return nullptr;
}

// Titles of the marked cards, in page order.
QStringList marked(SetupWizardView &view)
{
    QStringList titles;
    // Hidden cards are skipped so that a stale, replaced card is not counted next to its
    // successor.
    for (ChoiceCard *candidate : view.page()->findChildren<ChoiceCard *>())
        if (!candidate->isHidden() && candidate->isSelected())
            titles.append(candidate->title());
    return titles;
}

QWidget *editor(SetupWizardView &view)
{
    // The custom editor is found by object name, and the tests check it with isVisibleTo(page)
    // rather than isVisible, so the result does not depend on the window being shown.
    return view.page()->findChild<QWidget *>(QStringLiteral("customRenameEditor"));
}

QLineEdit *patternField(SetupWizardView &view)
{
    return view.page()->findChild<QLineEdit *>(QStringLiteral("renamePattern"));
}

void clickAndSettle(QAbstractButton *button)
{
    // ASSERT_TRUE inside a void helper returns from the helper only, and the calling test then
    // carries on.
    ASSERT_TRUE(button);
    button->click();
    settleEvents();
}

void scrollTo(SetupWizardView &view, QWidget *target)
{
    // This does nothing when the view has no QScrollArea. Otherwise it scrolls so the target lies
    // in the viewport with no horizontal margin and 24 pixels of vertical margin, which is used
    // before the `shoot` calls.
    if (auto *scroll = view.findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(target, 0, 24);
}

ShootEvent bookingAt(const QString &title, const QDateTime &start)
{
    ShootEvent event;
    event.title = title;
    event.start = start;
    // Bookings last one hour: a start of 14:00 gives an end of 15:00.
    event.end = start.addSecs(3600);
    return event;
}

} // namespace

TEST(CopyingStep, ExampleNamesFollowTheTokensLiterally)
{
    // Judging by which token shows each value below, the four fields are the client name, the
    // folder, the shot date and today, in that order. The original name DSC_1234, its .NEF
    // extension and the sequence 0001 are fixed by renamePreview itself.
    const wizard::RenameExampleValues values{QStringLiteral("Sarah & James"),
                                             QStringLiteral("2025-03-08 - Smith"),
                                             QStringLiteral("2025-03-08"),
                                             QStringLiteral("2025-03-03")};
    // An absent pattern means renaming is off and gives the "unchanged" text. An empty pattern
    // gives a bare extension. A repeated token is replaced at each place it appears.
    const struct {
        std::optional<QString> pattern;
        QString example;
    } cases[] = {
        {std::nullopt, QStringLiteral("DSC_1234.NEF — unchanged")},
        {QStringLiteral("{name}_{seq}"), QStringLiteral("Sarah & James_0001.NEF")},
        {QStringLiteral("{folder}_{seq}"), QStringLiteral("2025-03-08 - Smith_0001.NEF")},
        {QStringLiteral("{date}_{seq}"), QStringLiteral("2025-03-08_0001.NEF")},
        {QStringLiteral("{today}_{seq}"), QStringLiteral("2025-03-03_0001.NEF")},
        {QStringLiteral("{orig}"), QStringLiteral("DSC_1234.NEF")},
        {QString(), QStringLiteral(".NEF")},
        {QStringLiteral("{seq}-{seq}"), QStringLiteral("0001-0001.NEF")},
        // Nothing is cleaned: unknown tokens, wrong case, stray braces and slashes show as typed.
        {QStringLiteral(" {Name}/{type}:{ "), QStringLiteral(" {Name}/{type}:{ .NEF")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wizard::renamePreview(c.pattern, values), c.example)
            << c.pattern.value_or(QStringLiteral("<none>")).toStdString();

    // Each token is replaced in the text the earlier ones made.
    const wizard::RenameExampleValues braced{QStringLiteral("{seq} {orig}"), {}, {}, {}};
    // The trace runs as follows. {name} becomes "{seq} {orig}", then {seq} becomes 0001 and {orig}
    // becomes DSC_1234, and .NEF is added, giving "0001 DSC_1234.NEF". The empty folder and dates
    // do not matter because their tokens never appear.
    EXPECT_EQ(wizard::renamePreview(QStringLiteral("{name}"), braced),
              QStringLiteral("0001 DSC_1234.NEF"));
}

TEST(CopyingStep, ExampleTakesTheBookingOrTheSampleCouple)
{
    WizardWorld world;
    // With "Wedding" as the only shoot type, a booking title built around it can give a client
    // name, as the table below shows.
    world.settings.set(sk::shootTypes, {QStringLiteral("Wedding")});
    auto view = world.open();
    wizard::WizardContext &context = view->context();
    const QString today = QStringLiteral("2025-03-03");

    // With no booking candidate, the client is the sample couple and both the shot date and today
    // are the world's date, 2025-03-03.
    wizard::RenameExampleValues none = wizard::renameExampleValues(context);
    EXPECT_EQ(none.clientName, QStringLiteral("Sarah & James"));
    EXPECT_EQ(none.shotDate, today);
    EXPECT_EQ(none.today, today);
    // Without a booking, {folder} also comes out as today's date alone.
    EXPECT_EQ(wizard::renamePreview(context, QStringLiteral("{folder}_{seq}")),
              QStringLiteral("2025-03-03_0001.NEF"));

    // Only the first title yields a client ("Smith"). The other two titles give no name, so they
    // fall back to the sample couple.
    const struct {
        QString title;
        QString client;
    } bookings[] = {
        {QStringLiteral("Smith's Wedding Shoot"), QStringLiteral("Smith")},
        {QStringLiteral("Photo shoot"), QStringLiteral("Sarah & James")},
        {QStringLiteral("Wedding session"), QStringLiteral("Sarah & James")},
    };
    for (const auto &b : bookings) {
        // Assigning the candidate list and pointing the index at entry 0 makes this booking the
        // one the example uses. Its day, 2025-03-08, becomes the shot date, while {today} stays
        // 2025-03-03.
        view->wizardState().candidates = {bookingAt(b.title, QDateTime(QDate(2025, 3, 8), QTime(14, 0)))};
        view->wizardState().candidateIndex = 0;
        const wizard::RenameExampleValues values = wizard::renameExampleValues(context);
        EXPECT_EQ(values.clientName, b.client) << b.title.toStdString();
        // For the first row the expected text is "Smith 2025-03-08 2025-03-03.NEF".
        EXPECT_EQ(wizard::renamePreview(context, QStringLiteral("{name} {date} {today}")),
                  b.client + QStringLiteral(" 2025-03-08 ") + today + QStringLiteral(".NEF"));
    }
}

TEST(CopyingStep, MarkedCardFollowsTheSettingsOnArrival)
{
    const struct {
        const char *what;
        bool enabled;
        QString pattern;
        QString marked;
        // Rows that leave out this member expect the hint text. The custom rows instead expect the
        // example of their own pattern.
        QString customSubtitle = QStringLiteral("Build your own from the tokens");
    } cases[] = {
        {"defaults", false, QString(), keepLabel},
        {"off with an offered pattern", false, QStringLiteral("{date}_{seq}"), keepLabel},
        {"off with a custom pattern", false, QStringLiteral("{orig}-x"), keepLabel},
        {"client", true, QStringLiteral("{name}_{seq}"), clientLabel},
        {"folder", true, QStringLiteral("{folder}_{seq}"), folderLabel},
        {"shot", true, QStringLiteral("{date}_{seq}"), shotLabel},
        {"today", true, QStringLiteral("{today}_{seq}"), todayLabel},
        {"other case", true, QStringLiteral("{NAME}_{seq}"), customLabel,
         QStringLiteral("{NAME}_0001.NEF")},
        {"custom", true, QStringLiteral("{orig}-{seq}"), customLabel,
         QStringLiteral("DSC_1234-0001.NEF")},
        {"empty", true, QStringLiteral(""), customLabel, QStringLiteral(".NEF")},
    };
    for (const auto &c : cases) {
        // A new world is built for each case, so settings from one row cannot leak into the next.
        WizardWorld world;
        world.settings.set(sk::renameEnabled, c.enabled);
        // A null pattern leaves the stored default in place. QStringLiteral("") is not null, so
        // the "empty" row really stores an empty pattern, which shows as ".NEF".
        if (!c.pattern.isNull())
            world.settings.set(sk::renamePattern, c.pattern);
        auto view = world.open();
        WizardWorld::onStep(*view, Step::copying);
        // With renaming off, the keep card is marked whatever pattern is stored. With it on, only
        // an exact, case-sensitive match with an offered pattern marks that card, which is why
        // {NAME}_{seq} falls to custom.
        EXPECT_EQ(marked(*view), QStringList{c.marked}) << c.what;
        const bool custom = c.marked == customLabel;
        EXPECT_EQ(editor(*view)->isVisibleTo(view->page()), custom) << c.what;
        // Arriving never sets the custom flag, even when the custom card is marked because of the
        // pattern. Only clicking that card sets it.
        EXPECT_FALSE(view->wizardState().customRenameSelected) << c.what;
        EXPECT_EQ(card(*view, customLabel)->subtitle(), c.customSubtitle) << c.what;
        if (custom) {
            EXPECT_EQ(patternField(*view)->text(), c.pattern);
        }
    }
}

TEST(CopyingStep, CardsShowTheExampleOfTheirPattern)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::copying);
    shoot(*view, QStringLiteral("copying-defaults"));
    scrollTo(*view, view->page()->findChild<QWidget *>(QStringLiteral("copyAdvancedDisclosure")));
    shoot(*view, QStringLiteral("copying-defaults-end"));
    // The defaults store a folder pattern but leave renaming off, so the keep card is the one
    // marked.
    EXPECT_EQ(world.settings.get(sk::renamePattern), QStringLiteral("{folder}_{seq}"));
    EXPECT_FALSE(world.settings.get(sk::renameEnabled));

    const struct {
        QString label;
        QString icon;
        QString subtitle;
    } cards[] = {
        {keepLabel, QStringLiteral("doc"), QStringLiteral("DSC_1234.NEF — unchanged")},
        {clientLabel, QStringLiteral("pencil"), QStringLiteral("Sarah & James_0001.NEF")},
        {folderLabel, QStringLiteral("pencil"), QStringLiteral("2025-03-03_0001.NEF")},
        {shotLabel, QStringLiteral("pencil"), QStringLiteral("2025-03-03_0001.NEF")},
        {todayLabel, QStringLiteral("pencil"), QStringLiteral("2025-03-03_0001.NEF")},
        {customLabel, QStringLiteral("slider.horizontal.3"),
         QStringLiteral("Build your own from the tokens")},
    };
    QStringList order;
    // Every card is collected, hidden or not, so the order check also proves that no stale card
    // lingers on arrival.
    for (ChoiceCard *c : view->page()->findChildren<ChoiceCard *>())
        order.append(c->title());
    QStringList expectedOrder;
    for (const auto &c : cards) {
        expectedOrder.append(c.label);
        EXPECT_EQ(card(*view, c.label)->subtitle(), c.subtitle) << c.label.toStdString();
    }
    EXPECT_EQ(order, expectedOrder);
    // The step asks for no input, so Next is enabled with the defaults.
    EXPECT_TRUE(view->nextButton()->isEnabled());
}

TEST(CopyingStep, ChoosingCardsWritesTheSettings)
{
    WizardWorld world;
    world.settings.set(sk::renameEnabled, true);
    world.settings.set(sk::renamePattern, QStringLiteral("{name}_{seq}"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::copying);
    EXPECT_EQ(marked(*view), QStringList{clientLabel});

    // Custom keeps the stored pattern, which the field then shows.
    clickAndSettle(card(*view, customLabel));
    EXPECT_EQ(marked(*view), QStringList{customLabel});
    // Clicking the custom card sets the flag, and renaming stays on.
    EXPECT_TRUE(view->wizardState().customRenameSelected);
    EXPECT_TRUE(world.settings.get(sk::renameEnabled));
    ASSERT_TRUE(patternField(*view)->isVisibleTo(view->page()));
    EXPECT_EQ(patternField(*view)->text(), QStringLiteral("{name}_{seq}"));
    // Once a card is chosen, the custom card's subtitle switches from the hint to the example of
    // the stored pattern.
    EXPECT_EQ(card(*view, customLabel)->subtitle(), QStringLiteral("Sarah & James_0001.NEF"));

    // Typing writes at once; the pattern of an offered card keeps the custom card marked. The
    // card's example follows each key, on the same card.
    const QPointer<ChoiceCard> customCard = card(*view, customLabel);
    patternField(*view)->clear();
    // keyClicks sends one key at a time, so the setting is written once for each character, ending
    // with the full text.
    QTest::keyClicks(patternField(*view), QStringLiteral("{date}_{seq}"));
    settleEvents();
    EXPECT_EQ(world.settings.get(sk::renamePattern), QStringLiteral("{date}_{seq}"));
    // Although "{date}_{seq}" is the shot card's pattern, the custom flag keeps the custom card
    // marked.
    EXPECT_EQ(marked(*view), QStringList{customLabel});
    EXPECT_EQ(card(*view, customLabel), customCard.data());
    EXPECT_EQ(card(*view, customLabel)->subtitle(), QStringLiteral("2025-03-03_0001.NEF"));
    patternField(*view)->clear();
    QTest::keyClicks(patternField(*view), QStringLiteral("{orig} {seq}"));
    settleEvents();
    // The editor is scrolled into view before the custom-pattern shoot.
    scrollTo(*view, editor(*view));
    shoot(*view, QStringLiteral("copying-custom"));

    // Keeping the original names switches renaming off but keeps the typed pattern.
    clickAndSettle(card(*view, keepLabel));
    EXPECT_EQ(marked(*view), QStringList{keepLabel});
    EXPECT_FALSE(world.settings.get(sk::renameEnabled));
    EXPECT_EQ(world.settings.get(sk::renamePattern), QStringLiteral("{orig} {seq}"));
    EXPECT_FALSE(view->wizardState().customRenameSelected);
    EXPECT_FALSE(editor(*view)->isVisibleTo(view->page()));

    // Choosing custom again brings back the typed pattern, because the keep card left it stored.
    clickAndSettle(card(*view, customLabel));
    EXPECT_EQ(patternField(*view)->text(), QStringLiteral("{orig} {seq}"));
    // The trace is {orig} giving DSC_1234, the typed space, {seq} giving 0001, and the .NEF
    // extension.
    EXPECT_EQ(card(*view, customLabel)->subtitle(), QStringLiteral("DSC_1234 0001.NEF"));

    // An offered card overwrites the typed pattern.
    const struct {
        QString label;
        QString pattern;
    } offered[] = {
        {clientLabel, QStringLiteral("{name}_{seq}")},
        {folderLabel, QStringLiteral("{folder}_{seq}")},
        {shotLabel, QStringLiteral("{date}_{seq}")},
        {todayLabel, QStringLiteral("{today}_{seq}")},
    };
    // Each offered card turns renaming on, writes its own pattern over the typed one, clears the
    // custom flag and hides the editor.
    for (const auto &choice : offered) {
        clickAndSettle(card(*view, choice.label));
        EXPECT_EQ(marked(*view), QStringList{choice.label});
        EXPECT_TRUE(world.settings.get(sk::renameEnabled));
        EXPECT_EQ(world.settings.get(sk::renamePattern), choice.pattern);
        EXPECT_FALSE(view->wizardState().customRenameSelected);
        EXPECT_FALSE(editor(*view)->isVisibleTo(view->page()));
    }
}

TEST(CopyingStep, CustomChoiceLastsWhileTheWizardIsOpen)
{
    WizardWorld world;
    auto view = world.open();
    WizardWorld::onStep(*view, Step::copying);
    clickAndSettle(card(*view, customLabel));
    // The field shows the stored default even though renaming had been off until this click.
    EXPECT_EQ(patternField(*view)->text(), QStringLiteral("{folder}_{seq}"));
    EXPECT_EQ(marked(*view), QStringList{customLabel});

    // Away and back: still custom, although the stored pattern is an offered one.
    WizardWorld::onStep(*view, Step::afterCopy);
    WizardWorld::onStep(*view, Step::copying);
    EXPECT_EQ(marked(*view), QStringList{customLabel});

    // A new wizard starts from the settings alone.
    view.reset();
    auto again = world.open();
    WizardWorld::onStep(*again, Step::copying);
    EXPECT_EQ(marked(*again), QStringList{folderLabel});
}

TEST(CopyingStep, AdvancedOptions)
{
    WizardWorld world;
    // This is stored before opening, so the manual label later reads 5.
    world.settings.set(sk::concurrentFiles, qint64(5));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::copying);
    QWidget *page = view->page();
    auto *disclosure = page->findChild<QAbstractButton *>(QStringLiteral("copyAdvancedDisclosure"));
    QWidget *advanced = page->findChild<QWidget *>(QStringLiteral("copyAdvancedOptions"));
    ASSERT_TRUE(disclosure && advanced);
    EXPECT_EQ(disclosure->text(), QStringLiteral("ADVANCED OPTIONS"));
    EXPECT_FALSE(advanced->isVisibleTo(page));
    EXPECT_FALSE(view->wizardState().showCopyAdvanced);
    // The disclosure is checkable, and each click flips showCopyAdvanced and the options'
    // visibility together.
    clickAndSettle(disclosure);
    EXPECT_TRUE(view->wizardState().showCopyAdvanced);
    EXPECT_TRUE(advanced->isVisibleTo(page));
    EXPECT_TRUE(disclosure->isChecked());

    // Verification: three choices, the stored one checked, each writes its mode.
    const struct {
        const char *name;
        const char *text;
        VerifyMode mode;
    } modes[] = {
        {"verify-xxhash", "xxHash64 (recommended) — bit-for-bit, fast", VerifyMode::xxhash},
        {"verify-size", "File size only (fastest)", VerifyMode::size},
        {"verify-checksum", "SHA-256 (slowest — only if a client demands it)", VerifyMode::checksum},
    };
    for (const auto &m : modes) {
        auto *radio = page->findChild<QRadioButton *>(QString::fromUtf8(m.name));
        ASSERT_TRUE(radio) << m.name;
        EXPECT_EQ(radio->text(), QString::fromUtf8(m.text));
        // Only the radio whose mode equals the stored verify mode is checked.
        EXPECT_EQ(radio->isChecked(), world.settings.get(sk::verifyMode) == m.mode) << m.name;
    }
    for (const auto &m : modes) {
        clickAndSettle(page->findChild<QRadioButton *>(QString::fromUtf8(m.name)));
        EXPECT_EQ(world.settings.get(sk::verifyMode), m.mode) << m.name;
    }
    // The setting is changed from outside the page and checked with no event processing in
    // between, so the radio must follow the settings at once.
    world.settings.set(sk::verifyMode, VerifyMode::size);
    EXPECT_TRUE(page->findChild<QRadioButton *>(QStringLiteral("verify-size"))->isChecked());

    // Speed: the stepper shows only while the speed is chosen by hand, its value kept meanwhile.
    auto *automatic = page->findChild<QCheckBox *>(QStringLiteral("concurrentFilesAutomatic"));
    auto *stepper = page->findChild<QSpinBox *>(QStringLiteral("concurrentFiles"));
    auto *speedLabel = page->findChild<QLabel *>(QStringLiteral("copySpeedLabel"));
    ASSERT_TRUE(automatic && stepper && speedLabel);
    EXPECT_EQ(automatic->text(), QStringLiteral("Choose copy speed automatically (recommended)"));
    // Switching automatic on from the settings checks the box and hides the stepper.
    world.settings.set(sk::concurrentFilesAutomatic, true);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(stepper->isVisibleTo(page));
    // Unchecking the box stores manual speed and shows the stepper with the stored value, 5.
    clickAndSettle(automatic);
    EXPECT_FALSE(world.settings.get(sk::concurrentFilesAutomatic));
    EXPECT_TRUE(stepper->isVisibleTo(page));
    EXPECT_EQ(speedLabel->text(), QStringLiteral("Copy 5 files at a time"));
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 16);
    stepper->setValue(16);
    // QSpinBox clamps at its maximum, so stepping up from 16 leaves 16. Stepping down from 1 below
    // likewise leaves 1.
    stepper->stepUp();
    EXPECT_EQ(world.settings.get(sk::concurrentFiles), 16);
    EXPECT_EQ(speedLabel->text(), QStringLiteral("Copy 16 files at a time"));
    stepper->setValue(1);
    stepper->stepDown();
    EXPECT_EQ(world.settings.get(sk::concurrentFiles), 1);
    // The label is built as "Copy N files at a time" with no singular form, so 1 reads "1 files".
    EXPECT_EQ(speedLabel->text(), QStringLiteral("Copy 1 files at a time"));
    // 7 is set while manual, and after returning to automatic the stored value is still 7, because
    // the hidden stepper keeps its value.
    stepper->setValue(7);
    scrollTo(*view, advanced);
    shoot(*view, QStringLiteral("copying-advanced-manual-speed"));
    clickAndSettle(automatic);
    EXPECT_TRUE(world.settings.get(sk::concurrentFilesAutomatic));
    EXPECT_FALSE(stepper->isVisibleTo(page));
    EXPECT_EQ(world.settings.get(sk::concurrentFiles), 7);

    // Cards: three switches, each writing its own setting.
    const struct {
        Setting<bool> setting;
        const char *text;
    } toggles[] = {
        {sk::autoStartCopy, "Start copying automatically when a card is inserted"},
        {sk::copyOneCardAtATime, "Copy one card at a time (recommended)"},
        {sk::preserveFolderStructure, "Keep the card's folder structure (DCIM etc.)"},
    };
    for (const auto &t : toggles) {
        // Each checkbox's object name is the settings key name of its setting.
        auto *box = page->findChild<QCheckBox *>(AppSettings::keyName(t.setting.key));
        ASSERT_TRUE(box) << t.text;
        EXPECT_EQ(box->text(), QString::fromUtf8(t.text));
        // Each switch is checked against whatever value it starts with, and one click must store
        // the opposite.
        const bool before = world.settings.get(t.setting);
        EXPECT_EQ(box->isChecked(), before);
        clickAndSettle(box);
        EXPECT_EQ(world.settings.get(t.setting), !before) << t.text;
    }
    scrollTo(*view, advanced);
    shoot(*view, QStringLiteral("copying-advanced"));

    // The open card stays open across steps; a new wizard starts closed.
    WizardWorld::onStep(*view, Step::afterCopy);
    WizardWorld::onStep(*view, Step::copying);
    EXPECT_TRUE(view->page()
                    ->findChild<QWidget *>(QStringLiteral("copyAdvancedOptions"))
                    ->isVisibleTo(view->page()));
    clickAndSettle(view->page()->findChild<QAbstractButton *>(QStringLiteral("copyAdvancedDisclosure")));
    EXPECT_FALSE(view->wizardState().showCopyAdvanced);
    // The flag is set on the old wizard just before it is destroyed, to show that a new wizard
    // does not inherit it.
    view->wizardState().showCopyAdvanced = true;
    view.reset();
    auto again = world.open();
    WizardWorld::onStep(*again, Step::copying);
    EXPECT_FALSE(again->page()
                     ->findChild<QWidget *>(QStringLiteral("copyAdvancedOptions"))
                     ->isVisibleTo(again->page()));
}

TEST(CopyingStep, LooksWithABooking)
{
    WizardWorld world;
    world.settings.set(sk::shootTypes, {QStringLiteral("Wedding")});
    world.settings.set(sk::renameEnabled, true);
    // This pattern matches no offered card, so the custom card is marked. Its tail makes the
    // example long enough to need wrapping.
    world.settings.set(sk::renamePattern, QStringLiteral("{date} {name} {seq} with a long tail "
                                                         "that has to wrap somewhere"));
    auto view = world.open();
    view->wizardState().candidates = {
        bookingAt(QStringLiteral("Okonkwo-Harrington Wedding"), QDateTime(QDate(2025, 3, 8), QTime(14, 0)))};
    // The candidates are assigned directly, and notify is called before moving to the step.
    view->wizardState().notify();
    WizardWorld::onStep(*view, Step::copying);
    EXPECT_EQ(marked(*view), QStringList{customLabel});
    // The booking's day and client, not today's date and the sample couple.
    EXPECT_TRUE(card(*view, customLabel)->subtitle().startsWith(QStringLiteral("2025-03-08 Okonkwo-Harrington 0001")))
        << card(*view, customLabel)->subtitle().toStdString();
    shoot(*view, QStringLiteral("copying-booking"));
    scrollTo(*view, editor(*view));
    shoot(*view, QStringLiteral("copying-booking-custom"));
}
