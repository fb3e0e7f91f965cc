#pragma once

// The settings window's Lightroom checks and installer, answered by the Lightroom library.

#include "ui/settings/LightroomControls.h"

class ShellLightroomControls : public LightroomControls {
public:
    bool isPluginInstalled() const override;
    bool needsPlugin(const AppSettings &settings) const override;
    std::optional<QString> installedLightroomVersion() const override;
    bool templateVersionMismatch(const AppSettings &settings) const override;
    std::optional<QString> installPlugin() override;
};
