#pragma once

// The "After Copy" pane of a card-copy preset: what happens when a copy finishes and, while the
// Lightroom feature is switched on, how each finished shoot is handed to Lightroom Classic.

#include <QWidget>

#include <functional>
#include <optional>

class AccentButtonStyle;
class AppSettings;
class LightroomControls;
class QLabel;

class AfterCopySettings : public QWidget {
    Q_OBJECT

public:
    // The defaults key that switches the Lightroom section on (absent: off); never written here.
    static QString featureKey();

    // "Choose…" of the template catalogue: asks for a file and stores it with the installed
    // Lightroom Classic's version (empty when none is installed or nothing can tell). A cancelled
    // panel changes nothing; so does a path `accepted` turns down (the wizard takes only
    // catalogues). The answer is dropped when `parent` is gone by then.
    static void chooseTemplateCatalog(QWidget *parent, AppSettings &settings,
                                      LightroomControls *lightroom,
                                      std::function<bool(const QString &path)> accepted = {});

    // Without `lightroom` the plug-in checks and the installer read "not available".
    AfterCopySettings(AppSettings &settings, LightroomControls *lightroom,
                      QWidget *parent = nullptr);

    bool pluginInstalled() const { return m_pluginInstalled; }
    std::optional<QString> pluginMessage() const { return m_pluginMessage; }
    // Whether the Lightroom section shows the checklist (else the Lightroom settings).
    bool showsChecklist() const;

    void installPlugin();
    void chooseTemplate();
    void chooseMasterCatalog();
    void chooseCatalogFolder();

    // Reads the feature switch and the settings again (the pane redraws on settings changes).
    void refresh();

private:
    QWidget *finishSection();
    QWidget *deleteSection();
    QWidget *lightroomSection();
    QWidget *checklist();
    QWidget *lightroomRows();
    bool needsPlugin() const;

    AppSettings &m_settings;
    LightroomControls *m_lightroom;
    bool m_pluginInstalled = false;
    std::optional<QString> m_pluginMessage;

    QWidget *m_lightroomSection = nullptr;
    QWidget *m_checklist = nullptr;
    QWidget *m_rows = nullptr;
    QLabel *m_templateStepIcon = nullptr;
    QWidget *m_pluginStep = nullptr;
    QLabel *m_pluginStepIcon = nullptr;
    QWidget *m_installButton = nullptr;
    QLabel *m_checklistMessage = nullptr;
    QWidget *m_masterRow = nullptr;
    QLabel *m_masterName = nullptr;
    QWidget *m_shootRows = nullptr;
    QWidget *m_folderRow = nullptr;
    QLabel *m_folderPath = nullptr;
    QWidget *m_autoOpen = nullptr;
    QWidget *m_mismatch = nullptr;
    QLabel *m_templateName = nullptr;
    QLabel *m_pluginRowIcon = nullptr;
    QLabel *m_pluginRowText = nullptr;
    QWidget *m_reinstall = nullptr;
    QLabel *m_rowsMessage = nullptr;
};
