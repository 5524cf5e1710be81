// The command machines by type: the state tables of the coded machines and the scripted machine
// of a SCRIPTED command. The states shared by every type are "Succeed" and "Failed": their
// entry reports the end of the command to the group, their check finishes the machine so that
// the command is popped in the same update. The other states belong to each command's own
// behaviour; here they hold the command until it is deleted, failed or finished from outside.

#include <algorithm>
#include <set>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "script/fsm/fsm_scripted.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/command/ai_command_states.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"

namespace {

AISubgroupContext& Ctx(void* context) { return *static_cast<AISubgroupContext*>(context); }

// The command's end as the group hears of it; a subgroup that is not the group's main one
// joins the subgroup the command names.
void EndCommand(AISubgroupContext& c, int answer) {
  AISubgroup* subgroup = c.subgroup;
  if (!subgroup) return;
  subgroup->Stop(false);
  subgroup->ClearLeaderPlan();
  const AIUnit* leader = subgroup->GetLeader();
  if (!leader || !leader->IsAnyPlayer()) subgroup->SendAnswer(answer);
  // Joining clears this subgroup's commands, the one ending here too: it waits until the
  // machine is left.
  AISubgroup* join = c.task ? c.task->join.GetLink() : nullptr;
  const AIGroup* group = subgroup->GetGroup();
  if (join && join != subgroup && (!group || group->GetMainSubgroup() != subgroup)) subgroup->JoinWhenDone(join);
}

}  // namespace

void CommandStateSucceeded(void* context) { EndCommand(Ctx(context), AICommandCompleted); }
void CommandStateFailed(void* context) { EndCommand(Ctx(context), AICommandFailed); }
void CommandStateFinish(void* context) {
  if (FSM* fsm = Ctx(context).fsm) fsm->SetState(FSM::kNoState, context);
}

namespace {

#define SUCCEED {"Succeed", CommandStateSucceeded, CommandStateFinish}
#define FAILED {"Failed", CommandStateFailed, CommandStateFinish}
#define STATE(name) {name, nullptr, nullptr}

const FSMCoded::StateInfo kNoCommand[] = {STATE("Wait")};

#undef SUCCEED
#undef FAILED
#undef STATE

template <size_t N>
FSM* Coded(const FSMCoded::StateInfo (&states)[N]) {
  return new FSMTyped<AISubgroupContext>(states, static_cast<int>(N));
}

// A scripted command machine; before each evaluation its variables "_leader", "_units",
// "_target" and "_destination" ({x, height above the surface, z}) describe the context.
class AISubgroupFSMScripted : public FSMScripted {
public:
  explicit AISubgroupFSMScripted(FSMScriptedType* type) : FSMScripted(type, nullptr, nullptr) {}

  void SetContextVars(GameState& state, void* context) override {
    const EntityServices& services = GEntityServices();
    const AISubgroupContext* c = static_cast<const AISubgroupContext*>(context);
    const AISubgroup* subgroup = c ? c->subgroup : nullptr;
    const AIUnit* leader = subgroup ? subgroup->GetLeader() : nullptr;
    SetVariable("_leader", services.ObjectScriptValue(leader ? leader->GetPerson() : nullptr));
    GameArrayType units;
    for (int i = 0; subgroup && i < subgroup->UnitSlotCount(); i++) {
      const AIUnit* unit = subgroup->GetUnit(i);
      if (unit && unit->GetPerson()) units.Add(services.ObjectScriptValue(unit->GetPerson()));
    }
    SetVariable("_units", GameValue(units));
    const Command* task = c ? c->task : nullptr;
    SetVariable("_target", services.ObjectScriptValue(task ? task->target.GetLink() : nullptr));
    GameArrayType destination;
    const Vector3 d = task ? task->destination : Vector3(0.0f, 0.0f, 0.0f);
    destination.Add(GameValue(d.x));
    destination.Add(GameValue(d.y - GLandscapeSurface().SurfaceY(d.x, d.z, nullptr, nullptr)));
    destination.Add(GameValue(d.z));
    SetVariable("_destination", GameValue(destination));
  }
};

// The names of remote commands' files that did not resolve: each is looked up and reported
// once, however often a peer sends it, until the mission ends. Past the cap further names stay
// unreported.
constexpr size_t kUnresolvedRemoteNamesCap = 256;
std::set<std::string>& UnresolvedRemoteScriptNames() {
  static std::set<std::string> names;
  return names;
}

FSM* CreateScripted(const Command& command) {
  const std::string name = command.strParam.CStr();
  std::set<std::string>& unresolved = UnresolvedRemoteScriptNames();
  const bool remote = !command.IsLocal();
  if (remote && (unresolved.count(name) || unresolved.size() >= kUnresolvedRemoteNamesCap)) return nullptr;
  const RStringCT file = GScriptFileFunctions->FindScript(command.strParam);
  if (file.IsEmpty()) {
    ReportMessage("FSM %s not found", name.c_str());
    if (remote) unresolved.insert(name);
    return nullptr;
  }
  return new AISubgroupFSMScripted(GetFSMScriptedTypeBank().FindOrCreate(file.CStr()));
}

}  // namespace

void ForgetUnresolvedRemoteCommandFiles() { UnresolvedRemoteScriptNames().clear(); }

FSM* CreateCommandFSM(const Command* command) {
  const int type = command ? static_cast<int>(command->message) : CmdNoCommand;
  if (FSM* fsm = CreateMovementCommandFSM(type)) return fsm;
  if (FSM* fsm = CreateGetInOutCommandFSM(type)) return fsm;
  if (FSM* fsm = CreateSupplyCommandFSM(type)) return fsm;
  if (FSM* fsm = CreateFightCommandFSM(type)) return fsm;
  switch (type) {
    case CmdNoCommand:
      return Coded(kNoCommand);
    case CmdScripted:
      return CreateScripted(*command);
    default:
      LogMessage("%s", "Unknown command type");
      return Coded(kNoCommand);
  }
}
