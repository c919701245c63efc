-- K-58 Vela for Lightroom Classic: names the program in the Plug-in Manager and says where
-- its looks are. The looks themselves are Camera Raw profiles and presets, which Lightroom
-- reads from the Camera Raw settings folder without any plug-in.
return {
	LrSdkVersion = 6.0,
	LrSdkMinimumVersion = 6.0,
	LrToolkitIdentifier = 'org.k58vela.lightroom',
	LrPluginName = "K-58 Vela",
	LrPluginInfoProvider = 'PluginInfoProvider.lua',
	VERSION = { major = 1, minor = 0, revision = 0, build = 0 },
}
