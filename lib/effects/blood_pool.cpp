/*
 * Makes a blood pool as a "#slop" entity carrying the scene's blood decal and hands it to the
 * damage services. The soldier code reaches it through an installed maker that passes on only
 * success or failure.
 */
#include "effects/blood_pool.hpp"

#include "armed/vehicle_type_bank.hpp"
#include "effects/smoke.hpp"
#include "entity/damage/damage_services.hpp"
#include "render/scene.hpp"
#include "soldier/soldier.hpp"

Slop* CreateBloodPool(const Matrix4P& transform, float lifetime, float opacity) {
  const Ref<EntityType> type = VehicleTypes().New("#slop");
  if (type.IsNull()) return nullptr;
  // Without a scene the pool is still made, with a null decal.
  LODShape* decal = TheScene ? TheScene->GetCoreShape(CoreShape::slopBlood) : nullptr;
  Ref<Slop> pool(new Slop(type.GetRef(), transform, lifetime, 1.0f, decal));
  pool->SetAlpha(opacity);
  GDamageServices().AddDistributedEntity(pool.GetRef());
  return pool.GetRef();
}

void InstallBloodPools() {
  Man::SetBloodPoolMaker([](const Matrix4P& transform, float lifetime, float opacity) {
    return CreateBloodPool(transform, lifetime, opacity) != nullptr;
  });
}
