#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeAfterCopyPage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 14)->addWidget(explanationText(QStringLiteral("After each copy"), page));
    return page;
}

} // namespace wizard
