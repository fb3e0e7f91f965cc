#pragma once

// The after-copy step's Lightroom part: whether it shows, what the template row says and what
// choosing a template catalogue stores.

#include <QString>

class AppSettings;
class QWidget;

namespace wizard {

struct WizardContext;

// The Lightroom part shows only while the feature switch in the defaults is on (absent: off).
bool lightroomFeatureEnabled(const AppSettings &settings);

// The template row's text: the catalogue's file name, or the prompt to choose one.
QString templateCatalogText(const QString &templatePath);

// Whether the wizard takes the file as a template catalogue: its extension is "lrcat" in any case.
bool isTemplateCatalogFile(const QString &path);

// "Choose…": asks for a file and, when it is a template catalogue, stores it as the settings'
// "Choose…" does; anything else, or a cancelled panel, leaves the previous choice.
void chooseTemplateCatalog(WizardContext &context, QWidget *parent);

} // namespace wizard
