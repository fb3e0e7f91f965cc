/*
 * Builds the task card as one centred title label in a vertical layout; the task, state and
 * settings references are stored on the widget but nothing here reads them yet.
 */
#include "ui/main/TaskCardView.h"

#include <QLabel>
#include <QVBoxLayout>

TaskCardView::TaskCardView(CopyTaskController &task, AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_task(task), m_state(state), m_settings(settings)
{
    setWindowTitle(tr("Task card"));
    auto *title = new QLabel(tr("Task card"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
