#pragma once

// The one table of look values every window draws from: the named colours, the backdrop, the
// fonts and the few shapes the kit shares. The platform colours (label, window, control and text
// backgrounds) come from the application's palette, so a dark desktop gets dark surfaces.

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace theme {

// The coral-orange accent, #EE7D5C.
QColor accentColor();
// The same colour under its own name: hosts fill selected elements with it.
QColor accentFill();
// The accent at opacity 0.45 (soft accent borders).
QColor accentSoft();
// The accent at opacity 0.12 (the border of a glass card).
QColor accentFaint();
QColor successColor(); // #2E9E4F
QColor errorColor();   // #D63B30
// The platform's secondary label colour.
QColor mutedColor();
QColor windowBackground();
// The platform's control background: the fill of a glass card.
QColor cardBackground();

// The platform's adaptive text colours and the text background of a field.
QColor primaryLabel();
QColor secondaryLabel();
QColor textBackground();
// The desktop's standard orange (warnings that are not errors).
QColor orange();

// The keyboard focus ring: a 2-pixel ring at least 3:1 against the window and card backgrounds.
// On a light surface it is a deep coral, 3:1 against the accent fill too; on a dark one it is a
// light coral with a halo of the window colour inside it, which stands 3:1 against the accent.
QColor focusRing();
// The halo inside the ring, transparent when the ring alone is enough.
QColor focusHalo();
// Whether `widget` wears its focus ring: it has the focus and the keyboard brought it there.
bool showsFocusRing(const QWidget *widget);
// Draws the ring just inside `outline` (the control's own shape, at the edge of its bounds).
void paintFocusRing(QPainter &painter, const QPainterPath &outline);
// WCAG contrast ratio of two opaque colours (1 to 21).
qreal contrastRatio(const QColor &a, const QColor &b);

// A colour with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor &colour, qreal opacity);

// Top to bottom over `rect`: accent at 0.10, accent at 0.02 at the middle, clear at the bottom.
QLinearGradient backdropGradient(const QRectF &rect);

enum class FontDesign { Default, Monospaced, Rounded };
// The system font at `points` (device-independent pixels, as the rest of the kit's sizes).
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal,
                 FontDesign design = FontDesign::Default);

// A rounded rectangle whose corners ease into the sides (a superellipse-like curve) rather than
// following a circular arc. A radius of half the shorter side gives a capsule.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);
QPainterPath capsule(const QRectF &rect);

} // namespace theme
