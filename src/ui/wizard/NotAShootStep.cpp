/*
 * Builds the wizard page for the words that mark diary entries as non-shoots: a removable chip per
 * stored word, a field for a new word and an Add button. The field and the wizard state's
 * newExcludeWord mirror each other both ways, each side writing only when the text really differs,
 * so one edit settles after a single round trip. Return and Add both go through addExcludeWord,
 * which empties the state's word and notifies, so the field clears through the same refresh.
 */
#include "ui/wizard/NotAShootStep.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"
#include "ui/wizard/WizardSteps.h"

#include "model/AppSettings.h"
#include "platform/Text.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/ObviousFieldChrome.h"
#include "ui/kit/ObviousTextFieldStyle.h"
#include "ui/kit/RemovablePill.h"
#include "ui/kit/Theme.h"
#include "ui/settings/CalendarSettings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wizard {

// The state's word is cleared and notify sent whatever the settings call did with it, so the field
// empties through the page's refresh even when the word was not added.
void addExcludeWord(WizardContext &context)
{
    CalendarSettings::addExcludeKeyword(context.settings, context.state.newExcludeWord);
    context.state.newExcludeWord.clear();
    context.state.notify();
}

QWidget *makeNotAShootPage(WizardContext &context)
{
    auto *page = new QWidget;
    QVBoxLayout *column = pageColumn(page, 14);
    column->addWidget(explanationText(
        QStringLiteral("Some diary entries aren't shoots — pick-ups, viewings, meetings. Add the "
                       "words that give them away and they'll never be used to name a folder."),
        page));

    AppSettings &settings = context.settings;
    // The chip list reads the stored excludeKeywords itself; the factory captures the settings by
    // reference, so the settings object must outlive the page.
    auto *chips = new ChipList(
        settings, settingkeys::excludeKeywords,
        [&settings](const QString &word) -> QWidget * {
            auto *chip = new RemovablePill(word, theme::systemFont(11.5, QFont::DemiBold),
                                          RemovablePill::Look::Accent,
                                          QStringLiteral("Remove ") + word, nullptr);
            chip->removeButton()->setObjectName(QStringLiteral("removeWord"));
            chip->setAccessibleName(word);
            // The list is rebuilt by the removal; the chip goes with it, later.
            QObject::connect(chip, &RemovablePill::removeRequested, chip, [&settings, word] {
                removeWord(settings, settingkeys::excludeKeywords, word);
            });
            return chip;
        },
        page);
    chips->setObjectName(QStringLiteral("excludeWordChips"));
    column->addWidget(chips);

    // The field starts from the state's word, so a page built again mid-typing shows what was
    // already typed.
    auto *field = new QLineEdit(context.state.newExcludeWord);
    field->setObjectName(QStringLiteral("newExcludeWord"));
    field->setPlaceholderText(QStringLiteral("Add a word (e.g. consultation)"));
    field->setAccessibleName(QStringLiteral("New word"));
    ObviousFieldChrome *chrome = ObviousTextFieldStyle::apply(field, page);
    chrome->setFixedWidth(220);
    auto *add = new AccentButtonStyle(QStringLiteral("Add"), false, page);
    add->setObjectName(QStringLiteral("addExcludeWord"));
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    addRow->addWidget(chrome);
    addRow->addWidget(add);
    addRow->addStretch(1);
    column->addLayout(addRow);

    column->addWidget(smallPrint(
        QStringLiteral("Matching isn't case-sensitive — \"Viewing\" catches \"viewing, Smith "
                       "family\" anywhere in the title. You can change these later in Settings → "
                       "Calendars."),
        page));
    // Room the wrapped texts do not take stays below them.
    column->addStretch(1);

    WizardState &state = context.state;
    // Rewriting the field only on a real difference keeps the user's own typing from being set
    // back into the field; Add is enabled only while the trimmed word has text, so "   " leaves it
    // off.
    const auto refresh = [&state, field, add] {
        if (field->text() != state.newExcludeWord)
            field->setText(state.newExcludeWord);
        add->setEnabled(!text::trimWhitespace(state.newExcludeWord).isEmpty());
    };
    refresh();
    QObject::connect(&state, &WizardState::changed, page, refresh);
    // The equality check ends the loop: notify runs refresh, refresh finds the field already equal
    // and does not set it again.
    QObject::connect(field, &QLineEdit::textChanged, page, [&state](const QString &typed) {
        if (state.newExcludeWord == typed)
            return;
        state.newExcludeWord = typed;
        state.notify();
    });
    // Return is connected directly to the action, so it also reaches addExcludeWord while Add is
    // disabled.
    QObject::connect(field, &QLineEdit::returnPressed, page, [&context] { addExcludeWord(context); });
    QObject::connect(add, &QAbstractButton::clicked, page, [&context] { addExcludeWord(context); });
    return page;
}

} // namespace wizard
