/*
 * Builds one form section: a header row with a caption in secondary colour and an optional
 * InfoDot, above a GlassCard. The card's vertical layout is kept in m_rows, and addRow appends
 * horizontal rows to it from top to bottom.
 */
#include "ui/settings/presets/FormSection.h"

#include "ui/kit/GlassCard.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FormSection::FormSection(const QString &title, const QString &help, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 0, 0);
    header->setSpacing(6);
    auto *caption = new QLabel(title, this);
    caption->setObjectName(QStringLiteral("sectionTitle"));
    caption->setFont(theme::systemFont(12, QFont::DemiBold));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    caption->setPalette(palette);
    header->addWidget(caption);
    // An empty help string adds no dot, so the header holds only the caption.
    if (!help.isEmpty()) {
        auto *dot = new InfoDot(help, this);
        dot->setAccessibleName(title + QStringLiteral(" help"));
        header->addWidget(dot);
    }
    // The stretch keeps the caption and the dot pressed to the left.
    header->addStretch(1);
    outer->addLayout(header);

    auto *card = new GlassCard(this);
    m_rows = new QVBoxLayout(card);
    m_rows->setContentsMargins(14, 10, 14, 12);
    m_rows->setSpacing(8);
    outer->addWidget(card);
}

// A negative spacing leaves the layout's default spacing. Zero margins line each row up with the
// card's own 14-point inset.
QHBoxLayout *FormSection::addRow(int spacing)
{
    auto *row = new QHBoxLayout;
    if (spacing >= 0)
        row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    m_rows->addLayout(row);
    return row;
}
