#pragma once

// User actions: what a unit can do with an entity near it or the vehicle it sits in. The
// action types and their names (the names key the classes of "CfgActions" and are part of the
// network catalogue's compact encodings, so the numbering never changes), the action records
// entities offer and perform, the menu entries that wrap them and the menu defaults of each
// type read from "CfgActions".
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class EntityAI;
class Entity;
class MuzzleType;
class WeaponType;
class Object;
class ParamEntry;

// clang-format off
enum UIActionType : int32_t {
  ATNone, ATGetInCommander, ATGetInDriver, ATGetInPilot, ATGetInGunner, ATGetInCargo, ATGetInTurret, ATHeal, ATRepair, ATRefuel, ATRearm, ATGetOut, ATLightOn, ATLightOff, ATEngineOn, ATEngineOff, ATSwitchWeapon, ATHideWeapon, ATSwitchMagazine, ATUseWeapon, ATLoadMagazine, ATLoadOtherMagazine, ATLoadEmptyMagazine, ATTakeWeapon, ATTakeDropWeapon, ATTakeMagazine, ATTakeDropMagazine, ATTakeFlag, ATReturnFlag, ATTurnIn, ATTurnOut, ATWeaponInHand, ATWeaponOnBack, ATSitDown, ATLand, ATCancelLand, ATEject, ATMoveToDriver, ATMoveToPilot, ATMoveToGunner, ATMoveToCommander, ATMoveToCargo, ATMoveToTurret, ATHideBody, ATTouchOff, ATStartTimer, ATSetTimer, ATDeactivate, ATNVGoggles, ATNVGogglesOff, ATManualFire, ATManualFireCancel, ATAutoHover, ATAutoHoverCancel, ATStrokeFist, ATStrokeGun, ATLadderUp, ATLadderDown, ATLadderOnDown, ATLadderOnUp, ATLadderOff, ATFireInflame, ATFirePutDown, ATLandGear, ATLandGearUp, ATFlapsDown, ATFlapsUp, ATSalute, ATScudLaunch, ATScudStart, ATScudCancel, ATUser, ATDropWeapon, ATPutWeapon, ATDropMagazine, ATPutMagazine, ATUserType, ATHandGunOn, ATHandGunOnStand, ATHandGunOff, ATHandGunOffStand, ATTakeMine, ATDeactivateMine, ATUseMagazine, ATIngameMenu, ATCancelTakeFlag, ATCancelAction, ATMarkEntity, ATMarkWeapon, ATTeamSwitch, ATGear, ATHealSoldier, ATSurrender, ATGetOver, ATFirstAid, ATOpenBag, ATTakeBag, ATDropBag, ATPutBag, ATAddBag, ATAssemble, ATDisAssemble, ATIRLaserOn, ATIRLaserOff, ATGunLightOn, ATGunLightOff, ATArtilleryComputer, ATRepairVehicle, ATTalk, ATTell, 
  NUIActionType
};
// clang-format on
static_assert(NUIActionType == 110, "the action types are a wire format");

// The names of the types in value order.
extern const char* const UIActionTypeNames[NUIActionType];
// The name of a type; null outside the table.
const char* UIActionTypeName(int type);
// The type of a name (case-insensitive); -1 for none.
int UIActionTypeByName(const char* name);

// One action a unit can perform on a target entity. Records are compared by class, type, target
// and parameters; a clone copies them all.
class Action : public RemoveLLinks {
public:
  Action(UIActionType type, EntityAI* target);
  ~Action() override;
  UIActionType GetType() const { return type_; }
  EntityAI* GetTarget() const;
  virtual bool IsEqualTo(const Action& other) const;
  virtual Action* Clone() const = 0;
  // Finished; and chosen by the player in the menu or by a shortcut (set by whoever hands the
  // action on). Both false when built.
  bool processed = false;
  bool fromGUI = false;

protected:
  bool SameKind(const Action& other) const;

private:
  UIActionType type_;
  SoftLink<EntityAI> target_;
};

class ActionBasic : public Action {
public:
  using Action::Action;
  Action* Clone() const override { return new ActionBasic(*this); }
};

// The identifier of a script-added action, or the index of a type-defined one.
class ActionIndex : public Action {
public:
  ActionIndex(UIActionType type, EntityAI* target, int index) : Action(type, target), index_(index) {}
  int GetIndex() const { return index_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionIndex(*this); }

private:
  int32_t index_;
};

class ActionObject : public Action {
public:
  ActionObject(UIActionType type, EntityAI* target, Object* object);
  Object* GetObject() const { return object_.GetRef(); }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionObject(*this); }

private:
  Ref<Object> object_;
};

// A weapon type (or, for "Assemble", the assembled weapon) by name.
class ActionWeapon : public Action {
public:
  ActionWeapon(UIActionType type, EntityAI* target, const RStringCT& weapon, bool useBackpack = false)
      : Action(type, target), weapon_(weapon), useBackpack_(useBackpack) {}
  const RStringCT& GetWeapon() const { return weapon_; }
  bool UseBackpack() const { return useBackpack_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionWeapon(*this); }

private:
  RStringCT weapon_;
  bool useBackpack_;
};

class ActionMagazineType : public Action {
public:
  ActionMagazineType(UIActionType type, EntityAI* target, const RStringCT& magazine, bool useBackpack = false)
      : Action(type, target), magazine_(magazine), useBackpack_(useBackpack) {}
  const RStringCT& GetMagazineType() const { return magazine_; }
  bool UseBackpack() const { return useBackpack_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionMagazineType(*this); }

private:
  RStringCT magazine_;
  bool useBackpack_;
};

// The acting gunner and a weapon slot (-1 none).
class ActionWeaponIndex : public Action {
public:
  ActionWeaponIndex(UIActionType type, EntityAI* target, Entity* gunner, int slot);
  Entity* GetGunner() const;
  int GetSlot() const { return slot_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionWeaponIndex(*this); }

private:
  Ref<Entity> gunner_;
  int32_t slot_;
};

// The acting gunner and a magazine by its network identity.
class ActionMagazine : public Action {
public:
  ActionMagazine(UIActionType type, EntityAI* target, Entity* gunner, int creator, int id);
  Entity* GetGunner() const;
  int GetCreator() const { return creator_; }
  int GetMagazineId() const { return id_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionMagazine(*this); }

private:
  Ref<Entity> gunner_;
  int32_t creator_, id_;
};

// A magazine to load into a weapon's muzzle (the muzzle's type names it).
class ActionMagazineAndMuzzle : public ActionMagazine {
public:
  ActionMagazineAndMuzzle(UIActionType type, EntityAI* target, Entity* gunner, int creator, int id, WeaponType* weapon,
                          MuzzleType* muzzle);
  ~ActionMagazineAndMuzzle() override;
  WeaponType* GetWeapon() const { return weapon_.GetRef(); }
  MuzzleType* GetMuzzle() const { return muzzle_.GetRef(); }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override;

private:
  Ref<WeaponType> weapon_;
  Ref<MuzzleType> muzzle_;
};

class ActionLadder : public Action {
public:
  ActionLadder(UIActionType type, EntityAI* target, int ladder) : Action(type, target), ladder_(ladder) {}
  int GetLadder() const { return ladder_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionLadder(*this); }

private:
  int32_t ladder_;
};

class ActionLadderPos : public ActionLadder {
public:
  ActionLadderPos(UIActionType type, EntityAI* target, int ladder, int position)
      : ActionLadder(type, target, ladder), position_(position) {}
  int GetPosition() const { return position_; }
  bool IsEqualTo(const Action& other) const override;
  Action* Clone() const override { return new ActionLadderPos(*this); }

private:
  int32_t position_;
};

// The menu defaults of one action type ("CfgActions" class of the type's name) and its text.
struct UIActionTypeDefaults {
  float priority = 0.0f;
  bool show = true;
  bool showWindow = false;
  bool hideOnUse = true;
  int shortcut = -1;  // an input action, -1 none
  RStringCT text;
};

// The defaults of every type, as read last by LoadUIActionDefaults (all plain before).
const UIActionTypeDefaults& GetUIActionDefaults(int type);
// Reads the classes of "CfgActions" named after the types; a type without a class keeps the
// plain defaults. Keys: "priority", "show", "showWindow", "hideOnUse", "shortcut" (an input
// action name), "text".
void LoadUIActionDefaults(const ParamEntry& cfgActions);
// Back to the plain defaults (tests).
void ResetUIActionDefaults();

// A menu entry: the action, where it is shown (all three coordinates -FLT_MAX for nowhere in
// particular), its priority and flags, its shortcut and when it was made.
struct UIAction {
  Ref<Action> action;
  Vector3 position{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  float priority = 0.0f;
  bool show = true;
  bool showWindow = false;
  bool hideOnUse = true;
  bool highlighted = false;
  int shortcut = -1;
  Time created;
  bool HasPosition() const { return position.x != -3.4028235e38f || position.y != -3.4028235e38f || position.z != -3.4028235e38f; }
};

// The actions offered to one unit, in the order the entities added them.
class UIActions {
public:
  // Appends an entry for the action with its type's defaults; the caller may change it.
  UIAction& Add(Action* action);
  int Size() const { return static_cast<int>(items_.size()); }
  UIAction& operator[](int i) { return items_[i]; }
  const UIAction& operator[](int i) const { return items_[i]; }
  // The first entry of the type (null when none), for the menu and its tests.
  const UIAction* Find(UIActionType type) const;
  void Clear() { items_.clear(); }

private:
  std::vector<UIAction> items_;
};

// Display names grouped by name in first-seen order: a name seen once stands alone, a name
// seen n times reads "n x name"; groups joined with ", ".
std::string GroupedDisplayNames(const std::vector<RStringCT>& names);

// A text with "%1", "%2", ... replaced by the arguments (a missing argument reads empty).
std::string FormatActionText(const char* text, const std::vector<RStringCT>& arguments);
