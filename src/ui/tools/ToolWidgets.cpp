#include "ui/tools/ToolWidgets.h"

#include "copy/TaskServices.h"
#include "ui/kit/Symbol.h"

#include <QDesktopServices>
#include <QDir>
#include <QPainter>
#include <QtMath>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…W")),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, area.width());
    painter.drawText(area, int(alignment() | Qt::TextSingleLine), shown);
}

SymbolView::SymbolView(const QString &name, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent), m_name(name), m_tint(tint), m_size(size)
{
    setFixedSize(QSize(qCeil(size), qCeil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbolName(const QString &name)
{
    m_name = name;
    update();
}

void SymbolView::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    symbols::paint(painter, QRectF(rect()), m_name, m_tint);
}

namespace tooltext {

QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString clean = QDir::cleanPath(path);
    if (home.size() > 1 && (clean == home || clean.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + clean.mid(home.size());
    return clean;
}

} // namespace tooltext

namespace tooldesktop {
namespace {

Handler &openHandler()
{
    static Handler handler;
    return handler;
}

Handler &revealHandler()
{
    static Handler handler;
    return handler;
}

} // namespace

void open(const QUrl &file)
{
    if (openHandler())
        openHandler()(file);
    else
        QDesktopServices::openUrl(file);
}

void reveal(const QUrl &folder)
{
    if (revealHandler())
        revealHandler()(folder);
    else if (const auto &service = TaskServices::defaults().reveal)
        service->reveal(folder);
}

void setHandlers(Handler open, Handler reveal)
{
    openHandler() = std::move(open);
    revealHandler() = std::move(reveal);
}

} // namespace tooldesktop
