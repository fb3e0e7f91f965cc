#pragma once

// The Rename tool: gives every file of a folder (subfolders included) a new name from a pattern,
// shifts its dates, or both, in place or as copies in another folder, with a live preview of the
// first names. The screen's state lives only as long as the screen; a run belongs to the
// application's RenameRunner, which finishes it and records it even when the screen is gone.

#include "copy/RenameRun.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class AccentButtonStyle;
class AppSettings;
class AppState;
class ElidedLabel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;
class RenameRunner;
class SymbolView;

class RenameToolView : public QWidget {
    Q_OBJECT

public:
    enum class Destination { inPlace, copy };

    RenameToolView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    explicit RenameToolView(RenameRunner &runner, QWidget *parent = nullptr);

    static constexpr int previewRows = 6;

    Destination destinationMode() const { return m_destinationMode; }
    void setDestinationMode(Destination mode);
    const std::optional<QUrl> &copyDestination() const { return m_copyDestination; }
    const std::optional<QUrl> &revealURL() const { return m_revealURL; }
    const std::optional<QUrl> &sourceURL() const { return m_sourceURL; }
    const QStringList &files() const { return m_files; }
    QString pattern() const;
    void setPattern(const QString &pattern);
    RenameOffset offset() const;
    void setOffset(const RenameOffset &offset);
    bool working() const;
    const std::optional<QString> &resultText() const { return m_resultText; }

    bool renamingIsActive() const { return RenameRun::renamingIsActive(pattern()); }
    // Whether Start may be pressed now.
    bool canStart() const;

    // The source folder, listed off the main thread; `listed()` follows when the list is in.
    void setSource(const QUrl &folder);
    void chooseSource();
    void chooseDestination();
    void appendToken(const QString &token);
    void startRename();
    void openInFileManager();

Q_SIGNALS:
    void listed();

private:
    void build();
    QWidget *card(const QString &title, QVBoxLayout **content);
    void listFolder(const QString &folder);
    void refresh();
    void refreshPreview();
    void showResult(const RenameOutcome &outcome);

    RenameRunner &m_runner;
    Destination m_destinationMode = Destination::inPlace;
    std::optional<QUrl> m_copyDestination;
    std::optional<QUrl> m_revealURL;
    std::optional<QUrl> m_sourceURL;
    QStringList m_files;
    std::optional<QString> m_resultText;
    QStringList m_failures;
    bool m_resultCopied = false;
    quint64 m_listing = 0;
    std::optional<quint64> m_run;

    ElidedLabel *m_sourceText = nullptr;
    QLabel *m_fileCount = nullptr;
    AccentButtonStyle *m_sourceButton = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLabel *m_inPlaceNote = nullptr;
    QWidget *m_copyBox = nullptr;
    ElidedLabel *m_destinationText = nullptr;
    AccentButtonStyle *m_destinationButton = nullptr;
    QLineEdit *m_pattern = nullptr;
    QSpinBox *m_days = nullptr;
    QSpinBox *m_hours = nullptr;
    QSpinBox *m_minutes = nullptr;
    QLabel *m_shiftNote = nullptr;
    QWidget *m_previewCard = nullptr;
    QVBoxLayout *m_previewRows = nullptr;
    QLabel *m_previewMore = nullptr;
    AccentButtonStyle *m_start = nullptr;
    QWidget *m_result = nullptr;
    SymbolView *m_resultSymbol = nullptr;
    QLabel *m_resultLabel = nullptr;
    QLabel *m_failureLabel = nullptr;
};
