#include "sim/armed/weapons/weapon_holder_drop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

// The free-place search walks a 32nd of the land grid; the fine test a third of that.
constexpr float kSearchDivisor = 32.0f;
constexpr float kFineDivisor = 96.0f;
// Rings of the search around the wanted place (about 12 m on a 50 m grid).
constexpr int kSearchRings = 8;
constexpr float kMinBlockRadius = 1.0f;
constexpr float kFullTurn = 6.2831853f;
// The session's list kind of the slowly simulated entities, where holders live.
constexpr int kHolderListKind = 6;
constexpr int kAround[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

bool Blocks(const Object& object, const Vector3& point) {
  const ObjectKind kind = object.GetKind();
  if (kind != KindPrimary && kind != KindEntity) return false;
  if (!object.GetEntityType()) return false;
  const float radius = std::max(kMinBlockRadius, object.GetRadius());
  const float dx = object.Position().x - point.x;
  const float dz = object.Position().z - point.z;
  return dx * dx + dz * dz < radius * radius;
}

Vector3 OnGround(float x, float z) { return Vector3(x, GDamageServices().SurfaceY(x, z), z); }

// The point or the first free one of the eight around it; false when all nine are taken.
bool FreeAround(const Vector3& point, Vector3& free) {
  const float step = GDamageServices().LandGrid() / kFineDivisor;
  for (const auto& a : kAround) {
    const Vector3 p = OnGround(point.x + a[0] * step, point.z + a[1] * step);
    if (WeaponHolder::IsPlaceFree(p)) {
      free = p;
      return true;
    }
  }
  return false;
}

}  // namespace

bool WeaponHolder::IsPlaceFree(const Vector3& point) {
  // The world's entities within one and a half cells of the point.
  AutoArray<Object*> near;
  GDamageServices().ObjectsInRange(point, GDamageServices().LandGrid() * 1.5f, near);
  for (int i = 0; i < near.Size(); i++) {
    if (near[i] && Blocks(*near[i], point)) return false;
  }
  // The landscape's objects (houses, walls, trees) of the point's cell and its eight
  // neighbours; cells outside the grid have none.
  if (!TheLandscape) return true;
  int cx = 0, cz = 0;
  TheLandscape->ObjectCellOf(point, cx, cz);
  for (int z = cz - 1; z <= cz + 1; z++) {
    for (int x = cx - 1; x <= cx + 1; x++) {
      const ObjectListFull* cell = TheLandscape->GetObjectCell(x, z);
      if (!cell) continue;
      for (int i = 0; i < cell->Size(); i++) {
        if (const Object* o = cell->Get(i); o && Blocks(*o, point)) return false;
      }
    }
  }
  return true;
}

bool WeaponHolder::FindPlaceNearby(const Vector3& point) {
  Vector3 free;
  return FreeAround(point, free);
}

bool WeaponHolder::FindFreePlace(Matrix4P& transform) {
  const Vector3 wanted = transform.Position();
  const float step = GDamageServices().LandGrid() / kSearchDivisor;
  for (int ring = 0; ring <= kSearchRings; ring++) {
    for (int dz = -ring; dz <= ring; dz++) {
      for (int dx = -ring; dx <= ring; dx++) {
        if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
        Vector3 free;
        if (!FreeAround(OnGround(wanted.x + dx * step, wanted.z + dz * step), free)) continue;
        const float heading = GRandGen.RandomValue() * kFullTurn;
        transform.SetDirectionAndUp(Vector3(std::sin(heading), 0.0f, std::cos(heading)), Vector3(0.0f, 1.0f, 0.0f));
        transform.SetPosition(free);
        return true;
      }
    }
  }
  return false;
}

void WeaponHolder::Announce(Entity& holder) {
  INetworkManager* network = GetNetworkManager();
  if (network->GetClientState() != 0 && !network->IsServer()) return;
  network->CreateVehicle(&holder, kHolderListKind, RStringCT(), -1);
}

namespace {

// A holder placed on the ground at a free place near the transform, or null.
Ref<EntityAI> NewHolderAt(const Matrix4P& wanted) {
  Matrix4P transform = wanted;
  if (!WeaponHolder::FindFreePlace(transform)) return Ref<EntityAI>();
  Entity* made = GDamageServices().CreateVehicleWithID(EntityAI::kWeaponHolderClass);
  Ref<EntityAI> holder(dynamic_cast<EntityAI*>(made));
  if (!holder) return holder;
  holder->PlaceOnRoadway(transform);
  holder->SetTransform(transform);
  holder->OnEvent(EEInit);
  return holder;
}

}  // namespace

bool WeaponHolder::DropWeapon(const Matrix4P& transform, WeaponType* weapon) {
  if (!weapon) return false;
  const Ref<EntityAI> holder = NewHolderAt(transform);
  if (!holder) return false;
  if (holder->AddWeaponCargo(weapon, 1, true) < 0) {
    ReportMessage("WeaponHolder has no space for weapon");
    holder->SetDelete();
    return false;
  }
  GDamageServices().AddVehicle(holder.GetRef());
  Announce(*holder);
  return true;
}

bool WeaponHolder::DropMagazine(Magazine* magazine, const Matrix4P& transform) {
  if (!magazine) return false;
  const Ref<EntityAI> holder = NewHolderAt(transform);
  if (!holder) return false;
  if (holder->AddMagazineToCargo(magazine, true) < 0) {
    ReportMessage("WeaponHolder has no space for magazine");
    holder->SetDelete();
    return false;
  }
  GDamageServices().AddVehicle(holder.GetRef());
  Announce(*holder);
  return true;
}
