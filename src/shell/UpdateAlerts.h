#pragma once

// Tells the user how a check for updates ended: up to date, a new version with its download
// page, or why the check failed.

#include "platform/Updater.h"

class QMessageBox;
class QWidget;

// Opens a window-modal message (never a nested event loop) that deletes itself when closed, and
// returns it.
QMessageBox *showUpdateCheckResult(QWidget *parent, const UpdateCheckResult &result);
