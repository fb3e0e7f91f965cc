#pragma once

// A control that opens the settings window on one pane: clicking it selects the pane in the
// application state, leaves no preset in the editor, and asks for the settings window. The shell
// says how that window is opened (setWindowOpener); views only ever ask through the link.
// The label is any widget; it is drawn as it is, without button chrome, and the whole label is
// the hit area.

#include "app/AppState.h"

#include <QAbstractButton>

#include <functional>

class SettingsPaneLink : public QAbstractButton {
    Q_OBJECT

public:
    SettingsPaneLink(AppState::SettingsPane pane, AppState &state, QWidget *label,
                     QWidget *parent = nullptr);

    AppState::SettingsPane pane() const { return m_pane; }
    void setPane(AppState::SettingsPane pane);
    QWidget *label() const { return m_label; }

    // What every link does when clicked: the pane, no preset, then the window.
    static void open(AppState &state, AppState::SettingsPane pane);
    // How the settings window comes up; none leaves opening to nobody (tests record it).
    static void setWindowOpener(std::function<void()> opener);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void paneChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState::SettingsPane m_pane;
    AppState &m_state;
    QWidget *m_label;
};
