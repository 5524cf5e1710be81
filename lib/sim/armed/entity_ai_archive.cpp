// The saved keys of the armed entity and of the fully armed entity, after those of Entity.
// Loading runs twice: values in pass 1, links in pass 2. Archives of the transfer versions
// (0x10000..0x1FFFF) carry only the keys that matter to a copy of the entity.

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <algorithm>
#include <memory>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/strings/enum_names.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "script/serialization/value_serialization.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/diag_text.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/steering/path_following.hpp"

#define CHECK_AI_LS(expr)          \
  do {                             \
    const LSError err_ = (expr);   \
    if (err_ != LSOK) return err_; \
  } while (false)

namespace {

const ValueNameEntry kAiFireStateNames[] = {
    {EntityAIFull::kFireInit, "INIT"}, {EntityAIFull::kFireAim, "AIM"}, {EntityAIFull::kFireAimed, "AIMED"},
    {EntityAIFull::kFireDone, "DONE"}, ValueNameEntry(),
};
const ValueNameEntry kAiSuppressiveFireNames[] = {
    {EntityAIFull::kSuppressNo, "No"}, {EntityAIFull::kSuppressAuto, "Auto"}, {EntityAIFull::kSuppressYes, "Yes"},
    {EntityAIFull::kSuppressIntense, "Intense"}, ValueNameEntry(),
};

bool AiArchiveReadsValues(const ParamArchive& ar) {
  return ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
}

// A contact counter saved as a flag; a loaded true keeps a set counter, else sets 1.
LSError SerializeContactFlag(ParamArchive& ar, const char* name, int current, int& loaded) {
  bool on = current != 0;
  CHECK_AI_LS(ar.SerializeBoolDef(name, on, 1, false));
  loaded = on ? (current != 0 ? current : 1) : 0;
  return LSOK;
}

// The script-added actions as an array of owned records for the archive's array form.
struct AiScriptActionList {
  std::vector<std::unique_ptr<ScriptAction>>& items;
  int Size() const { return static_cast<int>(items.size()); }
  void Clear() { items.clear(); }
  void Resize(int n) { items.resize(static_cast<size_t>(n)); }
  std::unique_ptr<ScriptAction>& operator[](int i) { return items[static_cast<size_t>(i)]; }
};

}  // namespace

LSError ScriptAction::Serialize(ParamArchive& ar) {
  CHECK_AI_LS(ar.Serialize("id", id, 1));
  CHECK_AI_LS(ar.SerializeStringDefCStr("text", title, 1, ""));
  CHECK_AI_LS(ar.SerializeStringDefCStr("script", script, 1, ""));
  // No arguments saved: the record keeps none.
  if (ar.IsSaving() || ar.HasEntry("param")) CHECK_AI_LS(SerializeValue(ar, "param", arguments));
  CHECK_AI_LS(ar.SerializeFloatDef("priority", priority, 1, 0.0f));
  CHECK_AI_LS(ar.SerializeBoolDef("showWindow", showWindow, 1, true));
  CHECK_AI_LS(ar.SerializeBoolDef("hideOnUse", hideOnUse, 1, false));
  CHECK_AI_LS(ar.SerializeIntDef("shortcut", shortcut, 1, -1));
  return ar.SerializeStringDefCStr("condition", condition, 1, "");
}

LSError EntityAI::SerializeScriptActions(ParamArchive& ar) {
  AiScriptActionList list{scriptActions_};
  CHECK_AI_LS(ar.SerializeOwnedArray("UserActions", list, 1, [] { return std::make_unique<ScriptAction>(); }));
  if (!ar.IsLoading()) return LSOK;
  // A record whose class was missing is dropped once both passes are done; the identifiers
  // handed out next stay above every loaded one.
  if (ar.GetPass() == ParamArchive::PassSecond) {
    std::erase_if(scriptActions_, [](const std::unique_ptr<ScriptAction>& a) { return !a; });
  }
  for (const auto& a : scriptActions_) {
    if (a && a->id >= nextActionId_ && a->id < INT32_MAX) nextActionId_ = a->id + 1;
  }
  return LSOK;
}

LSError EntityAI::SerializeObjectTextures(ParamArchive& ar) {
  const EntityAIType* type = GetAIType();
  AutoArray<RStringCT> names;
  // Only textures set at run time are saved, an empty name for a hidden selection set to none.
  if (ar.IsSaving() && objectTexturesSet_) {
    for (int i = 0; i < objectTextures_.Size(); i++) {
      const Texture* texture = objectTextures_[i].GetRef();
      names.Add(texture ? texture->GetName() : RStringCT());
    }
  }
  CHECK_AI_LS(ar.SerializeStringArray("setObjectTextures", names, 1));
  if (!AiArchiveReadsValues(ar) || !type) return LSOK;
  const int n = std::min(names.Size(), type->_hiddenSelections.Size());
  for (int i = 0; i < n; i++) {
    // A name that does not load leaves the selection without texture.
    const Ref<Texture> texture = names[i].IsEmpty() ? Ref<Texture>() : LoadTextureByName(names[i].CStr());
    SetObjectTexture(i, texture.GetRef());
  }
  return LSOK;
}

LSError EntityAI::Serialize(ParamArchive& ar) {
  CHECK_AI_LS(Entity::Serialize(ar));
  // Entity already wrote the type's class name under "type" when saving.
  const bool transfer = IsNetworkArchiveVersion(ar.GetArVersion());
  const bool values = AiArchiveReadsValues(ar);

  if (!transfer) {
    // Moving out saves as a flag and loads as state 2.
    bool movingOut = moveOutState > 0;
    CHECK_AI_LS(ar.SerializeBoolDef("moveOut", movingOut, 1, false));
    if (values) moveOutState = movingOut ? 2 : 0;
    CHECK_AI_LS(ar.SerializeVector3Def("stratGoToPos", stratGoToPos, 1, Vector3(0.0f, 0.0f, 0.0f)));
    CHECK_AI_LS(ar.SerializeFloatDef("limitSpeed", limitSpeed, 1, 0.0f));
  }
  if (!transfer) {
    CHECK_AI_LS(ar.SerializeBoolDef("allowDamage", allowDamage, 1, true));
    CHECK_AI_LS(ar.SerializeIntDef("sensorColID", sensorColID, 1, -1));
    int land = 0, object = 0, water = 0;
    CHECK_AI_LS(SerializeContactFlag(ar, "landContact", GetLandContact(), land));
    CHECK_AI_LS(SerializeContactFlag(ar, "objectContact", GetObjectContact(), object));
    CHECK_AI_LS(SerializeContactFlag(ar, "waterContact", GetWaterContact(), water));
    if (values) {
      SetLandContact(land);
      SetObjectContact(object);
      SetWaterContact(water);
    }
    CHECK_AI_LS(ar.SerializeBoolDef("inFormation", inFormation, 1, true));
  }
  bool dead = isDead_;
  CHECK_AI_LS(ar.SerializeBoolDef("isDead", dead, 1, false));
  if (values) isDead_ = dead;
  // A living entity has no time of destruction: it saves as the default, the latest time.
  Time destroyed = isDead_ ? deathTime_ : Time(Time::kMax);
  CHECK_AI_LS(ar.SerializeTimeDef("whenDestroyed", destroyed, 1, Time(Time::kMax)));
  if (values) deathTime_ = dead ? destroyed : Time(Time::kMax);
  if (!transfer) {
    bool stopped = resting_;
    CHECK_AI_LS(ar.SerializeBoolDef("isStopped", stopped, 1, false));
    if (values) resting_ = stopped;
    bool upside = upsideDown_;
    CHECK_AI_LS(ar.SerializeBoolDef("upsideDown", upside, 1, false));
    if (values) upsideDown_ = upside;
    CHECK_AI_LS(ar.SerializeIntDef("nextUserActionId", nextActionId_, 1, 0));
    // One key per event kind, holding the entity's own handler texts; none when it has none.
    for (int kind = 0; kind < NEntityEvent; kind++) {
      char key[64];
      std::snprintf(key, sizeof(key), "EventHandlers%s", EntityEventNames[kind]);
      AutoArray<RStringCT> texts;
      if (eventHandlers_) texts = (*eventHandlers_)[kind];
      CHECK_AI_LS(ar.SerializeStringArray(key, texts, 1));
      if (!values) continue;
      if (texts.Size() > 0 && !eventHandlers_) eventHandlers_ = std::make_unique<std::array<AutoArray<RStringCT>, NEntityEvent>>();
      if (eventHandlers_) (*eventHandlers_)[kind] = texts;
    }
    CHECK_AI_LS(SerializeScriptActions(ar));
    // The weapon this bag holds since it was taken apart.
    SoftLink<Object> assembled(assembledWeapon_.GetRef());
    CHECK_AI_LS(ar.SerializeObjectLink("assembleTo", assembled, 1));
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
      assembledWeapon_ = dynamic_cast<Entity*>(assembled.GetLink());
    }
    CHECK_AI_LS(SerializeObjectTextures(ar));
  }
  CHECK_AI_LS(SerializeSupply(ar));
  if (supply_.NotNull()) CHECK_AI_LS(supply_->SerializeWaiting(ar, "SupplyUnits"));
  return ar.SerializeBoolDef("userStopped", userStopped, 1, false);
}

LSError EntityAI::SerializeSupply(ParamArchive& ar) {
  if (ar.IsSaving() && supply_.IsNull()) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("Supply", child)) return LSOK;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    const EntityAIType* type = GetAIType();
    supply_ = type ? new Supply(*type, false) : nullptr;
  }
  const LSError r = supply_.NotNull() ? supply_->Serialize(child, *this) : LSOK;
  ar.CloseSubclass(child);
  return r;
}

LSError EntityAIFull::Serialize(ParamArchive& ar) {
  CHECK_AI_LS(EntityAI::Serialize(ar));
  if (!IsNetworkArchiveVersion(ar.GetArVersion())) {
    const bool values = AiArchiveReadsValues(ar);
    CHECK_AI_LS(ar.SerializeVector3Def("attackAggresivePos", attackAggresivePos, 1, Vector3(0.0f, 0.0f, 0.0f)));
    CHECK_AI_LS(ar.SerializeVector3Def("attackEconomicalPos", attackEconomicalPos, 1, Vector3(0.0f, 0.0f, 0.0f)));
    CHECK_AI_LS(ar.SerializeEnumDef("fireState", fireState, 1, kAiFireStateNames, kFireDone));
    if (values && (fireState < kFireInit || fireState > kFireDone)) fireState = kFireDone;
    // The fire state's next step, in seconds from now.
    float delay = fireStateDelay - now;
    CHECK_AI_LS(ar.SerializeFloatDef("fireStateDelay", delay, 1, -60.0f));
    if (values) fireStateDelay = now + (std::isfinite(delay) ? delay : -60.0f);
    CHECK_AI_LS(ar.SerializeTimeDef("lastShotAtAssignedTarget", lastShotAtAssignedTarget_, 1, Time()));
    CHECK_AI_LS(ar.SerializeTimeDef("newTargetsTime", newTargetsTime, 1, Time(Time::kMin)));
    CHECK_AI_LS(ar.SerializeTimeDef("trackTargetsTimeEn", trackTargetsTimeEn, 1, Time(Time::kMin)));
    CHECK_AI_LS(ar.SerializeTimeDef("trackTargetsTimeFr", trackTargetsTimeFr, 1, Time(Time::kMin)));
    CHECK_AI_LS(ar.SerializeFloatDef("cameraInterest", cameraInterest, 1, 0.0f));
    for (int i = 0; i < kTrackSize; i++) {
      char key[32];
      std::snprintf(key, sizeof(key), "positionsHistory%d", i);
      CHECK_AI_LS(ar.SerializeVector3Def(key, track_[i], 1, Vector3()));
    }
    CHECK_AI_LS(ar.SerializeFloatDef("nextPositionToHistory", nextTrackCheck_, 1, 0.0f));
    CHECK_AI_LS(ar.SerializeFloatDef("lastMoved", lastTrackTime_, 1, 0.0f));
    int next = trackIndex_;
    CHECK_AI_LS(ar.SerializeIntDef("nextSampleIndex", next, 1, 0));
    if (values) trackIndex_ = next >= 0 && next < kTrackSize ? next : 0;
    if (values) trailStarted_ = true;
    CHECK_AI_LS(ar.SerializeEnumDef("useSuppressiveFire", useSuppressiveFire, 1, kAiSuppressiveFireNames, kSuppressNo));
    if (values && (useSuppressiveFire < kSuppressNo || useSuppressiveFire > kSuppressIntense)) {
      useSuppressiveFire = kSuppressNo;
    }
    CHECK_AI_LS(ar.SerializeTimeDef("suppressUntil", suppressUntil, 1, Time(Time::kMin)));
  }
  const LSError r = weapons_.Serialize(ar);
  // A bag loaded with the weapons goes inside its soldier once every object is made, and joins
  // the world's entities outside the landscape grid, where a bag taken in play lives (the world
  // leaves a carried bag out of its own save of that list).
  if (r == LSOK && ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && weapons_.backpack.NotNull()) {
    Entity* bag = weapons_.backpack.GetRef();
    weapons_.SetBackpack(this, bag);
    if (!bag->GetList()) GDamageServices().AddOutVehicle(bag);
  }
  return r;
}

RStringCT EntityAI::GetDebugName() const {
  if (!GetVarName().IsEmpty()) return GetVarName();
  // The address as a 32-bit value, then the shape's name.
  const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
  return FormatRString("%x# %s%s", address, Entity::GetDebugName().CStr(), IsLocal() ? "" : " REMOTE");
}

void EntityAI::DiagText(::DiagText& out) const {
  const AIBrain* driver = DriverBrainOf(*this);
  if (!driver || !IsLocal()) return;
  const Path& path = driver->GetPath();
  const float planned = path.Size() >= 2 ? PathSegmentSpeed(path, PathParameterAt(path, Position())) : 0.0f;
  out.Format("Spd %.1f (path %d: v:%.1f, vMax:%.1f: t:%.2f)", CurrentState().ModelSpeed().z * 3.6f, path.Size(),
             planned * 3.6f, limitSpeed * 3.6f, static_cast<float>(now - path.GetSearchTime()));
  if (IsStopped()) out.Append(" STOP");
  static const char* const kModes[] = {"FORMATION", "MOVE", "BACK", "STOP", "SLOW", "FORWARD", "FAST"};
  const int mode = DriveMode();
  out.Append(" ");
  out.Append(mode >= 0 && mode < 7 ? kModes[mode] : "");
}
