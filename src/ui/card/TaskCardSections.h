#pragma once

// The task card's five contents. Each is built once when the card switches to it and then only
// updated from the task's state by refresh(); none keeps state of its own.

#include "ui/kit/Spinner.h"
#include "ui/card/TaskCardParts.h"

#include <QAbstractButton>
#include <QWidget>

class AccentButtonStyle;
class CopyTaskController;
class ObviousFieldChrome;
class QGridLayout;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class SafelightProgressBar;
class TaskCardView;

namespace taskcard {

class Section : public QWidget {
    Q_OBJECT

public:
    Section(TaskCardView &card, QWidget *parent);
    virtual void refresh() = 0;

protected:
    TaskCardView &m_card;
    CopyTaskController &m_task;
};

// The progress strip: a bar, the phase chip, counts and the status detail.
class ProgressStrip : public QWidget {
    Q_OBJECT

public:
    explicit ProgressStrip(QWidget *parent = nullptr);
    void refresh(const CopyTaskController &task);

private:
    SafelightProgressBar *m_bar;
    ChipRow *m_chips;
    CardLabel *m_detail;
};

// The borderless preset menu of the set-up.
class PresetMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PresetMenuButton(QWidget *parent = nullptr);
    void setLabel(const QString &text);
    QMenu *menu() const { return m_menu; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_menu;
};

class SetUpSection : public Section {
    Q_OBJECT

public:
    SetUpSection(TaskCardView &card, QWidget *parent);
    void refresh() override;
    // The destination block sits under the source rather than beside it.
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildPresetMenu();
    // The width the four blocks need side by side, and the width they need stacked.
    int besideWidth() const;
    int stackedWidth() const;
    void placeBlocks(bool stacked);

    QGridLayout *m_blocks;
    QWidget *m_sourceBox;
    QWidget *m_arrowBox;
    QWidget *m_destinationBox;
    QWidget *m_buttonBox;
    bool m_stacked = false;
    AccentButtonStyle *m_chooseSource;
    QWidget *m_sourceRow;
    SymbolView *m_sourceSymbol;
    CardLabel *m_sourceName;
    CardLabel *m_sourceDetail;
    CardLabel *m_capture;
    PresetMenuButton *m_presets;
    AccentButtonStyle *m_destination;
    QLineEdit *m_folderField;
    ObviousFieldChrome *m_folderChrome;
    SymbolView *m_pencil;
    Spinner *m_suggesting;
    QToolButton *m_suggest;
    QWidget *m_namedByRow;
    CardLabel *m_namedBy;
    AccentButtonStyle *m_mainButton;
    QToolButton *m_close;
    ProgressStrip *m_strip;
};

// The progress ring: track, arc and the texts in its centre.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);
    struct Look {
        double fraction = 0;
        QColor colour;
        bool scanning = false;
        bool dimmed = false;
        bool stopped = false;
        QString percent;
        QString files;
        QString rate; // empty: no third line
        friend bool operator==(const Look &, const Look &) = default;
    };
    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    QSize sizeHint() const override { return QSize(212, 212); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap track(qreal scale) const;

    Look m_look;
    double m_shownFraction = 0;
    QVariantAnimation *m_arc;
    Spinner *m_spinner;
    CardLabel *m_reading;
};

class ProgressSection : public Section {
    Q_OBJECT

public:
    ProgressSection(TaskCardView &card, QWidget *parent);
    void refresh() override;

private:
    SymbolView *m_sourceIcon;
    CardLabel *m_sourceName;
    CardLabel *m_sourceDetail;
    CardLabel *m_sourceExtra;
    CardLabel *m_destinationName;
    CardLabel *m_destinationDetail;
    ProgressRing *m_ring;
    IconLabel *m_status;
    QWidget *m_upload;
    CardLabel *m_uploadName;
    CardLabel *m_uploadFigures;
    QProgressBar *m_uploadBar;
    AccentButtonStyle *m_first;
    AccentButtonStyle *m_second;
    ChipRow *m_issues;
};

// The summary's seal: two glows and a check seal that pops in once.
class Seal : public QWidget {
    Q_OBJECT

public:
    explicit Seal(QWidget *parent = nullptr);
    // Shows the seal, popping it in with a spring when `animate`.
    void appear(bool animate);
    QSize sizeHint() const override { return QSize(160, 104); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_progress = 0; // 0: small and clear, 1: full size and opaque
    QVariantAnimation *m_animation;
};

// A FROM or TO box of the summary's route.
class RouteBox : public QWidget {
    Q_OBJECT

public:
    RouteBox(const QString &caption, QWidget *parent);
    void display(const QString &icon, const QString &title, const QString &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SymbolView *m_icon;
    CardLabel *m_title;
    CardLabel *m_subtitle;
};

class SummarySection : public Section {
    Q_OBJECT

public:
    SummarySection(TaskCardView &card, QWidget *parent);
    void refresh() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Seal *m_seal;
    CardLabel *m_verification;
    RouteBox *m_from;
    RouteBox *m_to;
    ChipRow *m_chips;
    AccentButtonStyle *m_reveal;
    AccentButtonStyle *m_report;
    AccentButtonStyle *m_lightroom;
    AccentButtonStyle *m_erase;
    QWidget *m_erasing;
    IconLabel *m_eraseResult;
};

class BookingChoiceSection : public Section {
    Q_OBJECT

public:
    BookingChoiceSection(TaskCardView &card, QWidget *parent);
    void refresh() override;

private:
    CardLabel *m_title;
    SymbolView *m_pillIcon;
    CardLabel *m_pill;
    QVBoxLayout *m_rows;
    QList<ShootEvent> m_shown;
    std::optional<ShootEvent> m_shownLikely;
    bool m_built = false;
};

class CollisionSection : public Section {
    Q_OBJECT

public:
    CollisionSection(TaskCardView &card, QWidget *parent);
    void refresh() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CardLabel *m_title;
    AccentButtonStyle *m_keep;
};

} // namespace taskcard
