/*
 * Builds a window-modal dialog holding only a centred title label; the state and settings
 * references are stored but not read here.
 */
#include "ui/main/NewTaskSheet.h"

#include <QLabel>
#include <QVBoxLayout>

NewTaskSheet::NewTaskSheet(AppState &state, AppSettings &settings, QWidget *parent)
    : QDialog(parent), m_state(state), m_settings(settings)
{
    // A sheet: window-modal on its parent, shown with open().
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("New copy task"));
    auto *title = new QLabel(tr("New copy task"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
