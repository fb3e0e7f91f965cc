#pragma once

// Tells the user how a check for updates ended: up to date, a new version with its download
// page, or why the check failed.

#include "platform/Updater.h"

class QWidget;

void showUpdateCheckResult(QWidget *parent, const UpdateCheckResult &result);
