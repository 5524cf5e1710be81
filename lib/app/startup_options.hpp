#pragma once

// StartupOptions: every option the program takes at start, from its command line and its
// parameter file (command_line.hpp reads them). One process-wide record, written by the
// start-up passes on the main thread and read afterwards by everyone.

#include <cstdint>
#include <string>
#include <vector>

struct StartupOptions {
  // Capacity of FileArgument, the terminating zero included.
  static constexpr size_t kFileArgumentBytes = 512;
  // Longest WorldName accepted.
  static constexpr size_t kWorldNameChars = 79;

  std::string ParFile = "Vexa2Exp.par";
  std::string ProfilesFolder;
  std::vector<std::string> BetaMods;
  bool CommandLineMods = false;
  std::string ModList = "RZ;Radidirez";  // ";"-separated; the product file may replace it
  uint32_t MaxVram = 0;                  // bytes; 0: the engine decides
  bool CheckSignatures = false;
  std::string UserConfigPath = "Vexa2Exp.cfg";
  bool NoLauncher = false;
  bool SkipIntro = false;
  int32_t InterpolationMode = 2;
  bool ViewerMode = false;
  bool ViewerLoadsAddons = true;
  bool FilePatching = true;
  std::string FileArgument;  // at most kFileArgumentBytes - 1 characters
  int32_t Width = 0;
  int32_t Height = 0;
  bool WindowOption = false;
  bool Windowed = false;
  bool PauseAllowed = true;
  std::string WorldName;  // at most kWorldNameChars characters
  std::string InitStatement;
  bool NetLog = false;
  bool NoLand = false;
  std::string RequestedWorld;
  bool NoSound = false;
  int32_t CpuCount = 0;  // 0: count the processors
  std::string AutotestFile;
  bool MessageBoxesOff = false;
  bool NoSplash = false;
  bool GenerateShaders = false;
  bool DisableShaderGeneration = false;
  bool ShaderModel3 = true;
  bool Host = false;
  bool DedicatedServer = false;
  std::string ServerConfig;
  std::string ConnectAddress;
  int32_t Port = 2302;
  int32_t ServerPort = 2302;
  uint32_t BindAddress = 0;  // IPv4 in network byte order; 0: any
  std::string PidFile;
  std::string Password;
  std::string PlayerTag;
  bool Download = false;
  bool ShowRatingScreen = true;
  bool PatchCheck = true;
  bool WinXP = false;
  bool ShowScriptErrors = false;
  int32_t SoundSystemKind = 2;  // 0 DirectSound, 1 OpenAL, 2 XAudio2
  bool TextureHeaders = true;
  // Set when the report file should end the process after a crash report (autotest runs,
  // shader generation); read by the crash handler.
  bool TerminateAfterCrash = false;
};

// The program's options. Main thread writes during start-up only.
extern StartupOptions GStartupOptions;
