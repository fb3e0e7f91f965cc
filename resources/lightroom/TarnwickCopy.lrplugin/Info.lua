-- The manifest Lightroom Classic reads when it loads the Tarnwick Copy plug-in.
return {
  LrSdkVersion = 6.0,
  LrSdkMinimumVersion = 6.0,
  LrToolkitIdentifier = 'com.tarnwick.copy.lightroom',
  LrPluginName = "Tarnwick Copy",
  LrInitPlugin = "TarnwickInit.lua",
  LrForceInitPlugin = true,
  LrLibraryMenuItems = {
    { title = "Tarnwick: Import pending shoots", file = "TarnwickMenu.lua" },
    { title = "Tarnwick: Build previews for this catalogue", file = "TarnwickPreviewMenu.lua" },
  },
  VERSION = { major = 1, minor = 10, revision = 1 },
}
