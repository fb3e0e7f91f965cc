// The kit's controls from the keyboard and a screen reader: names that keep "&", Return pressing a
// focused button, a sheet's default button, the focus ring (keyboard focus only, 3:1 against the
// fill and the backdrop, in light and dark), the details chip's popover, the roles of pills and
// plain containers, and announcements.
#include "ui/AccessibilityWalk.h"
#include "ui/AccessibleEvents.h"
#include "ui/Screenshot.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/DetailsChip.h"
#include "ui/kit/RemovablePill.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A window-coloured panel with the backdrop gradient, as the main window lays it.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme::windowBackground());
        painter.fillRect(rect(), theme::backdropGradient(QRectF(rect())));
    }
};

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x26, 0x26, 0x28));
    palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    return palette;
}

// The colour `overlay` makes over `base` (both drawn as the kit draws them).
QColor over(const QColor &overlay, const QColor &base)
{
    const qreal a = overlay.alphaF();
    return QColor::fromRgbF(float(overlay.redF() * a + base.redF() * (1 - a)),
                            float(overlay.greenF() * a + base.greenF() * (1 - a)),
                            float(overlay.blueF() * a + base.blueF() * (1 - a)));
}

struct PaletteScope {
    explicit PaletteScope(const QPalette &palette) : saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(saved); }
    QPalette saved;
};

} // namespace

TEST(KitAccessibility, ButtonsKeepTheirAmpersandAndReportTheirRole)
{
    AccentButtonStyle save(QStringLiteral("Save & Finish"), true);
    EXPECT_EQ(uitest::accessibleName(&save), QStringLiteral("Save & Finish"));
    EXPECT_EQ(uitest::accessibleRole(&save), QAccessible::Button);
    // A text set later is the name too.
    save.setText(QStringLiteral("Teach & retry"));
    EXPECT_EQ(uitest::accessibleName(&save), QStringLiteral("Teach & retry"));

    // A screen reader's press is a click.
    QSignalSpy clicks(&save, &QAbstractButton::clicked);
    uitest::doAccessibleAction(&save, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.size(), 1);

    // A button that keeps its choice in a property reports it as checked.
    AccentButtonStyle preset(QStringLiteral("RAW only"), false);
    a11y::setRole(&preset, QAccessible::RadioButton, "prominent");
    EXPECT_EQ(uitest::accessibleRole(&preset), QAccessible::RadioButton);
    EXPECT_FALSE(uitest::accessibleState(&preset).checked);
    preset.setProminent(true);
    EXPECT_TRUE(uitest::accessibleState(&preset).checkable);
    EXPECT_TRUE(uitest::accessibleState(&preset).checked);
}

TEST(KitAccessibility, ReturnAndEnterPressTheFocusedButton)
{
    Backdrop window;
    auto *row = new QHBoxLayout(&window);
    auto *quiet = new AccentButtonStyle(QStringLiteral("Back"), false);
    auto *prominent = new AccentButtonStyle(QStringLiteral("Continue"), true);
    auto *toggle = new Toggle;
    toggle->setAccessibleName(QStringLiteral("Eject after copy"));
    row->addWidget(quiet);
    row->addWidget(prominent);
    row->addWidget(toggle);
    EXPECT_TRUE(uitest::returnPresses(quiet));
    EXPECT_TRUE(uitest::returnPresses(prominent));
    EXPECT_TRUE(uitest::returnPresses(toggle));
    EXPECT_TRUE(toggle->isChecked());

    QSignalSpy clicks(prominent, &QAbstractButton::clicked);
    prominent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(prominent, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.size(), 1);
    // With a modifier, Return is someone else's shortcut.
    QTest::keyClick(prominent, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.size(), 1);
    // A disabled button is not pressed.
    prominent->setEnabled(false);
    QTest::keyClick(prominent, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1);
}

TEST(KitAccessibility, ReturnInAFieldPressesTheDefaultButtonUnlessTheFieldUsesIt)
{
    QWidget sheet;
    auto *column = new QVBoxLayout(&sheet);
    auto *plain = new QLineEdit;
    auto *adding = new QLineEdit;
    auto *next = new AccentButtonStyle(QStringLiteral("Continue"), true);
    column->addWidget(plain);
    column->addWidget(adding);
    column->addWidget(next);
    int added = 0;
    QObject::connect(adding, &QLineEdit::returnPressed, [&added] { ++added; });
    a11y::setDefaultButton(&sheet, next);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

    QSignalSpy clicks(next, &QAbstractButton::clicked);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1);
    // A field that adds what was typed on Return keeps it.
    adding->setFocus();
    QTest::keyClick(adding, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(added, 1);
    // A default button that cannot be pressed now is not.
    next->setEnabled(false);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(clicks.size(), 1);
}

TEST(KitAccessibility, FocusRingStandsThreeToOneAgainstFillAndBackdropInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PaletteScope scope(dark ? darkPalette() : QApplication::palette());
        const QColor ring = theme::focusRing();
        const QColor halo = theme::focusHalo();
        for (const QColor &backdrop : {theme::windowBackground(), theme::cardBackground()})
            EXPECT_GE(theme::contrastRatio(ring, backdrop), 3.0) << backdrop.name().toStdString();
        // What lies against each button's fill: the halo where there is one, else the ring.
        const QColor inner = halo.alpha() > 0 ? halo : ring;
        const QColor quietFill =
            over(theme::withOpacity(theme::primaryLabel(), 0.07), theme::windowBackground());
        EXPECT_GE(theme::contrastRatio(inner, theme::accentFill()), 3.0);
        if (halo.alpha() > 0) {
            EXPECT_GE(theme::contrastRatio(ring, halo), 3.0);
        } else {
            EXPECT_GE(theme::contrastRatio(ring, quietFill), 3.0);
        }
    }
}

TEST(KitAccessibility, TheRingShowsOnKeyboardFocusOnlyAndOnAccentButtonsToo)
{
    Backdrop window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    auto *first = new AccentButtonStyle(QStringLiteral("Back"), false);
    auto *accent = new AccentButtonStyle(QStringLiteral("Show in File Manager"), true);
    row->addWidget(first);
    row->addWidget(accent);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage plain = accent->grab().toImage();

    // A click's focus shows no ring.
    accent->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(accent->hasFocus());
    EXPECT_EQ(accent->grab().toImage(), plain);

    // Tab's does, in the ring's colour at the edge, on the accent fill.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(accent->hasFocus());
    const QImage focused = accent->grab().toImage();
    EXPECT_NE(focused, plain);
    const QColor edge = focused.pixelColor(focused.width() / 2, 1);
    EXPECT_GE(theme::contrastRatio(edge, theme::accentFill()), 3.0) << edge.name().toStdString();
}

TEST(KitAccessibility, DetailsChipOpensItsListFromTheKeyboard)
{
    Backdrop window;
    auto *row = new QHBoxLayout(&window);
    auto *before = new AccentButtonStyle(QStringLiteral("Retry"), true);
    auto *chip = new DetailsChip(symbol("exclamationmark.triangle.fill"), QStringLiteral("2 failed"),
                                 theme::accentColor());
    const QStringList lines{QStringLiteral("IMG_0001.CR3 — Permission denied"),
                            QStringLiteral("IMG_0002.CR3 → Studio NAS")};
    chip->setDetails(QStringLiteral("2 failed"), lines);
    row->addWidget(before);
    row->addWidget(chip);

    EXPECT_EQ(uitest::accessibleName(chip), QStringLiteral("2 failed"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Description),
              lines.join(QLatin1Char('\n')));
    const QList<uitest::FocusStop> stops = uitest::tabCycle(window);
    ASSERT_EQ(stops.size(), 2);
    EXPECT_TRUE(stops.at(0).widget == chip || stops.at(1).widget == chip);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();

    QTest::keyClick(chip, Qt::Key_Return);
    ASSERT_NE(chip->popover(), nullptr);
    EXPECT_TRUE(chip->popover()->isVisible());
    QListWidget *list = chip->list();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasFocus());
    ASSERT_EQ(list->count(), 2);
    // Each line is an item a screen reader reads.
    QAccessibleInterface *listInterface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listInterface, nullptr);
    QStringList read;
    for (int i = 0; i < listInterface->childCount(); ++i)
        if (QAccessibleInterface *item = listInterface->child(i); item && item->role() == QAccessible::ListItem)
            read.append(item->text(QAccessible::Name));
    EXPECT_EQ(read, lines);
    uitest::saveScreenshot(*chip->popover(), QStringLiteral("kit-details-popover"),
                           chip->popover()->size());

    // Escape closes it and the focus goes back to the chip.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(chip->popover() == nullptr || !chip->popover()->isVisible());
    // A click opens it as well.
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_NE(chip->popover(), nullptr);
    EXPECT_TRUE(chip->popover()->isVisible());
    chip->popover()->close();
}

TEST(KitAccessibility, DetailsPopoverListWearsTheKitsLookInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PaletteScope scope(dark ? darkPalette() : QApplication::palette());
        Backdrop window;
        auto *row = new QHBoxLayout(&window);
        auto *chip = new DetailsChip(symbol("exclamationmark.triangle.fill"),
                                     QStringLiteral("3 failed"), theme::accentColor());
        chip->setDetails(QStringLiteral("3 failed"),
                         {QStringLiteral("IMG_0001.CR3 — Permission denied"),
                          QStringLiteral("IMG_0002.CR3 → Studio NAS — Disk full"),
                          QStringLiteral("IMG_0003.CR3 — The file changed while it was read")});
        row->addWidget(chip);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chip, Qt::Key_Return);
        ASSERT_NE(chip->popover(), nullptr);
        QListWidget *list = chip->list();
        ASSERT_TRUE(list && list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentRow(), 1);
        QApplication::processEvents();

        // The row the keyboard is on: the accent wash over the popover, ringed in the focus
        // ring's colour, and not the desktop's selection colour.
        const QImage shown = chip->popover()->grab().toImage();
        const QRect rowRect = list->visualItemRect(list->item(1))
                                  .translated(list->viewport()->mapTo(chip->popover(), QPoint()));
        const qreal ratio = shown.devicePixelRatio();
        const auto at = [&](const QPoint &point) {
            return shown.pixelColor(QPoint(qRound(point.x() * ratio), qRound(point.y() * ratio)));
        };
        const QColor wash = at(QPoint(rowRect.right() - 6, rowRect.center().y()));
        const QColor expected = over(theme::withOpacity(theme::accentColor(), dark ? 0.35 : 0.22),
                                     theme::cardBackground());
        EXPECT_LE(std::abs(wash.red() - expected.red()) + std::abs(wash.green() - expected.green()) +
                      std::abs(wash.blue() - expected.blue()),
                  9)
            << wash.name().toStdString() << " " << expected.name().toStdString();
        EXPECT_NE(wash.rgb(), QApplication::palette().color(QPalette::Highlight).rgb());
        EXPECT_GE(theme::contrastRatio(theme::primaryLabel(), wash), 4.5);
        const QColor ring = at(QPoint(rowRect.center().x(), rowRect.top()));
        EXPECT_GE(theme::contrastRatio(ring, theme::cardBackground()), 3.0) << ring.name().toStdString();
        // A line longer than the list is wide wraps whole onto a second line.
        EXPECT_GE(list->visualItemRect(list->item(2)).height(),
                  2 * QFontMetrics(list->font()).lineSpacing());
        uitest::saveScreenshot(*chip->popover(),
                               QStringLiteral("kit-details-popover-focused-row-") +
                                   (dark ? QStringLiteral("dark") : QStringLiteral("light")),
                               chip->popover()->size());
        chip->popover()->close();
    }
}

TEST(KitAccessibility, ButtonsFocusedAndNot)
{
    // Every kit button in a row, rendered unfocused, then with each in turn focused by Tab.
    for (const bool dark : {false, true}) {
        PaletteScope scope(dark ? darkPalette() : QApplication::palette());
        Backdrop panel;
        auto *row = new QHBoxLayout(&panel);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        auto *prominent = new AccentButtonStyle(QStringLiteral("Save & Finish"), true);
        auto *quiet = new AccentButtonStyle(QStringLiteral("Back"), false);
        quiet->setSymbolName(symbol("chevron.left"));
        auto *toggle = new Toggle;
        toggle->setAccessibleName(QStringLiteral("Eject"));
        auto *chip = new DetailsChip(symbol("exclamationmark.triangle.fill"),
                                     QStringLiteral("3 failed"), theme::accentColor());
        chip->setDetails(QStringLiteral("3 failed"), {QStringLiteral("a"), QStringLiteral("b")});
        for (QWidget *widget : {static_cast<QWidget *>(prominent), static_cast<QWidget *>(quiet),
                                static_cast<QWidget *>(toggle), static_cast<QWidget *>(chip)})
            row->addWidget(widget, 0, Qt::AlignVCenter);
        row->addStretch(1);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        panel.resize(520, 72);
        panel.show();
        QApplication::setActiveWindow(&panel);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        uitest::saveScreenshot(panel, QStringLiteral("kit-buttons-unfocused-") + theme, panel.size());
        const QList<uitest::FocusStop> stops = uitest::tabCycle(panel);
        ASSERT_EQ(stops.size(), 4);
        EXPECT_TRUE(uitest::problems(stops).isEmpty());
        int index = 0;
        for (const uitest::FocusStop &stop : stops) {
            stop.widget->setFocus(Qt::TabFocusReason);
            stop.widget->update();
            uitest::saveScreenshot(panel,
                                   QStringLiteral("kit-buttons-focused-%1-%2").arg(theme).arg(index++),
                                   panel.size());
        }
    }
}

namespace {

TEST(KitAccessibility, APillIsAListEntryNamedByItsTextWhenAScreenReaderListens)
{
    // With a screen reader listening, Qt asks for an interface as soon as a widget announces
    // anything: a pill built on its own and placed in its list later was a window then, and
    // stayed one for its life.
    uitest::AccessibleEvents listening;
    QWidget list;
    auto *layout = new QHBoxLayout(&list);
    auto *pill = new RemovablePill(QStringLiteral("rehearsal"), 12,
                                   QStringLiteral("Stop excluding \u201crehearsal\u201d"));
    layout->addWidget(pill);
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(uitest::accessibleRole(pill), QAccessible::ListItem);
    EXPECT_EQ(uitest::accessibleName(pill), QStringLiteral("rehearsal"));
    EXPECT_EQ(uitest::accessibleName(pill->removeButton()),
              QStringLiteral("Stop excluding \u201crehearsal\u201d"));
    // A plain container is a window only while it is one.
    auto *loose = new QWidget;
    EXPECT_EQ(uitest::accessibleRole(loose), QAccessible::Window);
    layout->addWidget(loose);
    EXPECT_EQ(uitest::accessibleRole(loose), QAccessible::Client);
}

TEST(KitAccessibility, AnAnnouncementIsANoticeShownWithItsText)
{
    uitest::AccessibleEvents events;
    QWidget window;
    auto *button = new AccentButtonStyle(QStringLiteral("Done"), false, &window);
    window.show();
    QApplication::processEvents();
    a11y::announce(button, QStringLiteral("Copy complete."));
    a11y::announce(button, QStringLiteral("Copy complete."));
    // Told twice, read twice; the notice takes no focus and no room.
    EXPECT_EQ(events.announcements(),
              (QStringList{QStringLiteral("Copy complete."), QStringLiteral("Copy complete.")}));
    const QList<QWidget *> notices = window.findChildren<QWidget *>(
        QStringLiteral("tarnwickAnnouncer"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0]->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(notices[0]->size().isEmpty());
    EXPECT_EQ(uitest::accessibleRole(notices[0]), QAccessible::Notification);
    EXPECT_TRUE(uitest::focusableControls(window).size() == 1);
}

} // namespace
