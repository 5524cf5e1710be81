// Save files: writing the world to a file and reading it back, the save types and their file
// names, and the small registries beside them (switchable units, user-file notices).
//
// A save is written to "<path>.tmp" and renamed over the old save only when the write
// succeeded, so a crash or a full disk during a save leaves the previous save in place.
// A save is outside data: it is read whole (text or binarized) before the world changes, with
// syntax errors reported, not fatal; a load that fails is reported and the program goes on.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/product_file.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/math/time_values.hpp"
#include "model/shape_bank.hpp"
#include "platform/os/file.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/fsm/fsm.hpp"
#include "script/sequential/script.hpp"
#include "script/vm/script_vm.hpp"
#include "sim/ai/ai_utils.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"
#include "world/init/world_init_config.hpp"
#include "world/save/file_error_message_box.hpp"
#include "world/save/saved_object_count.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

constexpr int kSaveTypes = 8;
constexpr int kSaveWatchdogTimeout = 900000;
const char* const kSaveNames[kSaveTypes] = {"autosave", "save", "continue", "save2",
                                            "save3",    "save4", "save5",    "save6"};
// The binarized form's signature ("\0raP").
constexpr int kNotBinarized = 1;
// A mission add-on that is not available (the archive code 11).
constexpr LSError kMissingAddon = static_cast<LSError>(11);

// Reads the file into `file`: binarized when it starts with the signature, else text with
// non-fatal syntax errors. False when it is missing or does not parse.
bool ReadSaveFile(const char* path, ParamFile& file) {
  if (!platform::FileExists(path)) return false;
  file.SetName(path);
  {
    QIFStream in;
    in.OpenFile(path);
    if (in.fail()) return false;
    const int result = file.ParseBinStream(in);
    if (result == 0) return true;
    if (result != kNotBinarized) return false;
  }
  QIFStream in;
  in.OpenFile(path);
  if (in.fail()) return false;
  QIPreprocessedStream text(&in);
  text.SetSourceLocation(RStringCT(path), 1);
  file.Clear();
  file.SetName(path);
  file.SetSyntaxErrorsFatal(false);
  const int result = file.ParseStream(text);
  file.SetSyntaxErrorsFatal(true);
  return result == 0 && in.GetError() == LSOK && text.GetError() == LSOK;
}

// Folder part (up to and including the last separator) and file name of a path.
void SplitPath(const char* path, RStringCT& folder, RStringCT& name) {
  const std::string text = path ? path : "";
  const size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos) {
    folder = RStringCT();
    name = RStringCT(text.c_str());
    return;
  }
  folder = RStringCT(text.substr(0, cut + 1).c_str());
  name = RStringCT(text.substr(cut + 1).c_str());
}

// Raises the freeze watchdog's time-out for the length of a save or a load and puts the one
// before it back at the end, on every way out (the island switch of a load raises it too).
class LongWorkWatchdog {
public:
  LongWorkWatchdog() : previous_(GlobalFreezeWatchdog().Timeout()) {
    GlobalFreezeWatchdog().SetTimeout(kSaveWatchdogTimeout);
  }
  ~LongWorkWatchdog() { GlobalFreezeWatchdog().SetTimeout(previous_); }
  LongWorkWatchdog(const LongWorkWatchdog&) = delete;
  LongWorkWatchdog& operator=(const LongWorkWatchdog&) = delete;

private:
  int previous_;
};

}  // namespace

// What the load walks write into: copied (the script machines moved) before a checking walk and
// put back after it, so that a checked save leaves the world as it was.
#define SIM_SAVE_WALK_MEMBERS(X)                                                                                  \
  X(saveIdentity_) X(mode_) X(savedMode_) X(endMission_) X(endMissionCheated_) X(savingEnabled_)                  \
  X(nextMagazineID_) X(showSubtitles_) X(enableRadio_) X(enableSentences_) X(viewDistMin_) X(viewDistHard_)      \
  X(terrainGridHard_) X(aiFeatureMask_) X(nearImportanceTime_) X(farImportanceTime_) X(locations_)                \
  X(switchableUnits_) X(teamSwitchEnabled_) X(artilleryEnabled_) X(actualOvercast_) X(wantedOvercast_)            \
  X(actualFog_) X(wantedFog_) X(speedOvercast_) X(weatherTime_) X(nextWeatherChange_) X(playerOn_) X(cameraOn_)  \
  X(realPlayer_) X(playerManual_) X(playerSuspended_) X(scripts_) X(vms_) X(nextFSMId_) X(camType_)               \
  X(cameraExternal_) X(cameraEffect_) X(globalEventHandlers_) X(askingUnit_) X(askedUnit_)                       \
  X(drawGroupIcons2D_) X(drawGroupIcons3D_) X(selectableGroupIcons_) X(drawHCCommand_) X(showHUD_)

struct World::SaveWalkState {
#define SIM_DECLARE(member) decltype(World::member) member;
  SIM_SAVE_WALK_MEMBERS(SIM_DECLARE)
#undef SIM_DECLARE
  decltype(World::fsms_) fsms;
  Clock clock;
  int32_t gameTime;
  bool hasVariables = false;
  GameVariableTable variables;

  explicit SaveWalkState(World& w) : clock(GClock), gameTime(GWorldTimes.gameTime) {
#define SIM_COPY(member) member = w.member;
    SIM_SAVE_WALK_MEMBERS(SIM_COPY)
#undef SIM_COPY
    fsms.swap(w.fsms_);
    if (w.missionNamespace_) {
      hasVariables = true;
      variables = w.missionNamespace_->_variables;
    }
  }
  void Restore(World& w) {
#define SIM_RESTORE(member) w.member = std::move(member);
    SIM_SAVE_WALK_MEMBERS(SIM_RESTORE)
#undef SIM_RESTORE
    w.fsms_.swap(fsms);
    GClock = clock;
    GWorldTimes.gameTime = gameTime;
    now = Time(gameTime);
    if (hasVariables && w.missionNamespace_) w.missionNamespace_->_variables = std::move(variables);
  }
};
#undef SIM_SAVE_WALK_MEMBERS

bool World::Save(const char* path, bool binarized) {
  if (!path || !*path) return false;
  // A large world takes long to write: the watchdog must not take the save for a freeze.
  LongWorkWatchdog watchdog;
  ParamArchiveSave ar(kSaveVersion);
  const LSError result = Serialize(ar);
  if (result != LSOK) {
    LogMessage("Error '%s' at '%s'.", LSErrorText(result), ParamArchive::GetErrorContext().CStr());
    return false;
  }
  const std::string temporary = std::string(path) + ".tmp";
  bool ok = ar.Save(temporary.c_str(), binarized);
  if (ok) ok = platform::MoveFile(temporary, path, true);
  if (!ok) {
    // Whatever reached the temporary file goes; the previous save stays as it was.
    if (platform::FileExists(temporary)) platform::DeleteFile(temporary);
    LogMessage("Cannot save '%s'.", path);
  }
  if (!CheckUniqueObjectIds()) LogMessage("Duplicate ObjectIds Detected!");
  return ok;
}

LSError World::WalkSaveFile(ParamFile& file) {
  ParamArchive::ClearErrorContext();
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(ParamEntryPtr(&file, &file)));
  ar.SetPass(ParamArchive::PassFirst);
  LSError result = Serialize(ar);
  if (result == LSOK) {
    // Ambient life of the island, before the links are resolved.
    if (!loadCheck_) {
      const ParamEntryPtr island = world_init::FindIslandClass(saveIdentity_.worldName.CStr());
      if (island.NotNull()) {
        const ParamEntryPtr ambient = world_init::FindMember(island, "Ambient");
        if (ambient.NotNull() && ambient->IsClass()) InitAmbientLife(*ambient);
      }
    }
    ar.SetPass(ParamArchive::PassSecond);
    result = Serialize(ar);
  }
  ar.Close();
  return result;
}

LSError World::CheckSaveFile(ParamFile& file) {
  SaveWalkState kept(*this);
  loadCheck_ = 1;
  const LSError result = WalkSaveFile(file);
  loadCheck_ = 0;
  kept.Restore(*this);
  return result;
}

int World::Load(const char* path, bool quiet) {
  LongWorkWatchdog watchdog;
  ParamFile file;
  if (!path || !ReadSaveFile(path, file)) {
    if (!quiet) {
      RStringCT folder, name;
      SplitPath(path, folder, name);
      QueueUserFileNotice(folder, name, RStringCT(), false);
    }
    return LSBadFile;
  }
  // Every key is read and checked first, on state that is put back: a save refused anywhere in
  // its data leaves the running world as it was. Only a save that passes is applied.
  LSError result = CheckSaveFile(file);
  if (result == LSOK) {
    // The progress display fills evenly: each object the save holds is one share of it.
    if (Progress* progress = CurrentProgress()) {
      ParamArchiveLoadEntry counter(std::make_unique<ParamClassEntry>(ParamEntryPtr(&file, &file)));
      progress->SetTotal(static_cast<float>(saved_world::CountObjects(counter)) * saved_world::kProgressPerObject);
    }
    showSubtitles_ = 1;
    PrepareMissionStart(false);
    // Scripts read during the load see the mission's namespace as the current one.
    Ref<GameDataNamespace> previous = GGameState().SetGlobalNamespace(missionNamespace_.GetRef());
    result = WalkSaveFile(file);
    GGameState().SetGlobalNamespace(previous.GetRef());
    if (result == LSOK) {
      RaiseObjectIdsPastLoaded();
      ShapeBank::Global().Refresh(ResetShapeLoadState);
      VehicleTypes().Compact();
    }
  }
  if (result != LSOK && result != LSVersionTooNew && result != LSVersionTooOld && result != kMissingAddon) {
    LogMessage("Error '%s' at '%s'.", LSErrorText(result), ParamArchive::GetErrorContext().CStr());
    // Not fatal: the player keeps the running program (and the save on disk).
    ReportMessage("Cannot load '%s'.", path);
  }
  if (!CheckUniqueObjectIds()) LogMessage("Duplicate ObjectIds Detected!");
  return result;
}

RStringCT World::GetSaveDirectory() const {
  const RStringCT user = GetCurrentUserDirectory();
  if (user.GetLength() == 0) return RStringCT();
  // The folder of the current mission: every mission (or campaign) keeps its own saves.
  const SaveIdentity id = CurrentMissionIdentity();
  std::string folder = std::string(user.CStr()) + "Saved\\";
  if (id.campaign.GetLength() > 0) {
    folder += std::string(EncodeFileName(id.campaign.CStr()).CStr()) + "\\";
  } else {
    const std::string mission = std::string(id.missionName.CStr()) + "." + id.worldName.CStr();
    folder += std::string("missions\\") + EncodeFileName(mission.c_str()).CStr() + "\\";
  }
  return RStringCT(folder.c_str());
}

RStringCT World::GetSaveFileName(int type) const {
  if (type < 0 || type >= kSaveTypes) return RStringCT();
  const std::string base = std::string(mode_ == kModeMultiplayer ? "mp" : "") + kSaveNames[type];
  const std::string name = std::string(EncodeFileName(base.c_str()).CStr()) + "." +
                           EncodeFileName(GetExtensionSave().c_str()).CStr();
  return RStringCT(name.c_str());
}

bool World::SaveGame(int type) {
  simulatedThisFrame_ = 0;
  if (type < 0 || type >= kSaveTypes) {
    LogMessage("Save game type");
    return false;
  }
  const RStringCT folder = GetSaveDirectory();
  if (folder.GetLength() == 0) return false;
  platform::CreateFolders(folder.CStr());
  const std::string path = std::string(folder.CStr()) + GetSaveFileName(type).CStr();
  return Save(path.c_str());
}

int World::LoadGame(int type, bool quiet) {
  if (type < 0 || type >= kSaveTypes) {
    LogMessage("Save game type");
    return LSFileNotFound;
  }
  const RStringCT folder = GetSaveDirectory();
  if (folder.GetLength() == 0) return LSFileNotFound;
  const std::string path = std::string(folder.CStr()) + GetSaveFileName(type).CStr();
  if (!platform::FileExists(path)) return LSFileNotFound;
  return Load(path.c_str(), quiet);
}

bool World::DeleteSaveFiles(int type) {
  if (type < 0 || type >= kSaveTypes) return false;
  const RStringCT folder = GetSaveDirectory();
  if (folder.GetLength() == 0) return false;
  bool result = false;
  // The file of the type in the current mode and the file of its base name.
  const std::string named = std::string(folder.CStr()) + GetSaveFileName(type).CStr();
  const std::string base = std::string(folder.CStr()) + EncodeFileName(kSaveNames[type]).CStr() + "." +
                           EncodeFileName(GetExtensionSave().c_str()).CStr();
  for (const std::string& path : {named, base}) {
    if (platform::FileExists(path)) result = platform::DeleteFile(path);
  }
  return result;
}

void World::RaiseObjectIdsPastLoaded() {
  Landscape* landscape = scene_.GetLandscape();
  if (!landscape) return;
  // A save written before the counter was kept, or edited by hand, still never gives a new
  // entity the id of a loaded one.
  int32_t highest = 0;
  const auto note = [&highest](Entity* entity) {
    const ObjectId id = entity->GetObjectId();
    if (!id.IsNull() && !id.IsStatic()) highest = std::max(highest, id.Value());
    return false;
  };
  for (const EntitiesDistributed* list : {&vehicles_, &animals_, &slowVehicles_}) list->ForEachAny(note);
  for (const EntityList* list : {&fastVehicles_, &verySlowVehicles_}) list->ForEachAny(0, list->Size(), note);
  for (int i = 0; i < outVehicles_.Size(); i++) {
    if (Entity* entity = outVehicles_[i].GetRef()) note(entity);
  }
  landscape->RaiseObjectIdCounter(highest);
}

bool World::CheckUniqueObjectIds() const {
  std::vector<int32_t> ids;
  for (int level = 0; level < 4; level++) {
    const EntityList& list = vehicles_.SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      if (Entity* entity = list[i]) ids.push_back(entity->GetObjectId().Value());
    }
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

int World::AddSwitchableUnit(Entity* unit) {
  if (!unit) return -1;
  for (const SoftLink<Entity>& link : switchableUnits_) {
    if (link.GetLink() == unit) return -1;
  }
  switchableUnits_.emplace_back(unit);
  return static_cast<int>(switchableUnits_.size()) - 1;
}

bool World::RemoveSwitchableUnit(Entity* unit) {
  if (!unit) return false;
  for (size_t i = 0; i < switchableUnits_.size(); i++) {
    if (switchableUnits_[i].GetLink() == unit) {
      switchableUnits_.erase(switchableUnits_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void World::QueueUserFileNotice(const RStringCT& directory, const RStringCT& fileName, const RStringCT& message,
                                bool flag) {
  RStringCT text = message;
  for (const UserFileNotice& kept : keptUserFileNotices_) {
    if (kept.directory == directory && kept.fileName == fileName) {
      if (flag) return;
      text = kept.message;
      break;
    }
  }
  if (text.GetLength() == 0) text = RStringCT((std::string(directory.CStr()) + fileName.CStr()).c_str());
  for (const UserFileNotice& queued : userFileNotices_) {
    if (queued.directory == directory && queued.fileName == fileName) return;
  }
  userFileNotices_.push_back(UserFileNotice{directory, fileName, text, flag});
}

void World::PopUserFileNotice(bool keep) {
  if (userFileNotices_.empty()) return;
  if (keep) keptUserFileNotices_.push_back(userFileNotices_.front());
  userFileNotices_.erase(userFileNotices_.begin());
}

void World::ShowNextFileError() {
  if (messageBox_ || userFileNotices_.empty()) return;
  messageBox_ = std::make_unique<FileErrorQueueMessageBox>(*this, userFileNotices_.front());
}
