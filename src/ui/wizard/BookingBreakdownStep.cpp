#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeBookingBreakdownPage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 14)->addWidget(explanationText(QStringLiteral("Spotted in this booking"), page));
    return page;
}

QString bookingNamePreview(const WizardContext &context)
{
    return dayFormatter(context.state.currentCandidate() ? context.state.currentCandidate()->start
                                                         : context.now());
}

} // namespace wizard
