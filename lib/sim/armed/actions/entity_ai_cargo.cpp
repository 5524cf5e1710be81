// The cargo of weapons, magazines and backpacks an armed entity carries: how much fits, adding
// with the surplus laid on the ground (weapons and magazines in weapon holders, a backpack on
// its own on a free spot), removing (a holder that must exist only while it holds something
// deletes itself once empty) and finding magazines in it. The owner tells the session of each
// change (sim/armed/messages/cargo_messages.hpp).

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/weapons/weapon_holder_drop.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace {

bool IsBackpackContainer(const EntityAI& entity) {
  const EntityType* type = entity.GetEntityType();
  return type && type->IsBackpack();
}

bool IsSlotWeapon(const WeaponType* weapon) {
  return weapon && (weapon->type & (kWeaponTypePrimary | kWeaponTypeHandGun | kWeaponTypeSecondary)) != 0;
}

// Where the entity's surplus cargo is laid down: its supply point, facing as it does.
Matrix4P SurplusPlace(const EntityAI& owner) {
  Matrix4P transform = owner.Transform();
  transform.SetPosition(Supply::SupplyPoint(owner));
  return transform;
}

// A backpack that finds no room lies on a free spot half a metre ahead of the entity it came
// from: that spot, else the first free one of its eight neighbours a 96th of the land grid
// apart (else the first spot all the same).
constexpr float kBackpackDropAhead = 0.5f;
constexpr float kBackpackSpotDivisor = 96.0f;
constexpr float kBackpackFullTurn = 6.2831853f;
constexpr int kBackpackNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Whether another entity than those named lies within `radius` of the spot on the ground.
bool BackpackSpotTaken(const Vector3& spot, float radius, const Object* bag, const Object* a, const Object* b) {
  AutoArray<Object*> near;
  GDamageServices().ObjectsInRange(spot, radius, near);
  for (int i = 0; i < near.Size(); i++) {
    const Object* o = near[i];
    if (o != bag && o != a && o != b) return true;
  }
  return false;
}

Vector3 BackpackDropSpot(const Object& bag, const Object& origin, const Object& owner) {
  Vector3 heading = origin.Orientation().Direction();
  heading.y = 0.0f;
  const float size = heading.Size();
  heading = size > 0.0f ? heading * (1.0f / size) : Vector3(0.0f, 0.0f, 1.0f);
  const Vector3 ahead = origin.Position() + heading * kBackpackDropAhead;
  const float step = GDamageServices().LandGrid() / kBackpackSpotDivisor;
  auto onGround = [](float x, float z) { return Vector3(x, GDamageServices().SurfaceY(x, z), z); };
  // A spot is taken by what lies nearer to it than to any of its neighbours.
  const float taken = 0.5f * step;
  const Vector3 first = onGround(ahead.x, ahead.z);
  if (!BackpackSpotTaken(first, taken, &bag, &origin, &owner)) return first;
  for (const auto& n : kBackpackNeighbours) {
    const Vector3 spot = onGround(ahead.x + n[0] * step, ahead.z + n[1] * step);
    if (!BackpackSpotTaken(spot, taken, &bag, &origin, &owner)) return spot;
  }
  return first;
}

}  // namespace

int EntityAI::CargoWeaponSize(const WeaponType* weapon) {
  if (!weapon) return 0;
  if (weapon->type & (kWeaponTypePrimary | kWeaponTypeSecondary)) return 10;
  if (weapon->type & kWeaponTypeHandGun) return 5;
  return 1;
}

int EntityAI::CargoMagazineSize(const MagazineType* type) {
  if (!type) return 0;
  const int large = (type->type >> 8) & 0xF;
  return large != 0 ? large : (type->type >> 4) & 0xF;
}

int EntityAI::FreeWeaponCargo(const WeaponType* weapon) const {
  const EntityAIType* type = GetAIType();
  if (!type || !weapon) return 0;
  if (!IsBackpackContainer(*this)) return std::max(0, type->_transportMaxWeapons - static_cast<int>(weaponCargo_.size()));
  int used = 0, slotWeapons = 0;
  for (const Ref<WeaponType>& w : weaponCargo_) {
    used += CargoWeaponSize(w.GetRef());
    if (IsSlotWeapon(w.GetRef())) slotWeapons++;
  }
  for (const Ref<Magazine>& m : magazineCargo_) used += CargoMagazineSize(m->GetType());
  const int space = std::max(0, type->_transportMaxMagazines - used);
  if (!IsSlotWeapon(weapon)) return space;
  return std::max(0, std::min(type->_transportMaxWeapons - slotWeapons, space / CargoWeaponSize(weapon)));
}

int EntityAI::FreeMagazineCargo(const MagazineType* magazine) const {
  const EntityAIType* type = GetAIType();
  if (!type || !magazine) return 0;
  if (!IsBackpackContainer(*this)) {
    return std::max(0, type->_transportMaxMagazines - static_cast<int>(magazineCargo_.size()));
  }
  int used = 0;
  for (const Ref<WeaponType>& w : weaponCargo_) used += CargoWeaponSize(w.GetRef());
  for (const Ref<Magazine>& m : magazineCargo_) used += CargoMagazineSize(m->GetType());
  return std::max(0, type->_transportMaxMagazines - used) / std::max(1, CargoMagazineSize(magazine));
}

namespace {

// The open map and gear displays read a changed cargo again.
void CargoChanged(const EntityAI& owner) { GArmedViewServices().EquipmentChanged(&owner); }

}  // namespace

int EntityAI::FreeBackpackCargo() const {
  const EntityAIType* type = GetAIType();
  if (!type || IsBackpackContainer(*this)) return 0;
  return std::max(0, type->_transportMaxBackpacks - static_cast<int>(backpackCargo_.size()) - (HasBackpack() ? 1 : 0));
}

int EntityAI::AddBackpackToCargo(Entity* backpack, bool forced, Entity* origin) {
  if (!backpack) return -1;
  if (forced || FreeBackpackCargo() > 0) {
    backpack->SetCarrier(this);
    backpackCargo_.emplace_back(backpack);
    SendBackpackCargoChange(*this, *backpack, true);
    CargoChanged(*this);
    return static_cast<int>(backpackCargo_.size()) - 1;
  }
  // No room: it goes to the ground, facing anywhere, and back into the world.
  const Vector3 spot = BackpackDropSpot(*backpack, origin ? *origin : *this, *this);
  const float heading = GRandGen.RandomValue() * kBackpackFullTurn;
  Matrix4P transform;
  transform.SetIdentity();
  transform.SetDirectionAndUp(Vector3(std::sin(heading), 0.0f, std::cos(heading)), Vector3(0.0f, 1.0f, 0.0f));
  transform.SetPosition(spot + Vector3(0.0f, 0.5f, 0.0f));
  backpack->PlaceOnRoadway(transform);
  backpack->SetContainment(0);
  backpack->SetTransform(transform);
  GDamageServices().AddVehicle(backpack);
  return -1;
}

int EntityAI::AddWeaponCargo(WeaponType* weapon, int count, bool forced) {
  if (!weapon || count <= 0) return -1;
  if (!forced) {
    const int free = FreeWeaponCargo(weapon);
    for (int i = free; i < count; i++) {
      WeaponHolder::DropWeapon(SurplusPlace(*this), weapon);
    }
    count = std::min(count, free);
  }
  for (int i = 0; i < count; i++) {
    weaponCargo_.emplace_back(weapon);
    SendWeaponCargoChange(*this, *weapon, true);
  }
  if (count > 0) CargoChanged(*this);
  return count > 0 ? static_cast<int>(weaponCargo_.size()) - 1 : -1;
}

int EntityAI::AddMagazineCargo(MagazineType* type, int count, bool forced) {
  if (!type) return -1;
  int last = -1;
  for (int i = 0; i < count; i++) {
    Ref<Magazine> magazine(new Magazine(type));
    magazine->SetAmmo(type->count);
    const int index = AddMagazineToCargo(magazine.GetRef(), forced);
    if (index >= 0) last = index;
  }
  return last;
}

int EntityAI::AddMagazineToCargo(Magazine* magazine, bool forced) {
  if (!magazine) return -1;
  if (forced || FreeMagazineCargo(magazine->GetType()) > 0) {
    magazineCargo_.emplace_back(magazine);
    SendAddMagazineCargo(*this, *magazine);
    CargoChanged(*this);
    return static_cast<int>(magazineCargo_.size()) - 1;
  }
  WeaponHolder::DropMagazine(magazine, SurplusPlace(*this));
  return -1;
}

namespace {

// A container that exists only for its cargo goes once it is empty.
void DeleteWhenEmpty(EntityAI& owner) {
  const EntityAIType* type = owner.GetAIType();
  if (!type || !type->_forceSupply || !owner.IsLocal()) return;
  if (owner.GetWeaponCargo().empty() && owner.GetMagazineCargo().empty() && owner.GetBackpackCargo().empty()) {
    owner.SetDelete();
  }
}

}  // namespace

bool EntityAI::RemoveWeaponCargo(const WeaponType* weapon) {
  const auto found = std::find(weaponCargo_.begin(), weaponCargo_.end(), weapon);
  if (found == weaponCargo_.end()) return false;
  const Ref<WeaponType> removed = *found;
  weaponCargo_.erase(found);
  SendWeaponCargoChange(*this, *removed, false);
  CargoChanged(*this);
  DeleteWhenEmpty(*this);
  return true;
}

bool EntityAI::RemoveMagazineCargo(const Magazine* magazine) {
  const auto found = std::find(magazineCargo_.begin(), magazineCargo_.end(), magazine);
  if (found == magazineCargo_.end()) return false;
  const Ref<Magazine> removed = *found;
  magazineCargo_.erase(found);
  SendRemoveMagazineCargo(*this, *removed);
  CargoChanged(*this);
  DeleteWhenEmpty(*this);
  return true;
}

bool EntityAI::RemoveBackpackCargo(const Entity* backpack) {
  const auto found = std::find(backpackCargo_.begin(), backpackCargo_.end(), backpack);
  if (found == backpackCargo_.end()) return false;
  const Ref<Entity> removed = *found;
  backpackCargo_.erase(found);
  SendBackpackCargoChange(*this, *removed, false);
  CargoChanged(*this);
  DeleteWhenEmpty(*this);
  return true;
}

void EntityAI::ClearCargoGlobal(CargoKind kind) {
  if (kind < kCargoWeapons || kind > kCargoBackpacks) return;
  cargoClears_[kind]++;
  if (kind == kCargoWeapons) weaponCargo_.clear();
  if (kind == kCargoMagazines) magazineCargo_.clear();
  if (kind == kCargoBackpacks) backpackCargo_.clear();
  SendClearCargo(*this, kind);
  CargoChanged(*this);
  DeleteWhenEmpty(*this);
}

bool EntityAI::RemoveMagazineCargoByAmmo(const char* className, int ammo) {
  const MagazineType* type = MagazineTypes().Peek(className);
  if (!type) {
    ReportMessage("Wrong magazine type %s", className ? className : "");
    return false;
  }
  for (const Ref<Magazine>& m : magazineCargo_) {
    if (m->GetType() == type && m->GetAmmo() == ammo) return RemoveMagazineCargo(m.GetRef());
  }
  ReportMessage("Magazine %s (%d ammo left) not found", className, ammo);
  return false;
}

Magazine* EntityAI::FindBestCargoMagazine(const MagazineType* type, int* count) const {
  if (count) *count = 0;
  Magazine* best = nullptr;
  for (const Ref<Magazine>& m : magazineCargo_) {
    if (m->GetType() != type || m->GetAmmo() <= 0) continue;
    if (count) (*count)++;
    if (!best || m->GetAmmo() > best->GetAmmo()) best = m.GetRef();
  }
  return best;
}

const WeaponType* EntityAI::GetCargoWeapon(int index) const {
  const auto& list = GetWeaponCargo();
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].GetRef() : nullptr;
}

const MagazineType* EntityAI::GetCargoMagazine(int index) const {
  const auto& list = GetMagazineCargo();
  if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<size_t>(index)]) return nullptr;
  return list[static_cast<size_t>(index)]->GetType();
}
