// The two questions a card can ask before its copy runs: which booking the card is from, and how
// to settle a shoot folder that exists already.

#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/card/FlowRow.h"
#include "ui/card/TaskCardSections.h"
#include "ui/card/TaskCardView.h"

#include <QHBoxLayout>
#include <QPainter>

namespace taskcard {

namespace {

// The white "MOST LIKELY" capsule.
class LikelyPill : public QWidget {
public:
    // Fixing the size to sizeHint() keeps layouts from stretching the capsule, and screen readers
    // hear the same text that paintEvent draws.
    explicit LikelyPill(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mostLikely"));
        setAccessibleName(text());
        setFixedSize(sizeHint());
    }
    static QString text() { return QStringLiteral("MOST LIKELY"); }
    // The capsule is the text's advance plus 10 px (5 on each side) wide and the font height plus
    // 4 px tall, both rounded up with qCeil. It measures with the same 8 pt bold font that
    // paintEvent draws with, so the two must change together or the text will no longer fit.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(theme::systemFont(8, QFont::Bold));
        return QSize(qCeil(metrics.horizontalAdvance(text()) + 10), qCeil(metrics.height() + 4));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(theme::capsule(QRectF(rect())), theme::accentFill());
        painter.setPen(Qt::white);
        painter.setFont(theme::systemFont(8, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// One booking as a pressable row.
class BookingRow : public QAbstractButton {
public:
    // The whole row is one button. Its title, optional MOST LIKELY pill, time range and chevron
    // are children laid out inside it, and the row's clicked signal is the only thing the section
    // listens to.
    BookingRow(const ShootEvent &event, bool likely, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("bookingRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(event.title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *title = new CardLabel(13, QFont::DemiBold, theme::primaryLabel(), this);
        title->setObjectName(QStringLiteral("bookingTitle"));
        title->display(event.title);
        titleRow->addWidget(title);
        if (likely)
            titleRow->addWidget(new LikelyPill(this));
        titleRow->addStretch(1);
        text->addLayout(titleRow);
        auto *range = new CardLabel(11, QFont::Normal, theme::mutedColor(), this);
        range->setObjectName(QStringLiteral("bookingTime"));
        range->display(eventTimeRange(event));
        text->addWidget(range);
        line->addLayout(text, 1);
        line->addWidget(new SymbolView(symbol("chevron.right"), 10, theme::accentColor(), this));
        // Making every child transparent to mouse events lets a press on the title or time text
        // reach the button and raise clicked. This covers only the children that exist at this
        // point, so any child added later would swallow presses again.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The row asks for exactly what its nested layouts need, so the list grows one row per
    // booking.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // A pressed row draws at 0.7 opacity. A focused row gets a stronger accent wash (0.14 against
    // 0.08), which gives keyboard focus a visible mark.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.7);
        // Insetting by half a pixel puts the 1 px outline on pixel centres, so it is not cut off
        // at the widget's edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = theme::accentColor();
        painter.fillPath(theme::continuousRoundedRect(box, 9),
                         theme::withOpacity(accent, hasFocus() ? 0.14 : 0.08));
        painter.setPen(QPen(theme::withOpacity(accent, 0.25), 1));
        painter.drawPath(theme::continuousRoundedRect(box, 9));
    }
};

// This is a CardLabel whose text is centred horizontally within its own width.
CardLabel *centredLabel(qreal points, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new CardLabel(points, weight, colour, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// The icon, title, card pill, question, list box and "None of these" button are built once here.
// The booking rows themselves are added and replaced only by refresh().
BookingChoiceSection::BookingChoiceSection(TaskCardView &card, QWidget *parent) : Section(card, parent)
{
    setObjectName(QStringLiteral("bookingChoice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(14);
    column->addWidget(new SymbolView(symbol("calendar.badge.exclamationmark"), 34, theme::accentColor(), this),
                      0, Qt::AlignHCenter);
    m_title = centredLabel(17, QFont::Bold, theme::primaryLabel(), this);
    m_title->setObjectName(QStringLiteral("bookingsTitle"));
    m_title->setFont(theme::systemFont(17, QFont::Bold, theme::FontDesign::Rounded));
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    // The card pill.
    auto *pill = new QWidget(this);
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 6, 12, 6);
    pillRow->setSpacing(6);
    m_pillIcon = new SymbolView(symbol("sdcard.fill"), 11, theme::accentColor(), pill);
    pillRow->addWidget(m_pillIcon);
    m_pill = new CardLabel(12.5, QFont::DemiBold, theme::primaryLabel(), pill);
    m_pill->setObjectName(QStringLiteral("cardPill"));
    pillRow->addWidget(m_pill);
    column->addWidget(pill, 0, Qt::AlignHCenter);
    pill->setObjectName(QStringLiteral("cardPillBox"));
    pill->setAttribute(Qt::WA_StyledBackground, true);
    // The pill's wash is the accent colour at 10% opacity, written out as rgba. The radius is half
    // of the pill's hint height at construction, which makes the ends round.
    const QColor wash = theme::withOpacity(theme::accentColor(), 0.10);
    pill->setStyleSheet(QStringLiteral("#cardPillBox { background: rgba(%1, %2, %3, %4); border-radius: %5px; }")
                            .arg(wash.red())
                            .arg(wash.green())
                            .arg(wash.blue())
                            .arg(wash.alpha())
                            .arg(pill->sizeHint().height() / 2));

    auto *question = centredLabel(12.5, QFont::Normal, theme::mutedColor(), this);
    question->display(QStringLiteral("Which one is this card from?"));
    column->addWidget(question, 0, Qt::AlignHCenter);

    auto *list = new QWidget(this);
    // The booking list stays between 360 and 440 px wide however wide the card is.
    list->setMaximumWidth(440);
    list->setMinimumWidth(360);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    column->addWidget(list, 0, Qt::AlignHCenter);

    auto *none = new AccentButtonStyle(QStringLiteral("None of these \u2014 I'll name it myself"), false, this);
    none->setObjectName(QStringLiteral("noneOfThese"));
    // Declining every booking hands control back to the card through skipEventChoice().
    connect(none, &QAbstractButton::clicked, this, [this] { m_card.skipEventChoice(); });
    column->addWidget(none, 0, Qt::AlignHCenter);
}

// The title and card pill are rewritten on every call. The rows are rebuilt only when the offered
// bookings or the likely one differ from what was last built.
void BookingChoiceSection::refresh()
{
    const CopyTaskController &task = m_task;
    // If the task offers no choices, the list is treated as empty: the title is given a count of 0
    // and any old rows are removed.
    const QList<ShootEvent> choices = task.eventChoices().value_or(QList<ShootEvent>());
    m_title->display(bookingsTitle(choices.size()));
    m_pillIcon->setSymbol(task.isCardSource() ? symbol("sdcard.fill") : symbol("folder.fill"));
    m_pill->display(cardPillText(task.sourceURL(), task.files().size(),
                                 captureText(task.captureWindow(), m_card.settings().timeShiftSeconds())));
    // m_built makes the first call build even when the choices equal the empty default of m_shown.
    // After that, skipping the rebuild keeps existing rows, with their focus and any press in
    // progress, across refreshes that change nothing.
    if (m_built && choices == m_shown && task.likelyChoice() == m_shownLikely)
        return;
    m_built = true;
    m_shown = choices;
    m_shownLikely = task.likelyChoice();
    // takeAt only detaches an item from the layout, so both the row widget and the layout item are
    // deleted here. Looping on index 0 until takeAt returns null empties the list.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ShootEvent &event : choices) {
        // A row shows the MOST LIKELY pill only when the task's likely choice is present and equal
        // to this event.
        auto *row = new BookingRow(event, task.likelyChoice() == event, this);
        // The event is captured by value, so the lambda keeps its own copy after m_shown is
        // replaced on a later rebuild.
        connect(row, &QAbstractButton::clicked, this, [this, event] { m_card.chooseEvent(event); });
        m_rows->addWidget(row);
    }
}

// This prompt offers Merge, Keep separate and Cancel. The Keep separate label is empty until
// refresh() fills it from the task's collision prompt.
CollisionSection::CollisionSection(TaskCardView &card, QWidget *parent) : Section(card, parent)
{
    setObjectName(QStringLiteral("collisionPrompt"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 22, 0, 22);
    column->setSpacing(14);
    column->addWidget(new SymbolView(symbol("questionmark.folder.fill"), 36, theme::accentColor(), this), 0,
                      Qt::AlignHCenter);
    m_title = centredLabel(17, QFont::Bold, theme::primaryLabel(), this);
    m_title->setObjectName(QStringLiteral("collisionTitle"));
    m_title->setFont(theme::systemFont(17, QFont::Bold, theme::FontDesign::Rounded));
    // A long folder name wraps the title rather than widening the card past the window.
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    auto *explanation = centredLabel(12.5, QFont::Normal, theme::mutedColor(), this);
    explanation->setWordWrap(true);
    // A fixed width lets the layout ask the wrapped text for its height.
    explanation->setFixedWidth(430);
    explanation->display(QStringLiteral("Another card from the same shoot? Merge adds this card's files "
                                        "alongside the ones already there \u2014 or keep them separate."));
    // A layout asks a wrapped label its height at the layout's width, not at the label's own, so
    // a wide card would leave room for one line: the height is the one at its own width.
    explanation->ensurePolished();
    // For example, at the fixed 430 px the text might wrap to three lines, and the label is then
    // pinned to the height of those three lines.
    explanation->setFixedHeight(explanation->heightForWidth(explanation->width()));
    column->addWidget(explanation, 0, Qt::AlignHCenter);

    // A long "Keep separate as …" wraps the buttons onto a second row rather than past the card.
    auto *buttonBox = new QWidget(this);
    // A height-for-width policy lets the parent layout ask how tall the flowing buttons need to be
    // at a given width. Without it, wrapped buttons would be squeezed into a single row's height.
    QSizePolicy buttonPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    buttonPolicy.setHeightForWidth(true);
    buttonBox->setSizePolicy(buttonPolicy);
    auto *buttons = new FlowRow(true, 8, buttonBox);
    auto *merge = new AccentButtonStyle(QStringLiteral("Merge"), true, this);
    merge->setObjectName(QStringLiteral("merge"));
    merge->setSymbolName(symbol("arrow.triangle.merge"));
    connect(merge, &QAbstractButton::clicked, this, [this] { m_card.mergeIntoExisting(); });
    m_keep = new AccentButtonStyle(QString(), false, this);
    m_keep->setObjectName(QStringLiteral("keepSeparate"));
    connect(m_keep, &QAbstractButton::clicked, this, [this] { m_card.keepSeparate(); });
    auto *cancel = new AccentButtonStyle(QStringLiteral("Cancel"), false, this);
    cancel->setObjectName(QStringLiteral("cancelCollision"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_card.dismissCollision(); });
    buttons->addWidget(merge);
    buttons->addWidget(m_keep);
    buttons->addWidget(cancel);
    column->addWidget(buttonBox);
}

void CollisionSection::resizeEvent(QResizeEvent *event)
{
    Section::resizeEvent(event);
    // The card is as tall as its contents' minimums; the wrapped title and button rows ask for
    // their lines at this width here.
    const int titleHeight = m_title->heightForWidth(width());
    // Each minimum is written only when it changes, so a resize that needs no new height does not
    // request yet another layout pass.
    if (titleHeight > 0 && m_title->minimumHeight() != titleHeight)
        m_title->setMinimumHeight(titleHeight);
    // The whole column's height at this width includes the wrapped title and the button rows, so
    // the section's minimum grows when the buttons wrap onto a second line.
    const int needed = layout()->heightForWidth(width());
    if (needed > 0 && minimumHeight() != needed)
        setMinimumHeight(needed);
}

// With no pending collision prompt, the section keeps whatever texts it last showed.
void CollisionSection::refresh()
{
    const auto prompt = m_task.collisionPrompt();
    if (!prompt)
        return;
    m_title->display(collisionTitle(prompt->existing));
    const QString keep = keepSeparateLabel(prompt->next);
    // The Keep separate label changes with the next free folder name. updateGeometry makes the
    // flow row measure the button's new width, which may move it onto its own line.
    if (m_keep->text() != keep) {
        m_keep->setText(keep);
        m_keep->setAccessibleName(keep);
        m_keep->updateGeometry();
    }
}

} // namespace taskcard
