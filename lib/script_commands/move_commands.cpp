#include "script_commands/move_commands.hpp"

#include <string>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"

namespace {

EntityAI* EntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }

GameValue& PlayMoveCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayMove(right.GetString());
  return result;
}
GameValue& PlayMoveNowCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayMoveNow(right.GetString());
  return result;
}
GameValue& SwitchMoveCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchMove(right.GetString());
  return result;
}
GameValue& PlayActionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayActionByName(right.GetString());
  return result;
}
GameValue& PlayActionNowCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayActionNowByName(right.GetString());
  return result;
}
GameValue& SwitchActionCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchActionByName(right.GetString());
  return result;
}
GameValue& PlayGestureCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->PlayGesture(right.GetString());
  return result;
}
GameValue& SwitchGestureCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = EntityOf(left)) entity->SwitchGesture(right.GetString());
  return result;
}

RStringCT Count(int n) { return RStringCT(std::to_string(n).c_str()); }

// The gear actions "action" starts, with the item named by the third element (for the bags, an
// optional class).
enum class GearNaming { kWeapon, kMagazine, kBag };
struct GearCommandAction {
  UIActionType type;
  GearNaming naming;
};
const GearCommandAction* FindGearCommandAction(const char* name) {
  static const GearCommandAction kActions[] = {
      {ATTakeWeapon, GearNaming::kWeapon},      {ATTakeDropWeapon, GearNaming::kWeapon},
      {ATDropWeapon, GearNaming::kWeapon},      {ATPutWeapon, GearNaming::kWeapon},
      {ATTakeMagazine, GearNaming::kMagazine},  {ATTakeDropMagazine, GearNaming::kMagazine},
      {ATDropMagazine, GearNaming::kMagazine},  {ATPutMagazine, GearNaming::kMagazine},
      {ATTakeBag, GearNaming::kBag},            {ATDropBag, GearNaming::kBag},
      {ATAddBag, GearNaming::kBag},
  };
  for (const GearCommandAction& a : kActions) {
    if (CompareNoCase(UIActionTypeName(a.type), name) == 0) return &a;
  }
  return nullptr;
}

// The ladder action of a name ("LadderOnUp", "LadderOnDown", "LadderOff"); kNone for any other.
LadderAction LadderActionNamed(const char* name) {
  for (LadderAction action : {LadderAction::kOnUp, LadderAction::kOnDown, LadderAction::kOff}) {
    if (CompareNoCase(name, LadderActionName(action)) == 0) return action;
  }
  return LadderAction::kNone;
}

// unit action [ladderType, building, ladder]: the building performs its ladder action for the
// unit only where it offers that action to him (within 2 m of the ladder's end, or on it).
void LadderActionCommand(GameState& state, EntityAI& unit, LadderAction wanted, const GameArrayType& a) {
  if (a.Size() != 3) {
    state.SetError(EvalDim, {Count(a.Size()), Count(3)});
    return;
  }
  if (a[2].GetType() != SCALAR) {
    state.TypeError(SCALAR, a[2].GetType());
    return;
  }
  Building* building = DynCast<Building>(GetObjectFromValue(a[1]));
  const float index = a[2].GetScalar();
  if (!building || !(index >= 0.0f && index < 1024.0f)) return;
  const int ladder = static_cast<int>(index);
  if (building->LadderActionFor(&unit, ladder) != wanted) return;
  const UIActionType type = wanted == LadderAction::kOnUp     ? ATLadderOnUp
                            : wanted == LadderAction::kOnDown ? ATLadderOnDown
                                                              : ATLadderOff;
  building->PerformAction(ActionLadder(type, building, ladder), unit.EffectiveCommanderBrain());
}

// The get-in action of a name ("GetInCommander", "GetInDriver", "GetInPilot", "GetInGunner",
// "GetInCargo"); ATNone for any other.
UIActionType GetInActionNamed(const char* name) {
  for (UIActionType type : {ATGetInCommander, ATGetInDriver, ATGetInPilot, ATGetInGunner, ATGetInCargo}) {
    if (CompareNoCase(name, UIActionTypeName(type)) == 0) return type;
  }
  return ATNone;
}

// unit action [type, target, ...]: a unit with a commanding brain performs a built-in action.
// The two treatments are performed ("HealSoldier", "FirstAid": the target soldier is treated
// after the current step). The gear actions ("TakeWeapon", "TakeDropWeapon", "DropWeapon",
// "PutWeapon" with a weapon's name; "TakeMagazine", "TakeDropMagazine", "DropMagazine",
// "PutMagazine" with a magazine type's name; "TakeBag", "DropBag", "AddBag" with an optional
// bag class) are started by the unit's entity as the menu starts them: a soldier plays the
// action's move and the target performs it at the move's action point. The ladder actions
// ("LadderOnUp", "LadderOnDown", "LadderOff" with the building and its ladder's index) are
// performed by the building for the unit. The get-in actions ("GetInCommander", "GetInDriver",
// "GetInPilot", "GetInGunner", "GetInCargo" with the vehicle) are started as the menu starts
// them: a soldier plays the position's get-in move and is seated at its end. The other action
// types are not built yet and do nothing.
GameValue& ActionCommand(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EntityAI* entity = EntityOf(left);
  if (!entity || !entity->EffectiveCommanderBrain()) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 2) {
    state.SetError(EvalDim, {Count(a.Size()), Count(2)});
    return result;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return result;
  }
  const RStringCT type = a[0].GetString();
  if (const GearCommandAction* gear = FindGearCommandAction(type.CStr())) {
    const bool named = gear->naming != GearNaming::kBag;
    if (a.Size() > 3 || (named && a.Size() < 3)) {
      state.SetError(EvalDim, {Count(a.Size()), Count(named || a.Size() > 3 ? 3 : 2)});
      return result;
    }
    RStringCT item;
    if (a.Size() == 3) {
      if (a[2].GetType() != STRING) {
        state.TypeError(STRING, a[2].GetType());
        return result;
      }
      item = a[2].GetString();
    }
    EntityAI* target = EntityOf(a[1]);
    if (!target) return result;
    AIBrain* unit = entity->EffectiveCommanderBrain();
    if (gear->naming == GearNaming::kMagazine) {
      entity->StartUIAction(ActionMagazineType(gear->type, target, item), unit);
    } else if (gear->type == ATTakeBag) {
      entity->StartUIAction(ActionBasic(ATTakeBag, target), unit);
    } else {
      entity->StartUIAction(ActionWeapon(gear->type, target, item), unit);
    }
    return result;
  }
  if (const LadderAction ladder = LadderActionNamed(type.CStr()); ladder != LadderAction::kNone) {
    LadderActionCommand(state, *entity, ladder, a);
    return result;
  }
  if (const UIActionType getIn = GetInActionNamed(type.CStr()); getIn != ATNone) {
    if (a.Size() > 2) {
      state.SetError(EvalDim, {Count(a.Size()), Count(2)});
      return result;
    }
    if (EntityAI* vehicle = EntityOf(a[1])) entity->StartUIAction(ActionBasic(getIn, vehicle), entity->EffectiveCommanderBrain());
    return result;
  }
  const bool heal = CompareNoCase(type.CStr(), "HealSoldier") == 0;
  const bool firstAid = CompareNoCase(type.CStr(), "FirstAid") == 0;
  if (!heal && !firstAid) return result;
  // Both are plain actions: they take no parameters.
  if (a.Size() > 2) {
    state.SetError(EvalDim, {Count(a.Size()), Count(2)});
    return result;
  }
  if (Person* medic = DynCast<Person>(entity)) medic->PerformHealingAction(DynCast<Person>(GetObjectFromValue(a[1])), firstAid);
  return result;
}

// nearestBuilding obj: the nearest building (an object with a path graph) whose centre lies
// within 50 m of the object; objNull when there is none.
GameValue& NearestBuildingCommand(GameValue& result, GameState&, const GameValue& arg) {
  const Object* from = GetObjectFromValue(arg);
  Landscape* land = TheLandscape;
  if (!from || !land) return result = CreateGameObject(nullptr);
  constexpr float kReach = 50.0f;
  const Vector3 at = from->Position();
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  land->GetObjectGridRange(at, at, kReach, x0, z0, x1, z1);
  Object* nearest = nullptr;
  float best = kReach * kReach;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListUsed objects = land->UseObjects(x, z, 0);
      for (int i = 0; i < objects.Size(); i++) {
        Object* object = objects[i];
        if (!dynamic_cast<const IPaths*>(object)) continue;
        const float d2 = (object->Position() - at).SquareSize();
        if (d2 < best) {
          best = d2;
          nearest = object;
        }
      }
    }
  }
  return result = CreateGameObject(nearest);
}

constexpr int kMoveOperatorPriority = 4;

struct MoveCommand {
  const char* name;
  OperatorHandler handler;
  const char* right;
  const char* description;
  const char* example;
};

const MoveCommand kMoveCommands[] = {
    {"playMove", PlayMoveCommand, "moveName",
     "When used on a person, a smooth transition to the given move is initiated, after the moves queued before it.",
     "soldierOne playMove \"Stand\""},
    {"playMoveNow", PlayMoveNowCommand, "moveName",
     "When used on a person, a smooth transition to the given move is initiated at once; moves queued before "
     "are dropped.",
     "soldierOne playMoveNow \"Stand\""},
    {"switchMove", SwitchMoveCommand, "moveName",
     "When used on a person, the given move is started immediately (there is no transition).",
     "soldierOne switchMove \"Stand\""},
    {"playAction", PlayActionCommand, "action",
     "When used on a person, a smooth transition to the move of the given action is initiated.",
     "soldierOne playAction \"SitDown\""},
    {"playActionNow", PlayActionNowCommand, "action",
     "When used on a person, a smooth transition to the move of the given action is initiated at once.",
     "soldierOne playActionNow \"SitDown\""},
    {"switchAction", SwitchActionCommand, "action",
     "When used on a person, the move of the given action is started immediately (there is no transition).",
     "soldierOne switchAction \"SitDown\""},
    {"playGesture", PlayGestureCommand, "moveName",
     "When used on a person, the given gesture is played on the upper body.", "soldierOne playGesture \"Wave\""},
    {"switchGesture", SwitchGestureCommand, "moveName",
     "When used on a person, the given gesture is started immediately (there is no transition).",
     "soldierOne switchGesture \"Wave\""},
};

}  // namespace

void RegisterMoveCommands(GameState& state) {
  if (state.FindOperator("playmove")) return;
  for (const MoveCommand& command : kMoveCommands) {
    state.NewOperator(OperatorCommandRecord(NOTHING, command.name, kMoveOperatorPriority, command.handler, OBJECT,
                                            STRING, "soldier", command.right, command.description,
                                            command.example));
  }
  state.NewOperator(OperatorCommandRecord(NOTHING, "action", kMoveOperatorPriority, ActionCommand, OBJECT, ARRAY,
                                          "unit", "[type, target, ...]",
                                          "Makes the unit perform a built-in action (of them \"HealSoldier\", "
                                          "\"FirstAid\", the gear actions with the item's name and the ladder actions are performed).",
                                          "soldierOne action [\"HealSoldier\", soldierTwo]"));
  state.NewFunction(FunctionCommandRecord(OBJECT, "nearestBuilding", NearestBuildingCommand, OBJECT, "obj",
                                          "The nearest building (an object with a path graph) within 50 m of the "
                                          "object; objNull when there is none.",
                                          "nearestBuilding player"));
}
