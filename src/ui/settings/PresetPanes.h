#pragma once

// The five panes of the card-copy preset editor, each built afresh over the live settings when
// the editor selects it. The preset list and the editor that applies a preset before a pane shows
// and copies the settings back when it closes live in the Copy Memory Card tab.

#include "ui/settings/SettingsServices.h"

#include <QString>

class AppSettings;
class QWidget;

enum class PresetPane { copying, files, naming, calendars, afterCopy };

// "Copying", "Files", "Naming", "Calendars", "After Copy".
QString presetPaneTitle(PresetPane pane);
QWidget *makePresetPane(PresetPane pane, AppSettings &settings, const SettingsServices &services,
                        QWidget *parent = nullptr);
