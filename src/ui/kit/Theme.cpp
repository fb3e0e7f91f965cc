/*
 * Supplies the kit's look values as free functions: fixed accent and status colours, surface and
 * label colours read from the application palette, and a few painting and shape helpers. Each
 * palette lookup reads QApplication::palette() at call time, so nothing is cached and a palette
 * change shows on the next paint. darkSurface() picks between the light and dark variants by the
 * window colour's lightness; the card background, secondary label, focus ring and halo all branch
 * on it. paintFocusRing combines focusRing and focusHalo on an outline that the shape helpers at
 * the end usually provide.
 */
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace theme {
namespace {

QPalette palette()
{
    // The application-wide palette, not a widget's own, so a widget with a custom palette still
    // gets the application's colours here.
    return QApplication::palette();
}

bool darkSurface()
{
    // Lightness below one half counts as dark: a window colour of lightness 0.2 selects every dark
    // variant, one of 0.9 every light one.
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

QColor accentColor()
{
    return QColor::fromRgbF(0.933f, 0.49f, 0.361f, 1.0f);
}

QColor accentFill()
{
    return accentColor();
}

QColor accentSoft()
{
    // withOpacity multiplies alpha, so from the opaque accent this yields alpha 0.45; the faint
    // variant below yields 0.12.
    return withOpacity(accentColor(), 0.45);
}

QColor accentFaint()
{
    return withOpacity(accentColor(), 0.12);
}

QColor successColor()
{
    return QColor::fromRgbF(0.18f, 0.62f, 0.31f, 1.0f);
}

QColor errorColor()
{
    return QColor::fromRgbF(0.84f, 0.23f, 0.19f, 1.0f);
}

QColor mutedColor()
{
    return secondaryLabel();
}

QColor windowBackground()
{
    return palette().color(QPalette::Window);
}

QColor cardBackground()
{
    // The control background of the desktop: a shade lighter than the window on either theme.
    return darkSurface() ? palette().color(QPalette::Window).lighter(125)
                         : palette().color(QPalette::Base);
}

QColor primaryLabel()
{
    return palette().color(QPalette::WindowText);
}

QColor secondaryLabel()
{
    // The alpha is multiplied rather than set, so a label colour that is already translucent comes
    // out fainter still.
    return withOpacity(primaryLabel(), darkSurface() ? 0.55 : 0.5);
}

QColor textBackground()
{
    return palette().color(QPalette::Base);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

QColor focusRing()
{
    return darkSurface() ? QColor(0xFF, 0xC9, 0xB8) : QColor(0x7F, 0x2A, 0x12);
}

QColor focusHalo()
{
    // Transparent on light surfaces, which paintFocusRing reads as no halo and skips that fill.
    return darkSurface() ? windowBackground() : QColor(Qt::transparent);
}

bool showsFocusRing(const QWidget *widget)
{
    // Qt sets WA_KeyboardFocusChange on the window when focus moves by Tab, Backtab or a shortcut,
    // so focus given by a mouse click shows no ring.
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QPainterPath &outline)
{
    constexpr qreal ringWidth = 2, haloWidth = 1.5;
    // save/restore keeps the clip, opacity and render hint from leaking into the caller's later
    // drawing.
    painter.save();
    // Opacity goes back to 1 so a painter already dimmed for a disabled control, such as the
    // toggle's 0.45, still draws the ring at full strength.
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the inside of the outline is painted, so the ring sits on the control's own edge
    // (inside its bounds) whatever the shape.
    painter.setClipPath(outline, Qt::IntersectClip);
    QPainterPathStroker stroker;
    // A stroke is centred on the outline, half on each side, and the clip keeps only the inner
    // half: width 2 × (2 + 1.5) = 7 leaves a 3.5-pixel band inside the edge.
    stroker.setWidth(2 * (ringWidth + haloWidth));
    const QPainterPath band = stroker.createStroke(outline);
    const QColor halo = focusHalo();
    if (halo.alpha() > 0)
        painter.fillPath(band, halo);
    // This 4-wide stroke leaves 2 pixels inside, painted over the halo band, so the halo shows
    // only as the 1.5 pixels inward of the ring.
    stroker.setWidth(2 * ringWidth);
    painter.fillPath(stroker.createStroke(outline), focusRing());
    painter.restore();
}

qreal contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](qreal c) {
            // Converts an sRGB channel in 0..1 to linear light, the step WCAG relative luminance
            // uses before weighting the channels.
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const qreal la = luminance(a), lb = luminance(b);
    // Lighter over darker with the 0.05 offset, so argument order does not matter: white and black
    // give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withOpacity(const QColor &colour, qreal opacity)
{
    QColor result = colour;
    // Alpha 0.5 at opacity 0.45 becomes 0.225; opacity above 1 raises alpha, and QColor limits the
    // result to its valid range.
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

QLinearGradient backdropGradient(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, withOpacity(accentColor(), 0.10));
    gradient.setColorAt(0.5, withOpacity(accentColor(), 0.02));
    // The last stop is fully transparent black, so the lower half fades from the faint accent to
    // nothing.
    gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    return gradient;
}

QFont systemFont(qreal points, QFont::Weight weight, FontDesign design)
{
    // Only Monospaced changes the family; Rounded and Default both take the application font.
    QFont font = design == FontDesign::Monospaced
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : QApplication::font();
    // Sizes are logical pixels, as every other length of the kit.
    font.setPixelSize(std::max(1, qRound(points)));
    // Weight is set after the size so it overrides whatever weight the system font carried.
    font.setWeight(weight);
    return font;
}

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    // Radius is clamped to zero through half the shorter side: 100 × 40 with radius 30 becomes 20,
    // and a negative radius gives a plain rectangle below.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner starts easing a little before a circular arc would (1.28 r) and pulls its
    // control points toward the corner, which reads as the smooth corner of the desktop's cards.
    const qreal reach = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2.0);
    const qreal pull = reach * 0.64;
    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    // The path starts on the top edge just past the top-left corner and runs clockwise, each cubic
    // joining the end of one side to the start of the next.
    path.moveTo(l + reach, t);
    path.lineTo(rt - reach, t);
    path.cubicTo(rt - reach + pull, t, rt, t + reach - pull, rt, t + reach);
    path.lineTo(rt, b - reach);
    path.cubicTo(rt, b - reach + pull, rt - reach + pull, b, rt - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + reach - pull, b, l, b - reach + pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + reach - pull, l + reach - pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    // Half the shorter side makes the short ends semicircles; a square gives a circle.
    const qreal r = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace theme
