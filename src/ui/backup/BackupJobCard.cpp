/*
 * Builds a card's widgets once in the constructor; show() then refreshes them from a Shown value
 * each time it is called. The header, paths and preview row are always updated, while the status
 * row and the running block take turns, with only one of them visible after any show(). Stat chips
 * and action buttons are pooled: they are made on demand, reused and hidden when unused, so
 * repeated show() calls do not grow the widget tree. Each pooled button carries its action in a
 * dynamic property read at click time, and the switch, edit and delete buttons turn straight into
 * the card's signals.
 */
#include "ui/backup/BackupJobCard.h"

#include "copy/CopyTaskController.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/SafelightProgressBar.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/Toggle.h"
#include "ui/backup/BackupWidgets.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A flat icon-only button: since it shows no text, the accessible name is the only thing that
// tells a screen reader what it does.
QToolButton *plainSymbolButton(const QString &name, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(name, theme::secondaryLabel()));
    button->setIconSize(QSize(13, 13));
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Orange, success and error get their theme colours; secondary, and any value not listed, falls
// through to the secondary label colour after the switch.
QColor toneColour(backuplist::Tone tone)
{
    switch (tone) {
    case backuplist::Tone::orange:
        return theme::orange();
    case backuplist::Tone::success:
        return theme::successColor();
    case backuplist::Tone::error:
        return theme::errorColor();
    case backuplist::Tone::secondary:
        break;
    }
    return theme::secondaryLabel();
}

QLabel *smallLabel(qreal points, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(theme::systemFont(points));
    return label;
}

// QLabel draws its text in the palette's WindowText role; copying the label's own palette first
// keeps its other roles unchanged.
void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// Stacks five parts top to bottom: the header, the paths line, the status row, the running block
// and the preview row.
BackupJobCard::BackupJobCard(QWidget *parent) : GlassCard(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // Created with an empty symbol; show() sets the real one according to the kind of job.
    m_kindIcon = new SymbolView({}, 16, theme::accentColor(), this);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("jobName"));
    m_name->setFont(theme::systemFont(14, QFont::Bold, theme::FontDesign::Rounded));
    m_badge = new BackupBadge(this);
    m_badge->setObjectName(QStringLiteral("kindBadge"));
    m_schedule = new QLabel(this);
    m_schedule->setObjectName(QStringLiteral("scheduleText"));
    m_schedule->setFont(theme::systemFont(11, QFont::DemiBold, theme::FontDesign::Monospaced));
    setLabelColour(m_schedule, theme::secondaryLabel());
    m_switch = new Toggle(this);
    m_switch->setObjectName(QStringLiteral("enabledSwitch"));
    // Clicks pass the new checked state to enabledToggled(bool). setChecked() in show() emits no
    // clicked, so refreshing the card never looks like the user flipping the switch.
    m_switch->setCheckable(true);
    m_switch->setAccessibleName(tr("Run this backup"));
    m_edit = plainSymbolButton(symbol("pencil"), tr("Edit this backup"), this);
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_edit->setToolTip(tr("Edit this backup"));
    m_delete = plainSymbolButton(symbol("trash"), tr("Delete this backup"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    header->addWidget(m_kindIcon);
    header->addWidget(m_name);
    header->addWidget(m_badge);
    header->addWidget(m_schedule);
    header->addStretch(1);
    header->addWidget(m_switch);
    header->addWidget(m_edit);
    header->addWidget(m_delete);
    column->addLayout(header);

    m_paths = new ElidedLabel(QString(), this);
    // The path takes the width that is left, never more.
    m_paths->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_paths->setObjectName(QStringLiteral("pathsText"));
    m_paths->setFont(theme::systemFont(11));
    setLabelColour(m_paths, theme::secondaryLabel());
    column->addWidget(m_paths);

    // The status row and the running block below take turns: showStatus() shows the first and
    // hides the second, and showRunning() hides the first.
    m_statusRow = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_statusIcon = new SymbolView({}, 12, theme::secondaryLabel(), m_statusRow);
    m_statusText = smallLabel(11.5, m_statusRow);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusButtons = new QHBoxLayout;
    m_statusButtons->setSpacing(8);
    statusLayout->addWidget(m_statusIcon);
    // The stretch goes to the text, which pushes the status buttons to the right edge.
    statusLayout->addWidget(m_statusText, 1);
    statusLayout->addLayout(m_statusButtons);
    column->addWidget(m_statusRow);

    m_running = new QWidget(this);
    auto *runningColumn = new QVBoxLayout(m_running);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(6);
    m_progress = new SafelightProgressBar(m_running);
    m_progress->setObjectName(QStringLiteral("runProgress"));
    runningColumn->addWidget(m_progress);
    auto *chipLine = new QHBoxLayout;
    chipLine->setSpacing(8);
    // Shown only while runningDetail reports scanning.
    m_scanSpinner = new Spinner(14, m_running);
    m_chipRow = new QHBoxLayout;
    m_chipRow->setSpacing(8);
    m_runningButtons = new QHBoxLayout;
    chipLine->addWidget(m_scanSpinner);
    chipLine->addLayout(m_chipRow);
    chipLine->addStretch(1);
    chipLine->addLayout(m_runningButtons);
    runningColumn->addLayout(chipLine);
    column->addWidget(m_running);

    m_previewRow = new QWidget(this);
    auto *previewLayout = new QHBoxLayout(m_previewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    m_previewSpinner = new Spinner(14, m_previewRow);
    m_previewIcon = new SymbolView(symbol("eye"), 11, theme::secondaryLabel(), m_previewRow);
    m_previewText = smallLabel(11, m_previewRow);
    m_previewText->setObjectName(QStringLiteral("previewText"));
    setLabelColour(m_previewText, theme::secondaryLabel());
    previewLayout->addWidget(m_previewSpinner);
    previewLayout->addWidget(m_previewIcon);
    previewLayout->addWidget(m_previewText, 1);
    column->addWidget(m_previewRow);

    connect(m_switch, &QAbstractButton::clicked, this, &BackupJobCard::enabledToggled);
    connect(m_edit, &QAbstractButton::clicked, this, &BackupJobCard::editRequested);
    connect(m_delete, &QAbstractButton::clicked, this, &BackupJobCard::deleteRequested);
}

void BackupJobCard::show(const Shown &shown)
{
    // Copied so job() can hand back the job of the last show() even after the caller's Shown is
    // gone.
    m_job = shown.job;
    const BackupJob &job = shown.job;
    const bool twoWay = backuplist::isTwoWay(job);
    // The symbol follows the kind of job, the colour whether it is enabled: a disabled two-way job
    // gets the two-arrow symbol in the secondary colour.
    m_kindIcon->setSymbol(twoWay ? symbol("arrow.left.arrow.right.circle.fill")
                                 : symbol("arrow.right.circle.fill"),
                          job.enabled ? theme::accentColor() : theme::secondaryLabel());
    m_name->setText(job.name);
    m_badge->setText(twoWay ? tr("TWO-WAY SYNC") : tr("ONE-WAY SYNC"));
    m_schedule->setText(backuplist::scheduleText(job));
    m_switch->setChecked(job.enabled);
    m_paths->setFullText(backuplist::pathsText(job, shown.clouds));

    // Only the running status takes the progress layout; every other status shows its text line
    // and buttons.
    if (shown.status.kind == BackupScheduler::JobStatus::Kind::running)
        showRunning(shown);
    else
        showStatus(shown);

    // The row hides only when nothing is being checked and there is no result: previewing=false
    // with preview empty hides it, and while previewing the spinner stands in for the eye icon.
    m_previewRow->setVisible(shown.previewing || shown.preview.has_value());
    m_previewSpinner->setVisible(shown.previewing);
    m_previewIcon->setVisible(!shown.previewing);
    m_previewText->setText(shown.previewing ? tr("Checking what would be copied…")
                                            : shown.preview.value_or(QString()));
}

void BackupJobCard::showStatus(const Shown &shown)
{
    m_running->hide();
    m_statusRow->show();
    const backuplist::StatusLine line = backuplist::statusLine(shown.job, shown.status, shown.now);
    const QColor colour = toneColour(line.tone);
    m_statusIcon->setSymbol(line.symbol, colour);
    setLabelColour(m_statusText, colour);
    // Text and the NameChanged event only go out when the line really changed, so assistive tools
    // are told of real changes rather than of every refresh.
    if (m_statusText->text() != line.text) {
        m_statusText->setText(line.text);
        QAccessibleEvent event(m_statusText, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    setButtons(line.buttons, m_statusButtons, m_statusButtonPool);
}

void BackupJobCard::showRunning(const Shown &shown)
{
    m_statusRow->hide();
    // Without a controller there is nothing to show yet.
    m_running->setVisible(shown.controller != nullptr);
    if (!shown.controller)
        return;
    m_progress->setFraction(shown.controller->progress());
    const backuplist::RunningDetail detail =
        backuplist::runningDetail(*shown.controller, shown.chunkRun);
    m_scanSpinner->setVisible(detail.scanning);
    // The chip pool only grows. Going from three chips to two hides the third and keeps it for a
    // later run that needs three again.
    while (m_chips.size() < detail.chips.size()) {
        auto *chip = new StatChip(m_running);
        chip->setTint(theme::secondaryLabel());
        m_chips.append(chip);
        m_chipRow->addWidget(chip);
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const bool used = i < detail.chips.size();
        m_chips[i]->setVisible(used);
        if (used) {
            m_chips[i]->setIcon(detail.chips[i].icon);
            m_chips[i]->setText(detail.chips[i].text);
            m_chips[i]->setAccessibleName(detail.chips[i].text);
        }
    }
    // The running layout takes its buttons from the same statusLine that showStatus uses, though
    // its text and symbol are not shown here.
    setButtons(backuplist::statusLine(shown.job, shown.status, shown.now).buttons, m_runningButtons,
               m_runningButtonPool);
}

// Fills one row from its own pool. Each new button gets a single click connection that reads the
// action property when clicked, so reusing the button for another action only needs the property
// changed. With a pool of two and one button asked for, the second is hidden.
void BackupJobCard::setButtons(const QList<backuplist::Button> &buttons, QHBoxLayout *row,
                               QList<AccentButtonStyle *> &pool)
{
    while (pool.size() < buttons.size()) {
        auto *button = new AccentButtonStyle(QString(), false, this);
        // The lambda uses the button pointer; the button is a child of this card, so it cannot
        // outlive the connection's context.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            Q_EMIT actionRequested(
                static_cast<backuplist::Action>(button->property("backupAction").toInt()));
        });
        pool.append(button);
        row->addWidget(button);
    }
    for (qsizetype i = 0; i < pool.size(); ++i) {
        const bool used = i < buttons.size();
        pool[i]->setVisible(used);
        if (!used)
            continue;
        pool[i]->setText(buttons[i].label);
        pool[i]->setAccessibleName(buttons[i].label);
        pool[i]->setObjectName(buttons[i].label);
        pool[i]->setProminent(buttons[i].prominent);
        // Stored as an int because a dynamic property holds a QVariant; the click handler casts it
        // back to backuplist::Action.
        pool[i]->setProperty("backupAction", int(buttons[i].action));
    }
}
