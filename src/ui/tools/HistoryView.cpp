#include "ui/tools/HistoryView.h"

#include <QLabel>
#include <QVBoxLayout>

HistoryView::HistoryView(AppState &state, AppSettings &settings, QWidget *parent)
    : QDialog(parent), m_state(state), m_settings(settings)
{
    // A sheet: window-modal on its parent, shown with open().
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("History"));
    auto *title = new QLabel(tr("History"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
}
