#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeNameOrderPage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 14)->addWidget(explanationText(QStringLiteral("Build your folder name"), page));
    return page;
}

void buildNameParts(WizardContext &context)
{
    Q_UNUSED(context);
}

void addShootType(WizardContext &context)
{
    Q_UNUSED(context);
}

} // namespace wizard
