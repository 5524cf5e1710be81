#pragma once

// MissionFlowFunctions: what the world's start-up and mission code asks of the menus, the
// mission editors, the saved-game reader and the object viewer, which sit above the world. The
// world reaches them only through this interface, installed by those subsystems at start-up.
//
// The base object is the default installed in this library: it opens nothing (every load
// answers false) and starts nothing, so a program without menus starts into an empty world.
//
// Main thread only.

#include <string>
#include <vector>

class MissionFlowFunctions {
public:
  virtual ~MissionFlowFunctions() = default;

  // Loads the saved game and starts the game display on it; false when it did not load.
  virtual bool LoadSavedGame(const std::string& path) { return false; }
  // Reads the profile of the named player (who is now the current player).
  virtual void ParseUserProfile(const std::string& playerName) {}
  // The main display opens a wizard mission file.
  virtual void OpenWizardMission(const std::string& path) {}
  // The main display opens a start path that names no existing file.
  virtual void OpenStartPath(const std::string& path) {}
  // Loads a mission file for editing; true when it loaded.
  virtual bool LoadEditorMission(const std::string& path) { return false; }
  // Opens the mission editor on the loaded mission: the 2-D one, or the 3-D one.
  virtual void OpenEditor(bool threeD) {}
  // The bank-actions dialog over the main display with the bank's missions (class names) and
  // whether the bank was loaded at start-up.
  virtual void ShowAddonActions(const std::vector<std::string>& missions, bool alreadyLoaded) {}
  // Starts a mission of a bank as a single mission (a mission path or class name).
  virtual void StartBankMission(const std::string& mission) {}
  virtual void StartCampaign(const std::string& campaign) {}
  virtual void StartIntro(const std::string& worldName) {}
  // Hands a newly installed mod folder to the mod launcher, which offers to enable it.
  virtual void AddModToLauncher(const std::string& folder) {}
  // Runs the mission's initialisation scripts (single-player missions).
  virtual void RunMissionInitScripts() {}
  // Shows a model file in the object viewer (viewer mode); the default is the world's own
  // viewer (World::ViewModelFile with the class "house").
  virtual void ShowObjectViewer(const std::string& model);
};

// The installed functions; never null.
MissionFlowFunctions& GetMissionFlowFunctions();
// Installs `functions` (null: the default); the previous one.
MissionFlowFunctions* SetMissionFlowFunctions(MissionFlowFunctions* functions);
