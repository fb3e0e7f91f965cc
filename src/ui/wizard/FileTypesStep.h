#pragma once

// The file-types step's rules: which extensions are copied (the three type presets and the video
// types) and which kinds of file each destination takes (the four kind chips).

#include "ui/wizard/SetupWizardServices.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace wizard {

enum class TypePreset { rawAndJpg, rawOnly, jpgOnly };

// The 23 still types (the default of the allowed extensions), the 3 JPEG types, the 20 RAW types
// (the still types without the JPEG ones, in order) and the 10 video types the copy counts as
// video.
const QStringList &allStillTypes();
const QStringList &jpegTypes();
const QStringList &rawTypes();
const QStringList &videoTypes();

// The preset whose still types (the extensions without the video ones, as a set) are exactly the
// list's; none for anything else.
std::optional<TypePreset> currentTypePreset(const QStringList &extensions);
// Whether any video type is in the list.
bool videoIncluded(const QStringList &extensions);
// The preset's base list, followed by every video type when the list held any.
QStringList applyingTypePreset(const QStringList &extensions, TypePreset preset);
// Without video: every missing video type appended, in order. With video: every video type removed.
QStringList togglingVideoTypes(const QStringList &extensions);

// Adds the typed extension (trimmed, without dots, lower case) unless it is empty or listed; then
// empties the typed text. False when nothing changed (the text stays).
bool addExtension(WizardContext &context);

// The four chips of a destination's kinds. An empty kind list counts as all three kinds.
enum class KindChip { rawAndJpg, rawOnly, jpgOnly, video };
// "RAW + JPG", "RAW only", "JPG only", and "+ Video" or "✓ Video".
QString kindChipTitle(KindChip chip, const QStringList &kinds);
bool kindChipOn(KindChip chip, const QStringList &kinds);
// The list a press on the chip stores.
QStringList pressingKindChip(KindChip chip, const QStringList &kinds);

// The kinds of each destination, read and written as the chips do. A mirror without an entry
// takes every kind (a chip writes a mirror's kinds with CopyingSettings::setMirrorKinds); a cloud
// destination keeps whatever list it is given, and an unknown id reads as empty and writes
// nothing.
QStringList mirrorKinds(const AppSettings &settings, const QString &path);
QStringList cloudKinds(const AppSettings &settings, const QUuid &id);
void setCloudKinds(AppSettings &settings, const QUuid &id, const QStringList &kinds);


// ".arw  .cr2  …": each extension after a dot, two blanks apart, in stored order.
QString extensionListText(const QStringList &extensions);

} // namespace wizard
