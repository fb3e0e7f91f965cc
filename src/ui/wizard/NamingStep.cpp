#include "ui/wizard/NamingStep.h"

#include "copy/ShootFolderNaming.h"
#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/SymbolView.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"
#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>

namespace sk = settingkeys;

namespace wizard {

namespace {

const QString noSuggestionText = QStringLiteral("No suggestion — check your calendar has bookings");

// A row of widgets, vertically centred, `spacing` apart (-1: the style's), ending in a stretch.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// A field in the obvious chrome, `width` wide when given.
ObviousFieldChrome *framed(QLineEdit *field, const QString &placeholder, int width,
                           QWidget *parent)
{
    field->setPlaceholderText(placeholder);
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(placeholder);
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(field, parent);
    if (width > 0)
        chrome->setFixedWidth(width);
    return chrome;
}

// The chip in its grid cell, at the cell's leading edge.
QWidget *shootTypeChip(AppSettings &settings, const QString &word)
{
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *pill = new RemovablePill(word, theme::systemFont(12, QFont::Medium),
                                   RemovablePill::Look::Roomy, QStringLiteral("Remove ") + word, cell);
    pill->removeButton()->setObjectName(QStringLiteral("removeShootType"));
    QObject::connect(pill, &RemovablePill::removeRequested, pill,
                     [&settings, word] { removeWord(settings, sk::shootTypes, word); });
    layout->addWidget(pill);
    layout->addStretch(1);
    return cell;
}

// A small note: a symbol beside wrapping 11-point text, both in `tint`.
QWidget *noteRow(const QString &symbolName, const QString &text, const QColor &tint,
                 QWidget *parent, QLabel **label = nullptr)
{
    auto *note = new QWidget(parent);
    auto *layout = new QHBoxLayout(note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QLabel *words = smallPrint(text, note);
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The symbol sits beside the first line, however many the text takes.
    auto *icon = new SymbolView(symbolName, 12, tint, note);
    icon->setFixedSize(12, QFontMetrics(words->font()).height());
    layout->addWidget(icon, 0, Qt::AlignTop);
    QPalette palette = words->palette();
    palette.setColor(QPalette::WindowText, tint);
    words->setPalette(palette);
    layout->addWidget(words, 1);
    note->setAccessibleName(text);
    if (label)
        *label = words;
    return note;
}

// The calendar's bookings around the window, from the wizard's own calendar service.
NamingService::EventQuery wizardCalendarEvents(CalendarService &calendar)
{
    return [&calendar](const FileCopier::CaptureWindow &window, bool useEventKit,
                       const QList<ICSFeed> &feeds) {
        auto promise = std::make_shared<QPromise<QList<ShootEvent>>>();
        promise->start();
        // The application outlives the search; whether anyone still wants the answer is the
        // page's business.
        calendar.eventsAround(window.start, window.end, useEventKit, feeds,
                              QCoreApplication::instance(),
                              [promise](const QList<ShootEvent> &events) {
                                  promise->addResult(events);
                                  promise->finish();
                              });
        return promise->future();
    };
}

// The explanation of the switched-off state, with a little air between its lines.
QLabel *spacedExplanation(const QString &text, QWidget *parent)
{
    QLabel *label = explanationText(QString(), parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:120%\">") + text.toHtmlEscaped() +
                   QStringLiteral("</div>"));
    label->setAccessibleName(text);
    return label;
}

} // namespace

FileCopier::CaptureWindow demoWindow(const ShootEvent &booking)
{
    const QDateTime minuteOn = booking.start.addSecs(60);
    return {booking.start, minuteOn >= booking.end ? minuteOn : booking.end};
}

QList<NamingExample> withTaughtName(QList<NamingExample> examples, const QString &eventTitle,
                                    const QString &name)
{
    examples.removeIf([&eventTitle](const NamingExample &example) {
        return example.eventTitle.compare(eventTitle, Qt::CaseInsensitive) == 0;
    });
    NamingExample taught;
    taught.eventTitle = eventTitle;
    taught.name = name;
    examples.append(taught);
    if (examples.size() > maxNamingExamples)
        examples.remove(0, examples.size() - maxNamingExamples);
    return examples;
}

QString demoFolderName(const AppSettings &settings, const NamingService::Suggestion &suggestion,
                       const QDateTime &date)
{
    return NamingService::formatFolderName(
        settings.get(sk::folderNameTemplate), suggestion.name, date, suggestion.type,
        shootfolder::detailValues(settings.get(sk::namingFields), suggestion.extras),
        NameExclusions::fromDefaults(settings.defaults()));
}

NamingService demoNamingService(const WizardContext &context)
{
    NamingService::Services services = context.services.naming;
    if (!services.settings)
        services.settings = &context.settings;
    if (!services.events)
        services.events = wizardCalendarEvents(context.calendar());
    return NamingService(std::move(services));
}

NamingPage::NamingPage(WizardContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    QVBoxLayout *column = pageColumn(this, 16);
    m_offState = buildOffState();
    m_noBookingState = buildNoBookingState();
    m_demoState = buildDemoState();
    for (QWidget *state : {m_offState, m_noBookingState, m_demoState})
        column->addWidget(state);

    connect(&m_context.state, &WizardState::changed, this, &NamingPage::refresh);
    settingsui::follow(m_context.settings, this,
                       {SettingKey::namingEngine, SettingKey::namePatternConfirmed,
                        SettingKey::namePatternIndex, SettingKey::shootTypes},
                       [this] { refresh(); });
    refresh();
    // The page is built while the shell is still placing it: the demonstration starts once that
    // is done.
    QMetaObject::invokeMethod(this, &NamingPage::runDemo, Qt::QueuedConnection);
}

NamingPage::~NamingPage()
{
    // The answer of a demonstration still out will be dropped, so the wizard must not wait for
    // it. No notify: this page is the only one that shows the flag, and it is going.
    if (m_demoInFlight)
        m_context.state.demoRunning = false;
}

QWidget *NamingPage::buildOffState()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("namingOff"));
    QVBoxLayout *column = pageColumn(block, 16);
    column->addWidget(leadText(QStringLiteral("AI naming is switched off."), block));
    column->addWidget(spacedExplanation(
        QStringLiteral("Switch it on and every shoot folder is named after the client in your "
                       "calendar — using Apple's on-device AI, nothing leaves your computer. Or add "
                       "a Claude API key to use Claude instead."),
        block));

    auto *switchOn = new AccentButtonStyle(QStringLiteral("Switch on AI naming"), true, block);
    switchOn->setObjectName(QStringLiteral("switchOnNaming"));
    connect(switchOn, &QAbstractButton::clicked, this, &NamingPage::switchOnNaming);
    column->addWidget(switchOn);

    // The key lives in this field while it is typed and in the keyring once used; nowhere else.
    m_keyField = new QLineEdit;
    m_keyField->setObjectName(QStringLiteral("claudeKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_keyField->setAccessibleName(QStringLiteral("Claude API key"));
    m_useClaude = new AccentButtonStyle(QStringLiteral("Use Claude"), false, block);
    m_useClaude->setObjectName(QStringLiteral("useClaude"));
    m_useClaude->setEnabled(false);
    QHBoxLayout *keyRow = row(-1);
    keyRow->addWidget(framed(m_keyField, QStringLiteral("Claude API key (sk-ant-…)"), 260, block),
                      0, Qt::AlignVCenter);
    keyRow->addWidget(m_useClaude, 0, Qt::AlignVCenter);
    keyRow->addStretch(1);
    connect(m_keyField, &QLineEdit::textChanged, this, [this](const QString &typed) {
        m_useClaude->setEnabled(!text::trimWhitespace(typed).isEmpty());
        m_keyError->hide();
    });
    connect(m_useClaude, &QAbstractButton::clicked, this, &NamingPage::useClaudeKey);

    auto *keyBlock = new QVBoxLayout;
    keyBlock->setSpacing(6);
    keyBlock->addLayout(keyRow);
    m_keyNote = noteRow(symbol("key.fill"), QStringLiteral("A key is saved in the keyring"),
                        theme::secondaryLabel(), block);
    m_keyNote->setObjectName(QStringLiteral("claudeKeyStored"));
    keyBlock->addWidget(m_keyNote);
    m_keyError = noteRow(symbol("exclamationmark.triangle.fill"), QString(), theme::orange(),
                         block, &m_keyErrorText);
    m_keyError->setObjectName(QStringLiteral("claudeKeyError"));
    m_keyError->hide();
    keyBlock->addWidget(m_keyError);
    column->addLayout(keyBlock);
    refreshKeyNote();
    return block;
}

QWidget *NamingPage::buildNoBookingState()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("namingNoBooking"));
    QVBoxLayout *column = pageColumn(block, 16);
    QLabel *lead = wrappedText(QStringLiteral("Nothing in your calendar to demo with just yet."), 13,
                               false, block);
    lead->setFont(theme::systemFont(13, QFont::DemiBold));
    column->addWidget(lead);
    column->addWidget(explanationText(QStringLiteral("As soon as bookings appear, each card is named "
                                                     "automatically — nothing else to set up."),
                                      block));
    return block;
}

QWidget *NamingPage::buildDemoState()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("namingDemo"));
    QVBoxLayout *column = pageColumn(block, 16);
    column->addWidget(wrappedText(QStringLiteral("We used our AI to grab a recent shoot from your "
                                                 "calendar. This is what it showed:"),
                                  13, true, block));
    column->addWidget(buildDemoCard(block));
    column->addWidget(buildConfirmation(block));
    column->addWidget(buildTrainingCard(block));
    column->addWidget(buildShootTypesCard(block));
    return block;
}

QWidget *NamingPage::buildDemoCard(QWidget *parent)
{
    auto *card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("demoCard"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    m_runningRow = new QWidget(card);
    m_runningRow->setObjectName(QStringLiteral("demoRunning"));
    QHBoxLayout *running = row(10);
    m_runningRow->setLayout(running);
    running->addWidget(new Spinner(14, m_runningRow), 0, Qt::AlignVCenter);
    auto *naming = explanationText(QStringLiteral("Naming the folder…"), m_runningRow);
    naming->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    running->addWidget(naming, 0, Qt::AlignVCenter);
    running->addStretch(1);
    column->addWidget(m_runningRow);

    m_resultBlock = new QWidget(card);
    auto *result = new QVBoxLayout(m_resultBlock);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);

    QHBoxLayout *bookingRow = row(5);
    bookingRow->addWidget(new SymbolView(symbol("calendar"), 12, theme::secondaryLabel(),
                                         m_resultBlock),
                          0, Qt::AlignVCenter);
    m_bookingTitle = wrappedText(QString(), 11.5, true, m_resultBlock);
    m_bookingTitle->setObjectName(QStringLiteral("demoBooking"));
    bookingRow->addWidget(m_bookingTitle, 1, Qt::AlignVCenter);
    result->addLayout(bookingRow);

    QHBoxLayout *nameRow = row(8);
    nameRow->addWidget(new SymbolView(symbol("folder.fill"), 17, theme::accentColor(),
                                      m_resultBlock),
                       0, Qt::AlignVCenter);
    m_demoNameLabel = wrappedText(QString(), 15, false, m_resultBlock);
    m_demoNameLabel->setObjectName(QStringLiteral("demoName"));
    m_demoNameLabel->setFont(theme::systemFont(15, QFont::Bold, theme::FontDesign::Rounded));
    m_demoNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nameRow->addWidget(m_demoNameLabel, 1, Qt::AlignVCenter);
    result->addLayout(nameRow);

    m_originChip = new StatChip(symbol("sparkles"), QString(), theme::accentColor(), m_resultBlock);
    m_originChip->setObjectName(QStringLiteral("demoOrigin"));
    result->addWidget(m_originChip, 0, Qt::AlignLeft);
    column->addWidget(m_resultBlock);
    return card;
}

QWidget *NamingPage::buildConfirmation(QWidget *parent)
{
    m_confirmation = new QWidget(parent);
    QWidget *block = m_confirmation;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_confirmedRow = new QWidget(block);
    m_confirmedRow->setObjectName(QStringLiteral("patternConfirmed"));
    QHBoxLayout *confirmed = row(8);
    m_confirmedRow->setLayout(confirmed);
    confirmed->addWidget(new SymbolView(symbol("checkmark.seal.fill"), 14, theme::successColor(),
                                        m_confirmedRow),
                         0, Qt::AlignVCenter);
    confirmed->addWidget(wrappedText(QStringLiteral("Pattern confirmed — matching bookings are "
                                                    "named instantly, no AI call needed. The AI "
                                                    "still steps in when a booking doesn't fit."),
                                     11.5, true, m_confirmedRow),
                         1, Qt::AlignVCenter);
    auto *undo = new LinkButton(QStringLiteral("Undo"), m_confirmedRow);
    // The step's link has always stood a little taller and a point narrower than the sheet's.
    undo->setRoom(QSize(3, 4));
    undo->setFocusPolicy(Qt::StrongFocus);
    undo->setObjectName(QStringLiteral("undoConfirmation"));
    connect(undo, &QAbstractButton::clicked, this, [this] { confirmNamePattern(false); });
    confirmed->addWidget(undo, 0, Qt::AlignVCenter);
    column->addWidget(m_confirmedRow);

    m_looksRight = new AccentButtonStyle(
        QStringLiteral("Looks right — always name it this way (skips the AI)"), true, block);
    m_looksRight->setObjectName(QStringLiteral("looksRight"));
    m_looksRight->setSymbolName(symbol("checkmark.circle"));
    connect(m_looksRight, &QAbstractButton::clicked, this, [this] { confirmNamePattern(true); });
    column->addWidget(m_looksRight, 0, Qt::AlignLeft);
    return block;
}

QWidget *NamingPage::buildTrainingCard(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    GlassCard *card = sectionCard(QStringLiteral("Train it"), &column, parent);
    card->setObjectName(QStringLiteral("trainingCard"));
    column->addWidget(wrappedText(QStringLiteral("Not right? Tell the AI how your calendar works "
                                                 "and it learns your pattern."),
                                  11.5, true, card));

    const QString rulesHint = QStringLiteral(
        "Your conventions — e.g. \"DL and MK are photographer initials, the client comes after\"");
    QLineEdit *rules = settingsui::boundLineEdit(m_context.settings, sk::namingRules, rulesHint,
                                                 nullptr);
    column->addWidget(framed(rules, rulesHint, 0, card));

    m_correctionField = new QLineEdit;
    m_correctionField->setObjectName(QStringLiteral("correctionField"));
    m_correctionField->setText(m_context.state.correctionText);
    m_teach = new AccentButtonStyle(QStringLiteral("Teach & retry"), false, card);
    m_teach->setObjectName(QStringLiteral("teachAndRetry"));
    QHBoxLayout *teachRow = row(-1);
    ObviousFieldChrome *correction = framed(
        m_correctionField, QStringLiteral("What should this one be called? e.g. Joe Bloggs"), 0,
        card);
    // At least the usual 260, and wider where the card allows, so the example is not cut off.
    correction->setMinimumWidth(260);
    teachRow->addWidget(correction, 1, Qt::AlignVCenter);
    teachRow->addWidget(m_teach, 0, Qt::AlignVCenter);
    column->addLayout(teachRow);
    connect(m_correctionField, &QLineEdit::textChanged, this, [this](const QString &typed) {
        if (m_context.state.correctionText == typed)
            return;
        m_context.state.correctionText = typed;
        m_context.state.notify();
    });
    connect(m_correctionField, &QLineEdit::returnPressed, this, &NamingPage::saveCorrection);
    connect(m_teach, &QAbstractButton::clicked, this, &NamingPage::saveCorrection);
    return card;
}

QWidget *NamingPage::buildShootTypesCard(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    GlassCard *card = sectionCard(QStringLiteral("Your shoot types (optional)"), &column, parent);
    card->setObjectName(QStringLiteral("shootTypesCard"));
    AppSettings &settings = m_context.settings;
    auto *chips = new ChipList(
        settings, sk::shootTypes,
        [&settings](const QString &word) { return shootTypeChip(settings, word); }, card, 110, 8);
    m_typeChips = chips;
    m_typeChips->setObjectName(QStringLiteral("shootTypeChips"));
    column->addWidget(m_typeChips);

    m_typeField = new QLineEdit;
    m_typeField->setObjectName(QStringLiteral("newTypeField"));
    m_typeField->setText(m_context.state.newTypeText);
    m_addType = new AccentButtonStyle(QStringLiteral("Add"), false, card);
    m_addType->setObjectName(QStringLiteral("addShootType"));
    QHBoxLayout *addRow = row(-1);
    addRow->addWidget(framed(m_typeField, QStringLiteral("Add a type (e.g. Babyface)"), 220, card),
                      0, Qt::AlignVCenter);
    addRow->addWidget(m_addType, 0, Qt::AlignVCenter);
    addRow->addStretch(1);
    column->addLayout(addRow);
    const auto add = [this] {
        if (!text::trimWhitespace(m_context.state.newTypeText).isEmpty())
            addShootType(m_context);
    };
    connect(m_typeField, &QLineEdit::textChanged, this, [this](const QString &typed) {
        if (m_context.state.newTypeText == typed)
            return;
        m_context.state.newTypeText = typed;
        m_context.state.notify();
    });
    connect(m_typeField, &QLineEdit::returnPressed, this, add);
    connect(m_addType, &QAbstractButton::clicked, this, add);

    column->addWidget(smallPrint(QStringLiteral("When a booking matches one of these, it's added "
                                                "to the folder name — \"Sarah & James - "
                                                "Wedding\"."),
                                 card));
    return card;
}

void NamingPage::refresh()
{
    const WizardState &state = m_context.state;
    const AppSettings &settings = m_context.settings;
    const bool off = settings.get(sk::namingEngine) == NamingEngine::off;
    const std::optional<ShootEvent> booking = state.currentCandidate();
    m_offState->setVisible(off);
    m_noBookingState->setVisible(!off && !booking);
    m_demoState->setVisible(!off && booking);

    m_runningRow->setVisible(state.demoRunning);
    m_resultBlock->setVisible(!state.demoRunning);
    m_bookingTitle->setText(booking ? booking->title : QString());
    m_demoNameLabel->setText(state.demoName.value_or(noSuggestionText));
    m_originChip->setVisible(state.demoOrigin.has_value());
    m_originChip->setText(QStringLiteral("named by ") + state.demoOrigin.value_or(QString()));

    const bool confirmed = settings.get(sk::namePatternConfirmed);
    const bool offerConfirmation = !confirmed && state.demoName && !state.demoRunning &&
                                   settings.get(sk::namePatternIndex) >= 0;
    m_confirmedRow->setVisible(confirmed);
    m_looksRight->setVisible(offerConfirmation);
    // Neither: the block is absent, and so is its place in the column.
    m_confirmation->setVisible(confirmed || offerConfirmation);

    if (m_correctionField->text() != state.correctionText)
        m_correctionField->setText(state.correctionText);
    m_teach->setEnabled(!text::trimWhitespace(state.correctionText).isEmpty());
    if (m_typeField->text() != state.newTypeText)
        m_typeField->setText(state.newTypeText);
    m_addType->setEnabled(!text::trimWhitespace(state.newTypeText).isEmpty());
    m_typeChips->setVisible(!settings.get(sk::shootTypes).isEmpty());
}

void NamingPage::refreshKeyNote()
{
    m_keyNote->setVisible(keychainItemExists(QString::fromLatin1(claudeAPIKeyAccount)));
}

void NamingPage::runDemo()
{
    WizardState &state = m_context.state;
    const std::optional<ShootEvent> booking = state.currentCandidate();
    if (!booking || m_context.settings.get(sk::namingEngine) == NamingEngine::off ||
        state.demoRunning)
        return;
    state.demoRunning = true;
    m_demoInFlight = true;
    state.notify();

    const FileCopier::CaptureWindow window = demoWindow(*booking);
    QPointer<NamingPage> self(this);
    demoNamingService(m_context).suggest(window).then(
        this, [self, date = window.start](const std::optional<NamingService::Suggestion> &found) {
            if (self)
                self->showDemoResult(found, date);
        });
}

void NamingPage::showDemoResult(const std::optional<NamingService::Suggestion> &suggestion,
                                const QDateTime &date)
{
    WizardState &state = m_context.state;
    if (suggestion) {
        state.demoName = demoFolderName(m_context.settings, *suggestion, date);
        state.demoOrigin = suggestion->origin;
    } else {
        state.demoName.reset();
        state.demoOrigin.reset();
    }
    state.demoRunning = false;
    m_demoInFlight = false;
    state.notify();
}

void NamingPage::switchOnNaming()
{
    m_context.settings.set(sk::namingEngine, NamingEngine::automatic);
    runDemo();
}

void NamingPage::useClaudeKey()
{
    // Stored exactly as typed: only the button's rule trims.
    const QString key = m_keyField->text();
    if (text::trimWhitespace(key).isEmpty())
        return;
    const auto &writeSecret = m_context.services.cloud.writeSecret;
    const std::optional<SecretStoreError> error =
        writeSecret ? writeSecret(key, QString::fromLatin1(claudeAPIKeyAccount))
                    : setClaudeAPIKey(key);
    if (error) {
        // Claude without its key would quietly fall back to the calendar: say so, change nothing.
        const QString message =
            QStringLiteral("Couldn't save the key to the keyring: ") + error->message;
        m_keyErrorText->setText(message);
        m_keyError->setAccessibleName(message);
        m_keyError->show();
        return;
    }
    // The keyring holds it now; the field does not keep a copy.
    m_keyField->clear();
    refreshKeyNote();
    m_context.settings.set(sk::namingEngine, NamingEngine::claude);
    runDemo();
}

void NamingPage::confirmNamePattern(bool confirmed)
{
    m_context.settings.set(sk::namePatternConfirmed, confirmed);
    runDemo();
}

void NamingPage::saveCorrection()
{
    WizardState &state = m_context.state;
    const std::optional<ShootEvent> booking = state.currentCandidate();
    if (!booking)
        return;
    const QString name = text::trimWhitespace(state.correctionText);
    if (name.isEmpty())
        return;
    m_context.settings.set(sk::namingExamples,
                           withTaughtName(m_context.settings.get(sk::namingExamples),
                                          booking->title, name));
    state.correctionText.clear();
    state.notify();
    runDemo();
}

QWidget *makeNamingPage(WizardContext &context)
{
    return new NamingPage(context);
}

} // namespace wizard
