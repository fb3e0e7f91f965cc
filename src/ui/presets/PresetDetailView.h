#pragma once

// The editor of one card-copy preset. It has no form of its own: when it comes on screen it
// applies the preset to the live settings, its five tabs show the ordinary settings panes (which
// edit the live settings), and when it closes it saves the live settings back into the preset and
// restores the default preset of before.
//
// Closing is explicit: the back button, the editor being hidden by its host (another settings
// tab, the window closing), the application quitting, or the editor being destroyed while open.
// A minimised window hides it only spontaneously and saves nothing. Each editor opens and closes
// once; the presets pane replaces it by the list afterwards.

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class AppState;
class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

class PresetDetailView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int pane READ pane WRITE setPane NOTIFY paneChanged)

public:
    // The tabs, in order.
    enum Pane { copying = 0, files = 1, naming = 2, calendars = 3, afterCopy = 4 };
    static QStringList paneTitles();

    // Builds the settings pane for a tab (a fresh one each time the tab is selected), parented to
    // `parent`. The settings window supplies it: CopyingSettings, FileTypeSettings, NamingSettings,
    // CalendarSettings or AfterCopySettings. None shows an empty area.
    using PaneFactory = std::function<QWidget *(Pane pane, QWidget *parent)>;

    PresetDetailView(AppSettings &settings, AppState &state, QUuid presetID, QString presetName,
                     PaneFactory panes, QWidget *parent = nullptr);
    ~PresetDetailView() override;

    QUuid presetID() const { return m_presetID; }
    QString presetName() const { return m_presetName; }
    const std::optional<QString> &previousDefault() const { return m_previousDefault; }
    int pane() const { return m_pane; }
    // Any value other than 0 to 3 shows the After Copy pane.
    void setPane(int pane);
    // The pane on screen now.
    QWidget *paneWidget() const { return m_paneWidget; }

    bool isOpen() const { return m_open; }
    bool isClosed() const { return m_closed; }

    // The steps on coming on screen and on closing; each runs at most once per editor.
    void openEditor();
    void closeEditor();

Q_SIGNALS:
    void paneChanged(int pane);
    // The preset was saved back: the host shows the list again.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void goBack();
    void buildPane();

    AppSettings &m_settings;
    AppState &m_state;
    const QUuid m_presetID;
    const QString m_presetName;
    PaneFactory m_panes;
    std::optional<QString> m_previousDefault;
    int m_pane = copying;
    bool m_open = false;
    bool m_closed = false;

    QWidget *m_header = nullptr;
    QButtonGroup *m_tabs = nullptr;
    QVBoxLayout *m_paneArea = nullptr;
    QWidget *m_paneWidget = nullptr;
};
