/*
 * Keeps a symbol name and tint and paints them through symbols::paint into the whole widget rect,
 * which fits the largest centred square. Each setter funnels into the two-argument setSymbol,
 * which repaints only when the name or tint really changes.
 */
#include "ui/kit/SymbolView.h"

#include "ui/kit/Symbol.h"

#include <QPainter>
#include <QtMath>

SymbolView::SymbolView(const QString &name, qreal side, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_name(name), m_side(side), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events reach the widget beneath, so a symbol laid over a control does not swallow its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString &name)
{
    setSymbol(name, m_tint);
}

void SymbolView::setSymbol(const QString &name, const QColor &tint)
{
    if (m_name == name && m_tint == tint)
        return;
    m_name = name;
    m_tint = tint;
    update();
}

void SymbolView::setTint(const QColor &tint)
{
    setSymbol(m_name, tint);
}

QSize SymbolView::sizeHint() const
{
    // A side of 13.5 asks for 14×14.
    return QSize(qCeil(m_side), qCeil(m_side));
}

void SymbolView::paintEvent(QPaintEvent *)
{
    // Returning here keeps an empty name from reaching symbols::paint, which would warn about a
    // symbol with no file.
    if (m_name.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    symbols::paint(painter, QRectF(rect()), m_name, m_tint);
}
