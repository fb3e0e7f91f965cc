#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makePresetChoicePage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 12)->addWidget(explanationText(QStringLiteral("Your presets"), page));
    return page;
}

QWidget *makeWelcomePage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 22)->addWidget(explanationText(QStringLiteral("Welcome"), page));
    return page;
}

} // namespace wizard
