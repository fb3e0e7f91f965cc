/*
 * Shows a window titled Backup that holds only a centred label with the same title, named
 * placeholderTitle.
 */
#include "ui/tools/BackupScheduleView.h"

#include <QLabel>
#include <QVBoxLayout>

BackupScheduleView::BackupScheduleView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings)
{
    setWindowTitle(tr("Backup"));
    auto *title = new QLabel(tr("Backup"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
