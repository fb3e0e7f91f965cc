#include "ui/wizard/NameStepWidgets.h"

#include "ui/kit/Theme.h"
#include "ui/wizard/WizardComponents.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace wizard {

FolderNamePreview::FolderNamePreview(QWidget *parent) : GlassCard(parent)
{
    setObjectName(QStringLiteral("folderNamePreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(sectionCaption(QStringLiteral("Folder name preview"), this));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("previewName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setFont(theme::systemFont(13, QFont::DemiBold, theme::FontDesign::Rounded));
    column->addWidget(m_name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FolderNamePreview::setName(const QString &name)
{
    if (m_name->text() != name)
        m_name->setText(name);
}

QString FolderNamePreview::name() const
{
    return m_name->text();
}

ElidingCheckBox::ElidingCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_fullText(text)
{
    setToolTip(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidingCheckBox::hintFor(const QString &text) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = text;
    const QSize contents(fontMetrics().horizontalAdvance(text), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, contents, this);
}

QSize ElidingCheckBox::sizeHint() const
{
    return hintFor(m_fullText);
}

QSize ElidingCheckBox::minimumSizeHint() const
{
    return hintFor(QStringLiteral("W…"));
}

void ElidingCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    elide();
}

void ElidingCheckBox::elide()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_fullText;
    const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width();
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, room - 2));
    if (shown != text())
        setText(shown);
}

} // namespace wizard
