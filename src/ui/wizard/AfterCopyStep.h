#pragma once

// The after-copy step's Lightroom part: whether it shows, what the template row says and what
// choosing a template catalogue stores.

#include <QString>

class AppSettings;
class LightroomControls;
class QWidget;

namespace wizard {

struct WizardContext;

// The Lightroom part shows only while the feature switch in the defaults is on (absent: off).
bool lightroomFeatureEnabled(const AppSettings &settings);

// The template row's text: the catalogue's file name, or the prompt to choose one.
QString templateCatalogText(const QString &templatePath);

// Stores a chosen template catalogue with the installed Lightroom Classic's version (empty when
// none is installed or nothing can tell). A file whose extension is not "lrcat" in any case is
// ignored: false, and the previous choice stays.
bool applyTemplateCatalog(AppSettings &settings, LightroomControls *lightroom, const QString &path);

// "Choose…": asks for a file and applies it; a cancelled panel does nothing.
void chooseTemplateCatalog(WizardContext &context, QWidget *parent);

} // namespace wizard
