#pragma once

// What the After-copy pane asks of the Lightroom integration. The shell hands in the real one;
// without one the pane's Lightroom checks and installer say they are not available.

#include <QString>

#include <optional>

class AppSettings;

class LightroomControls {
public:
    virtual ~LightroomControls() = default;

    // Whether the plug-in's Info.lua exists in Lightroom's modules folder.
    virtual bool isPluginInstalled() const = 0;
    // Whether the current settings need the plug-in (master mode, direct writing off, or shoot
    // mode with preview building on).
    virtual bool needsPlugin(const AppSettings &settings) const = 0;
    // The installed Lightroom Classic's version text, or none.
    virtual std::optional<QString> installedLightroomVersion() const = 0;
    // Whether the template's recorded version and the installed one differ in their major number.
    virtual bool templateVersionMismatch(const AppSettings &settings) const = 0;
    // Writes the plug-in into the modules folder; the error's description when that fails.
    virtual std::optional<QString> installPlugin() = 0;
};
