/*
 * Implements the settings window's controls interface by forwarding each query to
 * LightroomCatalogWriter's static functions, wrapping the settings in an environment where a call
 * needs them and turning an install failure into a message.
 */
#include "shell/ShellLightroomControls.h"

#include "lightroom/LightroomCatalogWriter.h"
#include "model/AppSettings.h"

namespace {

// The environment holds a non-const pointer, hence the const_cast; nothing else is set in it.
LightroomEnvironment withSettings(const AppSettings &settings)
{
    LightroomEnvironment environment;
    // The library only reads the settings it is given.
    environment.settings = const_cast<AppSettings *>(&settings);
    return environment;
}

} // namespace

bool ShellLightroomControls::isPluginInstalled() const
{
    return LightroomCatalogWriter::isPluginInstalled();
}

bool ShellLightroomControls::needsPlugin(const AppSettings &settings) const
{
    return LightroomCatalogWriter::needsPlugin(withSettings(settings));
}

std::optional<QString> ShellLightroomControls::installedLightroomVersion() const
{
    return LightroomCatalogWriter::installedLightroomVersion();
}

bool ShellLightroomControls::templateVersionMismatch(const AppSettings &settings) const
{
    return LightroomCatalogWriter::templateVersionMismatch(withSettings(settings));
}

// Returns nullopt on success and the error's description when installation throws InstallError;
// any other exception passes through.
std::optional<QString> ShellLightroomControls::installPlugin()
{
    try {
        LightroomCatalogWriter::installPlugin();
    } catch (const LightroomCatalogWriter::InstallError &error) {
        return error.description();
    }
    return std::nullopt;
}
