#pragma once

// The Copy Files tool: any folder copied to a destination by the verified copy engine. It lists
// the folder transfers of the application state as task cards and offers a two-step form for a
// new one; it takes folders handed over from the file manager and, given only a source, guesses
// the destination from where earlier transfers went. It owns no task: the state does.

#include "app/AppState.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class AccentButtonStyle;
class AppSettings;
class ElidedLabel;
class QLabel;
class QVBoxLayout;
class TaskCardView;

class CopyFilesView : public QWidget {
    Q_OBJECT

public:
    CopyFilesView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    ~CopyFilesView() override;

    // The extensions of a type preset ("all", "rawjpg", "raw", "jpg"), video appended when asked;
    // none means no filter ("all" and every unknown value).
    static std::optional<QStringList> presetExtensions(const QString &preset, bool video);
    static const QStringList &standardExtensions();
    static const QStringList &videoExtensions();

    // Why "Start copy" cannot start, or empty when it can.
    static QString startBlockReason(int taskCount, const std::optional<QUrl> &source,
                                    const std::optional<QUrl> &destination);

    // The form's state.
    bool showSetup() const { return m_showSetup; }
    const std::optional<QUrl> &setupSource() const { return m_setupSource; }
    const std::optional<QUrl> &setupDestination() const { return m_setupDestination; }
    const QString &formTypes() const { return m_formTypes; }
    bool formVideo() const { return m_formVideo; }
    bool destinationGuessed() const { return m_destinationGuessed; }

    void resetForm();
    void openForm();
    void loadDefaults();
    void consumeHandOff();
    void chooseSource();
    void chooseDestination();
    void selectPreset(const QString &preset);
    void toggleVideo();
    void startTransfer();

private:
    struct Card {
        std::shared_ptr<CopyTaskController> task;
        TaskCardView *view = nullptr;
    };

    void build();
    QWidget *buildIntro();
    QWidget *buildForm();
    void syncCards();
    void refresh();

    AppState &m_state;
    AppSettings &m_settings;

    bool m_showSetup = false;
    std::optional<QUrl> m_setupSource;
    std::optional<QUrl> m_setupDestination;
    QString m_formTypes = QStringLiteral("all");
    bool m_formVideo = false;
    bool m_destinationGuessed = false;

    QVBoxLayout *m_cardColumn = nullptr;
    QList<Card> m_cards;
    QWidget *m_intro = nullptr;
    AccentButtonStyle *m_newTransfer = nullptr;
    QWidget *m_form = nullptr;
    ElidedLabel *m_sourceText = nullptr;
    AccentButtonStyle *m_sourceButton = nullptr;
    ElidedLabel *m_destinationText = nullptr;
    AccentButtonStyle *m_destinationButton = nullptr;
    QWidget *m_guessed = nullptr;
    QHash<QString, AccentButtonStyle *> m_chips;
    AccentButtonStyle *m_videoChip = nullptr;
    AccentButtonStyle *m_start = nullptr;
    QLabel *m_startReason = nullptr;
};
