/*
 * Creates vehicles and mines for scripts and works out the random placement position that mine
 * creation uses. Both handlers start from the null object and replace it only once the entity has
 * been made and listed, so every early return answers the null object. Projectiles go to the shot
 * list through the entity services, and other entities to the world's vehicles. Registration looks
 * up one command and adds both.
 */
#include "world/scripts/vehicle_creation_commands.hpp"

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "mission/arcade_template.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/command_records.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "terrain/landscape.hpp"
#include "world/locations/location_script.hpp"
#include "world/world.hpp"

namespace {

// Without a landscape the surface is taken as height 0.
float PlacementSurfaceY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

}  // namespace

// The position is moved in steps: the script position, perhaps a marker, then a random offset. It
// may already have been changed when false is returned, so use it only on true.
bool GetPlacementPosition(GameState& state, const GameValue& positionValue, const GameValue& markersValue,
                          const GameValue& radiusValue, Vector3& position) {
  if (!GetWorldPosFromValue(positionValue, position)) return false;
  if (markersValue.GetType() != ARRAY) {
    state.TypeError(ARRAY, markersValue.GetType());
    return false;
  }
  const GameArrayType& markers = markersValue.GetArrayConst();
  const int n = markers.Size();
  // One draw per name, uniform over the n names and the position itself; the last draw that
  // picks a marker of the mission wins.
  for (int i = 0; i < n; i++) {
    if (markers[i].GetType() != STRING) {
      state.TypeError(STRING, markers[i].GetType());
      return false;
    }
    // Scaling to n + 1 and taking off a half gives each outcome an equal share. With two names, a
    // draw of 0.1 gives -0.2 and picks name 0, 0.5 gives 1.0 and picks name 1, and 0.9 gives 2.2,
    // which rounds to 2, equals n and leaves the position alone for this pass.
    const int k = static_cast<int>(std::nearbyint(GRandGen.RandomValue() * static_cast<float>(n + 1) - 0.5f));
    // The picked name can lie further on than the loop has checked, so its type is tested here
    // too. A wrong type is passed over now and reported when the loop reaches it.
    if (k < 0 || k >= n || markers[k].GetType() != STRING) continue;
    if (const ArcadeMarkerInfo* marker = CurrentTemplate.FindMarker(markers[k].GetString().CStr())) {
      // Takes the marker's height as well, so the height above the surface is later measured at
      // the marker.
      position = marker->position;
    }
  }
  if (radiusValue.GetType() != SCALAR) {
    state.TypeError(SCALAR, radiusValue.GetType());
    return false;
  }
  const float radius = radiusValue.GetScalar();
  float dx = 0.0f, dz = 0.0f;
  // A uniform point of the disc (none for a radius of 0 or less).
  if (radius > 0.0f) {
    // Draws from the enclosing square until a point falls in the disc, which keeps the spread
    // even. For radius 10, the offset (8, 8) gives 128 against 100 and is drawn again, while (6,
    // 7) gives 85 and is kept.
    do {
      dx = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
      dz = (2.0f * GRandGen.RandomValue() - 1.0f) * radius;
    } while (dx * dx + dz * dz > radius * radius);
  }
  // Must be measured before x and z move. A point at 12 over a surface at 10 has height 2; if the
  // surface at the new spot is 15, it ends at 17.
  const float height = position.y - PlacementSurfaceY(position.x, position.z);
  position.x += dx;
  position.z += dz;
  position.y = PlacementSurfaceY(position.x, position.z) + height;
  return true;
}

namespace vehicle_creation_commands {

// The world list shots are announced in.
constexpr int kMineListKind = 4;

GameValue& CreateVehicle(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  result = CreateGameObject(nullptr);
  Vector3 position;
  // An unusable position ends the command with the null object before a type is looked up.
  if (!TheWorld || !GetWorldPosFromValue(right, position)) return result;
  const RStringCT name = left.GetString();
  if (name.IsEmpty()) return result;
  Ref<EntityType> type = VehicleTypes().New(name.CStr());
  if (!type) return result;
  Entity* entity = TheWorld->CreateNonAIEntityOfTypeWithID(type.GetRef(), "");
  if (!entity) return result;
  // The position is set before the entity is listed, so it enters its list already in place.
  entity->SetPosition(position);
  // A projectile (a flare fired by a mission script) flies with the world's shots, which are
  // removed once they are spent.
  if (DynCast<Shot>(entity)) {
    GEntityServices().AddShot(entity);
  } else {
    TheWorld->AddVehicle(entity);
  }
  result = CreateGameObject(entity);
  return result;
}

// [type, position, markers, radius]: a mine of the ammunition the "CfgVehicles" class names in
// "ammo", at the placement position, listed with the world's shots and announced in a session.
GameValue& CreateMine(GameValue& result, GameState& state, const GameValue& arg) {
  result = CreateGameObject(nullptr);
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 4) {
    // The error names the direction of the mismatch: three elements give "<4", five give ">4",
    // each against the expected "4".
    state.SetError(EvalDim, {RStringCT(a.Size() < 4 ? "<4" : ">4"), RStringCT("4")});
    return result;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return result;
  }
  Vector3 position;
  // The world is tested first, so without one the placement values are not examined and raise no
  // error.
  if (!TheWorld || !GetPlacementPosition(state, a[1], a[2], a[3], position)) return result;
  const ParamEntryPtr vehicles = MainConfig().FindEntry("CfgVehicles");
  // Each step of the lookup passes a null entry on, so a missing CfgVehicles, an unknown class, an
  // entry that is not a class or a class without "ammo" all end at the one test below.
  const ParamEntryPtr cls = vehicles.NotNull() ? vehicles->FindEntry(a[0].GetString().CStr()) : ParamEntryPtr();
  const ParamEntryPtr ammoName = cls.NotNull() && cls->IsClass() ? cls->FindEntry("ammo") : ParamEntryPtr();
  if (ammoName.IsNull()) return result;
  const RStringCT name = ammoName->GetValue();
  if (name.IsEmpty()) return result;
  Ref<EntityType> type = VehicleTypes().New(name.CStr());
  AmmoType* ammo = DynCast<AmmoType>(type.GetRef());
  // The name must lead to an ammunition type; another kind of type makes no mine.
  if (!ammo) return result;
  // The Ref holds the mine while it is placed, listed and announced, until the function returns.
  Ref<Shot> mine(NewShot(nullptr, ammo, nullptr, nullptr, true, false));
  if (!mine) return result;
  mine->SetPosition(position);
  GEntityServices().AddShot(mine.GetRef());
  if (TheWorld->GetMode() == 0) {
    // Comes after SetPosition, so the mine is already in its place when it is announced. With no
    // network manager this step is skipped and the mine is still returned.
    if (INetworkManager* network = GetNetworkManager()) network->CreateVehicle(mine.GetRef(), kMineListKind, RStringCT(), -1);
  }
  result = CreateGameObject(mine.GetRef());
  return result;
}

}  // namespace vehicle_creation_commands

void RegisterVehicleCreationCommands(GameState& state) {
  // Finding createVehicle also skips createMine, so the two must stay registered together.
  if (state.FindOperator("createvehicle")) return;
  state.NewOperator(OperatorCommandRecord(OBJECT, "createVehicle", 4, vehicle_creation_commands::CreateVehicle, STRING,
                                          ARRAY, "type", "position",
                                          "Create an empty object of given type at the given position.",
                                          "_source = \"#particlesource\" createVehicle getPos player", "", "1.34", "",
                                          "Object Manipulation"));
  state.NewFunction(FunctionCommandRecord(OBJECT, "createMine", vehicle_creation_commands::CreateMine, ARRAY,
                                          "[type, position, markers, placement]",
                                          "Create a mine of the given type at the position (at a random point "
                                          "within the placement radius).",
                                          "_mine = createMine [\"SampleMineObject\", getPos player, [], 0]", "",
                                          "2.32", "", "Object Manipulation"));
}
