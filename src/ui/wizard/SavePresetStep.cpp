#include "ui/wizard/WizardSteps.h"

#include "ui/wizard/WizardComponents.h"
#include "ui/wizard/WizardState.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "platform/Text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wizard {

QWidget *makeSavePresetPage(WizardContext &context)
{
    Q_UNUSED(context);
    auto *page = new QWidget;
    pageColumn(page, 16)->addWidget(explanationText(QStringLiteral("Save as a preset"), page));
    return page;
}

bool saveAndFinish(WizardContext &context)
{
    context.settings.savePreset(text::trimWhitespace(context.state.presetName));
    context.appState.applyDefaultDestination();
    context.dismiss();
    return true;
}

} // namespace wizard
