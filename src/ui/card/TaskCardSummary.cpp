// The summary of a finished copy: the seal, the route, the chips and the actions with the card
// erase.

#include "copy/CardEraser.h"
#include "copy/CopyTaskController.h"
#include "history/OffloadRecord.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/LiveMountTable.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/DrawnOnce.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/card/FlowRow.h"
#include "ui/card/TaskCardSections.h"
#include "ui/card/TaskCardView.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace taskcard {

namespace {

// A soft disc: the colour at the centre fading out over `blur` at the edge.
void glow(QPainter &painter, const QPointF &centre, qreal diameter, const QColor &colour,
          qreal blur)
{
    // The gradient reaches `blur` beyond the disc's edge and stays solid until `blur` inside it.
    // For example, the inner glow's diameter of 48 with a blur of 18 gives a radius of 42 and a
    // solid stop at (24 − 18) / 42 ≈ 0.14.
    const qreal radius = diameter / 2 + blur;
    QRadialGradient gradient(centre, radius);
    // When the blur is wider than half the diameter, the stop would be negative; it is held at 0,
    // since gradient stops must lie between 0 and 1, and the colour then fades straight from the
    // centre.
    const qreal solid = std::max(0.0, (diameter / 2 - blur) / radius);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(solid, colour);
    gradient.setColorAt(1, theme::withOpacity(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

// The animation is parented to the seal, so it goes when the seal goes.
Seal::Seal(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("seal"));
    // Taller than the seal itself, so the glows around it fade out before the box ends.
    setFixedHeight(104);
    setMinimumWidth(160);
    // The animation drives m_progress from 0 to 1 over 450 ms. Because of the overshoot, the
    // progress briefly runs past 1 before settling.
    m_animation->setDuration(450);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // A spring that settles with a slight overshoot.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(1.2);
    m_animation->setEasingCurve(spring);
    // Each step of the animation stores the new progress and schedules a repaint; paintEvent reads
    // nothing else that changes over time.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

// Either plays the pop-in or jumps straight to the final state with a single repaint.
void Seal::appear(bool animate)
{
    if (animate) {
        m_animation->start();
    } else {
        m_progress = 1;
        update();
    }
}

void Seal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // The glows overflow the box; the box clips only what no other row draws under.
    // The glows fade out inside the box, so no edge of it shows.
    const qreal room = height() / 2.0;
    // The two glows ignore m_progress: they are drawn at full strength from the first frame, and
    // only the symbol grows and fades in.
    const QColor outer = theme::withOpacity(theme::accentColor(), 0.10);
    const QColor inner = theme::withOpacity(theme::successColor(), 0.22);
    // Each glow goes through paintLayerOnce under its own name, with the colour it is drawn in
    // passed alongside.
    paintLayerOnce(painter, *this, QStringLiteral("seal-outer-glow"), {outer},
                   [&](QPainter &layer) {
                       layer.setRenderHint(QPainter::Antialiasing);
                       // With the fixed height of 104, the room is 52, so the diameter is 48 and
                       // the radius is 24 + 28 = 52. The outer glow fades to nothing exactly at
                       // the box's top and bottom, and its solid stop is 0.
                       glow(layer, centre, 2 * (room - 28), outer, 28);
                   });
    paintLayerOnce(painter, *this, QStringLiteral("seal-inner-glow"), {inner},
                   [&](QPainter &layer) {
                       layer.setRenderHint(QPainter::Antialiasing);
                       glow(layer, centre, 84 - 36, inner, 18);
                   });
    // The scale runs from 0.4 to 1, so the symbol's side grows from 18.4 to 46 pixels. During the
    // overshoot it is briefly drawn larger than 46.
    const qreal scale = 0.4 + 0.6 * m_progress;
    // The opacity is clamped because the overshooting curve pushes the progress above 1.
    painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    const qreal side = 46 * scale;
    symbols::paint(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                   symbol("checkmark.seal.fill"), theme::successColor());
}

// The caption picks the object names: "FROM" gives fromTitle and fromSubtitle, and any other
// caption gives the "to" names.
RouteBox::RouteBox(const QString &caption, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(5);
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    // The icon starts with no symbol; display() sets it.
    m_icon = new SymbolView(QString(), 14, theme::accentColor(), this);
    captionRow->addWidget(m_icon);
    auto *captionLabel =
        new CardLabel(9, QFont::Bold, theme::withOpacity(theme::mutedColor(), 0.7), this);
    captionLabel->setLetterSpacing(1.4);
    captionLabel->display(caption);
    captionRow->addWidget(captionLabel);
    captionRow->addStretch(1);
    column->addLayout(captionRow);
    m_title = new CardLabel(15, QFont::Bold, theme::primaryLabel(), this);
    // Long folder names are shortened in the middle, so both the start and the end of a name stay
    // readable.
    m_title->setElideMiddle(true);
    m_title->setWrapsName();
    m_title->setObjectName(caption == QLatin1String("FROM") ? QStringLiteral("fromTitle")
                                                            : QStringLiteral("toTitle"));
    m_subtitle = new CardLabel(11, QFont::Normal, theme::mutedColor(), this);
    m_subtitle->setElideMiddle(true);
    m_subtitle->setObjectName(caption == QLatin1String("FROM") ? QStringLiteral("fromSubtitle")
                                                               : QStringLiteral("toSubtitle"));
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
}

// The box shows nothing until this is called; SummarySection::refresh calls it on every refresh of
// the summary.
void RouteBox::display(const QString &icon, const QString &title, const QString &subtitle)
{
    m_icon->setSymbol(icon);
    m_title->display(title);
    m_subtitle->display(subtitle);
}

void RouteBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the 1-pixel outline on whole pixels inside the widget, so
    // the stroke is neither clipped nor smeared across two rows.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = theme::withOpacity(theme::accentColor(), 0.07);
    const QColor border = theme::accentFaint();
    paintLayerOnce(painter, *this, QStringLiteral("route-box-fill"), {fill},
                   [box, fill](QPainter &layer) {
                       layer.setRenderHint(QPainter::Antialiasing);
                       layer.fillPath(theme::continuousRoundedRect(box, 14), fill);
                   });
    // The outline stays drawn here: a thin line's antialiasing at the picture's edge is not
    // that at the card's.
    painter.setPen(QPen(border, 1));
    painter.drawPath(theme::continuousRoundedRect(box, 14));
}

// The section stacks four rows top to bottom: the seal and title header, the route, the chips, and
// the actions. refresh() fills their contents and visibility.
SummarySection::SummarySection(TaskCardView &card, QWidget *parent) : Section(card, parent)
{
    setObjectName(QStringLiteral("summary"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_seal = new Seal(this);
    header->addWidget(m_seal, 0, Qt::AlignHCenter);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("summaryTitle"));
    title->setFont(theme::systemFont(26, QFont::Black, theme::FontDesign::Rounded));
    title->setTextFormat(Qt::RichText);
    // The title is rich text so that only its full stop takes the accent colour. For that reason
    // the accessible name is set to the plain sentence, without the markup.
    title->setText(QStringLiteral("Copy complete<span style=\"color:%1\">.</span>")
                       .arg(theme::accentColor().name()));
    title->setAccessibleName(QStringLiteral("Copy complete."));
    // The title is a plain QLabel, so its text colour comes through the palette rather than from a
    // CardLabel colour argument.
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, theme::primaryLabel());
    title->setPalette(titlePalette);
    header->addWidget(title, 0, Qt::AlignHCenter);
    m_verification = new CardLabel(12, QFont::Normal, theme::mutedColor(), this);
    m_verification->setObjectName(QStringLiteral("verificationLine"));
    m_verification->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_verification, 0, Qt::AlignHCenter);
    column->addLayout(header);

    auto *route = new QHBoxLayout;
    route->setSpacing(12);
    m_from = new RouteBox(QStringLiteral("FROM"), this);
    m_to = new RouteBox(QStringLiteral("TO"), this);
    route->addWidget(m_from, 1);
    route->addWidget(new SymbolView(symbol("arrow.right"), 17, theme::accentColor(), this), 0,
                     Qt::AlignVCenter);
    route->addWidget(m_to, 1);
    column->addLayout(route);

    m_chips = new ChipRow(true, this);
    m_chips->setObjectName(QStringLiteral("summaryChips"));
    column->addWidget(m_chips);

    // The actions wrap onto a second centred row where the card is narrow.
    auto *actionsBox = new QWidget(this);
    // With height-for-width, the box can grow taller when the FlowRow wraps its buttons onto a
    // second row.
    QSizePolicy actionsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    actionsPolicy.setHeightForWidth(true);
    actionsBox->setSizePolicy(actionsPolicy);
    auto *actions = new FlowRow(true, 10, actionsBox);
    m_reveal = new AccentButtonStyle(QStringLiteral("Show in File Manager"), true, this);
    m_reveal->setObjectName(QStringLiteral("reveal"));
    m_reveal->setSymbolName(symbol("magnifyingglass"));
    // revealShoot does nothing when the task has no folder or no reveal service.
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { m_card.revealShoot(); });
    actions->addWidget(m_reveal);
    m_report = new AccentButtonStyle(QStringLiteral("Report\u2026"), false, this);
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setSymbolName(symbol("doc.text"));
    m_report->setToolTip(
        QStringLiteral("Save a transfer report \u2014 file list, sizes and checksums"));
    connect(m_report, &QAbstractButton::clicked, this, [this] {
        // The record is looked up again at click time. If the history no longer holds it, the
        // click does nothing.
        if (const auto record = m_card.historyRecord())
            m_card.saveTransferReport(*record);
    });
    actions->addWidget(m_report);
    m_lightroom = new AccentButtonStyle(QStringLiteral("Open in Lightroom"), false, this);
    m_lightroom->setObjectName(QStringLiteral("openInLightroom"));
    m_lightroom->setSymbolName(symbol("photo.on.rectangle.angled"));
    connect(m_lightroom, &QAbstractButton::clicked, this, [this] {
        // The click needs both a created folder and a Lightroom service; without either of them it
        // does nothing.
        const auto folder = m_task.folderURL();
        if (folder && m_task.services.lightroom)
            m_task.services.lightroom->open(m_task, *folder);
    });
    actions->addWidget(m_lightroom);
    m_erase = new AccentButtonStyle(QStringLiteral("Format Card\u2026"), false, this);
    m_erase->setObjectName(QStringLiteral("formatCard"));
    m_erase->setSymbolName(symbol("trash"));
    m_erase->setToolTip(QStringLiteral("Erase the card now that everything is safely copied"));
    // confirmEraseCard checks CardEraser::refusal again before asking for confirmation, and once
    // more after the answer.
    connect(m_erase, &QAbstractButton::clicked, this, [this] { m_card.confirmEraseCard(); });
    actions->addWidget(m_erase);
    // The spinner row takes the erase button's place while the card is formatting; refresh()
    // decides which one is shown.
    m_erasing = new QWidget(this);
    m_erasing->setObjectName(QStringLiteral("erasing"));
    auto *erasingRow = new QHBoxLayout(m_erasing);
    erasingRow->setContentsMargins(0, 0, 0, 0);
    erasingRow->setSpacing(6);
    erasingRow->addWidget(new Spinner(14, m_erasing));
    auto *erasingText = new CardLabel(12, QFont::Normal, theme::mutedColor(), m_erasing);
    erasingText->display(QStringLiteral("Erasing card\u2026"));
    erasingRow->addWidget(erasingText);
    actions->addWidget(m_erasing);
    m_eraseResult = new IconLabel(12, QFont::Normal, this);
    m_eraseResult->setObjectName(QStringLiteral("eraseResult"));
    m_eraseResult->label()->setObjectName(QStringLiteral("eraseResultText"));
    m_eraseResult->label()->setElideMiddle(true);
    actions->addWidget(m_eraseResult);
    auto *done = new AccentButtonStyle(QStringLiteral("Done"), false, this);
    done->setObjectName(QStringLiteral("done"));
    // closeCard only queues the task's removal, so this button survives until its click handler
    // returns.
    connect(done, &QAbstractButton::clicked, this, [this] { m_card.closeCard(); });
    actions->addWidget(done);
    column->addWidget(actionsBox);
}

// The flag lives on the card rather than on the section, so a summary built again for the same
// card does not replay the pop-in.
void SummarySection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The seal pops in once per card; a card that comes back shows it at once.
    if (m_card.sealAppeared()) {
        m_seal->appear(false);
        return;
    }
    m_card.setSealAppeared();
    // It animates only when animationsWanted() allows it; otherwise the seal appears at full size
    // at once.
    m_seal->appear(animationsWanted());
}

void SummarySection::refresh()
{
    const CopyTaskController &task = m_task;
    // With no verification line, the label is both hidden and emptied, so no stale text shows if
    // it becomes visible later.
    const auto verification = verificationLine(task);
    m_verification->setVisible(verification.has_value());
    m_verification->display(verification.value_or(QString()));

    // The title falls back to "Card" when there is no source. The subtitle combines the completed
    // file count with the source's byte total.
    m_from->display(task.isCardSource() ? symbol("sdcard.fill") : symbol("folder.fill"),
                    task.sourceURL() ? lastComponent(task.sourceURL()) : QStringLiteral("Card"),
                    filesText(task.completedCount(), sourceBytes(task)));
    // Before the shoot folder exists, the destination shows the planned folder name. Its subtitle
    // stays empty when no base is set.
    const auto folder = task.folderURL();
    m_to->display(symbol("folder.fill.badge.gearshape"),
                  folder ? lastComponent(folder) : task.folderName(),
                  task.destinationBase() ? abbreviatedPath(task.destinationBase()->toLocalFile())
                                         : QString());

    // Every chip uses the accent colour, and the row is hidden when summaryChips returns none.
    QList<ChipRow::Entry> chips;
    for (const Chip &chip :
         summaryChips(task.lastRunMirrors(), task.lastRunCloudNames(), task.cloudWarnings(),
                      task.skippedCount(), task.lastRunShifted()))
        chips.append({chip, theme::accentColor(), {}});
    m_chips->setVisible(!chips.isEmpty());
    m_chips->setEntries(chips);

    // The Report button is shown only while historyRecord() finds a record, which mirrors the
    // check its click handler makes.
    m_report->setVisible(m_card.historyRecord().has_value());

    const AppSettings &settings = m_card.settings();
    // Lightroom is offered only when the defaults hold a true value for the feature flag (a
    // missing value counts as false) and the mode is not "off". The "shoot" mode changes only the
    // tooltip.
    const QString lightroomMode = settings.get(settingkeys::lightroomMode);
    m_lightroom->setVisible(
        settings.defaults().boolValue(settingkeys::lightroomFeatureEnabled).value_or(false) &&
        lightroomMode != QStringLiteral("off"));
    m_lightroom->setToolTip(
        lightroomMode == QStringLiteral("shoot")
            ? QStringLiteral("Create this shoot's catalogue and open it in Lightroom Classic")
            : QStringLiteral("Open Lightroom Classic \u2014 the shoot imports into your master "
                             "catalogue"));

    // The card's volume is looked for on every redraw: an ejected card shows no erase section.
    // A card's mount point may stay behind as an empty folder, so a card counts only while a
    // volume is mounted there.
    bool present = false;
    // A folder source counts as present while its path exists. A card source also needs a
    // mount-table entry at that exact cleaned path.
    if (const auto source = task.sourceURL()) {
        const QString path = QDir::cleanPath(source->toLocalFile());
        present = QFileInfo::exists(path) &&
                  (!task.isCardSource() || currentMountTable().table.entryAt(path).has_value());
    }
    // eraseSection turns these facts into one kind, and each widget below is shown for particular
    // kinds. A kind that is not named below hides the erase button, the spinner row and the result
    // label alike.
    const EraseSection erase = eraseSection(task.isCardSource(), !task.failedFiles().isEmpty(),
                                            task.sourceURL().has_value(), present,
                                            task.formatState(), CardEraser::refusal(task));
    using K = EraseSection::Kind;
    m_erase->setVisible(erase.kind == K::offer);
    m_erasing->setVisible(erase.kind == K::formatting);
    m_eraseResult->setVisible(erase.kind == K::done || erase.kind == K::failed ||
                              erase.kind == K::refused);
    if (erase.kind == K::done)
        m_eraseResult->display(symbol("checkmark.circle.fill"), erase.text, theme::successColor());
    else if (erase.kind == K::failed)
        m_eraseResult->display(symbol("exclamationmark.triangle.fill"), erase.text,
                               theme::errorColor());
    else if (erase.kind == K::refused)
        m_eraseResult->display(symbol("info.circle"), erase.text, theme::mutedColor());
    // Only a successful erase is set in demi-bold; failures and refusals keep the normal weight.
    QFont font = theme::systemFont(12, erase.kind == K::done ? QFont::DemiBold : QFont::Normal);
    m_eraseResult->label()->setFont(font);
    // The minimum width follows the text plus 4 pixels, capped at 520. For example, a message 300
    // pixels wide asks for 304, while one 700 pixels wide asks for 520 and is shortened in the
    // middle.
    m_eraseResult->label()->setMinimumWidth(
        std::min(m_eraseResult->label()->fontMetrics().horizontalAdvance(erase.text) + 4, 520));
}

} // namespace taskcard
