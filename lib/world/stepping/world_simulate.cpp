// World::Simulate: the one call that advances and presents the game for one frame. The order of
// the steps is the program's order: later steps rely on what earlier ones left in the world.
// Steps whose subsystem does not exist yet say what they will call and do nothing.

#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/input/input.hpp"
#include "app/tools/bank_hash_checker.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"
#include "audio/sound_system.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/files/file_bank.hpp"
#include "core/math/time_values.hpp"
#include "model/animation/animation_rt_cache.hpp"
#include "net/network_manager.hpp"
#include "render/textures/video_buffers.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/soldier/soldier.hpp"
#include "world/time/clock.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

namespace {

constexpr float kPresentStepIdle = 0.05f;
constexpr float kPresentStepTarget = 0.05f;
constexpr float kPresentStepFloor = 0.003f;
constexpr float kSimulationStepCap = 0.1f;
constexpr float kLoadingScriptBudget = 0.05f;
// The script time of an ordinary step, seconds.
constexpr float kScriptBudget = 0.003f;
constexpr int32_t kTimeLimit = 2147483647;
// The frame time budget's category of the side AI centres' thinking.
constexpr int kAICentreBudgetCategory = 6;

}  // namespace

WorldTimes GWorldTimes;

int32_t AddSaturated(int32_t time, float seconds) {
  const double add = std::nearbyint(static_cast<double>(seconds) * 1000.0);
  const double sum = static_cast<double>(time) + add;
  // A step that is not a number (from configuration or arithmetic gone wrong) moves nothing.
  if (std::isnan(sum)) return time;
  if (sum > kTimeLimit) return kTimeLimit;
  if (sum < -kTimeLimit) return -kTimeLimit;
  return static_cast<int32_t>(sum);
}

float World::SimulatedStep(float realStep) const {
  const float step = realStep * accTime_;
  return step > kSimulationStepCap ? kSimulationStepCap : step;
}

bool World::SavingPossible() const {
  if (!savingEnabled_) return false;
  if (mode_ == kModeMultiplayer) {
    INetworkManager* network = GetNetworkManager();
    if (!network->IsServer() || network->GetGameState() != 7) return false;
  }
  // A mission started with a parameters text is not saved, and a save needs a player profile
  // to be written into. The mission description's "saving" entry belongs to the mission loader.
  if (GetMissionParameters().GetLength() > 0) return false;
  if (GetCurrentPlayerName().GetLength() == 0) return false;
  if (mode_ != kModeMultiplayer) {
    const Entity* person = GetPlayerPerson();
    if (!person) return false;
  }
  return endMission_ <= 0;
}

void World::StepSaveAndLoadRequests() {
  if (saveRequested_) {
    if (SavingPossible()) {
      ApplyPendingRemovalsAll(vehicles_);
      ApplyPendingRemovalsAll(animals_);
      ApplyPendingRemovalsAll(slowVehicles_);
      ApplyPendingRemovals(fastVehicles_);
      ApplyPendingRemovals(verySlowVehicles_, &verySlowCursor_);
      if (disableSavingAfterSave_) savingEnabled_ = 0;
      // The autosave, in the current mission's save folder; a failed write is logged there
      // and the game goes on.
      if (SaveGame(kAutosaveType)) ReportSavedGameState("Autosave written");
    }
    saveRequested_ = 0;
    disableSavingAfterSave_ = 0;
  }
  if (loadRequested_) {
    // The mission display (idd 46) among the main display's children loads the autosave; the
    // user-interface layer has none yet, so the world loads it as that display would.
    loadRequested_ = 0;
    if (LoadGame(kAutosaveType, false) == LSOK) ReportSavedGameState("Autosave loaded");
  }
}

void World::ReportSavedGameState(const char* what) const {
  int groups = 0;
  int units = 0;
  for (const AICenter* centre : {eastCenter_.GetRef(), westCenter_.GetRef(), guerrilaCenter_.GetRef(),
                                 civilianCenter_.GetRef(), logicCenter_.GetRef()}) {
    if (!centre) continue;
    groups += centre->GroupCount();
    for (int i = 0; i < centre->UnitCount(); i++) units += centre->GetUnit(i) ? 1 : 0;
  }
  // Where the real player's soldier stands and in which move, so that a load can be checked
  // against the save.
  Man* player = DynCast<Man>(GetRealPlayerPerson());
  const ManType* type = player ? player->GetManType() : nullptr;
  if (type && type->GetMovesType()) {
    const Vector3& at = player->Position();
    LogMessage("%s: %d groups, %d units; player at %.3f %.3f %.3f in %s, %d footsteps, last %s", what, groups, units,
               at.x, at.y, at.z, type->GetMovesType()->GetMoveName(player->GetCurrentMove()), player->footstepsPlayed,
               player->stepSound ? player->stepSound->Name().CStr() : "none");
    // What the sound output took so far, and of it the samples of each sound file.
    if (const AbstractSoundSystem* sound = GetSoundSystem(); sound->OutputSamples() > 0) {
      LogMessage("%s: sound output took %lld samples", what, static_cast<long long>(sound->OutputSamples()));
      for (const auto& [file, samples] : sound->SamplesPerFile()) {
        LogMessage("%s: %lld samples of %s", what, static_cast<long long>(samples), file.c_str());
      }
    }
    if (const Object* building = player->ladderBuilding.GetLink()) {
      const auto* typed = dynamic_cast<const EntityAI*>(building);
      LogMessage("%s: player on ladder %d of %s, %.2f of the way up", what, player->ladderIndex,
                 typed ? typed->GetEntityType()->GetName().CStr() : "an object", player->ladderPosition);
    }
    return;
  }
  LogMessage("%s: %d groups, %d units", what, groups, units);
}

int World::UpdateCenterMaps() {
  AICenter* centres[4];
  int count = 0;
  for (AICenter* centre : {eastCenter_.GetRef(), westCenter_.GetRef(), guerrilaCenter_.GetRef(),
                           civilianCenter_.GetRef()}) {
    if (centre) centres[count++] = centre;
  }
  if (count == 0) return 0;
  if (++centerCursor_ >= count) centerCursor_ = 0;
  for (int i = centerCursor_; i < count; ++i) centres[i]->UpdateMap();
  for (int i = 0; i < centerCursor_; ++i) centres[i]->UpdateMap();
  return count;
}

void World::StepSignatureChecks() {
  if (!signatureCheck_ && signatureQueue_.Size() > 0) {
    const int bank = signatureQueue_[0].bank;
    if (bank >= 0 && bank < MountedBanks().Size()) {
      signatureCheck_ = std::make_shared<BankHashChecker>(bank);
    } else {
      signatureQueue_.Delete(0);  // the bank is gone: nothing to check
    }
  }
  if (!signatureCheck_ || !signatureCheck_->Step()) return;
  const SignatureRequest request = signatureQueue_[0];
  if (!signatureCheck_->IsValid()) {
    AutoArray<Ref<QFBank>>& banks = MountedBanks();
    const std::string path =
        request.bank < banks.Size() && banks[request.bank] ? banks[request.bank]->GetOpenName().CStr() : "";
    if (request.kind == 0) {
      GetNetworkManager()->HackedData(path.c_str());
    } else if (request.kind == 1) {
      const RStringCT text = LocalizeString("STR_HASH_WRONG");
      ErrorMessage("%s %s", text.CStr(), path.c_str());
    }
  }
  signatureCheck_.reset();
  signatureQueue_.Delete(0);
}

void World::Simulate(float realStep, bool& enableDraw, bool& enableUIDraw) {
  INetworkManager* network = GetNetworkManager();

  // The playing videos' files are read ahead on the main thread before anything of the frame
  // decodes them.
  TheVideoBuffers().FillVideoBuffers();

  // 1. Per-frame scratch lists and the memory housekeeping run by the memory manager's own
  // frame hook once the drawing lists exist. The run-time animations that drawing asked for
  // during the last frame are loaded now (they enter the animation cache).
  AnimationRTCache::Instance().ProcessLoadRequests();

  // 2. Frame measurement and the present step of the frame time budget.
  FrameTimeBudget& budget = GFrameTimeBudget();
  float presentStep = kPresentStepIdle;
  if (enableDraw || enableUIDraw) {
    const float smoothed = engine_ ? engine_->GetRecentFrameDuration() : 0.0f;
    if (smoothed > 0) realStep = smoothed;
    // The budget target less the time since the last start that its categories did not
    // account for.
    presentStep = kPresentStepTarget - (budget.Elapsed() - budget.UsedTotal());
    if (presentStep < kPresentStepFloor) presentStep = kPresentStepFloor;
  }
  lastPresentStep_ = presentStep;
  budget.Start(presentStep);

  // 3. The simulated step and the simulation gate.
  float simStep = SimulatedStep(realStep);
  const bool gateAtStart = SimulationEnabled();
  if (!gateAtStart) simStep = 0;

  // 4. The mouse of this frame is processed by the input layer (not on a dedicated server).

  // 5. The used inputs of the last frame are released; frame number and the gate's result.
  GInput().ClearUsedInputs();
  ++GWorldTimes.frameNumber;
  simulatedThisFrame_ = gateAtStart ? 1 : 0;

  // 6-7. The input, chat and display step; memory statistics.
  StepInterface(simStep);

  // 8. Time acceleration.
  StepTimeAcceleration();

  // 9. The dedicated-server interface display opens from the DSInterface action.

  // 10. The simulation flag of this step.
  const bool simulate = SimulationEnabled();

  // 11. Incoming messages; the in-game interface's step.
  network->ProcessIncoming();

  // 12. The network's per-frame update and the deferred world actions.
  if (!IsViewerMode()) RunDeferredActions();

  // 13. The entity lists.
  if (simulate) {
    SimulateEntities(simStep);
    UpdateVehicleAttached();
    UpdateAttachedObjects();
  } else {
    ProcessPostponedEvents();
  }
  network->ProcessIncoming();

  // 14. Scripts: the world's script stepping, with kLoadingScriptBudget while a loading screen
  // shows, else the ordinary per-step script budget.
  SimulateScripts(simStep, loadingScreen_ ? kLoadingScriptBudget : kScriptBudget);

  // 15. The camera effect's end.
  if (cameraEffect_ && cameraEffect_->IsTerminated()) {
    cameraEffect_ = nullptr;
    playerSuspended_ = 0;
  }

  // 16-17. Save and load requests.
  StepSaveAndLoadRequests();

  // 18. Camera-view switching.
  StepCameraView(simStep);

  // 19. Vision modes: what the scripts asked of the camera, switched off for this frame only
  // while not simulating, with the scene hidden or the map shown; the scripts' choice stays for
  // the frames after.
  frameNightVision_ = camUseNVG_ != 0;
  frameThermalVision_ = camUseTi_ != 0;
  if (!simulate || !SceneVisible() || mapShown_) {
    frameNightVision_ = false;
    frameThermalVision_ = false;
  }
  UpdateOpticsPostEffects(SceneVisible() && !frameThermalVision_);

  // 20. Interface time always; game time only while the gate is open.
  simulatedLastStep_ = simulate;
  GWorldTimes.uiTime = AddSaturated(GWorldTimes.uiTime, realStep);
  ++GWorldTimes.uiFrameCount;
  if (SimulationEnabled()) GWorldTimes.gameTime = AddSaturated(GWorldTimes.gameTime, simStep);
  // The simulation time that entities schedule by (camera commits, effects) is the game time.
  now = Time(GWorldTimes.gameTime);

  // 21. The per-step callbacks, then weather and the clock (nothing moves while the gate is
  // closed: the step is 0).
  RunStepCallbacks();
  SimulateWeather(simStep);
  StepThermal(simStep, frameThermalVision_);  // the engine gets the table while thermal vision is on

  // 22-23. Ambient life around the scene camera while the simulation runs, force feedback and
  // the overlays (heads-up items, title effects, the in-game interface).
  if (simulate) SimulateAmbientLife(simStep);
  StepOverlays(simStep);

  // 24. Drawing. The no-device engine cannot draw: both flags clear, nothing is presented,
  // but the camera is still placed and the visible cells collected.
  if (!engine_ || engine_->HasNoDevice()) {
    enableDraw = false;
    enableUIDraw = false;
  }
  DrawPhase(realStep, enableDraw, enableUIDraw);
  // The sound update runs in the drawing job's wait once drawing exists; until then here.
  UpdateOutsideSoundFilter();
  UpdateSounds(GetCameraObject(), realStep);
  network->ProcessIncoming();

  // 25. The side AI centres update their threat maps, starting with the next centre in turn.
  if (simulate && simStep > 0) UpdateCenterMaps();

  // 26. The side AI centres are done for this frame: their category's rest goes back.
  budget.Return(kAICentreBudgetCategory, 0.0f);

  // 27. Landscape preloading.

  // 28. Signature checks.
  StepSignatureChecks();
}
