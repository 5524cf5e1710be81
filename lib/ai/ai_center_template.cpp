// The side's AI centre made from the mission template: its groups, their unit slots and a
// person for every unit. Main thread only.

#include "ai/ai_center.hpp"
#include "ai/ai_module_state.hpp"
#include "ai/ai_unit.hpp"
#include "core/math/matrix3.hpp"
#include "armed/vehicle_type_bank.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "soldier/person.hpp"

namespace {

constexpr int kCenterModeSingle = 1;
constexpr int kCenterModeIntro = 2;
constexpr int kCenterModeMultiplayer = 3;
// A probe height above every roadway and floor: a person is placed on the highest of them.
constexpr float kAboveAllSurfaces = 100000.0f;

bool IsPlayerSlot(int player) {
  return player == APPlayerCommander || player == APPlayerDriver || player == APPlayerGunner;
}

// The person of a template unit: the entity its class's type makes when that is a person (a
// soldier); otherwise the least person of the type, for classes the bank cannot make a person of.
Ref<Person> CreateTemplatePerson(const ArcadeUnitInfo& info, VehicleTypeBank& types) {
  const Ref<EntityType> type = types.New(info.vehicle.CStr());
  if (type && type->IsAIType() && type->GetScope() != EntityType::kScopePrivate) {
    Ref<Entity> entity(CreateEntityOfType(type, 0));
    if (Person* person = DynCast<Person>(entity.GetRef())) return Ref<Person>(person);
  }
  return Ref<Person>(new Person(type));
}

// The unit of one template unit: its person placed on the surface where the template puts it,
// with the mission's variable name; the centre holds the person until the world takes it.
Ref<AIBrain> CreateTemplateUnit(const ArcadeUnitInfo& info, int centerMode, AICenter& center,
                                VehicleTypeBank& types) {
  Ref<Person> person(CreateTemplatePerson(info, types));
  center.HoldNewPerson(person.GetRef());
  // The template's height is where the editor put the point; the person stands on the highest
  // walkable surface there (terrain, roadways and building floors).
  Vector3 position = info.position;
  position.y = GLandscapeSurface().RoadSurfaceY(Vector3(position.x, kAboveAllSurfaces, position.z), nullptr, nullptr);
  person->SetPosition(position);
  person->SetOrientation(info.Orientation());
  if (!info.text.IsEmpty()) person->SetVarName(info.text);
  Ref<AIBrain> unit(new AIUnit(person.GetRef()));
  person->SetBrain(unit.GetRef());
  // The unit's identity as the template gives it: its rank; then applied (face, glasses, speaker).
  person->GetInfo().rank = info.rank;
  person->ApplyIdentity();
  unit->SetPlayable(info.player != APNonplayable);
  // In a single mission the unit marked as the player's is the one the player controls (in an
  // intro the one the scene is seen from); in a multiplayer mission players take their slots
  // through the session.
  if ((centerMode == kCenterModeSingle || centerMode == kCenterModeIntro) && IsPlayerSlot(info.player))
    unit->SetAnyPlayer(true);
  return unit;
}

}  // namespace

bool IsCenterGroupOfSide(const ArcadeGroupInfo& group, int side) {
  return group.side == side && group.units.Size() > 0;
}

Ref<AICenter> CreateCenterFromTemplate(const ArcadeTemplate& mission, int side, int centerMode,
                                       VehicleTypeBank* types) {
  VehicleTypeBank& bank = types ? *types : VehicleTypes();
  Ref<AICenter> center(new AICenter(side, centerMode));
  if (centerMode == kCenterModeMultiplayer) center->InitMultiplayer();
  for (int g = 0; g < mission.groups.Size(); g++) {
    const ArcadeGroupInfo& info = mission.groups[g];
    if (!IsCenterGroupOfSide(info, side)) continue;
    Ref<AIGroup> group(new AIGroup());
    for (int u = 0; u < info.units.Size(); u++) {
      group->AddUnit(CreateTemplateUnit(info.units[u], centerMode, *center, bank).GetRef());
    }
    for (int w = 0; w < info.waypoints.Size(); w++) {
      group->AddWaypoint(GroupWaypoint{info.waypoints[w].position, info.waypoints[w].synchronizations});
    }
    center->AddGroup(group.GetRef());
    RegisterGroupSynchronizations(group.GetRef());
    center->SelectLeader(*group);
  }
  return center;
}
