/*
 * Gives scripts a value type for locations and the commands that create, find, read, change,
 * compare and draw them. A command unwraps its argument to a Location pointer, where null stands
 * for both a null location and a value of another kind, and then works on the Location itself or
 * on the world's dynamic list. Searches go through that list first and then ask the static tree.
 * Script positions are [x, z, height above the surface], while the engine holds x, absolute
 * height, z, so two helpers convert between them. A start-up object registers everything with the
 * global evaluator, and the type must be added before the commands.
 */
#include "world/locations/location_script.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "config/archive/param_archive.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_control.hpp"
#include "script_commands/game_data_object.hpp"
#include "terrain/landscape.hpp"
#include "ui/map/static_map.hpp"
#include "world/locations/location_tree.hpp"
#include "world/world.hpp"

namespace {
// The value starts as a null location; the archive argument is not used, since
// GameDataLocation::Serialize fills in the reference later.
GameData* CreateLocation(ParamArchive*) { return new GameDataLocation(); }
}  // namespace

GameTypeType GTypeLocation{"LOCATION", CreateLocation, "Location", "Location", "Location.", "Location", 40};
// constinit makes this a compile-time constant holding just the address of GTypeLocation, so
// start-up code in other source files can use LOCATION whatever the order of initialisation.
constinit const GameType LOCATION(&GTypeLocation);

// The name wins when there is one. Otherwise the text is built from the type and the rounded
// horizontal position: type "Hill" at x = 1203.6, z = 488.2 reads "Location Hill at 1204, 488". A
// type name too long for the buffer is cut off by snprintf.
RStringCT GameDataLocation::GetText() const {
  const Location* l = location_.GetRef();
  if (!l) return RStringCT("No location");
  if (!l->name.IsEmpty()) return l->name;
  char buffer[256];
  // The type name comes from content: it is an argument, never the format.
  std::snprintf(buffer, sizeof(buffer), "Location %s at %ld, %ld", l->type ? l->type->GetName().CStr() : "",
                std::lrint(l->position.x), std::lrint(l->position.z));
  return RStringCT(buffer);
}

// Two values are equal when they refer to the same Location object. A null location equals
// nothing, another null included. The type has to be compared before the cast, because other may
// be a value of a different class.
bool GameDataLocation::IsEqualTo(const GameData* other) const {
  const Location* l = location_.GetRef();
  return l && other->GetType() == LOCATION && static_cast<const GameDataLocation*>(other)->GetLocation() == l;
}

LSError GameDataLocation::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  ParamArchive child;
  if (ar.IsSaving()) {
    // A null location writes no "value" entry, and the missing entry loads as null again.
    if (!location_) return LSOK;
    if (!ar.OpenSubclass("value", child)) return LSOK;
    const LSError e = location_->SerializeReference(child);
    ar.CloseSubclass(child);
    return e;
  }
  // References resolve once every location exists.
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  // Cleared first, so a missing entry or a reference that no longer resolves leaves a null
  // location and not the old one.
  location_ = nullptr;
  if (ar.HasEntry("value") && ar.OpenSubclass("value", child)) {
    // The outer archive is in its second pass, but the entries of the reference are plain values
    // being read for the first time, so the child is set to the first pass before LoadReference
    // reads them.
    child.SetPass(ParamArchive::PassFirst);
    location_ = Location::LoadReference(child);
    ar.CloseSubclass(child);
  }
  return LSOK;
}

// Null means either that the value is not a location or that it is a null location; callers treat
// both alike. The type check must come before the cast.
Location* GetLocationFromValue(const GameValue& value) {
  if (value.GetType() != LOCATION) return nullptr;
  return static_cast<const GameDataLocation*>(value.GetData())->GetLocation();
}


namespace {

// Without a landscape the surface counts as height 0, so relative and absolute heights are then
// the same.
float SurfaceY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceY(x, z) : 0.0f; }

}  // namespace

// Takes [x, z] or [x, z, height above the surface]; a missing height counts as 0. With the surface
// at 30, [100, 200, 5] becomes x = 100, height 35, z = 200. On failure it returns false, leaves
// position untouched and sets no script error, so the caller decides what a bad position means.
bool GetWorldPosFromValue(const GameValue& value, Vector3& position) {
  if (value.GetType() != ARRAY) return false;
  const GameArrayType& a = value.GetArrayConst();
  if (a.Size() != 2 && a.Size() != 3) return false;
  for (int i = 0; i < a.Size(); i++)
    if (a[i].GetType() != SCALAR) return false;
  const float x = a[0].GetScalar();
  const float z = a[1].GetScalar();
  const float h = a.Size() == 3 ? a[2].GetScalar() : 0.0f;
  position = Vector3(x, SurfaceY(x, z) + h, z);
  return true;
}

namespace {

// A squared distance that serves as "no limit" in the searches; it corresponds to 1e15 metres.
constexpr float kFarAway2 = 1e30f;

// The reverse of GetWorldPosFromValue: x = 100, height 35, z = 200 over a surface at 30 gives
// [100, 200, 5]. The height comes last and is relative to the surface.
GameValue ScriptPosition(const Vector3& p) {
  GameArrayType out;
  out.Add(GameValue(p.x));
  out.Add(GameValue(p.z));
  out.Add(GameValue(p.y - SurfaceY(p.x, p.z)));
  return GameValue(out);
}

// Stays squared to save the root, so it may be compared only with squared limits. Heights play no
// part in it.
float HorizontalDist2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The argument must already be an array. On a mismatch the script error carries the actual size
// first and the expected size second.
bool CheckSize(GameState& state, const GameValue& arg, int size) {
  const int n = arg.GetArrayConst().Size();
  if (n == size) return true;
  state.SetError(EvalDim, {RStringCT(std::to_string(n).c_str()), RStringCT(std::to_string(size).c_str())});
  return false;
}

// On a mismatch the error names the expected type first, then the type found.
bool CheckType(GameState& state, const GameValue& value, const GameType& type) {
  if (value.GetType() == type) return true;
  state.TypeError(type, value.GetType());
  return false;
}

// The location of a dynamic-only command, or null for null and static locations.
Location* Dynamic(const GameValue& value) {
  // Setters built on this do nothing for a location of the static tree, and they report no error.
  Location* l = GetLocationFromValue(value);
  return l && l->IsDynamic() ? l : nullptr;
}

LocationList* WorldList() { return TheWorld ? &TheWorld->GetDynamicLocations() : nullptr; }

// ---- nular and unary commands

GameValue& NularLocationNull(GameValue& result, GameState&) {
  result = GameValue(new GameDataLocation());
  return result;
}

// The result starts as a null location, so each early return hands the script a null and not a
// leftover value. A wrong size or a wrong type also sets a script error; a bad position or a
// missing world does not.
GameValue& FuncCreateLocation(GameValue& result, GameState& state, const GameValue& arg) {
  result = GameValue(new GameDataLocation());
  if (!CheckSize(state, arg, 4)) return result;
  const GameArrayType& a = arg.GetArrayConst();
  if (!CheckType(state, a[0], STRING) || !CheckType(state, a[2], SCALAR) || !CheckType(state, a[3], SCALAR))
    return result;
  Vector3 pos;
  if (!GetWorldPosFromValue(a[1], pos) || !WorldList()) return result;
  // The Ref owns the new object until the world's list holds it too. Sizes are half sizes in
  // metres.
  Ref<Location> l(new DynamicLocation(FindLocationType(a[0].GetString().CStr()), pos, a[2].GetScalar(),
                                      a[3].GetScalar()));
  WorldList()->Add(l);
  result = GameValue(new GameDataLocation(l.GetRef()));
  return result;
}

// Deleting takes the location out of the world's list, after which the searches no longer find it.
// Null and static locations are ignored.
GameValue& FuncDeleteLocation(GameValue& result, GameState&, const GameValue& arg) {
  if (Location* l = Dynamic(arg)) {
    if (LocationList* list = WorldList()) list->RemoveValue(l);
  }
  return result;
}

// Appends the dynamic locations of the types within radius2 of pos, then the static ones.
void CollectLocations(const Vector3& pos, const RefArray<LocationType>& types, float radius2,
                      RefArray<Location>& out) {
  // An empty type list finds nothing here. In FuncNearestLocation, by contrast, a null type
  // matches all locations.
  if (!TheWorld || types.Size() == 0) return;
  const LocationList& list = TheWorld->GetDynamicLocations();
  for (int i = 0; i < list.Size(); i++) {
    Location* l = list[i].GetRef();
    if (types.Find(l->type.GetRef()) < 0) continue;
    // The comparison is strict, so a dynamic location exactly on the radius is left out and a
    // radius of 0 finds none of them. An attached location is measured from its object.
    if (HorizontalDist2(l->CurrentPosition(), pos) < radius2) out.Add(Ref<Location>(l));
  }
  TheWorld->GetStaticLocations().Collect(pos, types, radius2, out);
}

// Gathers the locations of the named types around the first position, then sorts them by distance
// from the optional fourth element, or from the first position without it. Failures return an
// empty array.
GameValue& FuncNearestLocations(GameValue& result, GameState& state, const GameValue& arg) {
  result = GameValue(GameArrayType());
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 3 && a.Size() != 4) {
    // The size is neither 3 nor 4 here, so this check is sure to fail; it is called to set the
    // error, which names 3 as the expected size.
    CheckSize(state, arg, 3);
    return result;
  }
  Vector3 pos;
  if (!GetWorldPosFromValue(a[0], pos)) return result;
  if (!CheckType(state, a[1], ARRAY) || !CheckType(state, a[2], SCALAR)) return result;
  Vector3 sortPos = pos;
  // A fourth element that is not a valid position is ignored without an error, and the search
  // centre is used for sorting.
  if (a.Size() == 4 && !GetWorldPosFromValue(a[3], sortPos)) sortPos = pos;
  RefArray<LocationType> types;
  const GameArrayType& names = a[1].GetArrayConst();
  for (int i = 0; i < names.Size(); i++) {
    // Names without a known type are skipped; if none is left, CollectLocations returns at once.
    if (LocationType* t = FindLocationType(names[i].GetString().CStr())) types.Add(Ref<LocationType>(t));
  }
  // Squared once here to match HorizontalDist2: a distance of 500 is compared as 250000.
  const float r = a[2].GetScalar();
  RefArray<Location> found;
  CollectLocations(pos, types, r * r, found);
  // The pointers are borrowed from found, which has to stay alive until the values have been
  // built.
  std::vector<std::pair<float, Location*>> sorted;
  for (int i = 0; i < found.Size(); i++)
    sorted.emplace_back(HorizontalDist2(found[i]->CurrentPosition(), sortPos), found[i].GetRef());
  // Stable sorting keeps equally distant locations in the order they were collected, dynamic ones
  // before static ones. The comparison looks at the distance alone, so addresses do not influence
  // the result.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  GameArrayType out;
  for (const auto& s : sorted) out.Add(GameValue(new GameDataLocation(s.second)));
  result = GameValue(out);
  return result;
}

// Looks for the closest dynamic location first and then lets the static tree beat it. A bad
// argument, a missing world or no match gives a null location.
GameValue& FuncNearestLocation(GameValue& result, GameState& state, const GameValue& arg) {
  result = GameValue(new GameDataLocation());
  if (!CheckSize(state, arg, 2)) return result;
  const GameArrayType& a = arg.GetArrayConst();
  if (!CheckType(state, a[1], STRING)) return result;
  Vector3 pos;
  if (!GetWorldPosFromValue(a[0], pos) || !TheWorld) return result;
  // An empty name stands for every type.
  const LocationType* type = FindLocationType(a[1].GetString().CStr());
  float best2 = kFarAway2;
  Location* best = nullptr;
  const LocationList& list = TheWorld->GetDynamicLocations();
  for (int i = 0; i < list.Size(); i++) {
    Location* l = list[i].GetRef();
    if (type && l->type.GetRef() != type) continue;
    const float d2 = HorizontalDist2(l->CurrentPosition(), pos);
    // Strictly less, so of two equally distant dynamic locations the one earlier in the list is
    // kept.
    if (d2 < best2) {
      best2 = d2;
      best = l;
    }
  }
  // The best distance so far is passed as the limit, which is why a static result can replace the
  // dynamic one without another comparison. If the tree returns null, the dynamic result stands.
  if (Location* s = TheWorld->GetStaticLocations().Nearest(pos, type, best2)) best = s;
  result = GameValue(new GameDataLocation(best));
  return result;
}

// Here the argument itself is the position, not an array that contains one. A bad position gives a
// null location.
GameValue& FuncNearestLocationWithDubbing(GameValue& result, GameState&, const GameValue& arg) {
  result = GameValue(new GameDataLocation());
  Vector3 pos;
  if (!GetWorldPosFromValue(arg, pos)) return result;
  result = GameValue(new GameDataLocation(NearestLocationWithSpeech(pos, kFarAway2)));
  return result;
}

// Defines a getter whose expr may use l, the unwrapped location. The conditional evaluates expr
// only when l is not null, so it can dereference l freely; a null location gives the fallback.
// Both branches must yield a GameValue.
#define LOCATION_GETTER(fn, expr, fallback)                                  \
  GameValue& fn(GameValue& result, GameState&, const GameValue& arg) {       \
    const Location* l = GetLocationFromValue(arg);                           \
    result = l ? GameValue(expr) : GameValue(fallback);                      \
    return result;                                                           \
  }

// FuncPosition reads the stored position and FuncGetPos the current one, so they differ while an
// object is attached elsewhere. FuncDirection turns radians into degrees: 1.5707964 becomes 90.
LOCATION_GETTER(FuncPosition, ScriptPosition(l->position), ScriptPosition(Vector3()))
LOCATION_GETTER(FuncGetPos, ScriptPosition(l->CurrentPosition()), ScriptPosition(Vector3()))
LOCATION_GETTER(FuncDirection, l->direction * 57.295776f, 0.0f)
LOCATION_GETTER(FuncImportance, l->importance, 0.0f)
LOCATION_GETTER(FuncName, l->name, RStringCT())
LOCATION_GETTER(FuncText, l->text, RStringCT())
LOCATION_GETTER(FuncRectangular, l->rectangular, false)
LOCATION_GETTER(FuncType, l->type ? l->type->GetName() : RStringCT(), RStringCT())
LOCATION_GETTER(FuncSide, static_cast<GameData*>(new GameDataSide(l->side)),
                static_cast<GameData*>(new GameDataSide(Location::kNoSide)))

GameValue& FuncSize(GameValue& result, GameState&, const GameValue& arg) {
  // A null location reports the size [0, 0], so the script gets two elements in either case.
  const Location* l = GetLocationFromValue(arg);
  GameArrayType out;
  out.Add(GameValue(l ? l->a : 0.0f));
  out.Add(GameValue(l ? l->b : 0.0f));
  result = GameValue(out);
  return result;
}

GameValue& FuncAttachedObject(GameValue& result, GameState&, const GameValue& arg) {
  const Location* l = GetLocationFromValue(arg);
  // A null location and a location with nothing attached give the same result.
  result = CreateGameObject(l ? l->attached.GetLink() : nullptr);
  return result;
}

GameValue& FuncIsNull(GameValue& result, GameState&, const GameValue& arg) {
  result = GetLocationFromValue(arg) == nullptr;
  return result;
}

// ---- binary commands

GameValue& OpSetPosition(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Everything is checked before the list is touched, so a bad position leaves the location where
  // it was. While an object is attached, the new position does not show in CurrentPosition.
  Location* l = Dynamic(left);
  Vector3 pos;
  LocationList* list = WorldList();
  if (!l || !list || !GetWorldPosFromValue(right, pos)) return result;
  // The list may hold the last reference; without this one, removing the location could destroy it
  // before it is added again.
  Ref<Location> keep(l);
  // The location moves to the end of the list.
  list->RemoveValue(l);
  l->position = pos;
  // The new place in the list matters to the searches, which keep the earlier of two equally
  // distant dynamic locations.
  list->Add(keep);
  return result;
}

GameValue& OpSetDirection(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Degrees become radians: 90 is stored as about 1.5708. The angle is not reduced to one turn,
  // which its use in sine and cosine does not need.
  if (Location* l = Dynamic(left)) l->direction = right.GetScalar() * 0.017453292f;
  return result;
}

GameValue& OpSetSize(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Location* l = Dynamic(left);
  if (!l) return result;
  if (!CheckSize(state, right, 2)) return result;
  const GameArrayType& a = right.GetArrayConst();
  // Both elements are checked before either is stored, so a failed call leaves the old size whole.
  if (!CheckType(state, a[0], SCALAR) || !CheckType(state, a[1], SCALAR)) return result;
  l->a = a[0].GetScalar();
  l->b = a[1].GetScalar();
  return result;
}

GameValue& OpSetType(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The importance copied from the first type stays; a script has to set it separately.
  if (Location* l = Dynamic(left)) l->type = FindLocationType(right.GetString().CStr());
  return result;
}

GameValue& OpSetImportance(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (Location* l = Dynamic(left)) l->importance = right.GetScalar();
  return result;
}

GameValue& OpSetName(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // A non-empty name replaces the type and coordinates in GameDataLocation::GetText.
  if (Location* l = Dynamic(left)) l->name = right.GetString();
  return result;
}

GameValue& OpSetText(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // This is the label drawn on the map; the Mount style prints the height instead.
  if (Location* l = Dynamic(left)) l->text = right.GetString();
  return result;
}

GameValue& OpSetRectangular(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Switches both the area test and the drawn area between an ellipse and a rectangle, with the
  // same half sizes.
  if (Location* l = Dynamic(left)) l->rectangular = right.GetBool();
  return result;
}

GameValue& OpAttachObject(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // From now on CurrentPosition follows the object. The stored position is kept and takes over
  // again when the link becomes null.
  if (Location* l = Dynamic(left)) l->attached = GetObjectFromValue(right);
  return result;
}

GameValue& OpDrawLocation(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  CStaticMap* map = GetMapControlFromValue(left);
  const Location* l = GetLocationFromValue(right);
  // Draws at the stored position even when an object is attached. The landscape's elevation offset
  // is added to the height, so it also shows in the number of a Mount. Static locations can be
  // drawn as well.
  if (map && l) l->Draw(*map, true, TheLandscape ? TheLandscape->GetElevationOffset() : 0.0f);
  return result;
}

GameValue& OpSetSide(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // Unlike the setters that go through Dynamic, this one also changes a static location.
  if (Location* l = GetLocationFromValue(left)) l->side = GetSideFromValue(right);
  return result;
}

// The array is checked first, so a malformed one raises an error even for a null location. A
// location without a variable space, such as a static one, is then ignored.
GameValue& OpSetVariable(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (!CheckSize(state, right, 2)) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (!CheckType(state, a[0], STRING)) return result;
  Location* l = GetLocationFromValue(left);
  GameVarSpace* vars = l ? l->GetVariables() : nullptr;
  if (!vars) return result;
  // Names are stored in lower case and OpGetVariable lowers them too, so "Owner" and "OWNER" are
  // the same variable.
  vars->VarSet(LowerCaseName(a[0].GetString().CStr()).CStr(), a[1], false);
  return result;
}

GameValue& OpGetVariable(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Location* l = GetLocationFromValue(left);
  GameVarSpace* vars = l ? l->GetVariables() : nullptr;
  if (!vars) return result;
  GameValue value;
  // For an unknown variable the result is left as the caller passed it in.
  if (vars->VarGet(LowerCaseName(right.GetString().CStr()).CStr(), value)) result = value;
  return result;
}

GameValue& OpIn(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const Location* l = GetLocationFromValue(right);
  Vector3 pos;
  // The terms are evaluated in order, so pos is filled before IsInside reads it. A null location
  // or a bad position gives false.
  result = l && GetWorldPosFromValue(left, pos) && l->IsInside(pos);
  return result;
}

// A location's current position or a script position; false for null and invalid ones.
bool DistancePoint(const GameValue& value, Vector3& pos) {
  // Locations are told apart first, because the position parser accepts nothing but arrays.
  if (value.GetType() == LOCATION) {
    const Location* l = GetLocationFromValue(value);
    if (!l) return false;
    pos = l->CurrentPosition();
    return true;
  }
  return GetWorldPosFromValue(value, pos);
}

// Measures in three dimensions, heights included, whereas the searches ignore height. Over level
// ground, [0, 0, 0] and [3, 4, 0] are 5 apart. If either side has no position, the result is 1e10,
// which a script can treat as very far away.
GameValue& OpDistance(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Vector3 p1, p2;
  if (!DistancePoint(left, p1) || !DistancePoint(right, p2)) {
    result = 1e10f;
    return result;
  }
  const Vector3 d = p1 - p2;
  result = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return result;
}

// Compares the objects behind the values, not their contents: two locations with identical fields
// are still different.
GameValue& OpEqual(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const Location* l = GetLocationFromValue(left);
  result = l != nullptr && l == GetLocationFromValue(right);
  return result;
}

// The exact negation of OpEqual, so comparing null with null gives true.
GameValue& OpNotEqual(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const Location* l = GetLocationFromValue(left);
  result = !(l != nullptr && l == GetLocationFromValue(right));
  return result;
}

}  // namespace

// maxDist2 is a squared distance in the horizontal plane, and a dynamic location exactly at that
// limit is not taken. Returns null when there is no world or nothing is near enough.
Location* NearestLocationWithSpeech(const Vector3& point, float maxDist2) {
  if (!TheWorld) return nullptr;
  float best2 = maxDist2;
  Location* best = nullptr;
  const LocationList& list = TheWorld->GetDynamicLocations();
  for (int i = 0; i < list.Size(); i++) {
    Location* l = list[i].GetRef();
    // Locations without speech are passed over before the distance is computed, so a nearer silent
    // one cannot hide a farther one that speaks.
    if (l->speech.Size() == 0) continue;
    const float d2 = HorizontalDist2(l->CurrentPosition(), point);
    if (d2 < best2) {
      best2 = d2;
      best = l;
    }
  }
  // The tree is searched within the distance reached so far, so whatever it returns replaces the
  // dynamic result.
  if (Location* s = TheWorld->GetStaticLocations().NearestWithSpeech(point, best2)) best = s;
  return best;
}

namespace {

// The command tables of the "Location" category: every row with its documentation, in the
// order the rows are registered. Examples and example results are empty throughout.
constexpr const char* kCategory = "Location";

// The types are references, so they must outlive the row; the table below uses named types for
// them.
struct FunctionRow {
  const GameType& ret;
  const char* name;
  FunctionHandler handler;
  const GameType& arg;
  const char* argDescription;
  const char* description;
  const char* since;
  const char* changed;
};

// The operand types are held by value, so a row can carry a combination such as LOCATION | ARRAY.
// The category is part of the row because drawLocation is listed under a different one.
struct OperatorRow {
  const GameType& ret;
  const char* name;
  OperatorHandler handler;
  GameType left;
  GameType right;
  const char* leftDescription;
  const char* rightDescription;
  const char* description;
  const char* since;
  const char* changed;
  const char* category;
};

// A name registered here whose operator entry exists already keeps that entry's priority.
constexpr int kOperatorPriority = 4;

// Adds the type first, since the commands refer to LOCATION and RegisterLocationScripting uses it
// to see whether registration has been done. This function has no such check itself, so it should
// be reached through that one.
void RegisterLocationCommands(GameState& state) {
  state.AddType(&GTypeLocation);
  RegisterEngineValueTypes(state);
  state.NewNular(NularCommandRecord(LOCATION, "locationNull", NularLocationNull,
                                    "A non-existing location. This value is not equal to anything, including itself.",
                                    "", "", "5501", "", kCategory));
  // Fields follow FunctionRow: result type, name, handler, argument type, then the texts. "getPos"
  // and "locationPosition" share one handler and so return the same value.
  const FunctionRow functions[] = {
      {LOCATION, "createLocation", FuncCreateLocation, ARRAY, "[type, position, sizeX, sizeZ]",
       "Create location of given type with given size at given position.", "2.90", ""},
      {NOTHING, "deleteLocation", FuncDeleteLocation, LOCATION, "location", "Delete the given location.", "2.90", ""},
      {ARRAY, "nearestLocations", FuncNearestLocations, ARRAY, "[position, [types], distance, <position to sort from>]",
       "Find the nearest locations (from the given position) of certain types, within the specified distance. If "
       "&lt;position to sort from&gt; is provided, locations will be ordered by distance from this point.",
       "2.92", ""},
      {LOCATION, "nearestLocation", FuncNearestLocation, ARRAY, "[position, type]",
       "Find the nearest location (to the given position) of given type.", "2.90", ""},
      {ARRAY, "position", FuncPosition, LOCATION, "location", "Return (raw) position of given location.", "2.90", ""},
      {ARRAY, "getPos", FuncGetPos, LOCATION, "location", "Return (raw) position of given location.", "5501", ""},
      {ARRAY, "locationPosition", FuncGetPos, LOCATION, "location", "Return position of given location.", "2.90", ""},
      {SCALAR, "direction", FuncDirection, LOCATION, "location", "Return direction (angle) of given location.", "2.90",
       ""},
      {ARRAY, "size", FuncSize, LOCATION, "location", "Return size of given location (width, height).", "2.90", ""},
      {STRING, "type", FuncType, LOCATION, "location", "Return type of given location.", "2.90", ""},
      {SCALAR, "importance", FuncImportance, LOCATION, "location", "Return importance of given location.", "2.90", ""},
      {STRING, "name", FuncName, LOCATION, "location", "Return name of global vatiable containing given location.",
       "2.90", ""},
      {STRING, "text", FuncText, LOCATION, "location", "Return text attached to given location.", "2.90", ""},
      {BOOL, "rectangular", FuncRectangular, LOCATION, "location", "Check if given location has rectangular shape.",
       "2.90", ""},
      {OBJECT, "attachedObject", FuncAttachedObject, LOCATION, "location", "Return object attached to given location.",
       "2.90", ""},
      {SIDE, "side", FuncSide, LOCATION, "location", "Return target side of given location.", "2.90", ""},
      {BOOL, "isNull", FuncIsNull, LOCATION, "location", "Check whether the value is null.", "5501", ""},
      {LOCATION, "nearestLocationWithDubbing", FuncNearestLocationWithDubbing, ARRAY, "position",
       "Find the nearest location (to the given position) having it speech non-empty.", "5501", ""},
  };
  // The rows are needed just for this loop. The two empty strings are the example and its result.
  for (const FunctionRow& f : functions) {
    state.NewFunction(FunctionCommandRecord(f.ret, f.name, f.handler, f.arg, f.argDescription, f.description, "", "",
                                            f.since, f.changed, kCategory));
  }
  // Both sides of "distance" take a location or a position.
  const GameType place = LOCATION | ARRAY;
  // A handler relies on the operand types given here: OpSetDirection, for instance, calls
  // GetScalar without a check because its right side is declared SCALAR.
  const OperatorRow operators[] = {
      {NOTHING, "setPosition", OpSetPosition, LOCATION, ARRAY, "location", "position",
       "Set a new position of given location.", "2.90", "", kCategory},
      {NOTHING, "setDirection", OpSetDirection, LOCATION, SCALAR, "location", "direction",
       "Set a new direction (angle) of given location.", "2.90", "", kCategory},
      {NOTHING, "setSize", OpSetSize, LOCATION, ARRAY, "location", "[sizeX, sizeZ]",
       "Set a new size (width, height) of given location.", "2.90", "", kCategory},
      {NOTHING, "setType", OpSetType, LOCATION, STRING, "location", "type", "Set a new type of given location.", "2.90",
       "", kCategory},
      {NOTHING, "setImportance", OpSetImportance, LOCATION, SCALAR, "location", "importance",
       "Set a new importance of given location.", "2.90", "", kCategory},
      {NOTHING, "setName", OpSetName, LOCATION, STRING, "location", "name",
       "Set which global variable will contain given location.", "2.90", "", kCategory},
      {NOTHING, "setText", OpSetText, LOCATION, STRING, "location", "text",
       "Set a new text attached to given location.", "2.90", "", kCategory},
      {NOTHING, "setRectangular", OpSetRectangular, LOCATION, BOOL, "location", "rectangular",
       "Set if given location has rectangular shape.", "2.90", "", kCategory},
      {NOTHING, "attachObject", OpAttachObject, LOCATION, OBJECT, "location", "object",
       "Attach a object to given location.", "2.90", "", kCategory},
      {NOTHING, "setSide", OpSetSide, LOCATION, SIDE, "location", "side", "Set a new target side of given location.",
       "2.90", "", kCategory},
      {NOTHING, "setVariable", OpSetVariable, LOCATION, ARRAY, "location", "[name, value]",
       "Set variable to given value in the variable space of given location.", "2.92", "", kCategory},
      {ANY, "getVariable", OpGetVariable, LOCATION, STRING, "location", "name",
       "Return the value of variable in the variable space of given location.", "2.92", "", kCategory},
      {BOOL, "in", OpIn, ARRAY, LOCATION, "position", "location",
       "Check if the position is inside area defined by the location.", "2.92", "", kCategory},
      {SCALAR, "distance", OpDistance, place, place, "location1 or pos1", "location2 or pos2",
       "Computes the distance between two locations or positions.", "5501", "", kCategory},
      {BOOL, "==", OpEqual, LOCATION, LOCATION, "location1", "location2",
       "Checks whether two locations are the same. If either of them is null, false is returned.", "", "5501",
       kCategory},
      {BOOL, "!=", OpNotEqual, LOCATION, LOCATION, "location1", "location2",
       "Checks whether two locations are different. If either of them is null, true is returned.", "", "5501",
       kCategory},
      {NOTHING, "drawLocation", OpDrawLocation, CONTROL, LOCATION, "map", "location", "Draw location in the map.",
       "2.90", "", "Location PC"},
  };
  for (const OperatorRow& o : operators) {
    state.NewOperator(OperatorCommandRecord(o.ret, o.name, kOperatorPriority, o.handler, o.left, o.right,
                                            o.leftDescription, o.rightDescription, o.description, "", "", o.since,
                                            o.changed, o.category));
  }
}

// Start-up registration with the global evaluator: the node joins the initialisation list
// before the entry point runs and leaves it at exit.
struct LocationScriptingAtStart {
  // The node is a member so that it lives as long as its registration, from the constructor to the
  // destructor.
  InitCallbackNode node;
  LocationScriptingAtStart() {
    LocationDrawStyleNames();
    node.priority = 2;
    // The lambda delays the work until the callbacks run, so the global evaluator is not touched
    // while static objects are still being constructed.
    node.function = [] { RegisterLocationScripting(GGameState()); };
    RegisterInitCallback(node);
  }
  ~LocationScriptingAtStart() { UnregisterInitCallback(node); }
} gLocationScriptingAtStart;

}  // namespace

// Can be called repeatedly: once the LOCATION type is present, a further call returns without
// adding the commands a second time.
void RegisterLocationScripting(GameState& state) {
  if (state.FindType("LOCATION")) return;
  RegisterLocationCommands(state);
}
