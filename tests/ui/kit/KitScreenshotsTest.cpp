// Renders every piece of the kit in its states (when TARNWICK_SCREENSHOT_DIR is set) so they can
// be looked at, and checks that each renders at both scales.
#include "model/SettingsRecords.h"
#include "ui/Screenshot.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/CloudDestinationLabel.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/GlowingDot.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/SafelightProgressBar.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window-coloured panel with the backdrop gradient, as the main window lays it.
class ScreenshotBackdrop : public QWidget {
protected:
    // The window colour is filled first and the backdrop gradient over it; the gradient's stops
    // are mostly transparent and the last is fully clear, so painted alone it would leave much of
    // the panel see-through.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme::windowBackground());
        painter.fillRect(rect(), theme::backdropGradient(QRectF(rect())));
    }
};

// Returns an unparented label in the theme's system font at size 11; it gets its owner once a
// layout places it inside a widget, which then deletes it.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(theme::systemFont(11));
    return label;
}

} // namespace

// The panel sits on the stack and owns every child through its layout, so the raw `new` calls need
// no cleanup. Each button shows one state: prominent with a symbol, quiet with a symbol, held down
// and disabled, followed by an unchecked and a checked toggle.
TEST(KitScreenshots, Buttons)
{
    ScreenshotBackdrop panel;
    auto *row = new QHBoxLayout(&panel);
    row->setContentsMargins(16, 16, 16, 16);
    auto *prominent = new AccentButtonStyle(QStringLiteral("New Copy Task"), true);
    prominent->setSymbolName(symbol("plus"));
    auto *quiet = new AccentButtonStyle(QStringLiteral("Format Card…"), false);
    quiet->setSymbolName(symbol("trash"));
    auto *pressed = new AccentButtonStyle(QStringLiteral("Pressed"), true);
    // setDown shows the pressed look without sending any mouse events.
    pressed->setDown(true);
    auto *disabled = new AccentButtonStyle(QStringLiteral("Start copy"), true);
    disabled->setEnabled(false);
    auto *off = new Toggle;
    auto *on = new Toggle;
    on->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(prominent), static_cast<QWidget *>(quiet),
                       static_cast<QWidget *>(pressed), static_cast<QWidget *>(disabled),
                       static_cast<QWidget *>(off), static_cast<QWidget *>(on)})
        row->addWidget(w);
    // Only this screenshot's result is checked: two files are expected when the screenshot
    // directory is set, one per scale as the file's comment says, and none when it is not.
    const QStringList files = uitest::saveScreenshot(panel, QStringLiteral("kit-buttons"));
    EXPECT_EQ(files.size(), uitest::screenshotsWanted() ? 2 : 0);
}

// One chip for each colour role (accent, muted, success and error), then a glass card holding the
// smaller pieces, all in one column on the backdrop.
TEST(KitScreenshots, ChipsCardsAndBars)
{
    ScreenshotBackdrop panel;
    auto *column = new QVBoxLayout(&panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *chips = new QHBoxLayout;
    chips->addWidget(new StatChip(symbol("arrow.triangle.2.circlepath"), QStringLiteral("3 running"), theme::accentColor()));
    chips->addWidget(new StatChip(symbol("speedometer"), QStringLiteral("182.4 MB/s"), theme::mutedColor()));
    chips->addWidget(new StatChip(symbol("clock"), QStringLiteral("4m 05s left"), theme::mutedColor()));
    chips->addWidget(new StatChip(symbol("checkmark.circle.fill"), QStringLiteral("Complete"), theme::successColor()));
    chips->addWidget(new StatChip(symbol("exclamationmark.triangle.fill"), QStringLiteral("2 failed"), theme::errorColor()));
    chips->addStretch();
    column->addLayout(chips);

    auto *card = new GlassCard;
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 14, 16, 14);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(glowingDot());
    titleRow->addWidget(caption(QStringLiteral("A glass card with a glowing dot and an info dot")));
    titleRow->addWidget(new InfoDot(QStringLiteral("Help text")));
    titleRow->addStretch();
    inside->addLayout(titleRow);
    // The fractions are empty, a sliver, a middle value and full. On a 200-wide bar, 0.02 would
    // give 4, which the bar raises to its minimum fill of 6, so both the clamped fill and the
    // plain fill appear.
    for (const double fraction : {0.0, 0.02, 0.42, 1.0}) {
        auto *bar = new SafelightProgressBar;
        bar->setFraction(fraction);
        inside->addWidget(bar);
    }
    // The destination label is built from its name, bucket and prefix, so all three fields are
    // set.
    CloudDestination destination;
    destination.name = QStringLiteral("Studio archive");
    destination.bucket = QStringLiteral("shoots-2024");
    destination.prefix = QStringLiteral("weddings");
    inside->addWidget(cloudDestinationLabel(destination));
    column->addWidget(card);
    // A fixed size is passed here; unlike the buttons' screenshot, the result is not checked.
    uitest::saveScreenshot(panel, QStringLiteral("kit-chips-cards-bars"), QSize(560, 260));
}

// The panel must be shown and exposed before focus can move, and the border only reaches its
// focused width over time, so the screenshot waits for that.
TEST(KitScreenshots, FieldsAndInfoPopover)
{
    ScreenshotBackdrop panel;
    auto *column = new QVBoxLayout(&panel);
    column->setContentsMargins(16, 16, 16, 16);
    auto *plain = new QLineEdit;
    plain->setPlaceholderText(QStringLiteral("Shoot folder name"));
    auto *focused = new QLineEdit(QStringLiteral("2024-05-01 Smith wedding"));
    // apply wraps each line edit in its chrome and returns the chrome; the chrome, not the edit,
    // is what goes into the layout.
    ObviousFieldChrome *plainChrome = ObviousTextFieldStyle::apply(plain);
    ObviousFieldChrome *focusedChrome = ObviousTextFieldStyle::apply(focused);
    column->addWidget(plainChrome);
    column->addWidget(focusedChrome);
    auto *dot = new InfoDot(QStringLiteral(
        "Excluded characters are removed from every value that goes into a suggested folder "
        "name, so a client called O'Brien & Sons becomes OBrien Sons."));
    column->addWidget(dot);
    panel.resize(360, 150);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    focused->setFocus();
    // QTRY_COMPARE polls until the focused border reaches 1.5, so the screenshot shows the settled
    // look and not a frame partway through.
    QTRY_COMPARE(focusedChrome->borderWidth(), 1.5);
    uitest::saveScreenshot(panel, QStringLiteral("kit-fields"), QSize(360, 150));

    // setHovering opens the popover in code, with no pointer involved; the popover is a separate
    // widget, so it is checked and saved at its own size.
    dot->setHovering(true);
    ASSERT_NE(dot->popover(), nullptr);
    EXPECT_EQ(dot->popover()->width(), 260 + 24);
    uitest::saveScreenshot(*dot->popover(), QStringLiteral("kit-info-popover"), dot->popover()->size());
}

// The test only produces pictures and makes no checks, so it is skipped unless screenshots are
// wanted.
TEST(KitScreenshots, EverySymbol)
{
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "TARNWICK_SCREENSHOT_DIR is not set";
    ScreenshotBackdrop panel;
    auto *grid = new QGridLayout(&panel);
    // Every SVG in the icons resource folder is drawn; chopped(4) removes the ".svg" suffix to
    // give the symbol name.
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({"*.svg"});
    int i = 0;
    for (const QString &file : files) {
        auto *cell = new QLabel;
        const QString name = file.chopped(4);
        // Odd positions use the accent tint and even ones the primary label colour, so every run
        // shows both tints. Each icon is 28×28 at a device pixel ratio of 2.
        cell->setPixmap(symbols::icon(name, i % 2 ? theme::accentColor() : theme::primaryLabel())
                            .pixmap(QSize(28, 28), 2.0));
        cell->setToolTip(name);
        // Six symbols fill a grid row, and each takes two columns, icon then name: the symbol at i
        // = 7 goes to row 1, columns 2 and 3.
        grid->addWidget(cell, i / 6, 2 * (i % 6));
        auto *label = new QLabel(name);
        label->setFont(theme::systemFont(8));
        grid->addWidget(label, i / 6, 2 * (i % 6) + 1);
        ++i;
    }
    uitest::saveScreenshot(panel, QStringLiteral("kit-symbols"));

    // The logo is made with symbols::image rather than symbols::icon, at 170×34 and scale 2.
    QLabel logo;
    logo.setPixmap(symbols::image(QStringLiteral("BrandLogo"), QSizeF(170, 34), 2));
    uitest::saveScreenshot(logo, QStringLiteral("kit-brand-logo"));
}
