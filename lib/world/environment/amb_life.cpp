#include "world/environment/amb_life.hpp"

#include <cmath>

#include "app/diagnostics/app_state.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "script_commands/objects/object_placement.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"
#include "world/environment/env_variables.hpp"
#include "world/world.hpp"

namespace {

constexpr float kAmbTwoPi = 6.2831855f;
// The refresh timer wraps above this many seconds.
constexpr float kRefreshPeriod = 0.2f;

Vector3 ListenerPosition(const Object* listener) { return listener ? listener->Position() : Vector3(0, 0, 0); }

float HorizontalDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// A creature of the type at the position, created as the script library creates entities
// (local to this machine), listed in the world; null when none could be made.
Entity* CreateCreature(EntityType* type, const Vector3& position) {
  // The world's list holds the creature from here on.
  return CreateVehicleAt(position, type->GetName().CStr(), true, true, kPlacementNone, false, false).GetRef();
}

}  // namespace

AmbLifeArea::AmbLifeArea(const ParamEntry& cls) : name_(cls.GetName().CStr()) {
  if (ParamEntryPtr e = cls.FindEntry("radius"); e.NotNull() && !e->IsClass()) radius_ = e->GetFloat();
  CompileEnvExpression(cost_, cls, "cost");
  AddEnvInputs(cost_, costInputs_);

  ParamEntryPtr list = cls.FindEntry("Species");
  if (list.IsNull() || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); i++) {
    ParamEntryPtr entry = list->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    Species& s = species_.Append();
    const char* typeName = entry->GetName().CStr();
    s.type = VehicleTypes().New(typeName);
    if (s.type.IsNull()) ReportMessage("%s: Cannot create ambient entity type %s", entry->GetContext().CStr(), typeName);
    if (ParamEntryPtr c = entry->FindEntry("cost"); c.NotNull() && !c->IsClass()) s.cost = c->GetFloat();
    CompileEnvExpression(s.probability, *entry, "probability");
    AddEnvInputs(s.probability, inputs_);
  }
}

float AmbLifeArea::CostLimit(const Object* listener) const {
  float values[kEnvVariableCount] = {};
  MeasureEnvVariables(costInputs_, ListenerPosition(listener), values);
  float limit = EvaluateEnvExpression(cost_, values);
  if (ALotOfLife()) limit *= 10.0f;
  return limit;
}

int AmbLifeArea::ChooseSpecies(float r, const float* values) const {
  const int last = species_.Size() - 1;
  for (int i = 0; i < last; i++) {
    r -= EvaluateEnvExpression(species_[i].probability, values);
    if (r <= 0.0f) return i;
  }
  return last;
}

float AmbLifeArea::CostOfType(const EntityType* type) const {
  for (int i = 0; i < species_.Size(); i++) {
    if (type && species_[i].type.GetRef() == type) return species_[i].cost;
  }
  return 1.0f;
}

Entity* AmbLifeArea::SpawnOne(const Object* listener, bool onEdge, float limit) {
  if (!EnvironmentEnabled()) return nullptr;
  const Vector3 center = ListenerPosition(listener);
  if (chosen_ < 0) {
    if (species_.Size() == 0) return nullptr;
    const float r = GRandGen.RandomValue();
    float values[kEnvVariableCount] = {};
    MeasureEnvVariables(inputs_, center, values);
    chosen_ = ChooseSpecies(r, values);
  }
  const Species& s = species_[chosen_];
  // The choice stays until the budget has room for it.
  if (used_ + s.cost > limit) return nullptr;
  if (s.type.IsNull()) {
    chosen_ = -1;
    return nullptr;
  }
  const float d = onEdge ? radius_ : radius_ * std::sqrt(GRandGen.RandomValue());
  // No creature appears with its model still loading; the choice stays.
  if (!s.type->IsShapeReadyAt(d)) return nullptr;
  EntityType* type = s.type.GetRef();
  const float cost = s.cost;
  chosen_ = -1;
  const float a = GRandGen.RandomValue() * kAmbTwoPi;
  Vector3 pos(center.x + d * std::sin(a), 0.0f, center.z + d * std::cos(a));
  pos.y = TheLandscape ? TheLandscape->SurfaceY(pos.x, pos.z) : 0.0f;
  Entity* entity = CreateCreature(type, pos);
  if (!entity) return nullptr;
  entity->SetAmbientController(this);
  used_ += cost;
  // A soldier-like creature gets its simple agent brain from the soldier code once that exists.
  return entity;
}

Entity* AmbLifeArea::SpawnUpToBudget(const Object* listener, bool onEdge, int maxCount) {
  const float limit = CostLimit(listener);
  excess_ = used_ > limit ? used_ - limit : 0.0f;
  Entity* last = nullptr;
  for (int i = 0; (maxCount < 0 || i < maxCount) && limit > used_; i++) {
    Entity* made = SpawnOne(listener, onEdge, limit);
    if (!made) break;
    last = made;
  }
  return last;
}

void AmbLifeArea::Fill(const Object* listener) {
  SpawnUpToBudget(listener, false, -1);
  refreshTimer_ = 0.0f;
  spawnTimer_ = 0.0f;
}

void AmbLifeArea::OnEntityRemoved(const Entity* entity) {
  used_ -= CostOfType(entity ? entity->GetEntityType() : nullptr);
}

bool AmbLifeArea::IsInside(const Entity* entity, const Object* listener) const {
  if (!EnvironmentEnabled() || !entity) return false;
  return HorizontalDistance(entity->Position(), ListenerPosition(listener)) < 1.1f * radius_;
}

float AmbLifeArea::RemovalWeight(const Entity* entity, const Object* listener) const {
  if (excess_ <= 0.0f || used_ <= 0.0f || !entity) return 0.0f;
  const float e = excess_ / used_;
  if (e < 0.001f) return 0.0f;
  float x = radius_ > 0.0f ? HorizontalDistance(entity->Position(), ListenerPosition(listener)) / radius_ : 1.0f;
  if (x > 1.0f) x = 1.0f;
  // A budget below zero makes the excess larger than the use (e > 1) and the power negative;
  // the weight stays a share, at most 1, instead of growing without bound near the listener.
  const float exponent = 2.0f / e - 2.0f;
  if (exponent <= 0.0f) return 1.0f;
  return std::pow(x, exponent);
}

void AmbLifeArea::Simulate(const Object* listener, float deltaT) {
  refreshTimer_ += deltaT;
  if (refreshTimer_ > kRefreshPeriod) refreshTimer_ = 0.0f;
  spawnTimer_ += deltaT;
  if (spawnTimer_ > kSpawnInterval) {
    spawnTimer_ = 0.0f;
    SpawnUpToBudget(listener, true, kSpawnPerAttempt);
  }
}

LSError AmbLifeArea::SerializeName(ParamArchive& ar) { return ar.Serialize("name", name_, 1); }

void AmbLifeManager::Init(const ParamEntry& ambientClass) {
  Clear();
  if (IsDedicatedServer()) return;
  for (int i = 0; i < ambientClass.GetEntryCount(); i++) {
    ParamEntryPtr entry = ambientClass.GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    // An area with a position is a placed one, not made here.
    if (entry->FindEntry("position").NotNull()) continue;
    areas_.Add(Ref<AmbLifeArea>(new AmbLifeArea(*entry)));
  }
}

void AmbLifeManager::Fill(const Object* listener) {
  for (int i = 0; i < areas_.Size(); i++) areas_[i]->Fill(listener);
}

void AmbLifeManager::Simulate(const Object* listener, float deltaT) {
  for (int i = 0; i < areas_.Size(); i++) areas_[i]->Simulate(listener, deltaT);
}

IAmbLifeArea* AmbLifeManager::Find(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < areas_.Size(); i++) {
    if (CompareNoCase(areas_[i]->GetName().CStr(), name) == 0) return areas_[i].GetRef();
  }
  return nullptr;
}
