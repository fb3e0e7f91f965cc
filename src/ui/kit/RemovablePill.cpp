#include "ui/kit/RemovablePill.h"

#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

RemovablePill::RemovablePill(const QString &shown, qreal points, const QString &removeHelp,
                             QWidget *parent)
    : QWidget(parent), m_label(new QLabel(shown, this)), m_remove(new QToolButton(this))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(theme::systemFont(points, QFont::Bold, theme::FontDesign::Monospaced));
    m_remove->setAutoRaise(true);
    m_remove->setIcon(symbols::icon(symbol("xmark.circle.fill"), theme::mutedColor()));
    m_remove->setIconSize(QSize(11, 11));
    m_remove->setToolTip(removeHelp);
    m_remove->setAccessibleName(removeHelp);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addWidget(m_remove, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_remove, &QToolButton::clicked, this, &RemovablePill::removeRequested);
}

QString RemovablePill::text() const
{
    return m_label->text();
}

void RemovablePill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(theme::capsule(QRectF(rect())), theme::withOpacity(theme::primaryLabel(), 0.07));
}
