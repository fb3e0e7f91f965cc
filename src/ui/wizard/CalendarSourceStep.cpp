/*
 * Provides the wizard's calendar-source step: a page for picking the desktop calendar or an ICS
 * link, plus the functions that move that choice between settings and WizardState.
 * seedCalendarState fills the state from stored settings and clears what later steps built. The
 * page edits only WizardState (calendarChoice, icsName, icsURL, eventKitGranted) and redraws on
 * WizardState::changed. applyCalendarChoice writes the result into the settings, either editing
 * the seeded feed or adding a new one. skipCalendar clears both state and settings and jumps to
 * the destination step.
 */
#include "ui/wizard/WizardSteps.h"

#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "platform/Text.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wizard {

namespace {

namespace sk = settingkeys;

bool storeReadable(const CalendarService &calendar)
{
    // Only full access counts as readable; every other status reads as not granted.
    return calendar.authorizationStatus() == CalendarService::AuthorizationStatus::fullAccess;
}

// A field in the kit's framed look whose text follows one wizard-state text. Typing writes the
// state at once so Next can follow the link as it is typed.
QLineEdit *stateField(const QString &name, const QString &placeholder, QWidget *parent)
{
    // The field is made without a parent. Callers add field->parentWidget() to their layouts,
    // which is the frame that apply() places inside `parent`.
    auto *field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    ObviousTextFieldStyle::apply(field, parent);
    return field;
}

// "Where do your bookings live?": the Calendar app, a feed link, or no calendar at all. Nothing
// reaches the settings until the page is left with Next or the skip.
class CalendarSourcePage : public QWidget {
public:
    explicit CalendarSourcePage(WizardContext &context) : m_context(context)
    {
        QVBoxLayout *column = pageColumn(this, 14);
        column->addWidget(leadText(QStringLiteral("Where do your bookings live?"), this));

        m_appCard = new ChoiceCard(symbol("calendar"), QStringLiteral("The desktop's calendar (Evolution, GNOME Calendar)"),
                                   QStringLiteral("Google, Zoho, Exchange — anything the desktop's "
                                                  "calendar store (Evolution) keeps"),
                                   false, this);
        m_appCard->setObjectName(QStringLiteral("calendarAppCard"));
        connect(m_appCard, &QAbstractButton::clicked, this, [this] { chooseCalendarApp(); });
        column->addWidget(m_appCard);

        column->addWidget(buildStatusLine());

        m_linkCard = new ChoiceCard(symbol("link"), QStringLiteral("A calendar link (ICS)"),
                                    QStringLiteral("A feed URL from Light Blue, Studio Ninja, "
                                                   "Google, Zoho…"),
                                    false, this);
        m_linkCard->setObjectName(QStringLiteral("calendarLinkCard"));
        // Unlike the app card, choosing the link asks for no access; it only records the choice.
        connect(m_linkCard, &QAbstractButton::clicked, this, [this] {
            m_context.state.calendarChoice = CalendarChoice::ics;
            m_context.state.notify();
        });
        column->addWidget(m_linkCard);

        column->addWidget(buildFeedEntry());

        auto *skip = new QPushButton(QStringLiteral("I don't use a calendar — skip this"), this);
        skip->setObjectName(QStringLiteral("skipCalendar"));
        skip->setFlat(true);
        skip->setCursor(Qt::PointingHandCursor);
        QFont font = theme::systemFont(11);
        font.setUnderline(true);
        skip->setFont(font);
        // The skip button is drawn as a link. Its colour is the theme's secondary label, written
        // as hex ARGB into the style sheet.
        skip->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; "
                                           "background: transparent; text-align: left; }")
                                .arg(theme::secondaryLabel().name(QColor::HexArgb)));
        // skipCalendar writes the settings and moves the step at once, without waiting for Next.
        connect(skip, &QAbstractButton::clicked, this, [this] { skipCalendar(m_context); });
        column->addSpacing(2);
        column->addWidget(skip, 0, Qt::AlignLeft);

        connect(&m_context.state, &WizardState::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    QWidget *buildStatusLine()
    {
        m_status = new QWidget(this);
        m_status->setObjectName(QStringLiteral("calendarAccessStatus"));
        auto *row = new QHBoxLayout(m_status);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        // The symbol and colour set here are replaced on the first refresh(), which follows
        // eventKitGranted.
        m_statusMark = new SymbolView(symbol("info.circle"), 12, theme::secondaryLabel(), m_status);
        row->addWidget(m_statusMark, 0, Qt::AlignVCenter);
        m_statusText = new QLabel(m_status);
        m_statusText->setObjectName(QStringLiteral("calendarAccessText"));
        m_statusText->setFont(theme::systemFont(11));
        row->addWidget(m_statusText, 0, Qt::AlignVCenter);
        row->addStretch(1);
        return m_status;
    }

    QWidget *buildFeedEntry()
    {
        m_feedEntry = new QWidget(this);
        m_feedEntry->setObjectName(QStringLiteral("feedEntry"));
        auto *entry = new QVBoxLayout(m_feedEntry);
        entry->setContentsMargins(0, 0, 0, 0);
        entry->setSpacing(8);
        m_name = stateField(QStringLiteral("icsName"),
                            QStringLiteral("Calendar name (e.g. Studio bookings)"), m_feedEntry);
        m_url = stateField(QStringLiteral("icsURL"),
                           QStringLiteral("Paste the link — https://…/calendar.ics"), m_feedEntry);
        entry->addWidget(m_name->parentWidget());
        entry->addWidget(m_url->parentWidget());
        entry->addWidget(smallPrint(QStringLiteral("In your studio software look for \"calendar "
                                                   "feed\", \"subscribe\" or \"export ICS\" — no "
                                                   "sign-in needed."),
                                    m_feedEntry));
        connect(m_name, &QLineEdit::textChanged, this, [this](const QString &typed) {
            // refresh() writes the state's text back into the field, which fires textChanged
            // again. This guard stops that echo from notifying a second time.
            if (m_context.state.icsName == typed)
                return;
            m_context.state.icsName = typed;
            m_context.state.notify();
        });
        connect(m_url, &QLineEdit::textChanged, this, [this](const QString &typed) {
            if (m_context.state.icsURL == typed)
                return;
            m_context.state.icsURL = typed;
            m_context.state.notify();
        });
        return m_feedEntry;
    }

    void chooseCalendarApp()
    {
        WizardState &state = m_context.state;
        // The choice is shown before the request, so the card is selected while the system's
        // prompt is up.
        state.calendarChoice = CalendarChoice::eventKit;
        state.notify();
        // Asked on every press; the answer lands only while this page is there to show it.
        m_context.calendar().requestEventKitAccess(this, [this](bool granted) {
            m_context.state.eventKitGranted = granted;
            m_context.state.notify();
        });
    }

    void refresh()
    {
        const WizardState &state = m_context.state;
        const bool app = state.calendarChoice == CalendarChoice::eventKit;
        const bool link = state.calendarChoice == CalendarChoice::ics;
        m_appCard->setSelected(app);
        m_linkCard->setSelected(link);

        // The status line is shown only for the app choice, but its text follows eventKitGranted
        // either way.
        m_status->setVisible(app);
        if (state.eventKitGranted) {
            m_statusMark->setSymbol(symbol("checkmark.circle.fill"), theme::successColor());
            setStatusText(QStringLiteral("Calendar access granted"), theme::successColor());
        } else {
            m_statusMark->setSymbol(symbol("info.circle"), theme::secondaryLabel());
            setStatusText(QStringLiteral("Your computer will ask you to allow calendar access"),
                          theme::secondaryLabel());
        }

        m_feedEntry->setVisible(link);
        // Only text that changed elsewhere is put back, so typing keeps its cursor.
        if (m_name->text() != state.icsName)
            m_name->setText(state.icsName);
        if (m_url->text() != state.icsURL)
            m_url->setText(state.icsURL);
    }

    void setStatusText(const QString &text, const QColor &colour)
    {
        m_statusText->setText(text);
        m_status->setAccessibleName(text);
        QPalette palette = m_statusText->palette();
        // QLabel draws its text in the WindowText colour, so the palette is how the colour is
        // applied.
        palette.setColor(QPalette::WindowText, colour);
        m_statusText->setPalette(palette);
    }

    WizardContext &m_context;
    ChoiceCard *m_appCard = nullptr;
    ChoiceCard *m_linkCard = nullptr;
    QWidget *m_status = nullptr;
    SymbolView *m_statusMark = nullptr;
    QLabel *m_statusText = nullptr;
    QWidget *m_feedEntry = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_url = nullptr;
};

void storeFeeds(AppSettings &settings, const QList<ICSFeed> &feeds)
{
    settings.set(sk::icsFeeds, feeds);
}

} // namespace

QWidget *makeCalendarSourcePage(WizardContext &context)
{
    return new CalendarSourcePage(context);
}

void seedCalendarState(WizardContext &context)
{
    WizardState &state = context.state;
    const AppSettings &settings = context.settings;
    // useEventKit wins over any stored feeds. When neither is set, the choice, name and link in
    // the state are left as they were.
    if (settings.get(sk::useEventKit)) {
        state.calendarChoice = CalendarChoice::eventKit;
        // Reads the current authorization without asking; no prompt appears here.
        state.eventKitGranted = storeReadable(context.calendar());
    } else if (const QList<ICSFeed> feeds = settings.get(sk::icsFeeds); !feeds.isEmpty()) {
        // Only the first feed is offered; the others stay in the settings as they are.
        const ICSFeed &first = feeds.first();
        state.calendarChoice = CalendarChoice::ics;
        state.icsName = first.name;
        state.icsURL = first.urlString;
        state.seededFeedID = first.id;
    }
    // These are cleared in every case. The preview page loads again only when candidates is empty,
    // so a new source is read afresh.
    state.candidates.clear();
    state.candidateIndex = 0;
    state.bookingItems.clear();
    state.nameParts.clear();
    state.demoName.reset();
    state.demoOrigin.reset();
}

void applyCalendarChoice(WizardContext &context)
{
    const WizardState &state = context.state;
    AppSettings &settings = context.settings;
    // With no choice made, the settings are left untouched.
    if (!state.calendarChoice)
        return;
    if (*state.calendarChoice == CalendarChoice::eventKit) {
        // Feeds already set up stay in use beside the Calendar app.
        settings.set(sk::useEventKit, true);
        return;
    }

    settings.set(sk::useEventKit, false);
    const QString link = text::trimWhitespace(state.icsURL);
    const QString name = text::trimWhitespace(state.icsName);
    // A copy of the stored list; nothing changes in the settings until storeFeeds.
    QList<ICSFeed> feeds = settings.get(sk::icsFeeds);

    if (state.seededFeedID) {
        const auto seeded = std::find_if(feeds.cbegin(), feeds.cend(), [&state](const ICSFeed &f) {
            return f.id == *state.seededFeedID;
        });
        if (seeded != feeds.cend()) {
            // The feed the page was preset from is edited in place; a cleared name keeps the old.
            // By index: the list handed to the settings shares its entries until the next write
            // here, which an iterator taken before would write through.
            const qsizetype at = seeded - feeds.cbegin();
            // The link is stored first. Then, only if a name was typed, the name follows in a
            // second write. Example: a cleared name field stores the new link under the feed's old
            // name.
            feeds[at].urlString = link;
            storeFeeds(settings, feeds);
            if (!name.isEmpty()) {
                feeds[at].name = name;
                storeFeeds(settings, feeds);
            }
            return;
        }
    }

    // Compared after trimming: a link equal to an existing feed's adds no duplicate and changes
    // nothing.
    const bool known = std::any_of(feeds.cbegin(), feeds.cend(),
                                   [&link](const ICSFeed &f) { return f.urlString == link; });
    if (known)
        return;
    ICSFeed feed;
    feed.id = QUuid::createUuid();
    // A blank name gets the default, so the feed never has an empty name.
    feed.name = name.isEmpty() ? QStringLiteral("Studio calendar") : name;
    feed.urlString = link;
    feeds.append(feed);
    storeFeeds(settings, feeds);
}

void skipCalendar(WizardContext &context)
{
    WizardState &state = context.state;
    state.calendarChoice.reset();
    state.icsName.clear();
    state.icsURL.clear();
    state.seededFeedID.reset();
    // All stored feeds are removed, not only the one the page was seeded from.
    context.settings.set(sk::useEventKit, false);
    context.settings.set(sk::icsFeeds, QList<ICSFeed>());
    // The current step goes onto the history before the jump, so Back returns to this page.
    state.history.append(state.step);
    state.step = Step::destination;
    state.notify();
}

} // namespace wizard
