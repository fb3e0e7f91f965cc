#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeCalendarSourcePage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 14)->addWidget(explanationText(QStringLiteral("Your calendar"), page));
    return page;
}

void seedCalendarState(WizardContext &context)
{
    WizardState &state = context.state;
    state.candidates.clear();
    state.candidateIndex = 0;
    state.bookingItems.clear();
    state.nameParts.clear();
    state.demoName.reset();
    state.demoOrigin.reset();
}

void applyCalendarChoice(WizardContext &context)
{
    Q_UNUSED(context);
}

void skipCalendar(WizardContext &context)
{
    WizardState &state = context.state;
    state.history.append(state.step);
    state.step = Step::destination;
    state.notify();
}

} // namespace wizard
