/*
 * Provides a compact drop-down button that edits a list of file kinds, where an empty list stands
 * for all types. The list lives in m_kinds. setKinds() refreshes, from that list, the button text,
 * size, screen-reader name and menu checkmarks, and it emits nothing. The menu's actions go
 * through chooseKind() and chooseAllTypes(), which call setKinds() and only then emit kindsChanged
 * with the new list. The button paints its own rounded background, label and chevron.
 */
#include "ui/settings/FileKindMenu.h"

#include "model/FileKinds.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QMenu>
#include <QPainter>

FileKindMenu::FileKindMenu(const QStringList &kinds, QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("fileKindMenu"));
    // InstantPopup opens the menu on a plain click, with no separate arrow area.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::systemFont(11));
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setKinds(kinds);
}

// The size hint depends on the label, so updateGeometry() is needed for a changed text to resize
// the button. The menu is rebuilt to move the checkmarks.
void FileKindMenu::setKinds(const QStringList &kinds)
{
    m_kinds = kinds;
    setText(label(kinds));
    updateGeometry();
    rename();
    rebuildMenu();
}

void FileKindMenu::setSubject(const QString &subject)
{
    m_subject = subject;
    rename();
}

void FileKindMenu::rename()
{
    const QString whose = m_subject.isEmpty() ? QString() : QStringLiteral(" for ") + m_subject;
    setAccessibleName(QStringLiteral("File kinds") + whose + QStringLiteral(": ") + label(m_kinds));
}

QString FileKindMenu::displayName(const QString &kind)
{
    if (kind == filekinds::raw)
        return QStringLiteral("RAW");
    if (kind == filekinds::jpg)
        return QStringLiteral("JPG");
    return QStringLiteral("Video");
}

// Names follow the list's order. For example, {"jpg", "raw"} gives "JPG + RAW".
QString FileKindMenu::label(const QStringList &kinds)
{
    if (kinds.isEmpty())
        return QStringLiteral("All types");
    QStringList names;
    for (const QString &kind : kinds)
        names.append(displayName(kind));
    return names.join(QStringLiteral(" + "));
}

QStringList FileKindMenu::toggling(const QStringList &kinds, const QString &kind)
{
    QStringList result = kinds;
    if (result.contains(kind))
        result.removeAll(kind);
    else
        result.append(kind);
    return result;
}

// setKinds runs first so the signal carries the updated list. Unchecking the last checked kind
// leaves an empty list, which means all types.
void FileKindMenu::chooseKind(const QString &kind)
{
    setKinds(toggling(m_kinds, kind));
    Q_EMIT kindsChanged(m_kinds);
}

void FileKindMenu::chooseAllTypes()
{
    setKinds({});
    Q_EMIT kindsChanged(m_kinds);
}

void FileKindMenu::rebuildMenu()
{
    QMenu *entries = menu();
    // clear() drops the previous actions before the three kinds and "All types" are added again,
    // so entries never pile up across rebuilds.
    entries->clear();
    for (const QString &kind : {filekinds::raw, filekinds::jpg, filekinds::video}) {
        QAction *action = entries->addAction(displayName(kind));
        action->setObjectName(kind);
        if (m_kinds.contains(kind))
            action->setIcon(symbols::icon(symbol("checkmark"), theme::primaryLabel()));
        connect(action, &QAction::triggered, this, [this, kind] { chooseKind(kind); });
    }
    entries->addSeparator();
    QAction *all = entries->addAction(QStringLiteral("All types"));
    all->setObjectName(QStringLiteral("allTypes"));
    connect(all, &QAction::triggered, this, &FileKindMenu::chooseAllTypes);
}

QSize FileKindMenu::sizeHint() const
{
    // The label, a gap and the chevron inside 8 of padding on each side.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // For example, a label 40 pixels wide gives 8 + 40 + 2 + 5 + 9 + 8 = 72 by 22 pixels.
    return QSize(8 + textWidth + 2 + 5 + 9 + 8, 22);
}

void FileKindMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The background tint is stronger while pressed (0.16) than while hovered (0.11) or at rest
    // (0.07).
    const qreal wash = isDown() ? 0.16 : (underMouse() ? 0.11 : 0.07);
    painter.fillPath(theme::continuousRoundedRect(bounds, 6),
                     theme::withOpacity(theme::primaryLabel(), wash));
    painter.setPen(isEnabled() ? theme::primaryLabel() : theme::secondaryLabel());
    painter.setFont(font());
    // The text rect leaves 8 pixels on the left and 22 on the right, the room the chevron and its
    // gap take.
    const QRectF textRect = bounds.adjusted(8, 0, -(8 + 9 + 5), 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    symbols::paint(painter, QRectF(bounds.right() - 8 - 9, bounds.center().y() - 4.5, 9, 9),
                   symbol("chevron.down"), theme::secondaryLabel());
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, theme::continuousRoundedRect(QRectF(rect()), 6));
}
