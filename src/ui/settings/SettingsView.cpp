#include "ui/settings/SettingsView.h"

SettingsView::SettingsView(AppState &state, AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_state(state), m_settings(settings)
{
}
