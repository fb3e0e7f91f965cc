#pragma once

// The main window's root view. For now it shows how many copy tasks exist and takes the
// application's tarnwick:// hand-offs; the task cards, the tools and the sheets come later.

#include <QWidget>

class AppSettings;
class AppState;
class QLabel;

class ContentView : public QWidget {
    Q_OBJECT

public:
    ContentView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);

    // A URL of the application's scheme: "copy-from" or "copy-to" with the query item "path" sets
    // the pending source or destination and opens the Copy Files tool. Anything else is ignored.
    // Returns whether the URL was taken.
    bool openURL(const QString &text);

private:
    void showTaskCount();

    AppState &m_state;
    AppSettings &m_settings;
    QLabel *m_taskCount = nullptr;
};
