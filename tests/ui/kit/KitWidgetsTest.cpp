/*
 * Tests for the kit's widgets and theme helpers. Each test builds its widget on the stack and
 * drives it through setters, simulated mouse, keyboard and enter/leave events, or offscreen
 * rendering. Pixel tests render into QImages with a set device pixel ratio and compare them
 * exactly with a reference painted straight from a theme helper, so a cached or pieced paint that
 * drifts from the plain one fails. Focus and hover tests show the window and wait for it to be
 * exposed or active before acting. The LinkButton test swaps the application palette and puts back
 * the one it started with at its end.
 */
#include "ui/Screenshot.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Divider.h"
#include "ui/kit/DrawnOnce.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"
#include "ui/kit/SafelightProgressBar.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

TEST(Theme, NamedColours)
{
    // The exact accent, success and error colours are pinned, and accentFill must be identical to
    // accentColor. The soft and faint variants are checked only by their alpha.
    EXPECT_EQ(theme::accentColor().name(), QStringLiteral("#ee7d5c"));
    EXPECT_EQ(theme::accentFill(), theme::accentColor());
    EXPECT_NEAR(theme::accentSoft().alphaF(), 0.45, 0.01);
    EXPECT_NEAR(theme::accentFaint().alphaF(), 0.12, 0.01);
    EXPECT_EQ(theme::successColor().name(), QStringLiteral("#2e9e4f"));
    EXPECT_EQ(theme::errorColor().name(), QStringLiteral("#d63b30"));
    // The backdrop gradient has three stops whose alpha falls from about 0.10 to 0.02 to fully
    // clear, which is why the backdrop is painted over a solid window colour.
    const QGradientStops stops = theme::backdropGradient(QRectF(0, 0, 10, 100)).stops();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_NEAR(stops[0].second.alphaF(), 0.10, 0.01);
    EXPECT_NEAR(stops[1].second.alphaF(), 0.02, 0.01);
    EXPECT_EQ(stops[2].second.alpha(), 0);
}

// A card painted from the pieces of its small template looks exactly like the card drawn whole,
// at every size and scale, also where a repaint covers only part of it.
TEST(GlassCard, PiecesMatchTheWholeCard)
{
    struct Case {
        QSize size;
        qreal scale;
    };
    // The cases are a plain card, a small square, a narrow tall card, and two cards with odd
    // widths at scale 2.
    for (const Case &c : {Case{{300, 120}, 1}, Case{{49, 49}, 1}, Case{{40, 200}, 1},
                          Case{{517, 233}, 2}, Case{{820, 64}, 2}}) {
        GlassCard card;
        card.resize(c.size);
        // The image is sized in device pixels and given the ratio, so both painters work in
        // logical coordinates: 517×233 at scale 2 gives a 1034×466 image.
        QImage pieces(c.size * c.scale, QImage::Format_ARGB32_Premultiplied);
        pieces.setDevicePixelRatio(c.scale);
        pieces.fill(Qt::transparent);
        // render goes through the widget's own paint, the pieced path; paintCard below draws the
        // same rectangle in one go as the reference.
        card.render(&pieces, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage whole(pieces.size(), QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(c.scale);
        whole.fill(Qt::transparent);
        {
            // The braces end the painter before the image is compared.
            QPainter painter(&whole);
            GlassCard::paintCard(painter, QRectF(QPointF(), QSizeF(c.size)));
        }
        EXPECT_TRUE(pieces == whole) << c.size.width() << "x" << c.size.height() << " @" << c.scale;

        // Only a band across the middle repainted: the same pixels inside it.
        QImage band = whole.copy();
        band.setDevicePixelRatio(c.scale);
        // The middle third of the height: for 300×120 this is y 40 with height 40.
        const QRect middle(0, c.size.height() / 3, c.size.width(), c.size.height() / 3);
        {
            QPainter clear(&band);
            // Clear mode is needed because filling with transparent in the default source-over
            // mode would leave the pixels unchanged.
            clear.setCompositionMode(QPainter::CompositionMode_Clear);
            clear.fillRect(middle, Qt::transparent);
        }
        // The offset and the source region both start at the band's top-left, so only the band is
        // repainted, in its own place, and the image must again equal the whole card.
        card.render(&band, middle.topLeft(), QRegion(middle), QWidget::DrawChildren);
        EXPECT_TRUE(band == whole) << "band " << c.size.width() << "x" << c.size.height();
    }
}

TEST(SafelightProgressBar, FillIsNeverNarrowerThanSix)
{
    // Expected fills at width 200: 0.5 gives 100 and 1 gives 200. A raw fill under 6, such as 0.02
    // × 200 = 4, or a NaN or negative fraction, gives 6.
    const struct {
        qreal width;
        double fraction;
        qreal fill;
    } cases[] = {
        {200, 0, 6}, {200, 0.02, 6}, {200, 0.5, 100}, {200, 1, 200},
        {200, std::nan(""), 6}, {200, -1, 6},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(SafelightProgressBar::fillWidth(c.width, c.fraction), c.fill) << c.fraction;

    SafelightProgressBar bar;
    QSignalSpy changed(&bar, &SafelightProgressBar::fractionChanged);
    // Setting the same fraction twice must emit fractionChanged only once.
    bar.setFraction(0.25);
    bar.setFraction(0.25);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(bar.height(), 7);
}

TEST(StatChip, DigitsHaveEqualWidths)
{
    StatChip nine(symbol("arrow.triangle.2.circlepath"), QStringLiteral("9 running"), theme::accentColor());
    StatChip ten(symbol("arrow.triangle.2.circlepath"), QStringLiteral("10 running"), theme::accentColor());
    StatChip eleven(symbol("arrow.triangle.2.circlepath"), QStringLiteral("11 running"), theme::accentColor());
    // The width gained going from "9" to "10" is one digit's advance and is expected to be between
    // 1 and 10. "11" must be exactly as wide as "10", which only holds if the digits have equal
    // widths.
    const int digit = ten.sizeHint().width() - nine.sizeHint().width();
    EXPECT_GT(digit, 0);
    EXPECT_LE(digit, 10);
    EXPECT_EQ(eleven.sizeHint().width(), ten.sizeHint().width());

    QSignalSpy textChanged(&nine, &StatChip::textChanged);
    // setText emits textChanged and also updates the accessible name to the new text.
    nine.setText(QStringLiteral("8 running"));
    EXPECT_EQ(textChanged.count(), 1);
    EXPECT_EQ(nine.accessibleName(), QStringLiteral("8 running"));
}

TEST(ObviousFieldChrome, BorderFollowsFocus)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *field = new QLineEdit;
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(field, &window);
    layout->addWidget(other);
    layout->addWidget(chrome);
    // Focus only moves within an active window, so the test waits for activation before setting
    // any focus.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The other edit takes focus first so the field starts unfocused. The later setFocus is then a
    // real change and emits isFocusedChanged exactly once.
    other->setFocus();
    EXPECT_FALSE(chrome->isFocused());
    EXPECT_DOUBLE_EQ(chrome->borderWidth(), 1.0);

    QSignalSpy focusChanged(chrome, &ObviousFieldChrome::isFocusedChanged);
    field->setFocus();
    // isFocused changes at once, while the border width reaches its new value over time, hence the
    // polling comparisons.
    EXPECT_TRUE(chrome->isFocused());
    EXPECT_EQ(focusChanged.count(), 1);
    QTRY_COMPARE(chrome->borderWidth(), 1.5);
    EXPECT_EQ(chrome->borderColour().rgb(), theme::accentColor().rgb());

    other->setFocus();
    EXPECT_FALSE(chrome->isFocused());
    QTRY_COMPARE(chrome->borderWidth(), 1.0);
}

TEST(AccentButtonStyle, ClickAndProminence)
{
    AccentButtonStyle button(QStringLiteral("New Copy Task"), true);
    button.setSymbolName(symbol("plus"));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QSignalSpy prominence(&button, &AccentButtonStyle::prominentChanged);
    // The button is resized to its size hint so the click, which lands at the widget's centre by
    // default, falls on the button.
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The button starts prominent, so only the first setProminent(false) is a change; the repeated
    // call must not signal.
    button.setProminent(false);
    button.setProminent(false);
    EXPECT_EQ(prominence.count(), 1);
    // The label and the symbol fit inside the padding.
    EXPECT_GE(button.sizeHint().width(),
              QFontMetrics(button.font()).horizontalAdvance(button.text()) + 32);
}

TEST(AccentButtonStyle, KeptCapsuleBlendsAsItsFill)
{
    // The capsule comes from a picture drawn once; over a card, a backdrop or another button it
    // must leave the very pixels a fill of the same shape leaves, at both scales, and again when
    // it comes from the cache.
    struct Case {
        QSize size;
        qreal scale;
        bool prominent;
        QColor under;
    };
    // The backdrops vary: white, a warm tone, dark at scale 2, and a translucent colour, so
    // blending with partial alpha underneath is covered as well.
    for (const Case &c :
         {Case{{96, 33}, 1, true, Qt::white}, Case{{96, 33}, 1, false, QColor(250, 240, 230)},
          Case{{131, 34}, 2, true, QColor(40, 40, 44)}, Case{{131, 34}, 2, false, Qt::white},
          Case{{57, 29}, 1, false, QColor(238, 125, 92, 30)}}) {
        AccentButtonStyle button;
        button.setProminent(c.prominent);
        button.resize(c.size);
        // The button is offset inside a larger canvas, with backdrop on every side, so the render
        // offset is exercised and the capsule's antialiased edges blend over backdrop pixels.
        const QPoint at(7, 5);
        const QSize canvas = c.size + QSize(20, 14);
        // Each call makes a fresh canvas, so neither the reference nor a second pass draws over an
        // earlier paint.
        const auto backdrop = [&] { return uitest::filledCanvas(canvas, c.scale, c.under); };
        QImage expected = backdrop();
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            // The reference is an antialiased capsule filled with the accent colour when
            // prominent, and with the primary label colour at 0.07 opacity otherwise.
            painter.fillPath(theme::capsule(QRectF(at, QSizeF(c.size))),
                             c.prominent ? theme::accentColor()
                                         : theme::withOpacity(theme::primaryLabel(), 0.07));
        }
        // Per the comment above, the first pass may draw the kept picture and the second takes it
        // from the cache; both must give exactly the reference pixels.
        for (int pass = 0; pass < 2; ++pass) {
            QImage painted = backdrop();
            button.render(&painted, at, QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(painted == expected)
                << c.size.width() << "x" << c.size.height() << " @" << c.scale
                << (c.prominent ? " prominent" : " plain") << " pass " << pass;
        }
    }
}

TEST(InfoDot, HoverOpensClickToggles)
{
    QWidget window;
    auto *dot = new InfoDot(QStringLiteral("Help text"), &window);
    // Away from the corner where the offscreen pointer rests.
    window.resize(100, 100);
    // The dot sits well away from the window's top-left corner so a pointer resting there cannot
    // trigger hover.
    dot->move(60, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(dot->hovering());

    // A synthetic enter event at local (5, 5), with its global position mapped from the dot,
    // stands in for the pointer arriving; it must open the popover.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), dot->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(dot, &enter);
    EXPECT_TRUE(dot->hovering());
    ASSERT_NE(dot->popover(), nullptr);
    EXPECT_TRUE(dot->popover()->isVisible());

    // A click while open closes it, though the pointer is still over the dot.
    QTest::mouseClick(dot, Qt::LeftButton, {}, QPoint(5, 5));
    // A click while open closes the popover; a second click reopens it, so clicks toggle no matter
    // where the pointer is.
    EXPECT_FALSE(dot->hovering());
    EXPECT_FALSE(dot->popover()->isVisible());
    QTest::mouseClick(dot, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dot->hovering());

    // A leave event closes the popover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dot, &leave);
    EXPECT_FALSE(dot->hovering());

    // The popover closed by the desktop: the dot follows.
    dot->setHovering(true);
    // Hiding the popover from outside must reset the dot's hovering state too.
    dot->popover()->hide();
    EXPECT_FALSE(dot->hovering());
}

TEST(Toggle, ChecksAndSignals)
{
    Toggle toggle;
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    // The toggle is resized to its size hint so the centre click lands on it; one click checks it
    // and emits toggled once.
    toggle.resize(toggle.sizeHint());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 1);
}

// A picture is drawn once per name, size, scale and colours; any of them new draws it afresh.
TEST(DrawnOnce, DrawsOncePerNameSizeScaleAndColours)
{
    // The cache is cleared so pictures left by earlier tests cannot count as already drawn and
    // make the draw count too low.
    QPixmapCache::clear();
    int draws = 0;
    const auto picture = [&draws](const QString &name, QSize size, qreal scale, QColor colour) {
        // Each call of the painting callback bumps the counter, so the count shows how many times
        // a picture was actually drawn rather than taken from the cache.
        return drawnOnce(name, size, scale, {colour}, [&draws, size, colour](QPainter &painter) {
            ++draws;
            painter.fillRect(QRectF(QPointF(), QSizeF(size)), colour);
        });
    };
    const QPixmap first = picture(QStringLiteral("test-square"), QSize(3, 2), 2, Qt::red);
    // A 3×2 picture at scale 2 is 6×4 device pixels. Checking the bottom-right pixel (5, 3) shows
    // the fill covers the whole scaled area.
    EXPECT_EQ(first.size(), QSize(6, 4));
    EXPECT_EQ(first.devicePixelRatio(), 2);
    EXPECT_EQ(first.toImage().pixelColor(5, 3), QColor(Qt::red));
    // The same name, size, scale and colour return the cached pixmap, with the same cache key and
    // no new draw.
    EXPECT_EQ(picture(QStringLiteral("test-square"), QSize(3, 2), 2, Qt::red).cacheKey(),
              first.cacheKey());
    EXPECT_EQ(draws, 1);
    // Each of the next four calls changes one key part (scale, colour, size or name), so each
    // draws once more: 1 + 4 = 5.
    picture(QStringLiteral("test-square"), QSize(3, 2), 1, Qt::red);
    picture(QStringLiteral("test-square"), QSize(3, 2), 2, Qt::blue);
    picture(QStringLiteral("test-square"), QSize(4, 2), 2, Qt::red);
    picture(QStringLiteral("test-other"), QSize(3, 2), 2, Qt::red);
    EXPECT_EQ(draws, 5);
}

// The rule fills its point at any scale; a hairline is one device pixel, the top one.
TEST(Divider, FillsItsPointOrOneDevicePixel)
{
    for (const bool hairline : {false, true}) {
        Divider rule;
        rule.setOpacity(0.5);
        rule.setHairline(hairline);
        rule.resize(10, 1);
        // A 10×1 rule at scale 2 gives a 20×2 image: two device rows per logical row.
        QImage image(QSize(10, 1) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        rule.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor wanted = theme::withOpacity(theme::primaryLabel(), 0.5);
        // The first, a middle and the last device column are sampled. A plain rule fills both
        // device rows at the wanted alpha, while a hairline fills only the top row and leaves the
        // bottom clear.
        for (const int x : {0, 9, 19}) {
            EXPECT_NEAR(image.pixelColor(x, 0).alphaF(), wanted.alphaF(), 0.01) << hairline << x;
            EXPECT_NEAR(image.pixelColor(x, 1).alphaF(), hairline ? 0 : wanted.alphaF(), 0.01)
                << hairline << x;
        }
    }
}

TEST(RemovablePill, EachLookNamesItsButtonAndAsksForRemoval)
{
    for (const RemovablePill::Look look :
         {RemovablePill::Look::Compact, RemovablePill::Look::Accent, RemovablePill::Look::Roomy}) {
        RemovablePill pill(QStringLiteral("Viewing"), theme::systemFont(12), look,
                           QStringLiteral("Remove Viewing"));
        EXPECT_EQ(pill.text(), QStringLiteral("Viewing"));
        // The look is read back through its Qt property, so the enum has to round-trip through
        // QVariant.
        EXPECT_EQ(pill.property("look").value<RemovablePill::Look>(), look);
        QAbstractButton *remove = pill.removeButton();
        EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove Viewing"));
        EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove Viewing"));
        // The exclusion editors' and the not-a-shoot words' buttons are tool buttons; the shoot
        // types' is the painted symbol.
        EXPECT_EQ(qobject_cast<QToolButton *>(remove) != nullptr, look != RemovablePill::Look::Roomy);
        QSignalSpy removals(&pill, &RemovablePill::removeRequested);
        pill.show();
        QTest::mouseClick(remove, Qt::LeftButton);
        // Each click on the remove button must emit removeRequested exactly once.
        EXPECT_EQ(removals.size(), 1);
    }
    // Only the accent look's long text gives way when its row is narrow.
    const QString longText = QStringLiteral("Consultation with the Smith family at the venue");
    for (const RemovablePill::Look look :
         {RemovablePill::Look::Compact, RemovablePill::Look::Accent, RemovablePill::Look::Roomy}) {
        RemovablePill pill(longText, theme::systemFont(12), look, QStringLiteral("Remove"));
        // Only the Accent look may report a minimum width below its preferred width; for the other
        // looks the two must be equal.
        EXPECT_EQ(pill.minimumSizeHint().width() < pill.sizeHint().width(),
                  look == RemovablePill::Look::Accent);
    }
}

// The link's size is its label's line and its room; only focus the keyboard brought draws a
// line under it, in the focus ring's colour, 3:1 against the window in light and dark.
TEST(LinkButton, RoomAndKeyboardOnlyFocusLine)
{
    LinkButton sized(QStringLiteral("Change"));
    const QFontMetricsF metrics(sized.font());
    // The text's line is its advance and height, each rounded up: an advance of 41.3 and a height
    // of 15.2 give 42×16.
    const QSize line(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Change")))),
                     int(std::ceil(metrics.height())));
    // The default room is 4×2, so the size hint here is 42×16 + 4×2 = 46×18. setRoom replaces that
    // room rather than adding to it.
    EXPECT_EQ(sized.sizeHint(), line + QSize(4, 2));
    sized.setRoom(QSize(3, 4));
    EXPECT_EQ(sized.sizeHint(), line + QSize(3, 4));

    // The current palette serves as the light one, and a copy with a dark window and light text
    // serves as the dark one; the light one is put back after the loop.
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x26, 0x26, 0x28));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    for (const bool isDark : {false, true}) {
        QApplication::setPalette(isDark ? dark : light);
        QWidget window;
        window.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *link = new LinkButton(QStringLiteral("Undo"));
        row->addWidget(field);
        row->addWidget(link);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QString name = QStringLiteral("kit-link-%1").arg(isDark ? "dark" : "light");
        uitest::saveScreenshot(window, name + QStringLiteral("-unfocused"), window.size());
        const QImage plain = link->grab().toImage();

        // Focus given by the mouse must leave the link's pixels unchanged.
        link->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(link->hasFocus());
        EXPECT_EQ(link->grab().toImage(), plain) << isDark;

        // The field takes focus and Tab moves it to the link, the next widget in the chain, which
        // gives the link keyboard focus.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(link->hasFocus());
        const QImage focused = link->grab().toImage();
        EXPECT_NE(focused, plain) << isDark;
        // The bottom-middle pixel must be exactly the focus ring colour and must reach at least
        // 3:1 contrast against the window background in both palettes.
        const QColor under = focused.pixelColor(focused.width() / 2, focused.height() - 1);
        EXPECT_EQ(under.rgb(), theme::focusRing().rgb()) << isDark;
        EXPECT_GE(theme::contrastRatio(under, theme::windowBackground()), 3.0) << isDark;
        uitest::saveScreenshot(window, name + QStringLiteral("-focused"), window.size());
    }
    // The original palette is put back so later tests in the same run see it.
    QApplication::setPalette(light);
}
