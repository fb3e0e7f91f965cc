#pragma once

// The Copy Files tool: folder-to-folder transfers, each shown as a task card.
// For now a placeholder that shows its title.

#include <QWidget>

class AppSettings;
class AppState;

class CopyFilesView : public QWidget {
    Q_OBJECT

public:
    CopyFilesView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

private:
    AppState &m_state;
    AppSettings &m_settings;
};
