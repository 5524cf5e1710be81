#pragma once

// Neighbours of the damage code for the entity tests: services that record what the damage code
// asks of the world, the landscape and the network, and a factory that builds plain marker
// entities in place of the effects library's. Each installs itself for its lifetime.

#include <string>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

namespace damage_test {

class RecordingServices : public DamageServices {
public:
  RecordingServices() : previous_(SetDamageServices(this)) {}
  ~RecordingServices() override { SetDamageServices(previous_); }

  void AddDistributedEntity(Entity* entity) override {
    added.Add(Ref<Entity>(entity));
    addedAt.push_back(entity->Position());
  }
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = slopeX;
    if (dZ) *dZ = slopeZ;
    return surface;
  }
  float SeaLevel() const override { return sea; }
  void DropOperCache(int x, int z) override { dropped.push_back({x, z}); }
  void AskForApplyDoDamage(Object& object, Object* killer, const DamageAccumulator& damage,
                           const RStringCT& ammo) override {
    calls.push_back("apply " + std::to_string(damage.total));
  }
  void StaticObjectDestructed(Object& object, bool, bool) override { calls.push_back("destructed"); }
  void AskForAddImpulse(Entity& entity, const Vector3& impulse, const Vector3& angular) override {
    calls.push_back("impulse");
  }
  void CreateVehicle(Entity& entity, int listKind, const RStringCT& name, int id) override {
    calls.push_back("create " + std::to_string(listKind));
    if (watched && watched->GetDestructionEffects() == &entity) calls.push_back("linked");
  }
  void ObjectLoadedFromSave(Object& object) override { calls.push_back("loaded"); }
  SoftLink<Object> StaticObjectLink(ObjectId id) const override {
    if (landscapeObject && landscapeObject->GetObjectId() == id) return SoftLink<Object>(landscapeObject);
    return DamageServices::StaticObjectLink(id);
  }

  float surface = 0.0f;
  float slopeX = 0.0f;
  float slopeZ = 0.0f;
  float sea = 0.0f;
  Object* landscapeObject = nullptr;  // the one landscape object StaticObjectLink finds
  RefArray<Entity> added;
  std::vector<Vector3> addedAt;  // where each added entity stood when it was added
  Object* watched = nullptr;     // CreateVehicle adds "linked" when it announces its effects
  std::vector<std::pair<int, int>> dropped;
  std::vector<std::string> calls;

private:
  DamageServices* previous_;
};

// An effect entity that can be told to start and stop.
class EffectEntity : public Entity, public IExplosion {
public:
  explicit EffectEntity(const char* what, float duration = 0.0f) : Entity(new EntityType(what)), what(what), duration(duration) {}
  IExplosion* GetExplosionInterface() override { return this; }
  void ExplodeIfDue() override {
    if (now >= explosionTime) started = exploded = true;
  }
  void RemoveRuins() override { started = false; }

  std::string what;
  float duration;
  bool started = false;
  float smoke = 0.0f, fire = 0.0f, lifeTime = 0.0f;
  bool hasExtra = false;
  Vector3 extra;
  int records = 0;
};

class RecordingFactory : public DestructionFactory {
public:
  RecordingFactory() : previous_(SetDestructionFactory(this)) {}
  ~RecordingFactory() override { SetDestructionFactory(previous_); }

  Entity* NewDestructionEffects(const AutoArray<DestructionEffectRecord>& records, Object* owner, Object* object,
                                float smoke, float smokeScaled, float fire, float fireScaled, float duration,
                                const Vector3* extraPosition, bool flag) override {
    EffectEntity* e = new EffectEntity("effects");
    e->smoke = smoke;
    e->fire = fire;
    e->lifeTime = duration;
    e->records = records.Size();
    if (extraPosition) {
      e->hasExtra = true;
      e->extra = *extraPosition;
    }
    return e;
  }
  Entity* NewObjectDestructed(Object* object, float duration) override { return new EffectEntity("marker", duration); }
  Entity* NewEngineSmoke(Object* object, Object* killer, float, float, float, float) override {
    return new EffectEntity("smoke");
  }

private:
  DestructionFactory* previous_;
};

// Every entity of the recording factory is an EffectEntity named by its type.
inline std::string What(const Entity* e) {
  return e && e->GetEntityType() ? std::string(e->GetEntityType()->GetName().CStr()) : std::string("?");
}
inline EffectEntity* AsEffect(Entity* e) { return static_cast<EffectEntity*>(e); }

}  // namespace damage_test
