#include "ui/tools/CopyFilesView.h"

#include <QLabel>
#include <QVBoxLayout>

CopyFilesView::CopyFilesView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings)
{
    setWindowTitle(tr("Copy Files"));
    auto *title = new QLabel(tr("Copy Files"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
