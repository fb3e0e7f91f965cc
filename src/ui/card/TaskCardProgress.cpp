// The progress view: the two endpoints around the ring, the status line, the upload line, the
// buttons and the issue chips.

#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "model/ByteCountFormatter.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/DrawnOnce.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/card/TaskCardSections.h"
#include "ui/card/TaskCardView.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVariantAnimation>

#include <algorithm>

namespace taskcard {

namespace {

// Ring geometry in pixels: ringPad is the gap between the widget's edge and the stroke, ringLine
// the stroke's width.
constexpr qreal ringSide = 200, ringPad = 6, ringLine = 12;

// The circle the ring's stroke runs along.
QRectF ringCircle(const QRectF &bounds)
{
    // A pen is centred on its path, so the circle is inset by the pad plus half the stroke: with 6
    // and 12 it sits 12 pixels in, and the stroke's outer edge lands 6 pixels from the bounds.
    constexpr qreal inset = ringPad + ringLine / 2;
    return bounds.adjusted(inset, inset, -inset, -inset);
}

// The labels of one column that refresh keeps updating; the caption is written once and not kept.
struct Endpoint {
    SymbolView *icon;
    CardLabel *name;
    CardLabel *detail;
    CardLabel *extra;
};

// Builds a caption, a symbol and three labels stacked in a box, and adds the box to `into` with
// stretch 4, against the ring's 0, so spare width goes to the columns.
Endpoint endpointColumn(const QString &title, const QString &icon, QWidget *parent,
                        QHBoxLayout *into)
{
    auto *box = new QWidget(parent);
    // Narrow enough for the card at the window's minimum width; wider where there is room, so a
    // name is not cut while the card has space.
    box->setMinimumWidth(130);
    box->setMaximumWidth(320);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The caption is a small bold heading in the muted colour at 70 percent opacity, spaced out by
    // setLetterSpacing.
    auto *caption = new CardLabel(9, QFont::Bold, theme::withOpacity(theme::mutedColor(), 0.7), box);
    caption->setLetterSpacing(1.2);
    caption->display(title);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    Endpoint made;
    made.icon = new SymbolView(icon, 24, theme::accentColor(), box);
    column->addWidget(made.icon, 0, Qt::AlignHCenter);
    made.name = new CardLabel(15, QFont::DemiBold, theme::primaryLabel(), box);
    made.detail = new CardLabel(11, QFont::Normal, theme::mutedColor(), box);
    made.extra = new CardLabel(10.5, QFont::Normal, theme::mutedColor(), box);
    // All three labels elide in the middle and centre their text; the name then switches to word
    // wrap below.
    for (CardLabel *label : {made.name, made.detail, made.extra}) {
        label->setElideMiddle(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(label);
    }
    // Called after setElideMiddle, so its size policy replaces the elision one, and wrapping takes
    // precedence in paintEvent and isCut.
    made.name->setWrapsName();
    into->addWidget(box, 4, Qt::AlignVCenter);
    return made;
}

QColor toneColour(StatusLine::Tone tone)
{
    switch (tone) {
    case StatusLine::Tone::error:
        return theme::errorColor();
    case StatusLine::Tone::orange:
        return theme::orange();
    // Muted breaks out to the shared fallback at the end of the function.
    case StatusLine::Tone::muted:
        break;
    }
    return theme::mutedColor();
}

} // namespace

ProgressRing::ProgressRing(QWidget *parent)
    : QWidget(parent), m_arc(new QVariantAnimation(this)), m_spinner(new Spinner(18, this)),
      m_reading(new CardLabel(11.5, QFont::Medium, theme::mutedColor(), this))
{
    setObjectName(QStringLiteral("progressRing"));
    // The ring keeps one size, so the spinner and label placed below stay centred on it.
    setFixedSize(sizeHint());
    m_arc->setDuration(300);
    // Each animation step stores its value and repaints; paintEvent draws m_shownFraction, not
    // m_look.fraction.
    connect(m_arc, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownFraction = value.toDouble();
        update();
    });
    m_reading->display(QStringLiteral("Reading the card\u2026"));
    m_reading->adjustSize();
    m_spinner->adjustSize();
    const QPointF centre = QRectF(rect()).center();
    // The spinner sits just above the centre and the label just below, 4 pixels either side, so
    // the pair straddles the middle while scanning.
    m_spinner->move(int(centre.x() - m_spinner->width() / 2.0), int(centre.y() - 4 - m_spinner->height()));
    m_reading->move(int(centre.x() - m_reading->width() / 2.0), int(centre.y() + 4));
}

void ProgressRing::setLook(const Look &look)
{
    // An unchanged look does nothing, so frequent refreshes neither restart the arc animation nor
    // repeat the announcement.
    if (look == m_look)
        return;
    // The fraction on screen now, possibly partway through an animation, so a new target continues
    // from where the arc is drawn instead of jumping.
    const double from = m_shownFraction;
    m_look = look;
    m_spinner->setVisible(look.scanning);
    m_reading->setVisible(look.scanning);
    m_arc->stop();
    // It animates only when the desktop wants animations, the ring is visible and the value moves;
    // otherwise the arc jumps to the new fraction.
    if (animationsWanted() && isVisible() && from != look.fraction) {
        m_arc->setStartValue(from);
        m_arc->setEndValue(look.fraction);
        m_arc->start();
    } else {
        m_shownFraction = look.fraction;
    }
    // While scanning the description is the "Reading the card…" text; otherwise the percent, files
    // and rate strings joined by commas.
    const QString described = look.scanning ? m_reading->text()
                                            : QStringList{look.percent, look.files, look.rate}.join(
                                                  QStringLiteral(", "));
    // Accessibility is told only when the description actually changes.
    if (accessibleDescription() != described) {
        setAccessibleName(QStringLiteral("Progress"));
        setAccessibleDescription(described);
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QPixmap ProgressRing::track(qreal scale) const
{
    // A translucent stroke this large is blended in slices on Qt's worker threads, and every
    // repaint would wait for them behind the busy copy threads. The faint full circle is drawn
    // once per colour and scale for every ring, and each repaint is one blit. The scale is the
    // painted device's, which is not the screen's when the ring is rendered into an image.
    const QColor colour = m_look.colour;
    const QRectF bounds(rect());
    // The cache key carries the colour and the scale; the lambda captures the colour and bounds by
    // value, so drawing does not read the ring itself.
    return drawnOnce(QStringLiteral("taskcard-ring-track"), size(), scale, {colour},
                     [colour, bounds](QPainter &painter) {
                         painter.setRenderHint(QPainter::Antialiasing);
                         painter.setPen(QPen(theme::withOpacity(colour, 0.12), ringLine,
                                             Qt::SolidLine, Qt::FlatCap));
                         painter.drawEllipse(ringCircle(bounds));
                     });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A paused or stopped task dims the whole ring, arc and figures alike.
    painter.setOpacity(m_look.dimmed ? 0.6 : 1.0);
    const QRectF circle = ringCircle(QRectF(rect()));
    // The cached track has the widget's size, so it is drawn at the origin.
    painter.drawPixmap(0, 0, track(painter.device()->devicePixelRatioF()));
    // Zero draws no arc; 0.25 gives -1440 sixteenths, a quarter turn from twelve to three o'clock,
    // and 1 gives -5760, the full circle.
    const double fraction = clampedFraction(m_shownFraction);
    if (fraction > 0) {
        painter.setPen(QPen(m_look.colour, ringLine, Qt::SolidLine, Qt::RoundCap));
        // From twelve o'clock, clockwise (Qt's angles run counter-clockwise in 1/16 degrees).
        painter.drawArc(circle, 90 * 16, -int(std::round(fraction * 360 * 16)));
    }
    // While scanning, the spinner and its label fill the centre, so no figures are drawn.
    if (m_look.scanning)
        return;
    const QFont big = theme::systemFont(40, QFont::Black, theme::FontDesign::Rounded);
    const QFont small = theme::systemFont(11.5, QFont::Medium);
    const QFontMetricsF bigMetrics(big), smallMetrics(small);
    // The block is the big percent plus one or two small lines, each after a 4-pixel gap, and y
    // starts half its height above the centre so the block is centred vertically.
    const int lines = m_look.rate.isEmpty() ? 1 : 2;
    const qreal height = bigMetrics.height() + lines * (4 + smallMetrics.height());
    qreal y = QRectF(rect()).center().y() - height / 2;
    painter.setFont(big);
    // A stopped task's percent turns muted, matching the dimmed ring.
    painter.setPen(m_look.stopped ? theme::mutedColor() : theme::primaryLabel());
    painter.drawText(QRectF(0, y, width(), bigMetrics.height()), Qt::AlignCenter, m_look.percent);
    y += bigMetrics.height() + 4;
    painter.setFont(small);
    painter.setPen(theme::mutedColor());
    painter.drawText(QRectF(0, y, width(), smallMetrics.height()), Qt::AlignCenter, m_look.files);
    if (!m_look.rate.isEmpty()) {
        y += smallMetrics.height() + 4;
        painter.drawText(QRectF(0, y, width(), smallMetrics.height()), Qt::AlignCenter, m_look.rate);
    }
}

// Builds every widget of the progress view once; refresh then fills them from the task.
ProgressSection::ProgressSection(TaskCardView &card, QWidget *parent) : Section(card, parent)
{
    setObjectName(QStringLiteral("progress"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(20);
    header->addStretch(1);
    const Endpoint source = endpointColumn(QStringLiteral("SOURCE"), symbol("folder.fill"), this, header);
    m_sourceIcon = source.icon;
    m_sourceName = source.name;
    m_sourceName->setObjectName(QStringLiteral("sourceName"));
    m_sourceDetail = source.detail;
    m_sourceDetail->setObjectName(QStringLiteral("sourceDetail"));
    m_sourceExtra = source.extra;
    m_sourceExtra->setObjectName(QStringLiteral("captureText"));
    // A capture range too wide for the column breaks after its dash onto a second line instead of
    // being cut.
    m_sourceExtra->setBreaksAfter(QStringLiteral(" \u2013"));
    m_ring = new ProgressRing(this);
    header->addWidget(m_ring, 0, Qt::AlignVCenter);
    const Endpoint destination =
        endpointColumn(QStringLiteral("DESTINATION"), symbol("externaldrive.fill"), this, header);
    m_destinationName = destination.name;
    m_destinationName->setObjectName(QStringLiteral("destinationName"));
    m_destinationDetail = destination.detail;
    m_destinationDetail->setObjectName(QStringLiteral("destinationDetail"));
    // The destination column has no third line.
    destination.extra->hide();
    header->addStretch(1);
    column->addLayout(header);

    m_status = new IconLabel(12.5, QFont::DemiBold, this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->label()->setObjectName(QStringLiteral("statusText"));
    m_status->setMaximumWidth(560);
    column->addWidget(m_status, 0, Qt::AlignHCenter);

    m_upload = new QWidget(this);
    m_upload->setMaximumWidth(420);
    auto *upload = new QVBoxLayout(m_upload);
    upload->setContentsMargins(0, 0, 0, 0);
    upload->setSpacing(4);
    auto *uploadRow = new QHBoxLayout;
    uploadRow->setSpacing(6);
    uploadRow->addWidget(new SymbolView(symbol("icloud.and.arrow.up.fill"), 11, theme::accentColor(), m_upload));
    m_uploadName = new CardLabel(11.5, QFont::Medium, theme::primaryLabel(), m_upload);
    m_uploadName->setObjectName(QStringLiteral("uploadName"));
    uploadRow->addWidget(m_uploadName);
    uploadRow->addStretch(1);
    m_uploadFigures = new CardLabel(11, QFont::Normal, theme::mutedColor(), m_upload);
    m_uploadFigures->setObjectName(QStringLiteral("uploadFigures"));
    uploadRow->addWidget(m_uploadFigures);
    upload->addLayout(uploadRow);
    m_uploadBar = new QProgressBar(m_upload);
    // A range of 0 to 1000 gives steps of a tenth of a percent; refresh sets share times 1000.
    m_uploadBar->setRange(0, 1000);
    m_uploadBar->setTextVisible(false);
    m_uploadBar->setFixedHeight(6);
    QPalette barPalette = m_uploadBar->palette();
    barPalette.setColor(QPalette::Highlight, theme::accentColor());
    m_uploadBar->setPalette(barPalette);
    upload->addWidget(m_uploadBar);
    m_upload->setMinimumWidth(360);
    column->addWidget(m_upload, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // The two buttons start without text; refresh sets each one's text, icon and prominence from
    // the phase.
    m_first = new AccentButtonStyle(QString(), false, this);
    m_first->setObjectName(QStringLiteral("firstButton"));
    m_second = new AccentButtonStyle(QString(), false, this);
    m_second->setObjectName(QStringLiteral("secondButton"));
    buttons->addWidget(m_first);
    buttons->addWidget(m_second);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The action is picked from the phase at click time, by the same tests refresh uses for the
    // labels: Retry starts a stopped task again, Pause or Resume goes through the card during a
    // transfer, and otherwise the button is Cancel of a start still waiting.
    connect(m_first, &QAbstractButton::clicked, this, [this] {
        const TaskPhase &phase = m_task.phase();
        if (isStopped(phase))
            m_task.start();
        else if (isTransferring(phase))
            m_card.togglePause();
        else
            m_card.cancelWaitingStart();
    });
    // Dismiss closes a stopped card; otherwise the button is Cancel and cancels the task.
    connect(m_second, &QAbstractButton::clicked, this, [this] {
        if (isStopped(m_task.phase()))
            m_card.closeCard();
        else
            m_task.cancel();
    });

    m_issues = new ChipRow(true, this);
    m_issues->setObjectName(QStringLiteral("issueChips"));
    column->addWidget(m_issues);
}

void ProgressSection::refresh()
{
    // Everything is read from the task on each call; display, setLook and setEntries skip
    // unchanged values, so frequent refreshes touch the widgets little.
    const CopyTaskController &task = m_task;
    const TaskPhase &phase = task.phase();
    const bool scanning = phase.kind() == TaskPhase::Kind::scanning;
    const bool stopped = isStopped(phase);
    const bool transferring = isTransferring(phase);

    m_sourceIcon->setSymbol(task.isCardSource() ? symbol("sdcard.fill") : symbol("folder.fill"));
    m_sourceName->display(lastComponent(task.sourceURL()));
    m_sourceDetail->display(sourceDetail(task));
    // There is no capture text while scanning, and the line is hidden whenever there is none.
    const auto capture = scanning ? std::nullopt
                                  : captureText(task.captureWindow(), m_card.settings().timeShiftSeconds());
    m_sourceExtra->setVisible(capture.has_value());
    m_sourceExtra->display(capture.value_or(QString()));
    // An empty folder name shows "Naming…" until the task has chosen one.
    m_destinationName->display(task.folderName().isEmpty() ? QStringLiteral("Naming\u2026")
                                                            : task.folderName());
    // The detail reads "in" plus the base folder's last component, or is empty without a base.
    m_destinationDetail->display(task.destinationBase()
                                     ? QStringLiteral("in ") + lastComponent(task.destinationBase())
                                     : QString());

    ProgressRing::Look look;
    look.fraction = clampedFraction(task.progress());
    // Cancelled tasks draw in the secondary label colour, failed ones in the error colour, every
    // other phase in the accent colour.
    look.colour = phase.kind() == TaskPhase::Kind::cancelled ? theme::secondaryLabel()
                  : phase.kind() == TaskPhase::Kind::failed  ? theme::errorColor()
                                                              : theme::accentColor();
    look.scanning = scanning;
    look.dimmed = task.isPaused() || stopped;
    look.stopped = stopped;
    // percentOf clamps the raw progress itself, so the text never leaves 0 to 100 percent.
    look.percent = QString::number(percentOf(task.progress())) + QLatin1Char('%');
    look.files = QStringLiteral("%1 of %2 files").arg(task.completedCount()).arg(task.files().size());
    // Only a transfer has a rate line, "paused" while paused; in every other phase the rate stays
    // empty and the ring shows two lines of figures.
    if (transferring)
        look.rate = task.isPaused() ? QStringLiteral("paused") : formatSpeed(task.bytesPerSecond());
    m_ring->setLook(look);

    const auto status = statusLine(phase, task.isPaused(), task.smoothedEtaSeconds(), task.statusDetail());
    m_status->setVisible(status.has_value());
    if (status) {
        CardLabel *label = m_status->label();
        // The look changes with the kind of line, not with every new text: relayouts stay rare.
        const QFont font = theme::systemFont(status->points, status->semibold ? QFont::DemiBold : QFont::Normal);
        // The font is set only when the kind of line changes it, avoiding a relayout on each tick.
        if (label->font() != font)
            label->setFont(font);
        // Wrapping and elision are switched together, since a line either wraps onto two lines or
        // is cut in the middle.
        if (label->wordWrap() != status->wraps) {
            label->setWordWrap(status->wraps);
            label->setElideMiddle(!status->wraps);
            label->setAlignment(Qt::AlignCenter);
        }
        // The text's width plus 4 pixels, capped at 440: a 300-pixel text wants 304.
        const int wanted = std::min(label->fontMetrics().horizontalAdvance(status->text) + 4, 440);
        // A wrapping line gets a fixed width and at most two lines' height, so a long message
        // wraps within 440 pixels.
        if (status->wraps) {
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            label->setFixedWidth(wanted);
            label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
        } else if (std::abs(label->minimumWidth() - wanted) > 24 || label->maximumWidth() != QWIDGETSIZE_MAX) {
            // Grown in steps, so a time left that ticks by a digit does not relayout the card.
            label->setMaximumWidth(QWIDGETSIZE_MAX);
            label->setMaximumHeight(QWIDGETSIZE_MAX);
            label->setMinimumWidth(std::min(wanted + 20, 440));
        }
        m_status->display(status->icon, status->text, toneColour(status->tone));
    }

    // The upload line needs a cloud upload name, a total of at least one byte, which keeps the
    // division below from dividing by zero, and a task that is not cloud-only.
    const bool uploading = task.cloudUploadName() && task.cloudUploadTotal() >= 1 && !task.isCloudOnly;
    m_upload->setVisible(uploading);
    if (uploading) {
        // The share is capped at 1 should the done count pass the total: 300 of 1200 bytes gives
        // 0.25, shown as "25%" with the bar at 250.
        const double share = std::min(1.0, double(task.cloudUploadDone()) / double(task.cloudUploadTotal()));
        m_uploadName->display(QStringLiteral("Uploading to ") + *task.cloudUploadName());
        m_uploadFigures->display(QStringLiteral("%1% \u00b7 %2 of %3")
                                     .arg(int(share * 100))
                                     .arg(ByteCountFormatter::format(task.cloudUploadDone()),
                                          ByteCountFormatter::format(task.cloudUploadTotal())));
        m_uploadBar->setValue(int(share * 1000));
    }

    // Each call shows the button; a text change also updates its accessible name and geometry, so
    // the button resizes to the new label.
    const auto setButton = [](AccentButtonStyle *button, const QString &text, const QString &icon,
                              bool prominent) {
        button->setVisible(true);
        if (button->text() != text) {
            button->setText(text);
            button->setAccessibleName(text);
            button->updateGeometry();
        }
        button->setSymbolName(icon);
        button->setProminent(prominent);
    };
    if (stopped) {
        setButton(m_first, QStringLiteral("Retry"), symbol("arrow.clockwise"), true);
        setButton(m_second, QStringLiteral("Dismiss"), symbol("xmark"), false);
    } else if (transferring) {
        if (task.isPaused())
            setButton(m_first, QStringLiteral("Resume"), symbol("play.fill"), true);
        else
            setButton(m_first, QStringLiteral("Pause"), symbol("pause.fill"), false);
        setButton(m_second, QStringLiteral("Cancel"), symbol("stop.fill"), false);
    } else {
        setButton(m_first, QStringLiteral("Cancel"), symbol("stop.fill"), false);
        // Outside a stopped or transferring phase there is only the Cancel button.
        m_second->setVisible(false);
    }

    QList<ChipRow::Entry> issues;
    // Files already at the destination get a muted chip without help; failed files get a chip
    // whose help lists their names, one per line.
    if (task.skippedCount() >= 1)
        issues.append({{symbol("forward.fill"), QString::number(task.skippedCount()) + QStringLiteral(" already there")},
                       theme::mutedColor(),
                       {}});
    if (!task.failedFiles().isEmpty())
        issues.append({{symbol("exclamationmark.triangle.fill"),
                        QString::number(task.failedFiles().size()) + QStringLiteral(" failed")},
                       theme::accentColor(),
                       task.failedFiles().join(QLatin1Char('\n'))});
    m_issues->setVisible(!issues.isEmpty());
    // setEntries rebuilds the chips only when this list differs from the last one.
    m_issues->setEntries(issues);
}

} // namespace taskcard
