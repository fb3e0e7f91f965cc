/*
 * Builds one settings-form section: an optional header row with a caption and help dot, then a
 * GlassCard whose vertical layout holds the rows. The constructor sets up the card once. rows()
 * and addRow hand callers that layout to fill from top to bottom.
 */
#include "ui/presets/FormSection.h"

#include "ui/kit/GlassCard.h"
#include "ui/kit/InfoDot.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FormSection::FormSection(const QString &title, const QString &help, Header header,
                         QWidget *parent)
    : QWidget(parent)
{
    // The pane style gives the caption the "sectionHeader" object name, 13 points and the normal
    // label colour. The caption style gives it "sectionTitle", 12 points and the secondary colour.
    const bool pane = header == Header::pane;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);

    if (!title.isEmpty()) {
        auto *headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(4, 0, 0, 0);
        headerRow->setSpacing(6);
        auto *caption = new QLabel(title, this);
        caption->setObjectName(pane ? QStringLiteral("sectionHeader")
                                    : QStringLiteral("sectionTitle"));
        caption->setFont(theme::systemFont(pane ? 13 : 12, QFont::DemiBold));
        if (!pane) {
            QPalette palette = caption->palette();
            palette.setColor(QPalette::WindowText, theme::secondaryLabel());
            caption->setPalette(palette);
        }
        headerRow->addWidget(caption);
        if (!help.isEmpty()) {
            auto *dot = new InfoDot(help, this);
            dot->setAccessibleName(title + QStringLiteral(" help"));
            headerRow->addWidget(dot);
        }
        headerRow->addStretch(1);
        outer->addLayout(headerRow);
    }

    auto *card = new GlassCard(this);
    m_rows = new QVBoxLayout(card);
    // The pane style uses equal top and bottom margins of 10; the caption style leaves 12 at the
    // bottom.
    m_rows->setContentsMargins(14, 10, 14, pane ? 10 : 12);
    m_rows->setSpacing(8);
    outer->addWidget(card);
}

QHBoxLayout *FormSection::addRow(int spacing)
{
    auto *row = new QHBoxLayout;
    // A negative spacing, including the default -1, leaves the layout's own default spacing in
    // place.
    if (spacing >= 0)
        row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    m_rows->addLayout(row);
    return row;
}
