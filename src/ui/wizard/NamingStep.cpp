#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeNamingPage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 16)->addWidget(explanationText(QStringLiteral("AI naming engine"), page));
    return page;
}

} // namespace wizard
