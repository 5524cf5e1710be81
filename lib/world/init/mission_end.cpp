// Mission end detection: once per step the world decides whether the mission ended, and how
// (the player died, the side lost, or an ending of the end triggers fired). Main thread only.

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/soldier/person.hpp"
#include "world/world.hpp"

namespace {

// End values.
constexpr int kEndNone = 0;
constexpr int kEndKilled = 1;
constexpr int kEndLost = 2;
constexpr int kEndFirstEnding = 3;  // END1; END6 gives 8
constexpr int kEndings = 6;

bool IsLivingPlayer(const AIBrain* unit) {
  return unit != nullptr && unit->IsAnyPlayer() && unit->GetLifeState() != AIBrain::kLifeDead;
}

// The trigger tally of one step: per ending, the detectors of its type and the fired ones.
struct EndTally {
  int total[kEndings] = {};
  int active[kEndings] = {};
  int detectors = 0;
  bool loose = false;

  void Count(const Entity* entity) {
    const Detector* detector = dynamic_cast<const Detector*>(entity);
    if (detector == nullptr) return;
    detectors++;
    const int type = detector->GetActivationType();
    if (type == kDetectorActLoose) {
      if (detector->IsActive()) loose = true;
      return;
    }
    if (type < kDetectorActEnd1 || type > kDetectorActEnd6) return;
    const int i = type - kDetectorActEnd1;
    total[i]++;
    if (detector->IsActive()) active[i]++;
  }
};

}  // namespace

void World::CheckMissionEnd() {
  // Step 1: the input's debug toggle ends the mission at once, marked as cheated.
  if (cheatEndRequested_) {
    cheatEndRequested_ = false;
    endMission_ = kEndFirstEnding;
    endMissionCheated_ = 1;
    return;
  }
  // Step 2.
  switch (mode_) {
    case kModeSingle: {
      const Person* player = dynamic_cast<const Person*>(GetRealPlayerPerson());
      const AIBrain* unit = player != nullptr ? player->GetBrain() : nullptr;
      if (unit == nullptr || unit->GetLifeState() == AIBrain::kLifeDead) {
        endMission_ = kEndKilled;
        return;
      }
      break;
    }
    case kModeIntro:
      break;
    case kModeMultiplayer: {
      const int state = GetNetworkManager()->GetGameState();
      if (state == 2 || state == 3) break;
      if (GetNetworkManager()->GetPendingPlayerCount() != 0) break;
      bool anyPlayer = false;
      for (const int side : {kSideEast, kSideWest, kSideGuerrila, kSideCivilian, kSideLogic}) {
        const AICenter* center = GetCenter(side);
        if (center == nullptr) continue;
        for (int i = 0; i < center->UnitCount() && !anyPlayer; i++) anyPlayer = IsLivingPlayer(center->GetUnit(i));
        if (anyPlayer) break;
      }
      for (int i = 0; i < agents_.Size() && !anyPlayer; i++) anyPlayer = IsLivingPlayer(agents_[i].GetRef());
      if (!anyPlayer) {
        endMission_ = kEndLost;
        return;
      }
      break;
    }
    default:
      LogMessage("Unknown mode");
      endMission_ = kEndNone;
      endMissionCheated_ = 0;
      return;
  }

  // Step 3: the mission's triggers (mission start, trigger scripts and the network register
  // each in SensorsMap).
  EndTally tally;
  const AutoArray<SoftLink<Object>>& sensors = GAIModuleTables().sensorsMap;
  for (int i = 0; i < sensors.Size(); i++) tally.Count(dynamic_cast<const Entity*>(sensors[i].GetLink()));
  if (tally.detectors == 0) {
    endMission_ = kEndNone;
    endMissionCheated_ = 0;
    return;
  }
  if (tally.loose) {
    endMission_ = kEndLost;
    return;
  }
  // Step 4.
  for (int i = 0; i < kEndings; i++) {
    if (tally.total[i] > 0 && tally.active[i] == tally.total[i]) {
      endMission_ = kEndFirstEnding + i;
      return;
    }
  }
  endMission_ = kEndNone;
  endMissionCheated_ = 0;
}
