// EntityAIType's model binding: named selections, the supply point, marker lights, hidden
// selections with their textures, the damage wound set, reflectors and their groups, event
// handler texts and user actions; and the animation sources the type creates for its model.

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/input/user_action.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "model/animation/animation_type.hpp"
#include "model/convex_component.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/config_reads.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_animation_sources.hpp"

using armed_config::ReqBool;
using armed_config::ReqFloat;
using armed_config::ReqString;

namespace {

// Gives a null entry for an absent key or a parent that is not a class, so callers test IsNull or
// NotNull. The >> operator used elsewhere reports absence through IsError instead; the two tests
// are not interchangeable.
ParamEntryPtr Optional(const ParamEntryPtr& cls, const char* key) {
  return cls.NotNull() && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr();
}

Color PackedColorKey(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  // A missing colour falls back to opaque white.
  return e->IsError() ? Color(1.0f, 1.0f, 1.0f, 1.0f) : static_cast<Color>(GetPackedColor(*e));
}

Color ReflectorColorKey(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  Color c(1.0f, 1.0f, 1.0f, 1.0f);
  if (!e->IsError()) ReadColor(*e, c);
  return c;
}

// The memory vertex a named memory selection starts with; -1 when the model has no such point.
int MemoryVertex(const LODShape* shape, const char* name) {
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  if (!memory) return -1;
  const int sel = memory->FindNamedSel(name);
  // The first vertex is read below, so a selection that exists but holds no points must count as
  // missing.
  if (sel < 0 || memory->NamedSel(sel).Points().Size() == 0) return -1;
  return memory->NamedSel(sel).Points()[0];
}

// Whether a model-space point lies inside one of the model's geometry components.
bool InsideGeometry(const LODShape* shape, const Vector3& point) {
  // The shape is dereferenced without a test, so the caller has to make sure there is one. A model
  // with no geometry level or no components contains no point.
  const int geometry = shape->FindGeometryLevel();
  const Shape* level = shape->GeometryLevel();
  const ConvexComponents* components = shape->GetConvexComponents(geometry);
  if (!level || !components) return false;
  for (int i = 0; i < components->Size(); i++) {
    if ((*components)[i]->IsInside(level->FacePlanes(), point)) return true;
  }
  return false;
}

// Blink frequency and on-fraction of a reflector's "period": [on, off], or one period p.
void ReadPeriod(const ParamEntryPtr& cls, ReflectorInfo& info) {
  // The defaults are set before anything is read, so each early return below leaves a reflector
  // with no valid period at a frequency of -1.
  info.blinkFrequency = -1.0f;
  info.blinkOnFraction = 0.5f;
  const ParamEntryPtr period = Optional(cls, "period");
  if (period.IsNull()) return;
  if (period->IsArray()) {
    if (period->GetSize() != 2) return;
    const float on = (*period)[0].GetFloat();
    const float off = (*period)[1].GetFloat();
    if (on + off <= 0.0f) return;
    // An on time of 0.5 and an off time of 1.5 give a cycle of 2 s, hence a frequency of 0.5 and
    // an on-fraction of 0.25. A single period of 2 gives the same frequency with the default
    // fraction of 0.5.
    info.blinkFrequency = 1.0f / (on + off);
    info.blinkOnFraction = on / (on + off);
    return;
  }
  const float p = period->GetFloat();
  if (p > 0.0f) info.blinkFrequency = 1.0f / p;
}

}  // namespace

// One reflector of the type's "Reflectors": reading it adds its hit point to the type.
static ReflectorInfo ReadReflector(EntityAIType& type, const ParamEntryPtr& cls, float armor) {
  LODShape* shape = type.GetShape();
  ReflectorInfo info;
  info.name = RStringCT(cls->GetName().CStr());
  info.color = ReflectorColorKey(cls, "color");
  info.ambient = ReflectorColorKey(cls, "ambient");
  const RStringCT position = ReqString(cls, "position");
  const RStringCT direction = ReqString(cls, "direction");
  info.positionPoint = MemoryVertex(shape, position.CStr());
  info.directionPoint = MemoryVertex(shape, direction.CStr());
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  // The index test also covers the memory pointer: MemoryVertex returns -1 when there is no memory
  // level, so memory is not touched then.
  info.position = info.positionPoint >= 0 ? memory->Pos(info.positionPoint) : Vector3(0.0f, 0.0f, 0.0f);
  // Straight ahead is the fallback when either point is missing, since a direction needs both.
  info.direction = Vector3(0.0f, 0.0f, 1.0f);
  if (info.positionPoint >= 0 && info.directionPoint >= 0) {
    info.direction = (memory->Pos(info.directionPoint) - info.position).Normalized();
  }
  const RStringCT hitPoint = ReqString(cls, "hitpoint");
  // Changes the type as well as the reflector: the point is registered with the type and its index
  // kept here. InitShape therefore reads all reflectors before it calls CompactHitPoints.
  info.hitPoint = type.AddHitPoint(hitPoint.CStr(), armor, -1);
  info.selection.Init(shape, ReqString(cls, "selection").CStr());
  info.size = ReqFloat(cls, "size");
  info.brightness = ReqFloat(cls, "brightness");
  ReadPeriod(cls, info);
  const ParamEntryPtr angle = Optional(cls, "angle");
  info.angle = angle.NotNull() ? angle->GetFloat() : 36.0f;
  return info;
}

// Binds the type to its model in a fixed order: the base class first, then selections, supply
// point, lights, textures, reflectors, handlers and actions. The model may be null; the config
// texts are still read then, and positions fall back to the origin. Lists are cleared before they
// are filled, so a second binding does not double them.
void EntityAIType::InitShape() {
  EntityType::InitShape();
  const ParamEntryPtr cls = GetParamClass();
  if (cls.IsNull() || !cls->IsClass()) return;
  LODShape* shape = GetShape();
  // 2-3.
  _fireAnimSection.Init(shape, ReqString(cls, "selectionFireAnim").CStr());
  _clanSection.Init(shape, ReqString(cls, "selectionClan").CStr());
  _dashboardSection.Init(shape, ReqString(cls, "selectionDashboard").CStr());
  _showDamageSection.Init(shape, ReqString(cls, "selectionShowDamage").CStr());
  _backLightsSection.Init(shape, ReqString(cls, "selectionBackLights").CStr());
  // 4.
  _markerLights.Clear();
  // 5.
  const RStringCT supply = ReqString(cls, "memoryPointSupply");
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  const bool supplyPoint = memory && memory->FindNamedSel(supply.CStr()) >= 0;
  const float radius = shape ? shape->BoundingSphere() : 0.0f;
  if (supplyPoint) {
    _supplyPoint = shape->MemoryPoint(supply.CStr());
    const float value = ReqFloat(cls, "supplyRadius");
    // A negative radius is a multiple of the bounding radius: -0.5 on a model of radius 8 gives 4.
    // A positive one is taken as it is.
    _supplyRadius = value < 0.0f ? -radius * value : value;
  } else {
    _supplyPoint = Vector3(0.0f, 0.0f, 0.0f);
    // Without a supply point the radius reaches a little past the whole model, measured from its
    // origin: (8 + 1) * 1.1 = 9.9 for a radius of 8.
    _supplyRadius = shape ? (radius + 1.0f) * 1.1f : 1.0f;
  }
  // 6.
  _enableGPS = ReqBool(cls, "enableGPS");
  // 7. A supplier's point inside its own body moves out onto the bounding sphere.
  if (shape && IsSupplier() && InsideGeometry(shape, _supplyPoint)) {
    const Vector3 centre = shape->BoundingCenter();
    Vector3 v = _supplyPoint - centre;
    // The geometry test alone is not enough: a point already on or beyond the bounding sphere
    // stays where it is, so this step moves points outward and never inward.
    if (v.SquareSize() < radius * radius) {
      // A point at the very centre has no direction to be pushed in, and normalising it would
      // divide by zero, so it goes along +z.
      v = v.SquareSize() < 1e-6f ? Vector3(0.0f, 0.0f, 1.0f) : v.Normalized();
      _supplyPoint = centre + v * radius;
      // The point now lies on the hull's sphere, so the wide radius set for a missing supply point
      // is no longer needed: a model of radius 8 goes from 9.9 to 2.3. A configured radius is
      // kept.
      if (!supplyPoint) _supplyRadius = 0.1f * radius + 1.5f;
    }
  }
  // 8.
  if (memory) {
    const char* const lists[2] = {"MarkerLights", "NVGMarkers"};
    // Both lists share one format and one target array; the loop index alone decides whether a
    // light is marked as nvgMarker.
    for (int l = 0; l < 2; l++) {
      const ParamEntryPtr list = Optional(cls, lists[l]);
      if (list.IsNull() || !list->IsClass()) continue;
      for (int i = 0; i < list->GetEntryCount(); i++) {
        const ParamEntryPtr entry = list->GetEntry(i);
        if (entry.IsNull() || !entry->IsClass()) continue;
        const int sel = memory->FindNamedSel(ReqString(entry, "name").CStr());
        // A light whose selection is not in the model is skipped before its other keys are read.
        if (sel < 0) continue;
        MarkerLight light;
        light.color = PackedColorKey(entry, "color");
        light.ambient = PackedColorKey(entry, "ambient");
        light.brightness = ReqFloat(entry, "brightness");
        light.blinking = ReqBool(entry, "blinking") ? 1 : 0;
        light.nvgMarker = l == 1;
        const IndexSelection& points = memory->NamedSel(sel).Points();
        // One config entry yields a light per vertex of its selection: a selection of three points
        // adds three lights that differ in position alone.
        for (int p = 0; p < points.Size(); p++) {
          light.position = memory->Pos(points[p]);
          _markerLights.Add(light);
        }
      }
    }
  }
  // 9.
  _hiddenSelections.Clear();
  _hiddenSelectionsTextures.Clear();
  // Created even without a "Damage" class, in which case Load receives a null entry, so _woundInfo
  // is never null after this step.
  _woundInfo = new WoundInfo;
  _woundInfo->Load(Optional(cls, "Damage"));
  if (shape) {
    const ParamEntryPtr names = cls >> "hiddenSelections";
    if (!names->IsError() && names->IsArray()) {
      for (int i = 0; i < names->GetSize(); i++) _hiddenSelections.Append().Init(shape, (*names)[i].GetValue().CStr());
    }
    // Keeps the two arrays parallel: texture i belongs to selection i. With three selections and
    // one texture name, the last two slots exist without a loaded texture.
    _hiddenSelectionsTextures.Resize(_hiddenSelections.Size());
    const ParamEntryPtr textures = cls >> "hiddenSelectionsTextures";
    if (!textures->IsError() && textures->IsArray()) {
      // Surplus texture names have no selection to go with and are ignored.
      const int n = std::min(textures->GetSize(), _hiddenSelections.Size());
      for (int i = 0; i < n; i++) {
        const RStringCT name = (*textures)[i].GetValue();
        // An empty name leaves its slot unset without shifting the following ones, so a config can
        // give a texture to the second selection alone.
        if (name.IsEmpty()) continue;
        _hiddenSelectionsTextures[i] = LoadTextureByName(NormalizeTextureName(name).CStr());
      }
    }
    _damageWounds.Init(shape, _woundInfo, ReqString(cls, "selectionDamage").CStr());
  }
  // 10.
  _aggReflectors.Clear();
  // The key is a fraction of the type's own armour: 0.4 with an armour of 50 gives each
  // reflector's hit point 20.
  const float armor = ReqFloat(cls, "armorLights") * _armor;
  AutoArray<ReflectorInfo> reflectors;
  if (const ParamEntryPtr list = Optional(cls, "Reflectors"); list.NotNull() && list->IsClass()) {
    for (int i = 0; i < list->GetEntryCount(); i++) {
      const ParamEntryPtr entry = list->GetEntry(i);
      if (entry.NotNull() && entry->IsClass()) reflectors.Add(ReadReflector(*this, entry, armor));
    }
  }
  // Which reflectors a group took: one flag per reflector, however many the type has.
  std::vector<bool> taken(static_cast<size_t>(reflectors.Size()), false);
  // Groups name reflectors that belong together. For reflectors L, R and C and the setting [["L",
  // "R"]], the result is one group of L and R, and then C in a group of its own from the loop
  // further down.
  if (const ParamEntryPtr groups = Optional(cls, "aggregateReflectors"); groups.NotNull()) {
    if (!groups->IsArray()) {
      LogMessage("%s", "Error: aggregateReflectors is not an array");
    } else {
      for (int g = 0; g < groups->GetSize(); g++) {
        const IParamArrayValue& item = (*groups)[g];
        if (!item.IsArrayValue()) {
          LogMessage("%s", "Error: Item of aggregateReflectors is not an array");
          continue;
        }
        Ref<ReflectorGroupType> group(new ReflectorGroupType());
        for (int k = 0; k < item.GetItemCount(); k++) {
          const RStringCT name = item[k].GetValue();
          for (int r = 0; r < reflectors.Size(); r++) {
            // Names are compared without case and the first match is used. A name that fits no
            // reflector adds nothing to the group.
            if (CompareNoCase(reflectors[r].name.CStr(), name.CStr()) != 0) continue;
            group->entries.Add(reflectors[r]);
            // Marks the reflector as placed, so the later loop does not give it a group again. The
            // mark is not tested here, so two groups may name the same reflector.
            taken[static_cast<size_t>(r)] = true;
            break;
          }
        }
        // A group whose names all failed to match is dropped, so no stored group is empty.
        if (group->entries.Size() > 0) _aggReflectors.Add(group);
      }
    }
  }
  for (int r = 0; r < reflectors.Size(); r++) {
    if (taken[static_cast<size_t>(r)]) continue;
    Ref<ReflectorGroupType> group(new ReflectorGroupType());
    group->entries.Add(reflectors[r]);
    _aggReflectors.Add(group);
  }
  // Has to come after the last ReadReflector, because each of those calls adds a hit point.
  CompactHitPoints();
  if (_aggReflectors.Size() > 0 && _aggReflectors[0]->entries.Size() == 0) {
    LogMessage("%s", "Error: Not valid EntityAIType::_aggReflectors array");
  }
  // 11.
  for (RStringCT& text : _eventHandlers) text = RStringCT();
  if (const ParamEntryPtr handlers = Optional(cls, "EventHandlers"); handlers.NotNull() && handlers->IsClass()) {
    // The slot number is both the event kind and the index into the name table; the double bound
    // keeps it inside the type's array and the table even if their sizes differ.
    for (int k = 0; k < kEventKinds && k < NEntityEvent; k++) {
      if (const ParamEntryPtr e = handlers->FindEntry(EntityEventNames[k]); e.NotNull()) _eventHandlers[k] = e->GetValue();
    }
  }
  // 12.
  _userActions.Clear();
  if (const ParamEntryPtr actions = Optional(cls, "UserActions"); actions.NotNull() && actions->IsClass()) {
    for (int i = 0; i < actions->GetEntryCount(); i++) {
      const ParamEntryPtr entry = actions->GetEntry(i);
      if (entry.IsNull() || !entry->IsClass()) continue;
      UserActionConfig& a = _userActions.Append();
      a.name = RStringCT(entry->GetName().CStr());
      a.displayName = ReqString(entry, "displayName");
      const RStringCT point = ReqString(entry, "position");
      a.position = shape ? shape->MemoryPoint(point.CStr()) : Vector3(0.0f, 0.0f, 0.0f);
      a.radius = ReqFloat(entry, "radius");
      a.condition = ReqString(entry, "condition");
      a.statement = ReqString(entry, "statement");
      a.onlyForPlayer = ReqBool(entry, "onlyForPlayer");
      const ParamEntryPtr defaultName = entry->FindEntry("displayNameDefault");
      // Reads a.displayName as the fallback, so that field must be set before this line.
      a.displayNameDefault = defaultName.NotNull() ? defaultName->GetValue() : a.displayName;
      // For this key and the next two, an absent entry keeps the value UserActionConfig starts
      // with.
      if (const ParamEntryPtr e = entry->FindEntry("priority"); e.NotNull()) a.priority = e->GetFloat();
      if (const ParamEntryPtr e = entry->FindEntry("showWindow"); e.NotNull()) a.showWindow = e->GetBool();
      if (const ParamEntryPtr e = entry->FindEntry("hideOnUse"); e.NotNull()) a.hideOnUse = e->GetBool();
      a.shortcut = 0;
      if (const ParamEntryPtr e = entry->FindEntry("shortcut"); e.NotNull()) {
        const UserAction found = FindUserAction(e->GetValue().CStr());
        // An unknown action name leaves the shortcut at 0, the same as no shortcut entry.
        if (found != kNoUserAction) a.shortcut = found;
      }
    }
  }
}

// Releases its own parts before the base class does, the reverse of InitShape. Marker lights,
// reflector groups and user actions stay in place; InitShape clears them when it binds a model
// again.
void EntityAIType::DeinitShape() {
  _hiddenSelections.Clear();
  _hiddenSelectionsTextures.Clear();
  _damageWounds.Deinit();
  EntityType::DeinitShape();
}

// Prepares the selections for one detail level, and needs InitShape to have filled them first. A
// section added to the type has to be listed here and in DeinitShapeLevel, or its level data is
// missing or left behind.
void EntityAIType::InitShapeLevel(int level) {
  EntityType::InitShapeLevel(level);
  LODShape* shape = GetShape();
  if (!shape || GetParamClass().IsNull()) return;
  _fireAnimSection.InitLevel(shape, level);
  for (AnimationSection* s : {&_clanSection, &_dashboardSection, &_showDamageSection, &_backLightsSection}) {
    s->InitLevel(shape, level);
  }
  for (int g = 0; g < _aggReflectors.Size(); g++) {
    AutoArray<ReflectorInfo>& entries = _aggReflectors[g]->entries;
    for (int i = 0; i < entries.Size(); i++) entries[i].selection.InitLevel(shape, level);
  }
  for (int i = 0; i < _hiddenSelections.Size(); i++) _hiddenSelections[i].InitLevel(shape, level);
  if (HasWoundTextures()) _damageWounds.InitLevel(shape, level);
  // The damage point is taken from a single kind of level, picked by its resolution. If that level
  // lacks the selection or the selection is empty, _damagePoint keeps its previous value.
  if (shape->LevelHasResolution(level, kDamagePointResolution)) {
    const Shape* l = shape->GetLevelLocked(level);
    const int sel = l ? l->FindNamedSel("poskozeni") : -1;
    if (sel >= 0 && l->NamedSel(sel).Points().Size() > 0) _damagePoint = l->Pos(l->NamedSel(sel).Points()[0]);
  }
}

// Undoes InitShapeLevel before the base class lets the level go.
void EntityAIType::DeinitShapeLevel(int level) {
  LODShape* shape = GetShape();
  if (shape && GetParamClass().NotNull()) {
    _fireAnimSection.DeinitLevel(shape, level);
    for (AnimationSection* s : {&_clanSection, &_dashboardSection, &_showDamageSection, &_backLightsSection}) {
      s->DeinitLevel(level);
    }
    for (int g = 0; g < _aggReflectors.Size(); g++) {
      AutoArray<ReflectorInfo>& entries = _aggReflectors[g]->entries;
      for (int i = 0; i < entries.Size(); i++) entries[i].selection.DeinitLevel(level);
    }
    for (int i = 0; i < _hiddenSelections.Size(); i++) _hiddenSelections[i].DeinitLevel(level);
    _damageWounds.DeinitLevel(level);
  }
  EntityType::DeinitShapeLevel(level);
}

// Chooses a source by the "source" key, compared without case. The three weapon-driven kinds also
// need a "weapon" key, which is why it is read inside that branch; a missing or unrecognised
// source goes to the base class.
AnimationSource* EntityAIType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  const ParamEntryPtr sourceEntry = Optional(sourceClass, "source");
  const RStringCT source = sourceEntry.NotNull() ? sourceEntry->GetValue() : RStringCT();
  const char* name = sourceClass.NotNull() ? sourceClass->GetName().CStr() : "";
  const bool reload = CompareNoCase(source.CStr(), "reload") == 0;
  const bool revolving = CompareNoCase(source.CStr(), "revolving") == 0;
  const bool magazine = CompareNoCase(source.CStr(), "reloadmagazine") == 0;
  if (reload || revolving || magazine) {
    const Ref<WeaponType> weapon = WeaponTypes().New(ReqString(sourceClass, "weapon").CStr());
    if (reload) return new AnimationSourceReload(name, weapon);
    if (revolving) return new AnimationSourceRevolving(name, weapon);
    return new AnimationSourceReloadMagazine(name, weapon);
  }
  if (CompareNoCase(source.CStr(), "user") == 0) return CreateUserSource(sourceClass);
  if (CompareNoCase(source.CStr(), "direct") == 0) return CreateDirectSource("direct");
  return EntityType::CreateAnimationSource(animation, sourceClass);
}

// Serves the form in which an animation names "reload" directly. The weapon is then looked up in
// the "AnimationSources" class under the animation's own name; any other source name returns null.
AnimationSource* EntityAIType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  if (CompareNoCase(sourceName, "reload") != 0) return nullptr;
  const ParamEntryPtr sources = Optional(GetParamClass(), "AnimationSources");
  if (sources.IsNull() || !sources->IsClass()) return nullptr;
  const ParamEntryPtr entry = sources >> (animation ? animation->GetName().CStr() : "");
  // A missing class leads to an empty weapon name, not to a null result. Should the lookup give no
  // weapon, SelectedSlot answers null and the phase stays 0.
  const RStringCT weapon = entry->IsError() ? RStringCT() : ReqString(entry, "weapon");
  LogMessage("Old style reload used in %s", sources->GetContext().CStr());
  return new AnimationSourceReload("", WeaponTypes().New(weapon.CStr()));
}

namespace {

// The first weapons state of the seats that holds the weapon.
class FindWeaponsFunc : public ITurretFunc {
public:
  // The weapon is held as a plain pointer for the length of one walk, during which the caller's
  // reference keeps it alive.
  explicit FindWeaponsFunc(const WeaponType* weapon) : weapon_(weapon) {}
  bool operator()(EntityAIFull&, TurretContext& context) override {
    // Seats without weapons are passed over; returning false lets the walk go on, and true ends it
    // with found set.
    if (!context.weapons) return false;
    for (const Ref<WeaponType>& w : context.weapons->weapons) {
      if (w.GetRef() == weapon_) {
        found = context.weapons;
        return true;
      }
    }
    return false;
  }
  const WeaponsState* found = nullptr;

private:
  const WeaponType* weapon_;
};

}  // namespace

// Finds the slot that drives the animation: the seat that holds the weapon must also have it
// selected at the moment. A weapon that is carried but not selected gives null, and the phases
// below treat that as rest. The result points into the entity's weapons state, so it is for
// immediate use.
const MagazineSlot* AnimationSourceWeapon::SelectedSlot(const Entity* entity) const {
  // The seat walk does not change the entity; it takes it as a plain reference.
  auto* armed = const_cast<EntityAIFull*>(DynCast<const EntityAIFull>(entity));
  if (!armed || weapon_.IsNull()) return nullptr;
  FindWeaponsFunc find(weapon_.GetRef());
  // A true result comes from the functor, which sets found before returning it, so the dereference
  // below needs no test.
  if (!armed->ForEachTurret(find)) return nullptr;
  const WeaponsState& weapons = *find.found;
  const int selected = weapons.currentWeapon;
  // The selection can be negative, for no weapon, or lie past the slots, so it is checked before
  // it is used as an index.
  if (selected < 0 || selected >= static_cast<int>(weapons.magazineSlots.size())) return nullptr;
  const MagazineSlot& slot = weapons.magazineSlots[static_cast<size_t>(selected)];
  return slot.weapon.GetRef() == weapon_.GetRef() ? &slot : nullptr;
}

float AnimationSourceReload::GetPhase(const Entity* entity, const EntityVisualState&) const {
  const MagazineSlot* slot = SelectedSlot(entity);
  if (!slot || slot->magazine.IsNull()) return 0.0f;
  // The slot's state is not trusted to stay between 0 and 1, the range of a phase.
  return std::clamp(slot->reloadState, 0.0f, 1.0f);
}

float AnimationSourceReloadMagazine::GetPhase(const Entity* entity, const EntityVisualState&) const {
  const MagazineSlot* slot = SelectedSlot(entity);
  if (!slot) return 0.0f;
  float change = 0.0f;
  if (const Magazine* magazine = slot->magazine.GetRef(); magazine && magazine->reloadMagazineTotal > 0.0f) {
    // The magazine's change time counts down from its total.
    change = (magazine->reloadMagazineTotal - magazine->reloadMagazine) / magazine->reloadMagazineTotal;
  }
  // Adds the progress of the magazine change to the reload state. With a total of 4 s and 1 s left
  // the progress is 0.75; a reload state of 0.5 would make 1.25, which is capped at 1. Without a
  // magazine the reload state stands alone.
  return std::min(1.0f, slot->reloadState + change);
}

float AnimationSourceRevolving::GetPhase(const Entity* entity, const EntityVisualState&) const {
  const MagazineSlot* slot = SelectedSlot(entity);
  if (!slot || slot->magazine.IsNull() || !slot->magazine->GetType() || slot->weaponMode.IsNull()) return 0.0f;
  const float count = static_cast<float>(slot->magazine->GetType()->count);
  const float multiplier = static_cast<float>(slot->weaponMode->multiplier);
  // A magazine type with no rounds, or a mode with a zero multiplier, would divide by zero below.
  if (count * multiplier == 0.0f) return 0.0f;
  const float n = static_cast<float>(slot->magazine->GetAmmo());
  // One full turn covers count shots of multiplier rounds each. With 6 rounds, a multiplier of 1,
  // 5 left and a reload state of 0.5 the phase is 5.5 / 6, about 0.92. A shot that takes one round
  // and sets the state to 1 causes no jump: (5 + 1) / 6 equals 6 / 6, which wraps to 0.
  const float value = std::fmod((n + multiplier * slot->reloadState) / (count * multiplier), 1.0f);
  // fmod keeps the sign of its first argument, so a negative value is shifted up into the range
  // from 0 to 1.
  return value < 0.0f ? value + 1.0f : value;
}
