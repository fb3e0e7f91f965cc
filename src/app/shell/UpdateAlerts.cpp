/*
 * Defines the function that reports how a check for updates ended.
 */
#include "app/shell/UpdateAlerts.h"

void showUpdateCheckResult(QWidget *, const UpdateCheckResult &) {}
