/*
 * Builds the wizard's opening pages: one card per stored preset plus a "Create a new preset" card,
 * and the welcome greeting. The choice lives in WizardState::presetChoiceSelection; a click writes
 * it and notifies, and the state's changed signal re-marks every card, so no card keeps the choice
 * itself. A change to the presets setting throws the cards away and builds them again, which is
 * why the page holds them through QPointer.
 */
#include "ui/wizard/PresetChoiceStep.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include "model/AppSettings.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"
#include "ui/settings/SettingsRows.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace wizard {

// Parts join with " · "; with no destination, no mirrors and 23 extensions the line is just "23
// file types", and with no extensions it reads "0 file types".
QString presetSummary(const SettingsPreset &preset)
{
    QStringList parts;
    if (!preset.destinationPath.isEmpty())
        parts << QStringLiteral("→ ") + lastPathComponent(preset.destinationPath);
    if (!preset.extraDestinations.isEmpty())
        parts << QStringLiteral("%1 mirror(s)").arg(preset.extraDestinations.size());
    parts << QStringLiteral("%1 file types").arg(preset.allowedExtensions.size());
    return parts.join(QStringLiteral(" · "));
}

namespace {

// The cards of the presets and the new-preset card, each marked while it is the choice.
class PresetChoicePage : public QWidget {
public:
    // The cards sit in their own widget so buildCards can empty and refill it without touching the
    // lead text above.
    explicit PresetChoicePage(WizardContext &context) : m_context(context)
    {
        QVBoxLayout *column = pageColumn(this, 12);
        column->addWidget(
            leadText(QStringLiteral("Tweak one of your presets, or build a new one?"), this));
        m_cards = new QWidget(this);
        auto *cardColumn = new QVBoxLayout(m_cards);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(12);
        column->addWidget(m_cards);
        buildCards();

        // Every state change re-marks the cards; of the settings, only the presets key causes a
        // rebuild.
        connect(&context.state, &WizardState::changed, this, [this] { markSelection(); });
        connect(&context.settings, &AppSettings::changed, this, [this](const QString &key) {
            if (key == AppSettings::keyName(SettingKey::presets))
                buildCards();
        });
    }

private:
    void buildCards()
    {
        // A card may be the one whose click is still being delivered.
        settingsui::clearRows(m_cards);
        // The pairs are dropped together with their cards, so markSelection never walks entries
        // from an earlier build.
        m_choices.clear();

        // Cards follow the stored order of the presets; the new-preset card always comes last.
        for (const SettingsPreset &preset : m_context.settings.get(settingkeys::presets)) {
            addCard(symbol("slider.horizontal.3"),
                    QStringLiteral("Edit “") + preset.name + QStringLiteral("”"),
                    presetSummary(preset), PresetChoice::edit(preset.name));
        }
        addCard(symbol("plus.circle.fill"), QStringLiteral("Create a new preset"),
                QStringLiteral("Walk through every choice from scratch"), PresetChoice::newPreset());
    }

    void addCard(const QString &icon, const QString &title, const QString &subtitle,
                 const PresetChoice &choice)
    {
        // A card starts marked when its choice equals the current selection, so a rebuilt list
        // shows the mark at once without waiting for a notify.
        auto *card = new ChoiceCard(icon, title, subtitle,
                                    m_context.state.presetChoiceSelection == choice, m_cards);
        card->setObjectName(choice.kind == PresetChoice::Kind::create
                                ? QStringLiteral("newPresetCard")
                                : QStringLiteral("presetCard"));
        // The choice is captured by value, so a click sets exactly this card's choice even after
        // the presets list has changed.
        connect(card, &QAbstractButton::clicked, this, [this, choice] {
            m_context.state.presetChoiceSelection = choice;
            m_context.state.notify();
        });
        m_cards->layout()->addWidget(card);
        m_choices.append({card, choice});
    }

    void markSelection()
    {
        // A card whose QPointer has gone null (deleted by a rebuild) is skipped.
        for (const auto &[card, choice] : std::as_const(m_choices)) {
            if (card)
                card->setSelected(m_context.state.presetChoiceSelection == choice);
        }
    }

    WizardContext &m_context;
    QWidget *m_cards = nullptr;
    QList<std::pair<QPointer<ChoiceCard>, PresetChoice>> m_choices;
};

} // namespace

// The page is created without a parent, so whoever receives it must give it one.
QWidget *makePresetChoicePage(WizardContext &context)
{
    return new PresetChoicePage(context);
}

QWidget *makeWelcomePage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    QVBoxLayout *column = pageColumn(page, 22);

    auto *heading = new QWidget(page);
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 26, 0, 0);
    headingColumn->setSpacing(0);
    auto *lead = new QLabel(QStringLiteral("Let's set up"), heading);
    lead->setObjectName(QStringLiteral("welcomeLead"));
    lead->setTextFormat(Qt::PlainText);
    lead->setFont(theme::systemFont(26, QFont::Medium, theme::FontDesign::Rounded));
    QPalette leadPalette = lead->palette();
    leadPalette.setColor(QPalette::WindowText, theme::secondaryLabel());
    lead->setPalette(leadPalette);
    headingColumn->addWidget(lead);
    // One text in two colours: the full stop wears the accent.
    auto *title = new QLabel(heading);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setTextFormat(Qt::RichText);
    // The full stop is wrapped in a span coloured with the accent's hex name; the accessible name
    // carries the same words without the markup.
    title->setText(QStringLiteral("your first preset<span style=\"color:%1\">.</span>")
                       .arg(theme::accentColor().name()));
    title->setAccessibleName(QStringLiteral("your first preset."));
    title->setFont(theme::systemFont(44, QFont::ExtraBold, theme::FontDesign::Rounded));
    headingColumn->addWidget(title);
    column->addWidget(heading);

    QLabel *body = wrappedText(QString(), 13.5, true, page);
    body->setObjectName(QStringLiteral("welcomeText"));
    body->setTextFormat(Qt::RichText);
    const QString text = QStringLiteral(
        "A preset remembers everything about how you like a card copied. Answer a few questions "
        "once — every future card is one click.");
    // Four more points between lines than the font's own spacing.
    body->setText(QStringLiteral("<p style=\"line-height:4px; -qt-line-height-type:line-distance\">"
                                 "%1</p>")
                      .arg(text.toHtmlEscaped()));
    body->setAccessibleName(text);
    column->addWidget(body);
    return page;
}

} // namespace wizard
