// Loads arbitrary bytes as saved-state text into a side centre ("Center": its radio queues and
// its groups with
// their mission machines (state names, stack items), waypoints (with their synchronisation
// lists), waypoint counters, own "Center" side and main subgroups, in the fixed group slots of archives older than version 6
// too, its mode, side, friendship and counters) and a subgroup ("Subgroup": the idle machine and
// every command with its machine, its units, leader and group as links into the centre, its
// movement, formation, speed and directions), in both
// loading passes. What loaded is saved and loaded again: the save must
// load and give the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group_orders.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

// The group's mission stack: each mission's action and its machine's state and variables.
std::string MissionText(AIGroup& group) {
  std::string text;
  AIGroupMachine& machine = group.GetMachine();
  for (int i = 0; i < machine.Size(); i++) {
    const FSM* fsm = machine.GetFSM(i);
    text += std::to_string(machine.GetTask(i)->action) + "/" + fsm->GetStateName();
    for (int v = 0; v < FSM::kVarCount; v++) text += "/" + std::to_string(fsm->GetIntVar(v));
    text += ";";
  }
  return text;
}

// The waiting messages of a channel: each one's type, with an order's command, a setting's
// value and unit count, and a formation with whether its subgroup was found.
std::string QueueText(const RadioChannel& radio) {
  std::string text;
  for (int i = 0; i < radio.QueuedMessageCount(); i++) {
    const RadioMessage* message = radio.GetQueuedMessage(i);
    text += std::to_string(message->GetRadioMessageType());
    if (const auto* order = dynamic_cast<const RadioMessageCommand*>(message)) {
      text += ":" + std::to_string(order->GetCommand().message) + ":" + std::to_string(order->IsToMainSubgroup()) +
              std::to_string(order->IsLeaderOutside()) + ":" + std::to_string(order->GetUnits().Size());
    } else if (const auto* setting = dynamic_cast<const RadioMessageUnitSetting*>(message)) {
      text += ":" + std::to_string(setting->GetValue()) + ":" + std::to_string(setting->GetUnits().Size());
    } else if (const auto* formation = dynamic_cast<const RadioMessageFormation*>(message)) {
      text += ":" + std::to_string(formation->GetFormation()) + ":" + std::to_string(formation->GetSubgroup() != nullptr);
    }
    text += ";";
  }
  return text;
}

struct State {
  Ref<AICenter> center{new AICenter(1, 1)};
  Ref<AISubgroup> subgroup{new AISubgroup()};

  std::string Describe() const {
    std::string text = std::to_string(center->GetSide()) + "|" + std::to_string(center->GetMode()) + "|" +
                       std::to_string(center->GroupCount()) + "|";
    for (int s = 0; s < 4; s++) text += std::to_string(center->GetFriendship(s)) + ",";
    text += "|" + QueueText(center->GetSideChannel()) + "|" + QueueText(center->GetCommandChannel()) + "|";
    for (int i = 0; i < center->GroupCount(); i++) {
      const AIGroup* g = center->GetGroup(i);
      text += g ? std::to_string(g->GetId()) + ":" + std::to_string(g->WaypointCount()) + ":" +
                      std::to_string(g->GetCurrentWaypoint()) + ":" + std::to_string(g->GetMainSubgroup()->Size()) + ":" +
                      std::to_string(g->GetLocksWP()) + ":" + std::to_string(g->GetNextWaypointIdCounter()) + ":" +
                      std::to_string(g->GetSemaphore()) + ":" +
                      std::to_string(g->GetCenter() ? g->GetCenter()->GetSide() : -1) + ":" +
                      std::to_string(g->GetEnemiesDetected()) + ":" + std::to_string(g->IsAttackEnabled()) + ":" +
                      MissionText(const_cast<AIGroup&>(*g)) + ":" + QueueText(const_cast<AIGroup&>(*g).GetRadio()) + ","
                : "-,";
    }
    text += "|";
    for (int i = 0; i < subgroup->Size(); i++) {
      const Command* task = subgroup->GetTask(i);
      text += std::to_string(task->message) + ":" + std::to_string(task->action) + ":" +
              subgroup->GetFSM(i)->GetStateName() + ",";
    }
    const Vector3& d = subgroup->GetFormationDirection();
    const Vector3& w = subgroup->GetWantedPosition();
    text += "|" + std::to_string(subgroup->GetMode()) + ":" + std::to_string(subgroup->GetFormation()) + ":" +
            std::to_string(subgroup->GetSpeedMode()) + ":" + std::to_string(subgroup->GetLastPrec()) + ":" +
            std::to_string(subgroup->GetFormationCoef()) + ":" + std::to_string(subgroup->GetAvoidRefresh()) + ":" +
            std::to_string(d.x) + "," + std::to_string(d.z) + ":" + std::to_string(w.x) + "," + std::to_string(w.y);
    const AIGroup* linked = subgroup->GetGroup();
    text += "|" + (linked ? std::to_string(linked->GetId()) : std::string("-")) + ":" +
            std::to_string(subgroup->NUnits()) + ":" + (subgroup->GetLeader() ? "L" : "-");
    return text;
  }
};

// The subgroup's links to units and groups are looked up in the state's own centre.
struct CenterLookupScope {
  explicit CenterLookupScope(State& state)
      : previous(SetSavedCenterLookup([&state](int side) {
          return side == state.center->GetSide() ? state.center.GetRef() : nullptr;
        })) {}
  ~CenterLookupScope() { SetSavedCenterLookup(std::move(previous)); }
  SavedCenterLookup previous;
};

LSError Walk(ParamArchive& ar, State& state) {
  const CenterLookupScope lookup(state);
  ParamArchive child;
  if (ar.OpenSubclass("Center", child)) {
    const LSError e = state.center->Serialize(child);
    ar.CloseSubclass(child);
    if (e != LSOK) return e;
  } else if (ar.IsSaving()) {
    return LSStructure;
  }
  ParamArchive sub;
  if (!ar.OpenSubclass("Subgroup", sub)) return ar.IsSaving() ? LSStructure : LSOK;
  const LSError e = state.subgroup->Serialize(sub);
  ar.CloseSubclass(sub);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (!fuzz_archive::RoundTrip<State>(data, size, AICenter::kGroupsArrayVersion)) return 0;
  return 0;
}
