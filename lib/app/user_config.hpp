#pragma once

// The user configuration file: per-machine settings needed before the engine exists (display
// mode, performance class, network tuning, language). Configuration text at
// GStartupOptions.UserConfigPath; read at start, created with measured defaults when missing,
// updated when the main window closes. Main thread only.

#include <cstdint>

class ParamFile;

// What the start-up read produced, for the engine, the scene, the network and the menus.
struct UserConfigValues {
  // The visual-settings record, in its own order; the last one is the performance class.
  float visualSettings[8] = {1600, 900, 900, 1600, 2500, 250, 60, 1.0f / 60};
  float performanceClass = 1000;
  int32_t adapter = -1;
  int32_t width = 800;
  int32_t height = 600;
  int32_t bpp = 32;
  int32_t maxMsgSend = 64;
  int32_t maxMsgSendGuaranteed = 128;
  int32_t maxSizeGuaranteed = 512;
  int32_t maxSizeNonguaranteed = 256;
  int32_t minBandwidth = 64000;
  int32_t minBandwidthGuaranteed = 256000;
  int32_t maxBandwidth = 2147483647;
  float minErrorToSend = 0.001f;
  float minErrorToSendNear = 0.01f;
  int32_t maxCustomFileSize = 131072;
  bool demo = false;
  char language[64] = "English";
  bool disableMouseExclusive = false;
  float mouseSpeed = 1.0f;
  float viewerMouseSpeed = 1.0f;
};

extern UserConfigValues GUserConfig;

// Reads UserConfigPath into `file`; a missing file leaves it empty. True when it was read.
bool ParseUserConfig(ParamFile& file);
// Creates the folders of UserConfigPath and writes `file` there. True when written.
bool SaveUserConfig(const ParamFile& file);
// The start-up read: defaults, then the file's values; a missing file is created with the
// language, "adapter", "3D_Performance" and "Resolution_Bpp".
void ReadUserConfig();
// The window-close update: stores the current Windowed flag unless the `window` option was
// given.
void SaveWindowedSetting();
// The processor benchmark: 1,500,000 divided by the milliseconds of 18 passes of a point
// transform over 100,000 points.
int MeasurePerformanceClass();
// The language of the user interface by the Windows primary language id (5 Czech, 7 German,
// ...); "English" for any other.
const char* LanguageForPrimaryLanguageId(int primaryLanguageId);
// The user's interface language, by the system's locale.
const char* GetWindowsLanguage();
