/*
 * Builds the two-line destination widget, a name label stacked over an address label in a column
 * with no margins. Both labels take plain text, so a name or bucket holding "<" shows as typed.
 * The free function only constructs one.
 */
#include "ui/kit/CloudDestinationLabel.h"

#include "model/SettingsRecords.h"
#include "ui/kit/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

CloudDestinationLabel::CloudDestinationLabel(const CloudDestination &destination, QWidget *parent)
    : QWidget(parent)
{
    // The fixed vertical policy keeps the two lines at their natural height rather than stretching
    // in a taller row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto *name = new QLabel(destination.name, this);
    name->setObjectName(QStringLiteral("cloudName"));
    name->setFont(theme::systemFont(12, QFont::Medium));
    name->setTextFormat(Qt::PlainText);
    auto *where = new QLabel(address(destination), this);
    where->setObjectName(QStringLiteral("cloudAddress"));
    where->setFont(theme::systemFont(10.5));
    where->setTextFormat(Qt::PlainText);
    QPalette palette = where->palette();
    palette.setColor(QPalette::WindowText, theme::secondaryLabel());
    where->setPalette(palette);
    layout->addWidget(name);
    layout->addWidget(where);
}

QString CloudDestinationLabel::address(const CloudDestination &destination)
{
    QString text = QStringLiteral("s3://") + destination.bucket;
    if (!destination.prefix.isEmpty())
        text += QLatin1Char('/') + destination.prefix;
    return text;
}

CloudDestinationLabel *cloudDestinationLabel(const CloudDestination &destination, QWidget *parent)
{
    return new CloudDestinationLabel(destination, parent);
}
