#pragma once
// The bodies of the command-line modes that this build runs. Each is given the index of
// its flag and ends the run: it returns after printing its result (status 0) or ends the
// process through fail().

namespace k58::cli {

void renderMode(int index);
void makeTestClipMode(int index);
void renderVideoMode(int index);
void benchLiveMode(int index);
void benchMode(int index);
void presenceTestMode(int index);
void portraitTestMode(int index);
void retouchDebugMode(int index);
void masksMode(int index);
void guidedTestMode();
void listLooksMode();
void backupNowMode();
void benchLibraryMode(int index);
void libraryGetMode(int index);
void librarySetMode(int index);
void renderScopeMode(int index);
void colorCloudMode(int index);
void chartTestMode(int index);
void writeChartMode(int index);
void c1StyleMode(int index);
void c1CompareMode(int index);
void videoLutMode(int index);
void learnStyleMode(int index);
void autoBaselineMode(int index);
void watchFolderMode(int index);
void automationServiceMode();
void lrDecodeTestMode(int index);
void lightroomMode(int index);
void installLightroomPluginMode();

}  // namespace k58::cli
