#pragma once

// The destination step's operations: the main folder, the mirror folders and the cloud buckets.
// Each writes the live settings at once.

#include "ui/wizard/SetupWizardServices.h"

#include <QString>
#include <QUuid>

class QWidget;

namespace wizard {

// What the main-destination row shows: the path with the home folder as "~", or "Not chosen yet".
QString mainDestinationText(const QString &destinationPath);

// Asks for a folder (a folder chooser that can make new folders) and stores it as the main
// destination, unless it is one of the mirrors' folders. Cancelled, nothing changes. The answer
// is dropped when `parent` is gone by then.
void chooseMainDestination(WizardContext &context, QWidget *parent);

// Asks for a folder and appends it to the mirror destinations as the settings' "Add destination…"
// does: unless it is already one of the copy's folders, the main destination included.
// Cancelled, nothing changes.
void addMirrorDestination(WizardContext &context, QWidget *parent);

// Removes the mirror at `position`. Its kinds stay stored, so adding the folder again brings
// them back.
void removeMirrorDestination(AppSettings &settings, int position);

// Deletes the destination's secret from the keyring, then every destination with that id.
void removeCloudDestination(WizardContext &context, const QUuid &id);

} // namespace wizard
