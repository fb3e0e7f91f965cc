#include "ui/tools/RenameToolView.h"

#include <QLabel>
#include <QVBoxLayout>

RenameToolView::RenameToolView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings)
{
    setWindowTitle(tr("Rename"));
    auto *title = new QLabel(tr("Rename"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
