/*
 * Breaks a booking into labelled pieces that the user ticks into a folder name, and builds the
 * wizard step that edits them. bookingItemsFor takes pieces from the title and notes and guesses a
 * label for each with guessLabel. It then picks and ticks a name piece, adds the matched shoot
 * type, the location and the date, and numbers repeated labels with disambiguateLabels. The items
 * live in the shared WizardState. The page's rows write ticks and label edits back into it and
 * call notify. The state's changed signal drives refresh, which rebuilds the rows only when the
 * item ids differ and otherwise updates them in place.
 */
#include "naming/BookingNameRules.h"
#include "naming/FolderNameFormatter.h"
#include "naming/NamingText.h"
#include "platform/Text.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Theme.h"
#include "ui/wizard/BookingItems.h"
#include "ui/wizard/NameStepWidgets.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace wizard {

namespace {

// The one-code-point Cased property, near enough: a cased letter, or one that case mapping
// changes.
bool isCased(char32_t c)
{
    // Any of the three cased-letter categories counts, and so does any code point whose lower or
    // upper mapping differs from itself.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
           category == QChar::Letter_Titlecase || QChar::toLower(c) != c || QChar::toUpper(c) != c;
}

// A user-perceived character that reads as upper case: one upper-case code point, or a cased
// character that upper-casing leaves as it is (an "É" written as "E" and a combining accent).
bool isUppercase(const QString &character)
{
    // Works on UCS-4 code points, so a character outside the BMP is tested whole rather than as
    // two surrogate halves.
    const QList<uint> codes = character.toUcs4();
    // The fast path is a lone upper-case code point, such as "A".
    if (codes.size() == 1 && QChar::isUpper(codes.first()))
        return true;
    // If upper-casing changes the text, part of it is lower case: "é" becomes "É", so "é" is not
    // upper case.
    if (character.toUpper() != character)
        return false;
    // Upper-casing left the text unchanged. A single code point passes if it is cased at all. A
    // sequence passes if lower-casing changes it, as "E" plus a combining accent does. Digits and
    // punctuation change under neither, so they fail.
    return (codes.size() == 1 && isCased(codes.first())) || character.toLower() != character;
}

bool isLetter(const QString &character)
{
    const QList<uint> codes = character.toUcs4();
    // Only the first code point is tested, so a letter followed by combining marks counts. An
    // empty string is not a letter.
    return !codes.isEmpty() && QChar::isLetter(codes.first());
}

// Fewer than four characters, all upper-case letters (an empty text passes).
bool looksLikeInitials(const QString &text)
{
    // "JDS" passes with three upper-case letters. "JDSM" fails by having four. "J.D" fails on the
    // dot, which is neither upper case nor a letter.
    const QStringList characters = namingtext::characters(text);
    if (characters.size() >= 4)
        return false;
    for (const QString &character : characters)
        if (!isUppercase(character) || !isLetter(character))
            return false;
    return true;
}

// Two or three words, each starting with an upper-case character.
bool looksLikeName(const QString &text)
{
    // Empty parts are skipped, so double spaces do no harm. Only the space character separates
    // words.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 3)
        return false;
    for (const QString &word : words)
        if (!isUppercase(namingtext::firstCharacters(word, 1)))
            return false;
    return true;
}

bool namesAShootType(const QString &text)
{
    // Both sides are lower-cased, and any substring match counts: "Wedding Day" and "prewedding"
    // both name a type.
    const QString lower = text.toLower();
    for (const QString &type : builtInShootTypes())
        if (lower.contains(type.toLower()))
            return true;
    return false;
}

BookingItem item(const QString &text, const QString &label, bool enabled, const QString &source,
                 std::optional<int> segmentIndex = std::nullopt)
{
    BookingItem made;
    made.text = text;
    made.label = label;
    made.enabled = enabled;
    made.source = source;
    made.segmentIndex = segmentIndex;
    return made;
}

} // namespace

const QStringList &builtInShootTypes()
{
    // The order matters: matchedShootType returns the first listed type it finds, so a booking
    // that mentions both Wedding and Engagement is typed Wedding.
    static const QStringList types{
        QStringLiteral("Wedding"),     QStringLiteral("Engagement"), QStringLiteral("Portrait"),
        QStringLiteral("Newborn"),     QStringLiteral("Babyface"),   QStringLiteral("Family"),
        QStringLiteral("Christening"), QStringLiteral("Maternity"),  QStringLiteral("Headshots"),
        QStringLiteral("Commercial"),  QStringLiteral("Event"),      QStringLiteral("Pet")};
    return types;
}

QString guessLabel(const QString &text)
{
    // The tests run in a fixed order and the first hit wins. An "@" anywhere in the text makes it
    // Email.
    if (text.contains(QLatin1Char('@')))
        return QStringLiteral("Email");
    if (looksLikePhoneNumber(text))
        return QStringLiteral("Phone");
    if (looksLikeInitials(text))
        return QStringLiteral("Initials");
    const QString lower = text.toLower();
    // These are prefix checks on the lower-cased text, so "Location: Park" gets Location but "Park
    // location" does not.
    if (lower.startsWith(QStringLiteral("resources")))
        return QStringLiteral("Resources");
    if (lower.startsWith(QStringLiteral("location")))
        return QStringLiteral("Location");
    if (namesAShootType(text))
        return QStringLiteral("Type");
    // Names are tested after shoot types, so "Smith Wedding" is labelled Type rather than Name.
    if (looksLikeName(text))
        return QStringLiteral("Name");
    // No guess gives an empty label, which disambiguateLabels and bookingNamePreview both skip.
    return {};
}

void disambiguateLabels(QList<BookingItem> &items)
{
    // Ticked items are visited first. They keep the plain label, and unticked duplicates get the
    // numbers.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).enabled)
            order.append(i);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items.at(i).enabled)
            order.append(i);

    QHash<QString, int> counts;
    for (const qsizetype i : order) {
        const QString label = text::trimWhitespace(items.at(i).label);
        if (label.isEmpty())
            continue;
        // Labels are compared trimmed and lower-cased, so "Name" and " name" collide. With three
        // items labelled Name, the first stays "Name", the second becomes "Name 2" and the third
        // "Name 3".
        const int count = ++counts[label.toLower()];
        if (count < 2)
            continue;
        // The new label is built from the trimmed text, so only renumbered items lose their
        // surrounding spaces.
        const QString numbered = label + QLatin1Char(' ') + QString::number(count);
        items[i].label = numbered;
        // Registering the numbered label means a later item already called "Name 2" is itself
        // renumbered, to "Name 2 2".
        counts[numbered.toLower()] = 1;
    }
}

std::optional<QString> matchedShootType(const std::optional<ShootEvent> &booking)
{
    if (!booking)
        return std::nullopt;
    // Title and notes are joined with a space. Missing notes add nothing but that space.
    const QString text = booking->title + QLatin1Char(' ') + booking->notes.value_or(QString());
    for (const QString &type : builtInShootTypes())
        if (text.contains(type, Qt::CaseInsensitive))
            return type;
    return std::nullopt;
}

bool hasEnabledTypeItem(const QList<BookingItem> &items)
{
    // True only for a ticked item whose label is "Type" in any case. "Type 2" does not count.
    for (const BookingItem &item : items)
        if (item.enabled && item.label.compare(QStringLiteral("Type"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<BookingItem> bookingItemsFor(const ShootEvent &booking)
{
    QList<BookingItem> items;
    QSet<QString> seen;
    // A piece whose text (ignoring case) is already listed is not listed again.
    const auto isNew = [&seen](const QString &text) {
        const QString key = text.toLower();
        if (seen.contains(key))
            return false;
        seen.insert(key);
        return true;
    };

    // Title pieces start unticked and keep their index within the title as segmentIndex.
    const QStringList titlePieces = NamingService::titleParts(booking.title);
    for (int i = 0; i < titlePieces.size(); ++i)
        if (isNew(titlePieces.at(i)))
            items.append(item(titlePieces.at(i), guessLabel(titlePieces.at(i)), false,
                              QStringLiteral("title"), i));

    // The client's name: the first piece guessed as one, else the longest piece.
    qsizetype name = -1;
    // Only title pieces exist at this point, so the name always comes from the title. The first
    // piece labelled exactly "Name" is taken.
    for (qsizetype i = 0; i < items.size() && name < 0; ++i)
        if (items.at(i).label == QStringLiteral("Name"))
            name = i;
    if (name < 0 && !items.isEmpty()) {
        qsizetype longest = 0;
        // Only a strictly longer count replaces the current choice, so ties go to the earlier
        // piece.
        for (qsizetype i = 1; i < items.size(); ++i)
            if (namingtext::characterCount(items.at(i).text) >
                namingtext::characterCount(items.at(longest).text))
                longest = i;
        // A piece guessed as something else, such as Location, is relabelled Name here.
        items[longest].label = QStringLiteral("Name");
        name = longest;
    }
    // The name piece is the only title piece that starts ticked. A title with no pieces gives no
    // name.
    if (name >= 0)
        items[name].enabled = true;

    // The type starts ticked and has no source. It is skipped when a title piece has the same
    // text, for example a title piece "Wedding".
    if (const auto type = matchedShootType(booking); type && isNew(*type))
        items.append(item(*type, QStringLiteral("Type"), true, {}));

    // An empty location is rejected before isNew, so it never takes up the empty key in seen.
    if (booking.location && !booking.location->isEmpty() && isNew(*booking.location))
        items.append(
            item(*booking.location, QStringLiteral("Location"), false, QStringLiteral("location")));

    const QStringList notesPieces = NamingService::notesParts(booking.notes);
    for (int i = 0; i < notesPieces.size(); ++i) {
        if (!isNew(notesPieces.at(i)))
            continue;
        items.append(item(notesPieces.at(i), guessLabel(notesPieces.at(i)), false,
                          QStringLiteral("notes"), i));
        // The limit counts title, type and location items too. With two title pieces and a type,
        // eight notes pieces make eleven items; the date is then added, making twelve.
        if (items.size() > 10)
            break;
    }

    // The date item is always last and unticked. bookingNamePreview does not read this text: it
    // substitutes the date it formats itself for any item labelled date.
    items.append(item(dayFormatter(booking.start), QStringLiteral("Date"), false, {}));
    disambiguateLabels(items);
    return items;
}

bool populateBookingItems(WizardContext &context)
{
    WizardState &state = context.state;
    // Existing items are never replaced, so earlier edits survive. The return value tells the
    // caller whether anything was filled.
    if (!state.bookingItems.isEmpty())
        return false;
    const auto booking = state.currentCandidate();
    if (!booking)
        return false;
    state.bookingItems = bookingItemsFor(*booking);
    return true;
}

QString bookingNamePreview(const QList<BookingItem> &items,
                           const std::optional<ShootEvent> &booking, const QDateTime &now)
{
    // Without a booking the date comes from now, so the preview always has a date.
    const QString date = dayFormatter(booking ? booking->start : now);
    QStringList values;
    for (const BookingItem &item : items) {
        if (!item.enabled)
            continue;
        const QString label = text::trimWhitespace(item.label).toLower();
        if (label.isEmpty())
            continue;
        // Labels are matched trimmed and lower-cased. A renumbered "Name 2" therefore falls
        // through to the branch that appends the item's raw text.
        if (label == QStringLiteral("name"))
            values.append(NamingService::cleanFolderName(item.text));
        else if (label == QStringLiteral("date"))
            values.append(date);
        else if (label == QStringLiteral("type"))
            values.append(matchedShootType(booking).value_or(QStringLiteral("Wedding")));
        else
            values.append(item.text);
    }
    // With Name, Type and Date ticked, the result is the cleaned name, the type and the formatted
    // day, joined with " - ". With nothing ticked, the result is the date alone.
    return values.isEmpty() ? date : values.join(QStringLiteral(" - "));
}

QString bookingNamePreview(const WizardContext &context)
{
    return bookingNamePreview(context.state.bookingItems, context.state.currentCandidate(),
                              context.now());
}

namespace {

// One booking item: the tick with the piece's text, and the label field (faded while unticked).
class BookingItemRow : public GlassCard {
public:
    BookingItemRow(const BookingItem &item, QWidget *parent) : GlassCard(parent)
    {
        setObjectName(QStringLiteral("bookingItemRow"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 7, 12, 7);
        row->setSpacing(10);

        m_tick = new ElidingCheckBox(item.text, this);
        m_tick->setObjectName(QStringLiteral("itemTick"));
        m_tick->setFont(theme::systemFont(12));
        row->addWidget(m_tick);
        // A flexible gap of at least 8 between the piece and its label.
        row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

        m_label = new QLineEdit(this);
        m_label->setObjectName(QStringLiteral("itemLabel"));
        m_label->setPlaceholderText(QStringLiteral("Label"));
        m_label->setAccessibleName(QStringLiteral("Label of ") + item.text);
        // The chrome widget returned here, not the field itself, gets the fixed 110 width, goes
        // into the row and receives the fade.
        ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(m_label, this);
        chrome->setFixedWidth(110);
        m_chrome = chrome;
        row->addWidget(chrome, 0, Qt::AlignVCenter);
        // Calling display here makes a new row start in the item's state, fade included.
        display(item);
    }

    QCheckBox *tick() const { return m_tick; }
    QLineEdit *labelField() const { return m_label; }

    void display(const BookingItem &item)
    {
        // Each setter runs only on a real difference and under a QSignalBlocker. That way, pushing
        // state into the row doesn't fire toggled or textChanged back into the state.
        if (m_tick->isChecked() != item.enabled) {
            const QSignalBlocker quiet(m_tick);
            m_tick->setChecked(item.enabled);
        }
        // Skipping an unchanged text also leaves the cursor alone while the user is typing in this
        // field.
        if (m_label->text() != item.label) {
            const QSignalBlocker quiet(m_label);
            m_label->setText(item.label);
        }
        // Faded while unticked. A ticked field has no effect at all: a widget drawn through an
        // effect at full opacity can go missing from a scrolled page.
        if (item.enabled) {
            m_chrome->setGraphicsEffect(nullptr);
        } else if (!m_chrome->graphicsEffect()) {
            auto *fade = new QGraphicsOpacityEffect(m_chrome);
            fade->setOpacity(0.5);
            m_chrome->setGraphicsEffect(fade);
        }
    }

private:
    ElidingCheckBox *m_tick;
    QLineEdit *m_label;
    QWidget *m_chrome;
};

class BookingBreakdownPage : public QWidget {
public:
    explicit BookingBreakdownPage(WizardContext &context) : m_context(context)
    {
        QVBoxLayout *column = pageColumn(this, 14);

        auto *intro = new QLabel(this);
        intro->setObjectName(QStringLiteral("intro"));
        intro->setWordWrap(true);
        intro->setTextFormat(Qt::RichText);
        intro->setFont(theme::systemFont(13));
        intro->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QPalette palette = intro->palette();
        palette.setColor(QPalette::WindowText, theme::secondaryLabel());
        intro->setPalette(palette);
        intro->setText(QStringLiteral(
            "<p style=\"line-height: 3px; -qt-line-height-type: line-distance;\">Here's "
            "everything we found in your booking. Tick what should be part of the folder name, "
            "and rename a label if we guessed wrong. <b>You can tweak this in the next few "
            "steps.</b></p>"));
        column->addWidget(intro);

        m_rows = new QWidget(this);
        m_rows->setObjectName(QStringLiteral("bookingItems"));
        auto *rows = new QVBoxLayout(m_rows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        column->addWidget(m_rows);

        m_preview = new FolderNamePreview(this);
        column->addWidget(m_preview);

        // Every state change refreshes the page, including the changes this page makes itself
        // through notify.
        connect(&context.state, &WizardState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    // Rows hold ids rather than indexes and look the item up on each edit. An id that is no longer
    // present turns the edit into a no-op.
    BookingItem *itemWithId(const QUuid &id)
    {
        for (BookingItem &item : m_context.state.bookingItems)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    void refresh()
    {
        const QList<BookingItem> &items = m_context.state.bookingItems;
        QList<QUuid> ids;
        for (const BookingItem &item : items)
            ids.append(item.id);
        // With the same ids in the same order, the existing rows are updated in place, so the
        // widgets being edited stay put. Any other difference rebuilds every row.
        if (ids != m_shown)
            rebuildRows();
        else
            for (int i = 0; i < items.size(); ++i)
                m_rowWidgets.at(i)->display(items.at(i));
        m_preview->setName(bookingNamePreview(m_context));
    }

    void rebuildRows()
    {
        for (BookingItemRow *row : std::as_const(m_rowWidgets)) {
            // The rows are hidden at once and deleted later, so a row whose signal is still being
            // handled stays alive until that handling returns.
            row->hide();
            row->deleteLater();
        }
        m_rowWidgets.clear();
        m_shown.clear();
        for (const BookingItem &item : m_context.state.bookingItems) {
            auto *row = new BookingItemRow(item, m_rows);
            const QUuid id = item.id;
            // A toggle leaves the ids unchanged, so the refresh it triggers only calls display.
            connect(row->tick(), &QCheckBox::toggled, this, [this, id](bool on) {
                if (BookingItem *item = itemWithId(id)) {
                    item->enabled = on;
                    m_context.state.notify();
                }
            });
            // Every keystroke is stored and notified, but only when the text differs from the
            // stored label.
            connect(row->labelField(), &QLineEdit::textChanged, this,
                    [this, id](const QString &text) {
                        BookingItem *item = itemWithId(id);
                        if (item && item->label != text) {
                            item->label = text;
                            m_context.state.notify();
                        }
                    });
            // Duplicate labels are numbered only on Return, so a label is not renumbered while it
            // is still being typed.
            connect(row->labelField(), &QLineEdit::returnPressed, this, [this] {
                disambiguateLabels(m_context.state.bookingItems);
                m_context.state.notify();
            });
            m_rows->layout()->addWidget(row);
            m_rowWidgets.append(row);
            m_shown.append(id);
        }
        // The rows container hides when there are no items, leaving only the intro and the
        // preview.
        m_rows->setVisible(!m_rowWidgets.isEmpty());
    }

    WizardContext &m_context;
    QWidget *m_rows;
    QList<BookingItemRow *> m_rowWidgets;
    QList<QUuid> m_shown;
    FolderNamePreview *m_preview;
};

} // namespace

QWidget *makeBookingBreakdownPage(WizardContext &context)
{
    // The step's own work when it comes on screen: the list is built once, from the booking the
    // user confirmed.
    const bool filled = populateBookingItems(context);
    // The items are filled before the page is built, so the constructor's refresh shows them at
    // once.
    auto *page = new BookingBreakdownPage(context);
    if (filled) {
        WizardState *state = &context.state;
        // This zero-delay notify runs on a later pass of the event loop, after the page has been
        // returned. Because the page is the context, the call is dropped if the page is deleted
        // first.
        QTimer::singleShot(0, page, [state] { state->notify(); });
    }
    return page;
}

} // namespace wizard
