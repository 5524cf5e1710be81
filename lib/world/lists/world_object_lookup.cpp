// Object lookup by id, creation of entities with a fresh id, the side AI centres, the sensor
// rows and the target-reporting tuning.

#include <cstdio>

#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/containers/object_id_text.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"
#include "world/report_targets_tuning.hpp"
#include "world/time/world_times.hpp"
#include "world/world.hpp"

// A null id gives an empty link silently, while a dynamic id that no list knows gives one after a
// log line. Static ids never reach the entity lists. For dynamic ids the lists are asked one after
// another and the first match wins.
OLinkObject World::FindObjectLink(ObjectId id) const {
  if (id.IsNull()) return OLinkObject();
  if (id.IsStatic()) {
    if (TheLandscape) return TheLandscape->StaticObjectLink(id);
    // With no landscape to ask, the link is built from the id alone.
    return OLinkObject::FromStaticId(id);
  }
  Entity* found = vehicles_.FindById(id);
  if (!found) found = animals_.FindById(id);
  if (!found) found = slowVehicles_.FindById(id);
  if (!found) found = verySlowVehicles_.FindById(id);
  if (!found) found = fastVehicles_.FindById(id);
  if (!found) {
    // Slots of this list can be empty, hence the null test. The loop condition also stops the
    // search at the first match.
    for (int i = 0; i < outVehicles_.Size() && !found; i++) {
      Entity* e = outVehicles_[i].GetRef();
      if (e && e->GetObjectId() == id) found = e;
    }
  }
  if (!found) {
    LogMessage("Id %s not found", ObjectIdText(id).CStr());
    return OLinkObject();
  }
  return OLinkObject(found);
}

// Null passes straight through, so the creation methods below can wrap their call without testing
// it, and a failed creation uses up no id. If the counter advances to 8, the entity receives 7.
Entity* World::GiveNewId(Entity* entity) {
  // The next dynamic id: the landscape's counter is advanced first, so ids are never reused
  // within a landscape's life; the object number is the id minus one, as a loaded entity's.
  // Without a landscape the entity keeps no id.
  if (entity && TheLandscape) entity->SetEntityIds(TheLandscape->AdvanceObjectId() - 1);
  return entity;
}

Entity* World::CreateVehicleWithID(const char* typeName, const char* shape, int creationFlag) {
  return GiveNewId(CreateVehicleByName(typeName, shape, creationFlag));
}

// A rejected type returns before the counter moves. A null type skips the check and is left to
// CreateEntityOfType.
Entity* World::CreateEntityOfTypeWithID(EntityType* type, int creationFlag) {
  // As by name: only AI types are made here; a non-AI type takes the non-AI forms.
  if (type && !type->IsAIType()) {
    SeverityMessage(3, "Bad vehicle type %s", type->GetName().CStr());
    return nullptr;
  }
  return GiveNewId(CreateEntityOfType(type, creationFlag));
}

Entity* World::CreateNonAIVehicleWithID(const char* typeName, const char* shape, int creationFlag) {
  return GiveNewId(::CreateNonAIVehicle(typeName, shape, creationFlag));
}

Entity* World::CreateNonAIEntityOfTypeWithID(EntityType* type, const char* shape) {
  return GiveNewId(::CreateNonAIVehicle(type, shape));
}

Entity* World::CreateNonAIVehicle(const char* typeName, const char* shape, int creationFlag) {
  // The leading :: selects the free function. Without it this method would call itself without
  // end.
  return ::CreateNonAIVehicle(typeName, shape, creationFlag);
}

// Null means either an unknown side or a side whose centre has not been set, so callers have to
// test the result.
AICenter* World::GetCenter(int side) const {
  switch (side) {
    case kSideEast:
      return eastCenter_.GetRef();
    case kSideWest:
      return westCenter_.GetRef();
    case kSideGuerrila:
      return guerrilaCenter_.GetRef();
    case kSideCivilian:
      return civilianCenter_.GetRef();
    case kSideLogic:
      return logicCenter_.GetRef();
    default:
      return nullptr;
  }
}

namespace {
// The member of a side, or null for a side without a centre.
Ref<AICenter>* CenterSlot(int side, Ref<AICenter>& east, Ref<AICenter>& west, Ref<AICenter>& guer,
                          Ref<AICenter>& civ, Ref<AICenter>& logic) {
  // The address of the caller's own Ref is returned, so assigning or freeing through it changes
  // the World member and not a copy.
  switch (side) {
    case World::kSideEast:
      return &east;
    case World::kSideWest:
      return &west;
    case World::kSideGuerrila:
      return &guer;
    case World::kSideCivilian:
      return &civ;
    case World::kSideLogic:
      return &logic;
    default:
      return nullptr;
  }
}
}  // namespace

AICenter* World::CreateCenter(int side) {
  // Multiplayer gives kind 3, the intro gives 2 and every other mode gives 1. PrepareCenterUnits
  // tests for the same 3.
  const int kind = mode_ == kModeMultiplayer ? 3 : mode_ == kModeIntro ? 2 : 1;
  Ref<AICenter> center(new AICenter(side, kind));
  if (mode_ == kModeMultiplayer) center->InitMultiplayer();
  Ref<AICenter>* slot =
      CenterSlot(side, eastCenter_, westCenter_, guerrilaCenter_, civilianCenter_, logicCenter_);
  // For a side without a slot, the local Ref gives up its hold on the new centre on return, and
  // the caller gets null.
  if (!slot) {
    LogMessage("%s", "invalid center");
    return nullptr;
  }
  *slot = center;
  // The raw pointer outlives the local Ref because the slot now holds a reference too.
  return center.GetRef();
}

// The centre is filed under the side it reports itself, replacing the one held there. Null is
// ignored, so clearing a side goes through DeleteCenter.
void World::SetCenter(AICenter* center) {
  if (!center) return;
  Ref<AICenter>* slot =
      CenterSlot(center->GetSide(), eastCenter_, westCenter_, guerrilaCenter_, civilianCenter_, logicCenter_);
  if (!slot) {
    LogMessage("%s", "invalid center");
    return;
  }
  *slot = center;
}

// Removal goes by side: the slot is freed without comparing its content with the centre passed in.
void World::RemoveCenter(AICenter* center) {
  if (!center) return;
  DeleteCenter(center->GetSide());
}

void World::DeleteCenter(int side) {
  Ref<AICenter>* slot =
      CenterSlot(side, eastCenter_, westCenter_, guerrilaCenter_, civilianCenter_, logicCenter_);
  if (!slot) {
    LogMessage("%s", "invalid center");
    return;
  }
  slot->Free();
}

void World::SetSensorList(SensorList* list) {
  // The old list runs its Cleanup while it is still alive, before the reset below lets go of it.
  if (sensorList_ && sensorList_.get() != list) sensorList_->Cleanup();
  sensorList_.reset(list);
}

void World::AddSensorVehicle(Entity* vehicle) {
  if (sensorList_ && vehicle) sensorList_->AddVehicle(vehicle);
}

// Either flag is enough by itself. Otherwise the type must descend from sensorKind_, and while
// that is unset only the flags count.
bool World::IsSensorType(const EntityType* type) const {
  if (!type) return false;
  if (type->GetSensorFlag(0) || type->GetSensorFlag(1)) return true;
  return sensorKind_ && type->IsKindOf(sensorKind_.GetRef());
}

// Persons are filtered by type here, whereas AddSensorVehicle takes any vehicle it is given.
void World::AddSensorPerson(Entity* person) {
  if (sensorList_ && person && IsSensorType(person->GetEntityType())) sensorList_->AddPerson(person);
}

void World::RemoveSensorRow(Entity* entity) {
  // A negative row index marks an entity that has no row.
  if (!entity || entity->GetSensorRowIndex() < 0) return;
  if (sensorList_) {
    sensorList_->RemoveRow(entity);
  } else {
    // With no list left to do it, the index is cleared here so that the entity stops claiming a
    // row.
    entity->SetSensorRowIndex(-1);
  }
}

// The result is -1 for null, for an object that is not a Person and while there is no sensor list.
int World::GetSensorRow(const Object* object) const {
  const Person* person = dynamic_cast<const Person*>(object);
  return person && sensorList_ ? sensorList_->GetRow(person) : -1;
}

// Returns the object as an entity if the sensor matrix should answer for it, else null. A non-null
// result also promises that the observer and sensorList_ exist, and GetLastSeenTime relies on
// that.
const Entity* World::SensorMatrixTarget(const AIBrain* observer, const Object* object) const {
  // Not an AI entity.
  const Entity* target = dynamic_cast<const Entity*>(object);
  const EntityType* type = target ? target->GetEntityType() : nullptr;
  if (!type || !type->IsAIType()) return nullptr;
  // Without a commander only a sensor type is perceived through the matrix; with one too: the
  // sensor type is the kind or either flag, so both tests ask the same.
  const AIBrain* commander = target->CommanderUnit();
  if (!IsSensorType(type)) return nullptr;
  // Not part of the target tracking.
  if (!target->IsTargetTracked()) return nullptr;
  // The player's own group sees itself, unless the camera rides in the observer's vehicle.
  const Entity* observerVehicle = observer ? observer->GetVehicle() : nullptr;
  // The group alone does not exclude a target: the check below also requires that its commander is
  // the player's own brain. Other members of the group stay in the matrix.
  if (commander && observer && GetCameraObject() != observerVehicle && commander->GetGroup() != nullptr &&
      commander->GetGroup() == observer->GetGroup()) {
    const Person* player = dynamic_cast<const Person*>(GetPlayerPerson());
    if (player && player->GetBrain() == commander) return nullptr;
  }
  // The observer's own vehicle.
  if (observerVehicle == target) return nullptr;
  // This test must stay ahead of the return, since the caller uses both pointers unchecked.
  if (!observer || !sensorList_) return nullptr;
  return target;
}

// A target the matrix does not answer for counts as seen right now. At game time 5000 the
// observer's own vehicle therefore gives 5000, an age of zero.
int32_t World::GetLastSeenTime(const AIBrain* observer, const Object* object) const {
  const int32_t now = GWorldTimes.gameTime;
  const Entity* target = SensorMatrixTarget(observer, object);
  return target ? sensorList_->GetLastSeenTime(observer->GetPerson(), target, now) : now;
}

// Empty group and unit slots are skipped. Each group is reset only after all its units have been
// restored.
void World::PrepareCenterUnits(AICenter* center, int centerMode) {
  if (!center) return;
  for (int g = 0; g < center->GroupCount(); g++) {
    AIGroup* group = center->GetGroup(g);
    if (!group) continue;
    for (int u = 0; u < group->UnitSlotCount(); u++) {
      AIBrain* unit = group->GetUnit(u);
      if (!unit) continue;
      Entity* entity = unit->GetPerson();
      if (!entity) {
        ReportMessage("Unit with no person!");
        continue;
      }
      Person* person = dynamic_cast<Person*>(entity);
      // An entity that is not a Person skips this step but can still have its vehicle's crew
      // refreshed below.
      if (person) person->RestoreStartValue();
      if (unit->IsFreeSoldier()) {
        if (person) person->ResetState();
      } else if (unit->NeedsCrewRefresh()) {
        if (Entity* vehicle = unit->GetVehicle()) vehicle->RefreshCrewState();
      }
    }
    group->ResetForMission();
  }
  if (centerMode == 3) GetNetworkManager()->AddCenter(center);
}

// The order matters: every centre's units are prepared before any centre plans, so planning starts
// from restored units and reset groups.
void World::FinishMissionInit() {
  std::vector<AICenter*> centers;
  for (const int side : {kSideEast, kSideWest, kSideGuerrila, kSideCivilian}) {
    if (AICenter* center = GetCenter(side)) centers.push_back(center);
  }
  for (AICenter* center : centers) PrepareCenterUnits(center, kModeSingle);
  // The logic centre is prepared like the others but stays out of the list, so it takes no part in
  // planning.
  if (AICenter* logic = GetCenter(kSideLogic)) PrepareCenterUnits(logic, kModeSingle);
  for (AICenter* center : centers) center->InitialPlanning(false);
  if (sensorList_) sensorList_->Update();
  // The sensor list has been updated once by now, so these passes can draw on it. Each pass visits
  // all centres before the next begins: four centres make eight calls here, after four with false
  // above.
  for (int pass = 0; pass < 2; pass++) {
    for (AICenter* center : centers) center->InitialPlanning(true);
  }
  if (sensorList_) sensorList_->Update();
}

Entity* World::FindAgentPerson(int32_t personId) const {
  for (int i = 0; i < agents_.Size(); i++) {
    const AIBrain* agent = agents_[i].GetRef();
    Entity* person = agent ? agent->GetPerson() : nullptr;
    if (person && person->GetObjectId().Value() == personId) return person;
  }
  return nullptr;
}

void World::SendAgentUpdates() {
  INetworkManager* network = GetNetworkManager();
  for (int i = 0; i < agents_.Size(); i++) {
    const AIBrain* agent = agents_[i].GetRef();
    Person* person = agent ? dynamic_cast<Person*>(agent->GetPerson()) : nullptr;
    if (person && person->HasPendingUpdate()) network->SendAgentUpdate(person);
  }
}

void World::SendAgentsCreate() {
  INetworkManager* network = GetNetworkManager();
  for (int i = 0; i < agents_.Size(); i++) {
    const AIBrain* agent = agents_[i].GetRef();
    if (Entity* person = agent ? agent->GetPerson() : nullptr) network->CreateAgent(person);
  }
  // A second loop, so that every agent's person has been announced before any network value is
  // sent. Units whose value is 1 send nothing.
  for (int i = 0; i < agents_.Size(); i++) {
    AIBrain* agent = agents_[i].GetRef();
    const Person* person = agent ? dynamic_cast<const Person*>(agent->GetPerson()) : nullptr;
    AIBrain* unit = person ? person->GetBrain() : nullptr;
    if (unit && unit->GetNetworkValue() != 1) network->SendUnitNetworkValue(unit->GetNetworkValue(), unit);
  }
}

AutoArray<float> GReportTargetsChangeFactors;
// The same 0.4 is the fallback in LoadReportTargetsTuning, so change both together.
float GReportTargetsEmptyGroupCost = 0.4f;

void World::LoadReportTargetsTuning() {
  static const float kDefaultFactors[] = {3.0f, 2.5f, 2.0f, 1.6f, 1.3f};
  // Emptied first, so that loading again replaces the factors instead of appending to them.
  GReportTargetsChangeFactors.Resize(0);
  ParamEntryPtr factors = MainConfig().FindEntry("ReportTargetsChangeFactors");
  if (factors.NotNull() && factors->IsArray()) {
    for (int i = 0; i < factors->GetSize(); i++) GReportTargetsChangeFactors.Add((*factors)[i].GetFloat());
  }
  // The defaults step in when the entry is missing, is not an array or is empty. They never top up
  // a short list: an array of two factors stays at two.
  if (GReportTargetsChangeFactors.Size() == 0) {
    for (float f : kDefaultFactors) GReportTargetsChangeFactors.Add(f);
  }
  ParamEntryPtr cost = MainConfig().FindEntry("ReportTargetsEmptyGroupCost");
  GReportTargetsEmptyGroupCost = cost.NotNull() ? cost->GetFloat() : 0.4f;
}
