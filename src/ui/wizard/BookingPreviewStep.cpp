/*
 * Builds the wizard page that shows one upcoming calendar event at a time, and supplies the rules
 * that fill and step through its candidate list. loadCandidates marks the shared WizardState as
 * loading, asks the calendar service for the next 31 days, and on the answer drops the user's
 * excluded words, puts likely bookings first, resets the index and clears the flag. Every change
 * goes out through state.notify(). The page listens to WizardState::changed and redraws from
 * state.currentCandidate(), showing one of three panels: the loading row, the booking card or the
 * nothing-found message. showNextCandidate only moves candidateIndex, and the page follows through
 * the same signal.
 */
#include "ui/wizard/BookingPreview.h"

#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace wizard {

namespace sk = settingkeys;

namespace {

// How far ahead the preview looks for a booking.
constexpr int previewDays = 31;

// A symbol before a line of 12-point secondary text, as the booking card shows its details.
QWidget *detailLine(const QString &symbolName, QLabel **text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbolName, 12, theme::secondaryLabel(), line),
                   0, Qt::AlignVCenter);
    *text = wrappedText(QString(), 12, true, line);
    // Stretch 1 gives the text all the width left after the symbol. The label is handed back
    // through `text` so the caller can fill it on every refresh.
    row->addWidget(*text, 1, Qt::AlignVCenter);
    return line;
}

// "Your next booking": one upcoming event at a time, to be confirmed with Next or passed over.
// The page loads the calendar when it comes on screen with no candidates yet; a load still
// running when the page goes is dropped with it.
class BookingPreviewPage : public QWidget {
public:
    explicit BookingPreviewPage(WizardContext &context) : m_context(context)
    {
        // All three panels are built once, up front; refresh() only chooses which of them is
        // visible.
        QVBoxLayout *column = pageColumn(this, 16);
        column->addWidget(buildLoadingRow());
        column->addWidget(buildBooking());
        column->addWidget(buildNothingFound());
        // The load runs only when the list is empty, so returning to this page keeps the list and
        // the candidate the user had stepped to. Passing `this` as owner ties the answer to this
        // page's life.
        if (m_context.state.candidates.isEmpty())
            loadCandidates(m_context, this);
        // The page is the connection's context object, so the connection goes when the page does.
        // The first refresh() then draws the page without waiting for a change.
        connect(&m_context.state, &WizardState::changed, this, [this] { refresh(); });
        refresh();
    }

    ~BookingPreviewPage() override
    {
        // A page left mid-load takes its load along: the step no longer waits for it.
        WizardState &state = m_context.state;
        // If the wizard is still on the preview step, the flag is left as it stands.
        if (state.loadingEvents && state.step != Step::calendarPreview)
            state.loadingEvents = false;
    }

private:
    QWidget *buildLoadingRow()
    {
        m_loading = new QWidget(this);
        m_loading->setObjectName(QStringLiteral("readingCalendar"));
        auto *row = new QHBoxLayout(m_loading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new Spinner(16, m_loading), 0, Qt::AlignVCenter);
        auto *text = wrappedText(QStringLiteral("Reading your calendar…"), 13, true, m_loading);
        row->addWidget(text, 1, Qt::AlignVCenter);
        // The accessible name copies the label's own words, so assistive tools read what is on
        // screen.
        m_loading->setAccessibleName(text->text());
        return m_loading;
    }

    QWidget *buildBooking()
    {
        m_booking = new QWidget(this);
        m_booking->setObjectName(QStringLiteral("bookingShown"));
        auto *column = new QVBoxLayout(m_booking);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(wrappedText(
            QStringLiteral("Here's the next thing in your calendar that looks like a booking:"), 13,
            true, m_booking));

        auto *card = new GlassCard(m_booking);
        card->setObjectName(QStringLiteral("bookingCard"));
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *details = new QVBoxLayout(card);
        details->setContentsMargins(16, 16, 16, 16);
        details->setSpacing(8);
        details->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Empty here; refresh() sets it from the shown candidate.
        m_title = wrappedText(QString(), 15, false, card);
        m_title->setObjectName(QStringLiteral("bookingTitle"));
        m_title->setFont(theme::systemFont(15, QFont::Bold, theme::FontDesign::Rounded));
        details->addWidget(m_title);
        details->addWidget(detailLine(symbol("clock"), &m_when, card));
        // m_when is only set once detailLine has returned, so its object name can only be given
        // after that call.
        m_when->setObjectName(QStringLiteral("bookingStart"));
        details->addWidget(detailLine(symbol("calendar"), &m_calendar, card));
        m_calendar->setObjectName(QStringLiteral("bookingCalendar"));
        column->addWidget(card);

        column->addWidget(explanationText(
            QStringLiteral("This is exactly what the AI reads when it names a shoot folder. Does "
                           "it look right?"),
            m_booking));

        m_showNext =
            new AccentButtonStyle(QStringLiteral("Not a shoot — show the next event"), false,
                                  m_booking);
        m_showNext->setObjectName(QStringLiteral("showNextEvent"));
        m_showNext->setSymbolName(symbol("arrow.right"));
        // This only advances the index in the shared state. The redraw comes from the changed
        // signal that showNextCandidate's notify() emits.
        connect(m_showNext, &QAbstractButton::clicked, this,
                [this] { showNextCandidate(m_context); });
        column->addWidget(m_showNext, 0, Qt::AlignLeft);
        return m_booking;
    }

    QWidget *buildNothingFound()
    {
        m_nothing = new QWidget(this);
        m_nothing->setObjectName(QStringLiteral("noEventsFound"));
        auto *column = new QVBoxLayout(m_nothing);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        QLabel *headline =
            wrappedText(QStringLiteral("No upcoming events found in the next month."), 13, false,
                        m_nothing);
        headline->setFont(theme::systemFont(13, QFont::DemiBold));
        column->addWidget(headline);
        // Rich text only for the extra space between lines; the words are our own.
        QLabel *help = explanationText(QString(), m_nothing);
        help->setTextFormat(Qt::RichText);
        help->setText(QStringLiteral(
            "<p style=\"line-height: 3px; -qt-line-height-type: line-distance;\">That's fine — "
            "folder naming falls back to the shoot date, and matching starts working as soon as "
            "bookings appear in your calendar. You can add more calendars any time in Settings "
            "→ Calendars.</p>"));
        column->addWidget(help);
        return m_nothing;
    }

    void refresh()
    {
        const WizardState &state = m_context.state;
        const std::optional<ShootEvent> shown = state.currentCandidate();
        // Loading wins over everything. Otherwise the booking panel shows when there is a
        // candidate, and the nothing-found panel when there is none. Exactly one panel is visible
        // at any time.
        m_loading->setVisible(state.loadingEvents);
        m_booking->setVisible(!state.loadingEvents && shown.has_value());
        m_nothing->setVisible(!state.loadingEvents && !shown.has_value());
        // With no candidate, the labels keep their last text but stay hidden.
        if (shown) {
            m_title->setText(shown->title);
            m_when->setText(longDateFormatter(shown->start));
            m_calendar->setText(shown->calendarName);
            m_booking->setAccessibleDescription(shown->title);
        }
        // With a single candidate, showNextCandidate would wrap back to the same event, so the
        // button needs at least two.
        m_showNext->setEnabled(state.candidates.size() >= 2);
    }

    // A reference, so the context must outlive the page.
    WizardContext &m_context;
    QWidget *m_loading = nullptr;
    QWidget *m_booking = nullptr;
    QWidget *m_nothing = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_when = nullptr;
    QLabel *m_calendar = nullptr;
    AccentButtonStyle *m_showNext = nullptr;
};

} // namespace

const QStringList &nonShootWords()
{
    // Built once and kept in lower case, because titles are lower-cased before matching. Matching
    // is by substring: "Team Lunch" becomes "team lunch" and contains "lunch".
    static const QStringList words = {
        QStringLiteral("time off"), QStringLiteral("lunch"),    QStringLiteral("holiday"),
        QStringLiteral("day off"),  QStringLiteral("leave"),    QStringLiteral("reminder"),
        QStringLiteral("birthday"),
    };
    return words;
}

QList<ShootEvent> likelyBookingsFirst(const QList<ShootEvent> &events)
{
    QList<ShootEvent> likely;
    QList<ShootEvent> rest;
    for (const ShootEvent &event : events) {
        const QString title = event.title.toLower();
        // Both calls return the same static list, so begin and end belong to one container.
        const bool marked = std::any_of(nonShootWords().cbegin(), nonShootWords().cend(),
                                        [&title](const QString &word) {
                                            return title.contains(word);
                                        });
        (event.isAllDay || marked ? rest : likely).append(event);
    }
    // The split keeps each part's original order. Example: [A all-day, B "Wedding", C "Lunch"]
    // gives [B, A, C].
    return likely + rest;
}

void loadCandidates(WizardContext &context, QObject *owner)
{
    WizardState &state = context.state;
    AppSettings &settings = context.settings;
    // The flag is set and announced before the request, so the page shows the spinner while the
    // feeds load.
    state.loadingEvents = true;
    state.notify();
    // The callback holds state and settings by reference; the context must still exist when the
    // answer arrives.
    context.calendar().upcomingEvents(
        previewDays, settings.get(sk::useEventKit), settings.get(sk::icsFeeds), owner,
        [&state, &settings](QList<ShootEvent> events) {
            // The user's own words are read now: they may have changed while the feeds loaded.
            const QList<ShootEvent> shoots =
                CalendarService::excludingKeywords(events, settings.get(sk::excludeKeywords));
            state.candidates = likelyBookingsFirst(shoots);
            // The old index could point past the new list, so it starts from the first candidate
            // again.
            state.candidateIndex = 0;
            state.loadingEvents = false;
            state.notify();
        });
}

void showNextCandidate(WizardContext &context)
{
    WizardState &state = context.state;
    // Using at least 1 keeps the modulo from dividing by zero, so an empty list leaves the index
    // at 0. Example: with 3 candidates, index 2 becomes (2 + 1) % 3 = 0.
    const qsizetype count = std::max<qsizetype>(1, state.candidates.size());
    state.candidateIndex = int((state.candidateIndex + 1) % count);
    state.notify();
}

QWidget *makeBookingPreviewPage(WizardContext &context)
{
    // The page is made without a parent; the caller places it or deletes it.
    return new BookingPreviewPage(context);
}

} // namespace wizard
