/*
 * Builds ground splashes as Slop entities of type "#slop" and hands the builders to Man as
 * callbacks, which reduce the result to whether one was made. A blood pool is added as a
 * distributed entity, while a footprint goes into the local landscape's world link. The Install
 * functions must run before Man can ask for either.
 */
#include "sim/effects/particles/blood_pool.hpp"

#include "entity/damage/damage_services.hpp"
#include "render/scene.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/particles/smoke.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"

Slop* CreateBloodPool(const Matrix4P& transform, float lifetime, float opacity) {
  const Ref<EntityType> type = VehicleTypes().New("#slop");
  if (type.IsNull()) return nullptr;
  // Without a scene the decal is null, yet the pool is still created; only a null type stops it.
  LODShape* decal = TheScene ? TheScene->GetCoreShape(CoreShape::slopBlood) : nullptr;
  Ref<Slop> pool(new Slop(type.GetRef(), transform, lifetime, 1.0f, decal));
  pool->SetAlpha(opacity);
  GDamageServices().AddDistributedEntity(pool.GetRef());
  // The local Ref ends here, so the caller gets a plain pointer that owns nothing.
  return pool.GetRef();
}

void InstallBloodPools() {
  Man::SetBloodPoolMaker([](const Matrix4P& transform, float lifetime, float opacity) {
    return CreateBloodPool(transform, lifetime, opacity) != nullptr;
  });
}

Slop* CreateFootprint(const Matrix4P& transform, bool right, float size, float lifetime) {
  const Ref<EntityType> type = VehicleTypes().New("#slop");
  if (type.IsNull() || !TheLandscape) return nullptr;
  LODShape* decal = TheScene ? TheScene->GetCoreShape(right ? CoreShape::footStepR : CoreShape::footStepL) : nullptr;
  Ref<Slop> mark(new Slop(type.GetRef(), transform, lifetime, size, decal));
  // Only this machine's world shows it.
  TheLandscape->GetWorldLink().AddEntity(mark.GetRef());
  return mark.GetRef();
}

void InstallFootprints() {
  Man::SetFootprintMaker([](const Matrix4P& transform, bool right, float size, float lifetime) {
    return CreateFootprint(transform, right, size, lifetime) != nullptr;
  });
}
