#include "ui/main/ContentView.h"

#include "app/AppState.h"
#include "app/HandOffUrl.h"

#include <QLabel>
#include <QVBoxLayout>

ContentView::ContentView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings), m_taskCount(new QLabel(this))
{
    m_taskCount->setObjectName(QStringLiteral("taskCount"));
    m_taskCount->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_taskCount);
    connect(&m_state, &AppState::tasksChanged, this, &ContentView::showTaskCount);
    showTaskCount();
}

bool ContentView::openURL(const QString &text)
{
    const HandOffUrl::Parsed parsed = HandOffUrl::parse(text);
    const auto *handOff = std::get_if<HandOffUrl>(&parsed);
    if (!handOff)
        return false;
    handOff->applyTo(m_state);
    return true;
}

void ContentView::showTaskCount()
{
    m_taskCount->setText(QStringLiteral("Copy tasks: %1").arg(m_state.tasks().size()));
}
