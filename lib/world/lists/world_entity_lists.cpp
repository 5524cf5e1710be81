// Adding entities to the world's lists, their leaving the lists, and the iteration functors by
// which the simulation step drives one list.

#include <limits>

#include "audio/sound_scene.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/sensor_list.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/particles/particles.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

namespace {

// Smoke entering any list joins the smoke list that lines of sight look through.
void NoteSmoke(World& world, Entity* entity) {
  if (DynCast<Smoke>(entity)) world.AddSmokeCloud(entity);
}

}  // namespace

void World::AddVehicle(Entity* entity) {
  if (!entity) return;
  vehicles_.Add(entity);
  NoteSmoke(*this, entity);
  if (!entity->IsTransport()) return;
  if (IsSensorType(entity->GetEntityType())) AddSensorVehicle(entity);
}

void World::AddDistributedEntity(Entity* entity) {
  if (!entity) return;
  animals_.Add(entity);
  NoteSmoke(*this, entity);
}

void World::AddSimulatedEntity(Entity* entity) {
  if (!entity) return;
  NoteSmoke(*this, entity);
  if (entity->GetSimulationStep() > kVerySlowStep) {
    verySlowVehicles_.Add(entity);
  } else {
    slowVehicles_.Add(entity);
  }
}

void World::AddOutVehicle(Entity* entity) {
  if (entity) outVehicles_.Add(Ref<Entity>(entity));
}

void World::AddTransient(Entity* entity) {
  if (!entity) return;
  effectEntities_.Add(Ref<Entity>(entity));
  NoteSmoke(*this, entity);
}

void World::AddByListType(Entity* entity, int listType) {
  switch (listType) {
    case 0:
      AddVehicle(entity);
      return;
    case 1:
      animals_.Add(entity);
      return;
    case 2:
      LogMessage("%s", "Network building creation not supported.");
      AddSimulatedEntity(entity);
      return;
    case 3:
      AddTransient(entity);
      return;
    case 4:
      // A fast mover heard passing the camera cracks like a shot; a shot (a peer's) also flies by.
      fastVehicles_.Add(entity);
      RegisterSupersonic(entity);
      if (Shot* shot = DynCast<Shot>(entity)) RegisterFlyby(shot);
      return;
    case 5:
      AddOutVehicle(entity);
      if (entity) entity->SetContainment(2);
      return;
    case 6:
      AddSimulatedEntity(entity);
      return;
    default:
      LogMessage("%s", "Bad list type");
      return;
  }
}

bool World::IsInOutVehicles(const Entity* entity) const { return outVehicles_.Find(entity) >= 0; }

bool World::IsInVehicleList(const Entity* entity) const { return vehicles_.Contains(entity); }

void World::MoveToOutVehicles(Entity* entity) {
  if (!entity) return;
  entity->SetList(nullptr);
  entity->RefreshCrewState();
  entity->OnLeaveGrid();
  AddOutVehicle(entity);
  entity->UnloadSounds();
  entity->UpdateVisualState();
  if (TheLandscape) TheLandscape->UnregisterEntity(entity);
  RemoveSensorRow(entity);
  // A group holds its vehicles by reference: a deleted vehicle leaves every group, or it would
  // live on out of the world (and whoever only links to it would never see it gone).
  if (auto* vehicle = dynamic_cast<EntityAI*>(entity)) {
    for (const int side : {kSideEast, kSideWest, kSideGuerrila, kSideCivilian, kSideLogic}) {
      const AICenter* center = GetCenter(side);
      for (int g = 0; center && g < center->GroupCount(); g++) {
        if (AIGroup* group = center->GetGroup(g)) group->RemoveVehicle(vehicle);
      }
    }
  }
}

void World::BeforeDeletedEntityLeaves(Entity* entity) {
  if (auto* vehicle = DynCast<Transport>(entity)) vehicle->CrewLeavesBeforeDelete();
}

void World::DetachDeletedEntity(Entity* entity) {
  if (!entity) return;
  entity->UnloadSounds();
  // What the entity holds outside itself (a soldier's post effects, laser and light) goes with it.
  if (auto* armed = dynamic_cast<EntityAI*>(entity)) armed->CleanUp();
  if (TheLandscape) TheLandscape->UnregisterEntity(entity);
  RemoveSensorRow(entity);
  // A group holds its vehicles by reference: a deleted vehicle leaves every group, or it would
  // live on out of the world (and whoever only links to it would never see it gone).
  if (auto* vehicle = dynamic_cast<EntityAI*>(entity)) {
    for (const int side : {kSideEast, kSideWest, kSideGuerrila, kSideCivilian, kSideLogic}) {
      const AICenter* center = GetCenter(side);
      for (int g = 0; center && g < center->GroupCount(); g++) {
        if (AIGroup* group = center->GetGroup(g)) group->RemoveVehicle(vehicle);
      }
    }
  }
}

void World::UnloadAllSounds() {
  auto unload = [](Entity* e) { e->UnloadSounds(); };
  vehicles_.ForEach(unload);
  slowVehicles_.ForEach(unload);
  verySlowVehicles_.ForEach(unload);
  animals_.ForEach(unload);
  fastVehicles_.ForEach(unload);
  GetSoundScene().ResetEnvironment();
}

namespace {

// How many places ahead of the stepped entity the list walk fetches, and how much of it: the
// object's first lines hold what the step policy reads (the table pointer, the count, the
// flags and the step times).
constexpr int kStepAhead = 8;
constexpr int kPrefetchLines = 4;

inline void PrefetchEntity(const Entity* e) {
  if (!e) return;
  const char* p = reinterpret_cast<const char*>(e);
  for (int line = 0; line < kPrefetchLines; line++) __builtin_prefetch(p + 64 * line, 1);
}

}  // namespace

void World::SimulateList(EntityList& list, float deltaT, EntityStepFunc step, int level) {
  SimulateRange(list, 0, std::numeric_limits<int>::max(), deltaT, step, level);
}

void World::SimulateRange(EntityList& list, int from, int to, float deltaT, EntityStepFunc step, int level) {
  // Entities simulated on another machine keep the importance their owner gave them.
  const bool keepRemote = level == 0 && mode_ == kModeMultiplayer;
  // By index, reading the size each time: entities may be appended while the list is stepped,
  // and removals wait for the next removal pass.
  for (int i = from < 0 ? 0 : from; i < to && i < list.Size(); i++) {
    // The hold below is an atomic read-modify-write, which waits for the loads before it: an
    // entity a few places ahead is fetched now, so that its lines arrive while this one steps.
    if (i + kStepAhead < list.Size()) PrefetchEntity(list[i + kStepAhead]);
    Entity* e = list[i];
    if (!e || e->IsAttached()) continue;
    // Held while stepped: a step may drop the list's reference.
    Ref<Entity> hold(e);
    if (keepRemote && !e->IsLocal()) {
      const int own = e->GetPrecisionLevel();
      ((*e).*step)(deltaT, own == Entity::kPrecisionUnset ? level : own);
    } else {
      e->SetPrecisionLevel(level);
      ((*e).*step)(deltaT, level);
    }
  }
}

void World::SimulateDistributed(EntitiesDistributed& list, float deltaT, EntityStepFunc nearStep,
                                EntityStepFunc farStep, int lastNearLevel) {
  for (int k = 0; k < EntitiesDistributed::kSubLists; k++) {
    SimulateList(list.SubList(k), deltaT, lastNearLevel < k ? farStep : nearStep, k);
  }
}

void World::StepVehiclesAI(float slice, Entity* cameraUnit, float radius) {
  EntityList& nearList = vehicles_.SubList(0);
  const bool limited = radius < std::numeric_limits<float>::max();
  const Vector3 camera = scene_.GetCamera()->Position();
  const float radius2 = radius * radius;
  for (int i = 0; i < nearList.Size(); i++) {
    Entity* e = nearList[i];
    if (!e) continue;
    Ref<Entity> hold(e);
    bool all;
    if (!limited) {
      all = cameraUnit != nullptr;
    } else {
      all = e == cameraUnit || (e->Position() - camera).SquareSize() < radius2;
    }
    if (all) {
      e->StepAIAll(slice, 0);
    } else {
      e->StepAI(slice, 0);
    }
  }
  for (int k = 1; k < EntitiesDistributed::kSubLists; k++) {
    EntityList& list = vehicles_.SubList(k);
    for (int i = 0; i < list.Size(); i++) {
      Entity* e = list[i];
      if (!e) continue;
      Ref<Entity> hold(e);
      e->StepAI(slice, k);
    }
  }
}

void World::SimulateTransients(float deltaT) {
  // Particles that follow one another in the list are stepped as one batch (their visual update
  // waits for drawing); the rest one by one, the list's order kept throughout. A batch ends
  // before any other member, so what a member's step adds to the list comes after it as before.
  static AutoArray<CParticle*> run;
  auto flush = [&] {
    if (run.Size() > 0) CParticle::SimulateParticles(run.Data(), run.Size(), deltaT);
    run.Resize(0);
  };
  for (int i = 0; i < effectEntities_.Size(); i++) {
    Entity* entity = effectEntities_[i].GetRef();
    if (!entity) continue;
    if (CParticle* particle = DynCast<CParticle>(entity)) {
      run.Add(particle);
      continue;
    }
    flush();
    Ref<Entity> e(entity);
    e->Simulate(deltaT, 1);
  }
  flush();
  int write = 0;
  for (int i = 0; i < effectEntities_.Size(); i++) {
    Entity* e = effectEntities_[i].GetRef();
    if (!e || e->IsDeleted()) {
      effectEntities_[i].Free();
      continue;
    }
    if (write != i) effectEntities_[write] = std::move(effectEntities_[i]);
    write++;
  }
  effectEntities_.Resize(write);
}

