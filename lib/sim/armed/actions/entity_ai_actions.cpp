// The actions an armed entity offers to a unit and performs for it: the script-added actions,
// the type's own "UserActions" and the lights; and the reset of an entity to its made state.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/types/game_type.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

// First aid reaches a soldier within sqrt 6 m; an engineer mends a vehicle worse than 0.7.
constexpr float kFirstAidDistance2 = 6.0f;
constexpr float kRepairVehicleDamage = 0.7f;

// The type-defined action of that name (case-insensitive); -1 for none.
int FindTypeAction(const EntityAIType* type, const char* name) {
  if (!type || !name) return -1;
  for (int i = 0; i < type->_userActions.Size(); i++) {
    if (CompareNoCase(type->_userActions[i].name.CStr(), name) == 0) return i;
  }
  return -1;
}

// Runs (or evaluates as a condition) a text of the type's actions with `this` = the entity in
// a fresh variable space of the mission namespace.
bool RunWithThis(EntityAI& entity, const RStringCT& text, bool condition) {
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  space.VarSetHere("this", GEntityServices().ObjectScriptValue(&entity), true);
  bool result = true;
  if (condition) {
    result = state.EvaluateMultipleBool(text.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  } else {
    state.Execute(text.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  }
  state.EndContext();
  return result;
}

// A script-added action's condition with _this = the person and _target = the entity.
bool ScriptActionConditionHolds(EntityAI& entity, Entity* person, const RStringCT& condition) {
  if (condition.IsEmpty()) return true;
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  space.VarSetHere("_this", GEntityServices().ObjectScriptValue(person), true);
  space.VarSetHere("_target", GEntityServices().ObjectScriptValue(&entity), true);
  const bool result = state.EvaluateMultipleBool(condition.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  state.EndContext();
  return result;
}

// The first cargo entry of that class name (without case), null for none.
template <class Item>
Item* FindCargoItemByName(const std::vector<Ref<Item>>& cargo, const char* name) {
  for (const Ref<Item>& item : cargo) {
    if (item && CompareNoCase(item->GetName().CStr(), name) == 0) return item.GetRef();
  }
  return nullptr;
}

bool HasSqfExtension(const char* name) {
  const size_t n = std::char_traits<char>::length(name);
  return n >= 4 && CompareNoCase(name + n - 4, ".sqf") == 0;
}

}  // namespace

int EntityAI::AddAction(const RStringCT& title, const RStringCT& script, const GameValue& arguments, float priority,
                        bool showWindow, bool hideOnUse, int shortcut, const RStringCT& condition) {
  auto entry = std::make_unique<ScriptAction>();
  entry->id = nextActionId_++;
  entry->title = title;
  entry->script = script;
  entry->arguments = arguments;
  entry->priority = priority;
  entry->showWindow = showWindow;
  entry->hideOnUse = hideOnUse;
  entry->shortcut = shortcut;
  entry->condition = condition;
  const int id = entry->id;
  scriptActions_.push_back(std::move(entry));
  return id;
}

void EntityAI::RemoveAction(int id) {
  std::erase_if(scriptActions_, [id](const std::unique_ptr<ScriptAction>& a) { return a->id == id; });
}

const ScriptAction* EntityAI::FindScriptAction(int id) const {
  for (const auto& a : scriptActions_) {
    if (a->id == id) return a.get();
  }
  return nullptr;
}

void EntityAI::ResetStatus() {
  const EntityAIType* type = GetAIType();
  if (type && type->IsSupplier()) {
    supply_ = new Supply(*type, true);
    weaponCargo_.clear();
    magazineCargo_.clear();
    // Every machine resets its own copy: nothing is sent.
    for (const auto& entry : type->_transportWeapons) AddWeaponCargo(entry.item.GetRef(), entry.count, true);
    for (const auto& entry : type->_transportMagazines) AddMagazineCargo(entry.item.GetRef(), entry.count, true);
  }
  SetIsDead(false);
  SetDeathTime(Time(Time::kMax));
  for (int kind = 0; kind < NEntityEvent; kind++) RemoveAllEventHandlers(kind);
  for (int kind = 0; kind < kMPEventKinds; kind++) RemoveAllMPEventHandlers(kind);
  scriptActions_.clear();
  Entity::ResetStatus();
}

Vector3 EntityAI::ActionReferencePosition() const { return Position(); }

bool EntityAI::HasSwitchableLights() const {
  const EntityAIType* type = GetAIType();
  return type && type->_aggReflectors.Size() > 0;
}

void EntityAI::RunUserActionStatement(const char* name) {
  const int i = FindTypeAction(GetAIType(), name);
  if (i >= 0) RunWithThis(*this, GetAIType()->_userActions[i].statement, false);
}

bool EntityAI::CheckUserActionCondition(const char* name) {
  const int i = FindTypeAction(GetAIType(), name);
  return i < 0 || RunWithThis(*this, GetAIType()->_userActions[i].condition, true);
}

void EntityAI::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  if (!unit) return;
  Entity* person = unit->GetPerson();
  Entity* vehicle = unit->GetVehicle();
  if (!person || !vehicle) return;
  // 1. Script-added actions: another entity's only when it lies ahead of the person within 10 m.
  if (!scriptActions_.empty()) {
    bool near = !forPlayer || vehicle == this;
    if (!near) {
      const Vector3 local = person->GetVisualState()->GetInvTransform().TransformPoint(Position());
      near = local.z > 0.0f && (Position() - person->Position()).SquareSize() < 100.0f;
    }
    if (near) {
      // The list may change while conditions run: walk a copy of the identifiers.
      std::vector<int> ids;
      for (const auto& a : scriptActions_) ids.push_back(a->id);
      for (const int id : ids) {
        const ScriptAction* a = FindScriptAction(id);
        if (!a || !ScriptActionConditionHolds(*this, person, a->condition)) continue;
        a = FindScriptAction(id);
        if (!a) continue;
        UIAction& entry = actions.Add(new ActionIndex(ATUser, this, a->id));
        entry.priority = a->priority - static_cast<float>(a->id) * 0.001f;
        entry.showWindow = a->showWindow;
        entry.hideOnUse = a->hideOnUse;
        entry.shortcut = a->shortcut;
      }
    }
  }
  // 2. The type's own actions, within each one's radius of the acting vehicle.
  const EntityAIType* type = GetAIType();
  if (type && type->_userActions.Size() > 0) {
    const EntityAI* actor = DynCast<EntityAI>(vehicle);
    const Vector3 reference =
        GetVisualState()->GetInvTransform().TransformPoint(actor ? actor->ActionReferencePosition() : vehicle->Position());
    for (int i = 0; i < type->_userActions.Size(); i++) {
      const UserActionConfig& config = type->_userActions[i];
      if (!forPlayer && config.onlyForPlayer) continue;
      if (forPlayer && (reference - config.position).SquareSize() > config.radius * config.radius) continue;
      if (!RunWithThis(*this, config.condition, true)) continue;
      UIAction& entry = actions.Add(new ActionIndex(ATUserType, this, i));
      entry.position = GetVisualState()->Transform().TransformPoint(config.position);
      entry.priority = config.priority - static_cast<float>(i) * 0.001f;
      entry.showWindow = config.showWindow;
      entry.hideOnUse = config.hideOnUse;
      entry.shortcut = config.shortcut;
    }
  }
  // 3. Lights, for the commander of this entity.
  if (vehicle == this && EffectiveCommanderBrain() == unit && !IsUnitInCargo(unit) && unit->IsAlive() &&
      HasSwitchableLights()) {
    if (GetPilotLight()) {
      actions.Add(new ActionBasic(ATLightOff, this));
    } else if (GEntityServices().SceneDarkness() > 0.0f) {
      actions.Add(new ActionBasic(ATLightOn, this));
    }
  }
  // 4. Nothing more for a dead entity.
  if (GetIsDead()) return;
  // 5. What a supplier hands out, to anyone not of an enemy side.
  if (supply_.NotNull()) supply_->GetActions(*this, unit, actions, forPlayer);
  // 6. A bag, to a soldier on foot within reach who can carry one.
  const EntityType* entityType = GetEntityType();
  auto* carrier = dynamic_cast<EntityAIFull*>(person);
  if (entityType && entityType->IsBackpack() && carrier && vehicle == person && carrier->CanCarryBackpack() &&
      !carrier->IsActionBusy("TakeBag", this) && Supply::IsInRange(*this, *carrier, forPlayer)) {
    actions.Add(new ActionBasic(ATTakeBag, this)).position = Supply::SupplyPoint(*this);
  }
  // 6-7. Putting a weapon together from two bags, taking one apart.
  AddAssemblyActions(actions, unit, forPlayer);
  auto* actor = DynCast<EntityAI>(vehicle);
  if (!actor) return;
  const EntityAIType* actorType = actor->GetAIType();
  const bool onFoot = vehicle == person;
  // 8. Treatment of a living soldier on foot: by a medic, when he needs it; else first aid to
  // an unconscious one close by.
  const AIBrain* commander = CommanderUnit();
  if (commander && commander->IsAlive() && (!forPlayer || actor->IsLocal()) && GetInVehicle() == 0 && onFoot) {
    const bool reach = actor == this || Supply::IsInRange(*this, *actor, forPlayer);
    if (reach && actorType && actorType->_attendant) {
      if (NeedsHealing() > 0.0f) actions.Add(new ActionBasic(ATHealSoldier, this)).position = Position();
    } else if (commander->GetLifeState() == AIBrain::kLifeUnconscious &&
               (!forPlayer || (Position() - person->Position()).SquareSize() < kFirstAidDistance2)) {
      actions.Add(new ActionBasic(ATFirstAid, this)).position = Position();
    }
  }
  // 9. An engineer on foot mends a badly damaged vehicle.
  if (IsTransport() && actor->IsLocal() && onFoot && actorType && actorType->_engineer &&
      GetTotalDamage() > kRepairVehicleDamage && Supply::IsInRange(*this, *actor, forPlayer)) {
    actions.Add(new ActionBasic(ATRepairVehicle, this)).position = Position();
  }
}

void EntityAI::SimulateSupply(float deltaT) {
  if (supply_.NotNull()) supply_->Simulate(*this, deltaT);
}

bool EntityAI::SetSupplying(EntityAI* target, const Action& action) {
  if (supply_.IsNull() || !target) return false;
  const EntityAI* reserved = supply_->GetReserved();
  const AIBrain* commander = target->CommanderUnit();
  if (reserved && reserved != target && !(commander && commander->IsPlayer())) return false;
  if (!target->IsLocal()) {
    ReportMessage("Remote entity want to supply: %s", target->GetDebugName().CStr());
    return false;
  }
  supply_->SetSupplying(target, action.Clone());
  return true;
}

bool EntityAI::GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) {
  switch (action.GetType()) {
  case ATUser: {
    const ScriptAction* a = FindScriptAction(static_cast<const ActionIndex&>(action).GetIndex());
    if (!a) return false;
    arguments.push_back(a->title);
    return true;
  }
  case ATUserType: {
    const EntityAIType* type = GetAIType();
    const int i = static_cast<const ActionIndex&>(action).GetIndex();
    if (!type || i < 0 || i >= type->_userActions.Size()) return false;
    arguments.push_back(type->_userActions[i].displayName);
    arguments.push_back(type->_userActions[i].displayNameDefault);
    return true;
  }
  case ATTakeWeapon:
  case ATTakeDropWeapon: {
    const RStringCT& name = static_cast<const ActionWeapon&>(action).GetWeapon();
    WeaponType* weapon = FindCargoItemByName(weaponCargo_, name.CStr());
    bool given = weapon != nullptr;
    if (!given) {
      weapon = WeaponTypes().Peek(name.CStr());
      auto* self = dynamic_cast<EntityAIFull*>(this);
      given = weapon && self && self->FindWeapon(weapon);
    }
    std::vector<Ref<WeaponType>> drop;
    const auto* person = unit ? dynamic_cast<const EntityAIFull*>(unit->GetPerson()) : nullptr;
    if (!given || (person && !person->CanTakeWeapon(weapon, drop))) {
      // The weapon's address in 32 bits: the text keeps its shape on every machine.
      ReportMessage("Action %s - bad weapon 0x%x %s", UIActionTypeName(action.GetType()),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(weapon)), name.CStr());
      return false;
    }
    arguments.push_back(weapon->displayName);
    if (action.GetType() == ATTakeDropWeapon) {
      std::string list;
      for (const Ref<WeaponType>& w : drop) {
        if (!list.empty()) list += ", ";
        list += w->displayName.CStr();
      }
      arguments.push_back(RStringCT(list.c_str()));
    }
    return true;
  }
  case ATTakeMagazine:
  case ATTakeDropMagazine: {
    const RStringCT& name = static_cast<const ActionMagazineType&>(action).GetMagazineType();
    MagazineType* type = nullptr;
    for (const Ref<Magazine>& m : magazineCargo_) {
      if (m && m->GetAmmo() > 0 && CompareNoCase(m->GetType()->GetName().CStr(), name.CStr()) == 0) type = m->GetType();
    }
    bool held = type != nullptr;
    if (!held) {
      type = MagazineTypes().Peek(name.CStr());
      auto* self = dynamic_cast<EntityAIFull*>(this);
      held = type && self && self->FindMagazineByType(name.CStr()) != nullptr;
    }
    std::vector<Ref<Magazine>> drop;
    const auto* person = unit ? dynamic_cast<const EntityAIFull*>(unit->GetPerson()) : nullptr;
    if (!held || (person && !person->CanTakeMagazine(type, drop))) {
      ReportMessage("Action %s - bad magazine 0x%x %s", UIActionTypeName(action.GetType()),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(type)), name.CStr());
      return false;
    }
    arguments.push_back(type->displayName);
    if (action.GetType() == ATTakeDropMagazine) {
      std::vector<RStringCT> names;
      for (const Ref<Magazine>& m : drop) {
        if (m && m->GetAmmo() > 0 && m->GetType() != type) names.push_back(m->GetType()->displayName);
      }
      arguments.push_back(RStringCT(GroupedDisplayNames(names).c_str()));
    }
    return true;
  }
  case ATLightOn:
  case ATLightOff:
  case ATHeal:
  case ATRepair:
  case ATRefuel:
  case ATRearm:
  case ATTakeBag:
  case ATHealSoldier:
  case ATFirstAid:
  case ATRepairVehicle:
  case ATDisAssemble:
  case ATGear:
  case ATOpenBag:
    return true;
  case ATAssemble:
    if (const auto* named = dynamic_cast<const ActionWeapon*>(&action)) arguments.push_back(named->GetWeapon());
    return true;
  default:
    ReportMessage("Unknown action %s", UIActionTypeName(action.GetType()) ? UIActionTypeName(action.GetType()) : "");
    return false;
  }
}

std::string EntityAI::ActionMenuText(const Action& action, AIBrain* unit) {
  std::vector<RStringCT> arguments;
  if (!GetActionText(arguments, action, unit)) return std::string();
  return FormatActionText(GetUIActionDefaults(action.GetType()).text.CStr(), arguments);
}

void EntityAI::AskRemoteContainer(const Action& action, EntityAIFull* person) {
  if (!person || !person->IsLocal()) return;
  const UIActionType kind = action.GetType();
  if (kind == ATTakeWeapon || kind == ATTakeDropWeapon) {
    const Ref<WeaponType> weapon = WeaponTypes().Find(static_cast<const ActionWeapon&>(action).GetWeapon().CStr());
    if (weapon) AskWeapon(this, person, weapon.GetRef(), 0, false);
  } else if (kind == ATTakeMagazine || kind == ATTakeDropMagazine) {
    const Ref<MagazineType> type =
        MagazineTypes().Find(static_cast<const ActionMagazineType&>(action).GetMagazineType().CStr());
    if (type) AskMagazine(this, person, type.GetRef(), false);
  } else if (kind == ATAddBag) {
    const auto* named = dynamic_cast<const ActionWeapon*>(&action);
    if (named && !named->GetWeapon().IsEmpty()) AskBackpack(this, person, named->GetWeapon().CStr());
  } else if (kind == ATDropWeapon || kind == ATPutWeapon) {
    // What the soldier puts in leaves him here and is sent to the container's owner.
    const auto& put = static_cast<const ActionWeapon&>(action);
    Supply::PutWeapon(*this, *person, put.GetWeapon().CStr(), put.UseBackpack());
  } else if (kind == ATDropMagazine || kind == ATPutMagazine) {
    const auto& put = static_cast<const ActionMagazineType&>(action);
    Supply::PutMagazine(*this, *person, put.GetMagazineType().CStr(), put.UseBackpack());
  } else if (kind == ATDropBag) {
    // His bag of the class (any, for an empty name).
    const auto* named = dynamic_cast<const ActionWeapon*>(&action);
    const Ref<Entity> bag = person->GetWeapons().backpack;
    const EntityType* bagType = bag ? bag->GetEntityType() : nullptr;
    if (!bagType || bag.GetRef() == this) return;
    if (named && !named->GetWeapon().IsEmpty() && CompareNoCase(named->GetWeapon().CStr(), bagType->GetName().CStr()) != 0) {
      return;
    }
    person->GetWeapons().backpack = nullptr;
    if (GArmedViewServices().PlayerPerson() == person) GArmedViewServices().PlayerWeaponsChanged();
    bag->SetCarrier(this);
    ReturnBackpack(this, bag.GetRef());
  }
}

void EntityAI::StartUIAction(const Action& action, AIBrain* unit) {
  if (EntityAI* target = action.GetTarget()) target->PerformAction(action, unit);
}

void EntityAI::PerformAction(const Action& action, AIBrain* unit) {
  switch (action.GetType()) {
  case ATLightOn:
  case ATLightOff: {
    const bool on = action.GetType() == ATLightOn;
    SetPilotLight(on);
    if (!IsLocal()) {
      if (INetworkManager* network = GetNetworkManager()) network->AskForPilotLight(this, on);
    }
    return;
  }
  case ATUser: {
    const ScriptAction* a = FindScriptAction(static_cast<const ActionIndex&>(action).GetIndex());
    if (!a || a->script.IsEmpty()) return;
    Entity* person = unit ? unit->GetPerson() : nullptr;
    GameArrayType args;
    args.Add(GEntityServices().ObjectScriptValue(this));
    args.Add(GEntityServices().ObjectScriptValue(person));
    args.Add(GameValue(static_cast<float>(a->id)));
    args.Add(a->arguments);
    const char* script = a->script.CStr();
    if (HasSqfExtension(script)) {
      // Found through the shell's script lookup, which refuses names that leave the mission's,
      // campaign's and global script folders.
      const RStringCT file = GScriptFileFunctions->FindScript(a->script);
      if (!file.IsEmpty()) GEntityServices().StartScriptFile(file.CStr(), GameValue(args), true);
    } else {
      GEntityServices().StartScriptFile(script, GameValue(args), false);
    }
    return;
  }
  case ATHeal:
  case ATRepair:
  case ATRefuel:
  case ATRearm: {
    // The acting unit's vehicle is served by this supplier.
    if (EntityAI* vehicle = unit ? DynCast<EntityAI>(unit->GetVehicle()) : nullptr) SetSupplying(vehicle, action);
    return;
  }
  case ATUserType: {
    const EntityAIType* type = GetAIType();
    const int i = static_cast<const ActionIndex&>(action).GetIndex();
    if (type && i >= 0 && i < type->_userActions.Size()) RunWithThis(*this, type->_userActions[i].statement, false);
    return;
  }
  case ATTakeBag: {
    if (auto* person = unit ? dynamic_cast<EntityAIFull*>(unit->GetPerson()) : nullptr) person->TakeBag(this);
    return;
  }
  case ATHealSoldier:
  case ATRepairVehicle: {
    // The acting unit's vehicle (the medic, the engineer) serves this entity.
    auto* vehicle = unit ? DynCast<EntityAI>(unit->GetVehicle()) : nullptr;
    if (vehicle && !vehicle->IsActionBusy(UIActionTypeName(action.GetType()), this)) {
      vehicle->SetSupplying(this, action);
    }
    return;
  }
  case ATFirstAid:
    // The treating soldier's own move does the work.
    return;
  case ATAssemble:
    PerformAssemble(unit);
    return;
  case ATDisAssemble:
    PerformDisassemble(unit);
    return;
  case ATTakeWeapon:
  case ATTakeDropWeapon:
  case ATTakeMagazine:
  case ATTakeDropMagazine:
  case ATDropWeapon:
  case ATPutWeapon:
  case ATDropMagazine:
  case ATPutMagazine:
  case ATDropBag:
  case ATPutBag:
  case ATAddBag: {
    // The acting person is served by this supplier.
    auto* person = unit ? dynamic_cast<EntityAI*>(unit->GetPerson()) : nullptr;
    const UIActionType kind = action.GetType();
    if (!IsLocal() && kind != ATPutBag) {
      // A container kept by another machine: its owner is asked to hand the item over, or is
      // sent what the soldier puts in.
      AskRemoteContainer(action, DynCast<EntityAIFull>(person));
      return;
    }
    if (person && !person->IsActionBusy(UIActionTypeName(action.GetType()), this)) SetSupplying(person, action);
    return;
  }
  case ATGear:
  case ATOpenBag:
    // The unit looks into this entity's gear (a unit on foot gets here once his gear move
    // reached its point; a unit in a vehicle at once).
    GArmedViewServices().OpenGearDisplay(unit, this, false);
    return;
  default: {
    const EntityAI* target = action.GetTarget();
    const EntityType* type = GetEntityType();
    ReportMessage("%s (%s): Unknown action %s, target %s", GetDebugName().CStr(), type ? type->GetName().CStr() : "",
                  UIActionTypeName(action.GetType()) ? UIActionTypeName(action.GetType()) : "",
                  target ? target->GetDebugName().CStr() : "<null>");
    return;
  }
  }
}
