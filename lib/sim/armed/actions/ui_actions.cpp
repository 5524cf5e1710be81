/*
 * Turns action type numbers into names and back, compares and copies action records, and builds
 * the menu entries and texts that present them. One numbering ties this together: a type's value
 * indexes the name table, and the same index selects its row in a single shared table of menu
 * defaults. Loading fills that table from the config classes carrying those names, and adding a
 * menu entry copies the row into it, so defaults loaded later do not reach entries already made.
 * Comparison of records starts in one shared check of class, type and target, after which the
 * subclasses with parameters compare their own.
 */
#include "sim/armed/actions/ui_actions.hpp"

#include <cstdio>
#include <typeinfo>
#include <utility>

#include "app/input/user_action.hpp"
#include "config/tree/param_entry.hpp"
#include "sim/armed/entity_ai.hpp"

// clang-format off
const char* const UIActionTypeNames[NUIActionType] = {
  "None", "GetInCommander", "GetInDriver", "GetInPilot", "GetInGunner", "GetInCargo", "GetInTurret", "Heal", "Repair", "Refuel", "Rearm", "GetOut", "LightOn", "LightOff", "EngineOn", "EngineOff", "SwitchWeapon", "HideWeapon", "SwitchMagazine", "UseWeapon", "LoadMagazine", "LoadOtherMagazine", "LoadEmptyMagazine", "TakeWeapon", "TakeDropWeapon", "TakeMagazine", "TakeDropMagazine", "TakeFlag", "ReturnFlag", "TurnIn", "TurnOut", "WeaponInHand", "WeaponOnBack", "SitDown", "Land", "CancelLand", "Eject", "MoveToDriver", "MoveToPilot", "MoveToGunner", "MoveToCommander", "MoveToCargo", "MoveToTurret", "HideBody", "TouchOff", "StartTimer", "SetTimer", "Deactivate", "NVGoggles", "NVGogglesOff", "ManualFire", "ManualFireCancel", "AutoHover", "AutoHoverCancel", "StrokeFist", "StrokeGun", "LadderUp", "LadderDown", "LadderOnDown", "LadderOnUp", "LadderOff", "FireInflame", "FirePutDown", "LandGear", "LandGearUp", "FlapsDown", "FlapsUp", "Salute", "ScudLaunch", "ScudStart", "ScudCancel", "User", "DropWeapon", "PutWeapon", "DropMagazine", "PutMagazine", "UserType", "HandGunOn", "HandGunOnStand", "HandGunOff", "HandGunOffStand", "TakeMine", "DeactivateMine", "UseMagazine", "IngameMenu", "CancelTakeFlag", "CancelAction", "MarkEntity", "MarkWeapon", "TeamSwitch", "Gear", "HealSoldier", "Surrender", "GetOver", "FirstAid", "OpenBag", "TakeBag", "DropBag", "PutBag", "AddBag", "Assemble", "DisAssemble", "IRLaserOn", "IRLaserOff", "GunLightOn", "GunLightOff", "ArtilleryComputer", "RepairVehicle", "Talk", "Tell", 
};
// clang-format on

const char* UIActionTypeName(int type) { return type >= 0 && type < NUIActionType ? UIActionTypeNames[type] : nullptr; }

// The result is the position of the match in the table, so "getindriver" gives 2. "None" gives 0,
// which is a real match, so callers have to test for a negative result and not for zero.
int UIActionTypeByName(const char* name) {
  if (!name) return -1;
  // The array's length comes from the enum, so an enumerator added without a name would leave a
  // null pointer at the end for this loop to compare.
  for (int i = 0; i < NUIActionType; i++) {
    if (CompareNoCase(name, UIActionTypeNames[i]) == 0) return i;
  }
  return -1;
}

// ---- Action records

Action::Action(UIActionType type, EntityAI* target) : type_(type), target_(target) {}
Action::~Action() = default;
EntityAI* Action::GetTarget() const { return target_.GetLink(); }
// typeid on these polymorphic references yields the dynamic classes, and requiring them to be
// identical is what makes the static_cast in the IsEqualTo overrides valid. Call it before any
// such cast. Two records with null targets count as having the same target.
bool Action::SameKind(const Action& other) const {
  return typeid(*this) == typeid(other) && type_ == other.type_ && GetTarget() == other.GetTarget();
}
// The processed and fromGUI flags take no part in equality, although a clone carries them along,
// so a finished action still equals a fresh one.
bool Action::IsEqualTo(const Action& other) const { return SameKind(other); }

bool ActionIndex::IsEqualTo(const Action& other) const {
  return SameKind(other) && index_ == static_cast<const ActionIndex&>(other).index_;
}

ActionObject::ActionObject(UIActionType type, EntityAI* target, Object* object) : Action(type, target), object_(object) {}
// Objects are compared by identity: two different objects with equal contents make different
// actions.
bool ActionObject::IsEqualTo(const Action& other) const {
  return SameKind(other) && object_.GetRef() == static_cast<const ActionObject&>(other).object_.GetRef();
}

bool ActionWeapon::IsEqualTo(const Action& other) const {
  if (!SameKind(other)) return false;
  const auto& o = static_cast<const ActionWeapon&>(other);
  return weapon_ == o.weapon_ && useBackpack_ == o.useBackpack_;
}

bool ActionMagazineType::IsEqualTo(const Action& other) const {
  if (!SameKind(other)) return false;
  const auto& o = static_cast<const ActionMagazineType&>(other);
  return magazine_ == o.magazine_ && useBackpack_ == o.useBackpack_;
}

ActionWeaponIndex::ActionWeaponIndex(UIActionType type, EntityAI* target, Entity* gunner, int slot)
    : Action(type, target), gunner_(gunner), slot_(slot) {}
Entity* ActionWeaponIndex::GetGunner() const { return gunner_.GetRef(); }
bool ActionWeaponIndex::IsEqualTo(const Action& other) const {
  if (!SameKind(other)) return false;
  const auto& o = static_cast<const ActionWeaponIndex&>(other);
  return gunner_.GetRef() == o.gunner_.GetRef() && slot_ == o.slot_;
}

ActionMagazine::ActionMagazine(UIActionType type, EntityAI* target, Entity* gunner, int creator, int id)
    : Action(type, target), gunner_(gunner), creator_(creator), id_(id) {}
Entity* ActionMagazine::GetGunner() const { return gunner_.GetRef(); }
// Creator and id identify the magazine only as a pair, so both have to match along with the
// gunner.
bool ActionMagazine::IsEqualTo(const Action& other) const {
  if (!SameKind(other)) return false;
  const auto& o = static_cast<const ActionMagazine&>(other);
  return gunner_.GetRef() == o.gunner_.GetRef() && creator_ == o.creator_ && id_ == o.id_;
}

ActionMagazineAndMuzzle::ActionMagazineAndMuzzle(UIActionType type, EntityAI* target, Entity* gunner, int creator,
                                                 int id, WeaponType* weapon, MuzzleType* muzzle)
    : ActionMagazine(type, target, gunner, creator, id), weapon_(weapon), muzzle_(muzzle) {}
ActionMagazineAndMuzzle::~ActionMagazineAndMuzzle() = default;
Action* ActionMagazineAndMuzzle::Clone() const { return new ActionMagazineAndMuzzle(*this); }
// The base comparison already runs SameKind on the dynamic classes, so once it passes the cast
// below is valid. For the same reason a plain ActionMagazine with equal ids never equals this
// record.
bool ActionMagazineAndMuzzle::IsEqualTo(const Action& other) const {
  if (!ActionMagazine::IsEqualTo(other)) return false;
  const auto& o = static_cast<const ActionMagazineAndMuzzle&>(other);
  return weapon_.GetRef() == o.weapon_.GetRef() && muzzle_.GetRef() == o.muzzle_.GetRef();
}

bool ActionLadder::IsEqualTo(const Action& other) const {
  return SameKind(other) && ladder_ == static_cast<const ActionLadder&>(other).ladder_;
}
bool ActionLadderPos::IsEqualTo(const Action& other) const {
  return ActionLadder::IsEqualTo(other) && position_ == static_cast<const ActionLadderPos&>(other).position_;
}

// ---- Menu defaults

namespace {

// A function-local static is built on the first call, so the rows exist with their plain values
// whenever they are first asked for, even before any config is loaded.
UIActionTypeDefaults* ActionDefaultsTable() {
  static UIActionTypeDefaults table[NUIActionType];
  return table;
}

}  // namespace

// Returns a reference into the live table and not a copy: a later load or reset changes what a
// kept reference shows. Out-of-range types, including -1, share one constant plain row.
const UIActionTypeDefaults& GetUIActionDefaults(int type) {
  static const UIActionTypeDefaults plain;
  return type >= 0 && type < NUIActionType ? ActionDefaultsTable()[type] : plain;
}

void ResetUIActionDefaults() {
  for (int i = 0; i < NUIActionType; i++) ActionDefaultsTable()[i] = UIActionTypeDefaults();
}

void LoadUIActionDefaults(const ParamEntry& cfgActions) {
  // Starting from plain rows keeps values of an earlier load from surviving where the new config
  // lacks the class or the key.
  ResetUIActionDefaults();
  for (int i = 0; i < NUIActionType; i++) {
    const ParamEntryPtr cls = cfgActions.FindEntry(UIActionTypeNames[i]);
    if (cls.IsNull() || !cls->IsClass()) continue;
    UIActionTypeDefaults& row = ActionDefaultsTable()[i];
    // Keys are independent: each one found overwrites its field, and each one missing leaves the
    // plain value, so a class with only "priority" still shows its action and hides it on use.
    if (const ParamEntryPtr e = cls->FindEntry("priority"); e.NotNull()) row.priority = e->GetFloat();
    if (const ParamEntryPtr e = cls->FindEntry("show"); e.NotNull()) row.show = e->GetBool();
    if (const ParamEntryPtr e = cls->FindEntry("showWindow"); e.NotNull()) row.showWindow = e->GetBool();
    if (const ParamEntryPtr e = cls->FindEntry("hideOnUse"); e.NotNull()) row.hideOnUse = e->GetBool();
    if (const ParamEntryPtr e = cls->FindEntry("shortcut"); e.NotNull()) row.shortcut = FindUserAction(e->GetValue().CStr());
    if (const ParamEntryPtr e = cls->FindEntry("text"); e.NotNull()) row.text = e->GetValue();
  }
}

// ---- Menu list

UIAction& UIActions::Add(Action* action) {
  // The entry lives in a vector, so the returned reference holds only until the next Add or Clear;
  // finish adjusting one entry before adding another.
  UIAction& entry = items_.emplace_back();
  entry.action = action;
  // A null action is looked up as type -1 and so gets the plain row. The row's text is not copied;
  // it stays in the defaults table.
  const UIActionTypeDefaults& row = GetUIActionDefaults(action ? action->GetType() : -1);
  entry.priority = row.priority;
  entry.show = row.show;
  entry.showWindow = row.showWindow;
  entry.hideOnUse = row.hideOnUse;
  entry.shortcut = row.shortcut;
  entry.created = now;
  return entry;
}

// Entries without an action are skipped. The pointer returned goes stale as soon as Add makes the
// vector grow.
const UIAction* UIActions::Find(UIActionType type) const {
  for (const UIAction& entry : items_) {
    if (entry.action.NotNull() && entry.action->GetType() == type) return &entry;
  }
  return nullptr;
}

// Counts by linear search over the groups so far, which keeps first-seen order without a map: the
// names A, B, A give "2 x A, B". An empty list gives an empty string.
std::string GroupedDisplayNames(const std::vector<RStringCT>& names) {
  std::vector<std::pair<RStringCT, int>> groups;
  for (const RStringCT& name : names) {
    bool found = false;
    for (auto& group : groups) {
      if (group.first == name) {
        group.second++;
        found = true;
        break;
      }
    }
    if (!found) groups.emplace_back(name, 1);
  }
  std::string out;
  for (const auto& [name, count] : groups) {
    if (!out.empty()) out += ", ";
    if (count == 1) {
      out += name.CStr();
    } else {
      // The longest int takes 11 characters, so with " x " and the terminator 15 bytes are enough.
      char buffer[32];
      std::snprintf(buffer, sizeof(buffer), "%d x ", count);
      out += buffer;
      out += name.CStr();
    }
  }
  return out;
}

std::string FormatActionText(const char* text, const std::vector<RStringCT>& arguments) {
  std::string out;
  for (const char* c = text ? text : ""; *c; c++) {
    // Only one digit is read, so "%12" is argument 1 followed by a literal "2". "%0", "%%" and a
    // percent sign at the end are copied unchanged; in the last case c[1] is the terminator.
    if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
      const size_t index = static_cast<size_t>(c[1] - '1');
      if (index < arguments.size()) out += arguments[index].CStr();
      // Skips the digit here and the percent sign in the loop's own step. Inserted arguments are
      // not scanned again, so a "%1" inside one stays as text.
      c++;
    } else {
      out += *c;
    }
  }
  return out;
}
