#pragma once

// The "Copy Memory Card" tab: the list of card-copy presets, with the default marked, making a
// preset the default, editing, exporting, importing, deleting and creating presets. While
// AppState::editPresetID names an existing preset the tab shows that preset's editor instead.
// The view keeps no copy of the presets: it redraws from the settings whenever they change.

#include "ui/presets/PresetDetailView.h"

#include <QPointer>
#include <QWidget>

class AppSettings;
class AppState;
struct SettingsPreset;

class MemoryCardSettings : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool showNewPreset READ showNewPreset WRITE setShowNewPreset NOTIFY
                   showNewPresetChanged)
    Q_PROPERTY(QString newPresetName READ newPresetName WRITE setNewPresetName NOTIFY
                   newPresetNameChanged)

public:
    // `panes` builds the editor's tab panes (see PresetDetailView::PaneFactory).
    MemoryCardSettings(AppSettings &settings, AppState &state,
                       PresetDetailView::PaneFactory panes, QWidget *parent = nullptr);

    bool showNewPreset() const { return m_showNewPreset; }
    void setShowNewPreset(bool show);
    QString newPresetName() const { return m_newPresetName; }
    void setNewPresetName(const QString &name);

    // The editor while it is shown, else none.
    PresetDetailView *editor() const { return m_editor; }

    // The pane's operations, one per control.
    void editPreset(const SettingsPreset &preset);
    void createPreset();
    void exportPreset(const SettingsPreset &preset);
    void importPreset();

    static QString helpText();

Q_SIGNALS:
    void showNewPresetChanged(bool show);
    void newPresetNameChanged(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    QWidget *buildList();
    QWidget *buildRow(const SettingsPreset &preset, bool isDefault, QWidget *parent);
    QWidget *buildButtonRow(QWidget *parent);
    QWidget *buildNewPresetRow(QWidget *parent);
    void replaceContent(QWidget *content);

    AppSettings &m_settings;
    AppState &m_state;
    PresetDetailView::PaneFactory m_panes;
    bool m_showNewPreset = false;
    QString m_newPresetName;
    bool m_refreshPending = false;
    // The object name of the control the next redraw gives the focus to.
    QString m_focusAfterRefresh;

    QPointer<QWidget> m_content;
    QPointer<PresetDetailView> m_editor;
};
