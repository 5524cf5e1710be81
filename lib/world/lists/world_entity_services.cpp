// What the entities need of the world (entity/entity_services.hpp), and the classes the entity
// creation tables name: the world sits on every library that defines them, so it installs them
// all once, before the first type is loaded.

#include "armed/entity_ai.hpp"
#include "effects/effect_kinds.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "entity/proxy_types.hpp"
#include "soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "vehicles/vehicle_kinds.hpp"
#include "world/camera/camera_construct.hpp"
#include "world/camera/camera_holder.hpp"
#include "world/world.hpp"
#include "world/time/world_times.hpp"

SIM_DEFINE_CLASS_TOKEN(CameraHolder)
SIM_DEFINE_CLASS_TOKEN(CameraVehicle)
SIM_DEFINE_CLASS_TOKEN(CameraConstruct)

namespace {

// Construction camera limits of a camera made by simulation name (the construction mode sets its
// own when it starts).
constexpr float kConstructRadius = 50.0f;
constexpr float kConstructMaxHeight = 20.0f;

class WorldEntityServices : public EntityServices {
public:
  explicit WorldEntityServices(World& world) : world_(world) {}
  int SimulationFrame() const override { return GWorldTimes.frameNumber; }
  int RenderFrame() const override { return GWorldTimes.frameNumber; }
  bool IsCameraFocus(const Object* object) const override {
    return object != nullptr && (object == world_.GetCameraObject() || object == world_.GetPlayerPerson());
  }
  void AddPostponedEvent(IPostponedEvent* event) override { world_.AddPostponedEvent(event); }

private:
  World& world_;
};

// The damage code's view of the world: new effect entities join the world's vehicles, postponed
// events join the world's queue (run by its entity pass), and heights come from the landscape.
class WorldDamageServices : public DamageServices {
public:
  explicit WorldDamageServices(World& world) : world_(world) {}
  void AddDistributedEntity(Entity* entity) override {
    if (entity) world_.AddVehicle(entity);
  }
  void AddPostponedEvent(IPostponedEvent* event) override { world_.AddPostponedEvent(event); }
  void ProcessPostponedEvents() override { world_.ProcessPostponedEvents(); }
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (!TheLandscape) return DamageServices::SurfaceY(x, z, dX, dZ);
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return TheLandscape->SurfaceY(x, z);
  }

private:
  World& world_;
};

}  // namespace

void InstallEntityKinds() {
  RegisterEntityFrameworkKinds();
  RegisterArmedEntityKinds();
  RegisterVehicleEntityKinds();
  RegisterSoldierEntityKinds();
  RegisterEffectsEntityKinds();
  RegisterEntityClass("CameraVehicle", [](EntityType* type, int) -> Object* { return new CameraVehicle(type); });
  RegisterEntityClass("CameraConstruct", [](EntityType* type, int) -> Object* {
    return new CameraConstruct(type, kConstructRadius, kConstructMaxHeight);
  });
}

std::unique_ptr<EntityServices> MakeWorldEntityServices(World& world) {
  return std::make_unique<WorldEntityServices>(world);
}

std::unique_ptr<DamageServices> MakeWorldDamageServices(World& world) {
  return std::make_unique<WorldDamageServices>(world);
}
