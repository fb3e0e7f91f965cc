#pragma once

// Where every found file lands inside a destination's shoot folder: its name (from the rename
// pattern), its type subfolder, its source sub-folders and a name no other file of the same plan
// uses. A pure computation: no file system, no settings, no shared state.

#include "model/CopyTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace CopyPlan {

// One plan item per file, in input order. Numbering ("{seq}") and duplicate names start afresh
// in every call. `now` stands in for the clock: it gives "{today}" and the date of a file
// without a modification date.
QList<PlanItem> buildPlan(const QList<SourceFile> &files, bool flatten,
                          const std::optional<QString> &renamePattern, const QString &folderName,
                          const QString &clientName,
                          const std::optional<TypeSubfolders> &typeSubfolders, double dateShift,
                          const QDateTime &now = QDateTime::currentDateTime());

// A file name with a duplicate's number, by the plan's own rule: "IMG_1.JPG" numbered 2 is
// "IMG_1-2.JPG"; a leading or trailing dot starts no extension.
QString numberedFileName(const QString &name, int n);

} // namespace CopyPlan
