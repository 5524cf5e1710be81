/*
 * Supplies the fallback world services and destruction factory, and the switch that puts another
 * implementation in their place. Callers reach either through its accessor, which picks the
 * installed pointer or, when that is null, a function-local static. Damage goes through the
 * current factory, whose base version runs the hit sequence immediately.
 */
#include "entity/damage/damage_services.hpp"

#include "core/math/random_generator.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity.hpp"

namespace {

// The static is built on the first call, so the accessor also works during static initialisation
// of other source files.
DamageServices& BaseServices() {
  static DamageServices base;
  return base;
}

DamageServices* gServices = nullptr;

DestructionFactory& BaseFactory() {
  static DestructionFactory base;
  return base;
}

DestructionFactory* gFactory = nullptr;

}  // namespace

// Destroying held_ releases references to Entity, which the header only forward-declares; the type
// is complete here.
DamageServices::~DamageServices() = default;

void DamageServices::AddDistributedEntity(Entity* entity) {
  if (entity) held_.Add(Ref<Entity>(entity));
}

void DamageServices::AddPostponedEvent(IPostponedEvent* event) {
  if (event) events_.Add(Ref<IPostponedEvent>(event));
}

void DamageServices::ProcessPostponedEvents() { RunPostponedEvents(events_); }

float DamageServices::ObjectRandom(const Object& object, int salt) const {
  // The same on every machine: only the object's id and the salt enter.
  const int32_t h = Mix3(object.GetObjectId().Value(), salt, 0x3C6EF372);
  // The largest float below 1 replaces a result of 1, keeping the range half-open.
  const float v = RandomFromSeed(h);
  return v < 1.0f ? v : 0.99999994f;
}

float DamageServices::SurfaceY(float x, float z, float* dX, float* dZ) const {
  if (dX) *dX = 0.0f;
  if (dZ) *dZ = 0.0f;
  return 0.0f;
}

SoftLink<Object> DamageServices::StaticObjectLink(ObjectId id) const { return SoftLink<Object>::FromStaticId(id); }

void DamageServices::ReleaseHeld() { held_.Clear(); }

DamageServices& GDamageServices() { return gServices ? *gServices : BaseServices(); }

DamageServices* SetDamageServices(DamageServices* services) {
  // Read before the switch; with nothing installed this is the base's address, so the result is
  // never null and can be passed back to restore the earlier state.
  DamageServices* old = &GDamageServices();
  gServices = services;
  return old;
}

void DestructionFactory::ApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer,
                                       const RStringCT& ammo, bool postpone) {
  RunApplyDoDamage(object, damage, killer, ammo);
}

DestructionFactory& GDestructionFactory() { return gFactory ? *gFactory : BaseFactory(); }

DestructionFactory* SetDestructionFactory(DestructionFactory* factory) {
  DestructionFactory* old = &GDestructionFactory();
  gFactory = factory;
  return old;
}

void RunApplyDoDamage(Object& object, const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  // Taken before the damage is added, so effects start only on the step from alive to dead: a
  // further hit on a wreck still reaches OnDamaged, with wasDead true, but starts none.
  const bool wasDead = object.IsDead();
  object.AddDamage(damage, killer, ammo);
  object.OnDamaged(killer, damage.total, ammo, wasDead);
  if (!wasDead && object.IsDead()) object.StartDestructionEffects(killer, object.GetTotalDamage(), 0.05f, 0.1f);
}

int NetworkCreatorOf(const Object& object) {
  if (!DynCast<const Entity>(&object) && object.GetKind() != KindPrimary && object.GetKind() != KindRoad) return 0;
  return object.GetNetworkId().creator;
}
