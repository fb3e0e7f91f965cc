/*
 * Builds the pieces the wizard pages share. ChoiceCard lays itself out by hand: heightForWidth and
 * paintEvent take the text column width from the same constants through textWidth and measure
 * wrapped text with wrappedHeight, so the size it asks for matches what it paints. The page texts
 * all go through wrappedText, and a section card stacks a caption over its content. ChipList
 * rebuilds its chips from a list setting whenever AppSettings reports that key changed. The rest
 * are small helpers for folder names and dates.
 */
#include "ui/wizard/WizardComponents.h"

#include "model/AppSettings.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/ExcludedCharacterPills.h"
#include "ui/kit/ExcludedWordPills.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/ChipGridLayout.h"
#include "ui/settings/SettingsRows.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace wizard {

namespace {

// ChoiceCard geometry in pixels: inset on all sides, icon column, check mark size, and the gap on
// either side of the text column.
constexpr int cardInset = 14;
constexpr int iconWidth = 28;
constexpr int markSize = 16;
constexpr int rowSpacing = 12;

QFont titleFont() { return theme::systemFont(13.5, QFont::DemiBold); }
QFont subtitleFont() { return theme::systemFont(11); }

// The text column's width for a card of `width`.
int textWidth(int width)
{
    // Subtracts the insets, icon column, mark and both gaps (96 px in all): 480 gives 384. Any
    // width below 136 gives the 40 px floor.
    return qMax(40, width - 2 * cardInset - iconWidth - markSize - 2 * rowSpacing);
}

int wrappedHeight(const QFont &font, const QString &text, int width)
{
    const QFontMetrics metrics(font);
    // The 10000 px tall box only bounds the measurement; the height returned is that of the text
    // word-wrapped at `width`.
    return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

} // namespace

ChoiceCard::ChoiceCard(const QString &icon, const QString &title, const QString &subtitle,
                       bool isSelected, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_title(title), m_subtitle(subtitle),
      m_selected(isSelected)
{
    // The title doubles as the button text and accessible name; the subtitle becomes the
    // accessible description.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click selects the card without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width, so layouts ask heightForWidth for the height at the width they give.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // One card of a group is the choice.
    a11y::setRole(this, QAccessible::RadioButton, "selected");
}

void ChoiceCard::setSelected(bool selected)
{
    // An unchanged value does nothing, so no repaint and no accessibility notification is sent.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    a11y::notifyChosenChanged(this);
}

void ChoiceCard::setSubtitle(const QString &subtitle)
{
    if (m_subtitle == subtitle)
        return;
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry(); // a longer example may wrap to another line
    update();
}

QSize ChoiceCard::sizeHint() const
{
    // 480 is the width this card prefers.
    return {480, heightForWidth(480)};
}

QSize ChoiceCard::minimumSizeHint() const
{
    // The height at the usual width: the layout asks heightForWidth for the real one. The height
    // at the narrowest width would make every page of several cards taller than the sheet.
    return {200, heightForWidth(480)};
}

int ChoiceCard::heightForWidth(int width) const
{
    const int text = textWidth(width);
    // Title and subtitle heights plus the 3 px between them.
    const int textHeight = wrappedHeight(titleFont(), m_title, text) + 3
                           + wrappedHeight(subtitleFont(), m_subtitle, text);
    // The text block or the 28 px icon column, whichever is taller, plus both insets. Text blocks
    // of 18 and 14 px give 18 + 3 + 14 = 35, so the card is 28 + 35 = 63.
    return 2 * cardInset + qMax(textHeight, iconWidth);
}

void ChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on every side, so the 1 px border lands on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = theme::continuousRoundedRect(bounds, 14);
    // A selected card is the accent colour at 15 % with a soft accent border; an unselected one
    // has the plain card background and no border.
    painter.fillPath(shape, m_selected ? theme::withOpacity(theme::accentColor(), 0.15)
                                       : theme::cardBackground());
    if (m_selected) {
        painter.setPen(QPen(theme::accentSoft(), 1));
        painter.drawPath(shape);
    }
    if (theme::showsFocusRing(this))
        theme::paintFocusRing(painter, shape);

    const QRect inner = rect().adjusted(cardInset, cardInset, -cardInset, -cardInset);
    // The 20 px icon is centred in the 28 px column, 4 px from its left edge, and on the card's
    // vertical centre.
    const QRectF iconRect(inner.left() + (iconWidth - 20) / 2.0, inner.center().y() - 10.0, 20, 20);
    symbols::paint(painter, iconRect, m_icon, theme::accentColor());

    // The same column width as heightForWidth, so the text wraps where the height was measured.
    const int text = textWidth(width());
    const int titleHeight = wrappedHeight(titleFont(), m_title, text);
    const int subtitleHeight = wrappedHeight(subtitleFont(), m_subtitle, text);
    const int blockHeight = titleHeight + 3 + subtitleHeight;
    const int textLeft = inner.left() + iconWidth + rowSpacing;
    // The title and subtitle are centred as one block, 1 px below centre.
    const int top = inner.center().y() - blockHeight / 2 + 1;
    painter.setFont(titleFont());
    painter.setPen(theme::primaryLabel());
    painter.drawText(QRect(textLeft, top, text, titleHeight), Qt::TextWordWrap, m_title);
    painter.setFont(subtitleFont());
    painter.setPen(theme::secondaryLabel());
    painter.drawText(QRect(textLeft, top + titleHeight + 3, text, subtitleHeight),
                     Qt::TextWordWrap, m_subtitle);

    // The mark sits against the inner right edge, centred vertically.
    const QRectF markRect(inner.right() - markSize + 1, inner.center().y() - markSize / 2.0 + 0.5,
                          markSize, markSize);
    if (m_selected)
        symbols::paint(painter, markRect, symbol("checkmark.circle.fill"), theme::accentColor());
    else
        symbols::paint(painter, markRect, symbol("circle"),
                       theme::withOpacity(theme::primaryLabel(), 0.25));
}

QVBoxLayout *pageColumn(QWidget *page, int spacing)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // Top and left alignment keeps short pages from spreading their blocks over the column.
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return column;
}

QLabel *wrappedText(const QString &text, qreal points, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(theme::systemFont(points));
    // Plain text, so any markup in the text is shown as written.
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme::secondaryLabel());
        label->setPalette(palette);
    }
    // Keeps the height-for-width a wrapping label asks for, or a narrow page squeezes its lines.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QLabel *leadText(const QString &text, QWidget *parent)
{
    QLabel *label = wrappedText(text, 15, false, parent);
    // Replaces the font wrappedText set, keeping its wrapping and size policy.
    label->setFont(theme::systemFont(15, QFont::DemiBold, theme::FontDesign::Rounded));
    return label;
}

QLabel *explanationText(const QString &text, QWidget *parent)
{
    return wrappedText(text, 12.5, true, parent);
}

QLabel *smallPrint(const QString &text, QWidget *parent)
{
    return wrappedText(text, 11, true, parent);
}

QLabel *sectionCaption(const QString &title, QWidget *parent)
{
    // Upper-cased by the C locale's rules, so a Turkish "i" stays an "I".
    auto *label = new QLabel(QLocale::c().toUpper(title), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = theme::systemFont(9, QFont::Bold);
    // Letters spaced 1.2 px apart.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::withOpacity(theme::secondaryLabel(), 0.7));
    label->setPalette(palette);
    return label;
}

GlassCard *sectionCard(const QString &title, QVBoxLayout **column, QWidget *parent)
{
    auto *card = new GlassCard(parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(sectionCaption(title, card));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // `column` may be null when the caller has no use for the layout.
    if (column)
        *column = layout;
    return card;
}

GlassCard *sectionCard(const QString &title, QWidget *content, QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    GlassCard *card = sectionCard(title, &column, parent);
    // Adding to the card's column reparents `content` to the card.
    column->addWidget(content);
    return card;
}

ChipList::ChipList(AppSettings &settings, Setting<QStringList> setting, ChipMaker makeChip,
                   QWidget *parent, int minimumColumnWidth, int spacing)
    : QWidget(parent), m_settings(settings), m_setting(setting), m_makeChip(std::move(makeChip))
{
    auto *grid = new ChipGridLayout(minimumColumnWidth, spacing, this);
    grid->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Any other setting's change is ignored; only this setting's key rebuilds the chips.
    connect(&m_settings, &AppSettings::changed, this, [this](const QString &key) {
        if (key == AppSettings::keyName(m_setting.key))
            rebuild();
    });
}

int ChipList::chipCount() const
{
    // The layout's item count, which rebuild fills with chips only.
    return layout()->count();
}

void ChipList::rebuild()
{
    settingsui::clearRows(this); // the chip whose removal asked for this is still on the stack
    // Entries are read fresh from the settings in list order. An entry whose chip maker returns
    // null gets no chip.
    for (const QString &entry : m_settings.get(m_setting)) {
        if (QWidget *chip = m_makeChip(entry)) {
            chip->setParent(this);
            // Each chip is named after its entry, so duplicate entries share a name.
            chip->setObjectName(entry);
            layout()->addWidget(chip);
        }
    }
    updateGeometry();
}

void removeWord(AppSettings &settings, Setting<QStringList> setting, const QString &word)
{
    // Every equal entry is removed. The list is stored again even when nothing matched.
    QStringList entries = settings.get(setting);
    entries.removeAll(word);
    settings.set(setting, entries);
}

namespace {

GlassCard *leaveOutCard(const QString &title, QWidget *editor, const QString &help,
                        QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    GlassCard *card = sectionCard(title, &column, parent);
    auto *body = new QVBoxLayout;
    body->setSpacing(6);
    // The editor is created without a parent and adopted by the card here; its help text sits 6 px
    // below it.
    editor->setParent(card);
    body->addWidget(editor);
    body->addWidget(smallPrint(help, card));
    column->addLayout(body);
    return card;
}

} // namespace

QWidget *leaveOutBlock(AppSettings &settings, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = pageColumn(block, 14);
    column->addWidget(leaveOutCard(
        QStringLiteral("Characters to leave out"), new ExcludedCharacterPills(settings),
        QStringLiteral("Stripped from names before they become folders — Sarah & James O'Brien "
                       "becomes Sarah James OBrien. Dates and separators are never touched."),
        block));
    column->addWidget(leaveOutCard(
        QStringLiteral("Words to leave out"), new ExcludedWordPills(settings),
        QStringLiteral("Whole words only — add your photographer initials (DL, MK) and \"DL "
                       "Smith Wedding\" becomes Smith Wedding, while names like Sandler are "
                       "never touched."),
        block));
    return block;
}

QString lastPathComponent(const QString &path)
{
    // Trailing slashes are skipped first: "/a/b/" ends at 4, the slash before it is at 2, and "b"
    // is returned. A path with no slash, like "b", gives slash −1 and the whole name.
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    if (end == 0)
        return path.isEmpty() ? QString() : QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

QString dayFormatter(const QDateTime &moment)
{
    // Converted to local time first, then formatted with the default locale.
    return QLocale().toString(moment.toLocalTime(), QStringLiteral("yyyy-MM-dd"));
}

QString longDateFormatter(const QDateTime &moment)
{
    // Weekday and month names come from the default locale; the hours use the 24-hour clock.
    return QLocale().toString(moment.toLocalTime(), QStringLiteral("dddd d MMMM, HH:mm"));
}

} // namespace wizard
