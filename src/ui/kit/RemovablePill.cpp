/*
 * Builds a capsule holding a label and a remove button in one of three looks; pillMetrics gives
 * each look's padding, spacing, button size and fill opacity. The accent look uses an eliding
 * label that may shrink and stretch within the pill. The roomy look paints its own remove button,
 * and the compact look keeps a fixed size. A click on the remove button only emits
 * removeRequested; the pill never takes itself away.
 */
#include "ui/kit/RemovablePill.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

// A short text keeps its own width; only a longer one gives way in the middle.
class ShrinkingLabel : public ElidedLabel {
public:
    using ElidedLabel::ElidedLabel;
    QSize minimumSizeHint() const override
    {
        const QSize least = ElidedLabel::minimumSizeHint();
        // The minimum is the smaller of the elided minimum and the full text's width: a least of
        // 60 with a 40-wide text gives 40, so a short text is never asked to take more than it
        // needs.
        return {std::min(least.width(), sizeHint().width()), least.height()};
    }
};

// The roomy pill's remove button: the symbol alone, painted at its side, no chrome.
class PaintedRemoveButton : public QAbstractButton {
public:
    PaintedRemoveButton(qreal side, QWidget *parent) : QAbstractButton(parent), m_side(side) {}

    // The hint is the side rounded to whole pixels; painting centres the symbol in whatever size
    // the layout grants.
    QSize sizeHint() const override { return QSizeF(m_side, m_side).toSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol dims to 60 % while the button is held down.
        const QColor tint = theme::withOpacity(theme::secondaryLabel(), isDown() ? 0.6 : 1.0);
        const QRectF square((width() - m_side) / 2.0, (height() - m_side) / 2.0, m_side, m_side);
        symbols::paint(painter, square, symbol("xmark.circle.fill"), tint);
    }

private:
    qreal m_side;
};

struct PillMetrics {
    QMargins padding;
    int spacing;
    int removeSide;
    qreal fillOpacity;
};

// Compact, and any value not listed, falls through the switch to the compact metrics below it.
PillMetrics pillMetrics(RemovablePill::Look look)
{
    switch (look) {
    case RemovablePill::Look::Accent: return {QMargins(9, 5, 9, 5), 4, 10, 0.12};
    case RemovablePill::Look::Roomy: return {QMargins(10, 6, 10, 6), 5, 10, 0.06};
    case RemovablePill::Look::Compact: break;
    }
    return {QMargins(8, 4, 8, 4), 4, 11, 0.07};
}

} // namespace

// Convenience form: bold monospaced system font at `points`, in the compact look.
RemovablePill::RemovablePill(const QString &shown, qreal points, const QString &removeHelp,
                             QWidget *parent)
    : RemovablePill(shown, theme::systemFont(points, QFont::Bold, theme::FontDesign::Monospaced),
                    Look::Compact, removeHelp, parent)
{
}

RemovablePill::RemovablePill(const QString &shown, const QFont &font, Look look,
                             const QString &removeHelp, QWidget *parent)
    : QWidget(parent), m_text(shown), m_look(look)
{
    // An entry of a list, named by what it shows; its button says what it removes.
    a11y::setRole(this, QAccessible::ListItem);
    setAccessibleName(shown);
    const PillMetrics wanted = pillMetrics(look);
    QLabel *label = nullptr;
    if (look == Look::Accent) {
        label = new ShrinkingLabel(shown, this);
    } else {
        label = new QLabel(shown, this);
        // Plain text, so an entry containing markup-like characters shows exactly as typed.
        label->setTextFormat(Qt::PlainText);
    }
    label->setFont(font);

    if (look == Look::Roomy) {
        m_remove = new PaintedRemoveButton(wanted.removeSide, this);
    } else {
        auto *tool = new QToolButton(this);
        tool->setAutoRaise(true);
        tool->setIcon(symbols::icon(symbol("xmark.circle.fill"), theme::mutedColor()));
        tool->setIconSize(QSize(wanted.removeSide, wanted.removeSide));
        // The style sheet strips the tool button's border, padding and background, leaving only
        // the icon.
        tool->setStyleSheet(
            QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        m_remove = tool;
    }
    m_remove->setToolTip(removeHelp);
    m_remove->setAccessibleName(removeHelp);
    m_remove->setCursor(Qt::PointingHandCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(wanted.padding);
    layout->setSpacing(wanted.spacing);
    // Only the accent look's text gives way, so only it stretches.
    layout->addWidget(label, look == Look::Accent ? 1 : 0, Qt::AlignVCenter);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    // The compact pill never changes width; the other looks may shrink below their hint but never
    // grow past it.
    setSizePolicy(look == Look::Compact ? QSizePolicy::Fixed : QSizePolicy::Maximum,
                  QSizePolicy::Fixed);
    // The owner decides what removal means; the pill only passes the click on.
    connect(m_remove, &QAbstractButton::clicked, this, &RemovablePill::removeRequested);
}

void RemovablePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_look == Look::Accent ? theme::accentColor() : theme::primaryLabel();
    // The capsule fill is the look's opacity of the accent (accent look) or of the label colour
    // (others): 12 % accent, 6 % label when roomy, 7 % when compact.
    painter.fillPath(theme::capsule(QRectF(rect())),
                     theme::withOpacity(base, pillMetrics(m_look).fillOpacity));
}
