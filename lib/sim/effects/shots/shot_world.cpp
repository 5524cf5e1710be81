// The landscape's answers to a flying shot.

#include "sim/effects/shots/shot_world.hpp"

#include <cmath>

#include "core/math/random_generator.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/entity.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/surface_info.hpp"
#include "sim/ai/targets/suppress_cache.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "terrain/object_segment_query.hpp"

float CollisionInfo::Resistance() const { return object && surface ? surface->GetBulletPenetrability() : 0.0f; }

float CollisionInfo::Thickness() const {
  if (!object || !surface) return -1.0f;
  return surface->GetThickness();
}

float CollisionInfo::DeflectionFactor() const { return object ? object->GetDeflectionFactor() : 0.0f; }

// The pointer is borrowed from the record's own reference, so a caller that keeps it longer than
// the record needs a reference of its own.
Object* CollisionInfo::HitEntity() const {
  if (parent && !standsAlone) return parent.GetRef();
  return object.GetRef();
}

// With a landscape the draws come from its world's generator, otherwise from the global one.
// Callers share the generator by reference, so each draw moves its sequence on for the others.
RandomGenerator& ShotWorld::Random() const {
  return TheLandscape ? TheLandscape->GetWorldLink().Random() : GRandGen;
}

float ShotWorld::GroundDistance(const Vector3& from, const Vector3& direction, float length) const {
  // FLT_MAX is above any finite length, so without a landscape the answer still reads as no
  // contact within the step.
  if (!TheLandscape) return FLT_MAX;
  Vector3 hit;
  bool sea = false;
  return TheLandscape->IntersectWithGroundOrSea(&hit, &sea, from, direction, 0.0f, length);
}

Vector3 ShotWorld::GroundNormal(const Vector3& at) const {
  return TheLandscape ? TheLandscape->SurfaceNormal(at.x, at.z) : Vector3(0.0f, 1.0f, 0.0f);
}

void ShotWorld::ObjectsAlongSegment(AutoArray<CollisionInfo>& out, float age, const Vector3& from,
                                    const Vector3& to, const Object* shot, const Object* parent) const {
  if (!TheLandscape) return;
  AutoArray<SegmentHit> hits;
  SegmentQuery query;
  query.SetSegment(from, to);
  query.filter = shot;
  query.ignore2 = parent;
  query.levelKind = kContainingFire;
  query.age = age;
  query.results = &hits;
  TheLandscape->WalkSegmentQuery(query);
  const Vector3 along = to - from;
  // A step of no length has no direction to normalise, so the fallback normal points straight up.
  const Vector3 facing = along.SquareSize() > 0.0f ? -along.Normalized() : Vector3(0.0f, 1.0f, 0.0f);
  // Each object found is tested component by component in its fire geometry.
  CollisionBuffer crossed;
  for (int i = 0; i < hits.Size(); i++) {
    Object* object = hits[i].object.GetRef();
    if (!object) continue;
    bool seen = false;
    // The query may list an object more than once, and testing it again would add its components
    // twice and so count its damage twice. With hits A, B, A the third entry finds A at index 0
    // and is skipped.
    for (int k = 0; k < i && !seen; k++) seen = hits[k].object.GetRef() == object;
    if (seen) continue;
    // The buffer is shared by the whole loop. Without emptying it, the crossings of the previous
    // object would be recorded again.
    crossed.Resize(0);
    object->IntersectLineAtAge(age, crossed, from, to, 0.0f, Object::kLineFire);
    for (int k = 0; k < crossed.Size(); k++) {
      const CollisionHit& hit = crossed[k];
      CollisionInfo rec;
      rec.texture = hit.texture.GetRef();
      // The component's surface, else its face texture's.
      rec.surface = hit.surface ? hit.surface : (hit.texture ? hit.texture->GetSurfaceInfo() : nullptr);
      rec.position = hit.position;
      rec.crossing = hit.direction;
      // A segment that starts inside a component has no entry face: the record faces the shot.
      rec.normal = hit.normal.SquareSize() > 0.0f ? hit.normal : facing;
      rec.object = hit.object;
      rec.parent = hit.parentObject;
      rec.t = hit.under;
      rec.component = hit.component;
      // Records are appended, and out is neither cleared nor sorted here: they come grouped by
      // object, so a caller that needs the nearest crossing must compare t. The fields thin,
      // thicknessCapped and standsAlone keep their defaults.
      out.Add(rec);
    }
  }
}

const Texture* ShotWorld::BlackTexture() const {
  const RefArray<Texture>& textures = PreloadedTextures();
  return textures.Size() > PreloadedTextureBlack ? textures[PreloadedTextureBlack].GetRef() : nullptr;
}

// Results for the same object and owner pile up in damage_ and reach the object as one ApplyDamage
// call. For results on A, A, B the first two are applied together when B arrives, and B's waits
// for the next change or Flush.
void CrossedDamage::Add(Object& object, Object* owner, const RStringCT& ammo, const DamageAccumulator& result) {
  // A component with no hit point gives nothing to apply: applying it would still name the
  // owner as the object's last damager.
  bool any = result.total > 0.0f;
  for (int i = 0; i < result.hits.Size() && !any; i++) any = result.hits[i] > 0.0f;
  if (!any) return;
  // After a Flush object_ is null and matches no object, so the next result starts a new batch
  // even for the same pair. The ammunition name is taken only here and stands for the whole batch.
  if (object_.GetRef() != &object || owner_.GetRef() != owner) {
    Flush();
    object_ = &object;
    owner_ = owner;
    ammo_ = ammo;
  }
  damage_.Add(result);
}

// The batch is moved to locals and the members are cleared before ApplyDamage runs, so a call that
// leads back here finds nothing to apply a second time. The local references keep object and owner
// alive during the call. With no object collected this does nothing, which lets the destructor
// call it unconditionally.
void CrossedDamage::Flush() {
  const Ref<Object> object = object_;
  const Ref<Object> owner = owner_;
  const DamageAccumulator damage = damage_;
  object_ = nullptr;
  owner_ = nullptr;
  damage_ = DamageAccumulator();
  if (object) object->ApplyDamage(damage, owner.GetRef(), ammo_);
}

void ShotWorld::DamageCrossed(CrossedDamage& damage, const CollisionInfo& record, Object* owner, float hit,
                              const RStringCT& ammo) const {
  if (!record.object || hit <= 0.0f) return;
  DamageAccumulator result;
  // For an object that is not an Entity the result stays empty, and Add then drops it.
  if (auto* entity = dynamic_cast<Entity*>(record.object.GetRef())) entity->DamageHitPoint(result, record.component, hit);
  damage.Add(*record.object, owner, ammo, result);
}

void ShotWorld::ExplosionDamage(Object* owner, Entity* shot, Object* hitEntity, const HitInfo& info,
                                Object* hitObject, int component, float energy, float explosionFactor) const {
  if (TheLandscape) {
    TheLandscape->ExplosionDamage(owner, shot, hitEntity, info, hitObject, component, energy, explosionFactor);
  }
}

bool ShotWorld::InWater(const Vector3& point) const {
  if (!TheLandscape) return false;
  // The point's own height enters only as the start of the probe; the test itself compares water
  // with ground. With water at 10.00 m, ground at 9.90 m counts as water (9.95 > 9.90), while
  // ground at 9.97 m, under a 3 cm film, does not.
  const float ground = TheLandscape->RoadSurfaceY(point + Vector3(0.0f, 0.5f, 0.0f), nullptr, nullptr);
  return TheLandscape->GetWaterSurfaceY(point.x, point.z) - 0.05f > ground;
}

void ShotWorld::CreateCrater(CraterRequest& crater) const {
  // The id must be in the request before it is passed on. It is written into the caller's object;
  // without a landscape the caller's value stays.
  if (TheLandscape) crater.id = TheLandscape->AdvanceObjectId();
  GetLandscapeHitLink().CreateCrater(crater);
}

void ShotWorld::AddSuppressShot(Entity* parent, float hit, float length, const Vector3& from,
                                const Vector3& to) const {
  // A dynamic_cast of null gives null, so a missing landscape, a missing cache and a cache of
  // another type all end in the same way: nothing is recorded.
  auto* cache = dynamic_cast<SuppressCache*>(TheLandscape ? TheLandscape->GetSuppressCache() : nullptr);
  if (cache) cache->AddShot(parent, hit, length, from, to);
}

namespace {
ShotWorld gDefaultShotWorld;
ShotWorld* gShotWorld = &gDefaultShotWorld;
}  // namespace

ShotWorld& GShotWorld() { return *gShotWorld; }

// The world is not owned and must outlive its time as the installed one. Handing the returned
// pointer back later restores the earlier state, also when that was the default.
ShotWorld* SetShotWorld(ShotWorld* world) {
  ShotWorld* previous = gShotWorld;
  gShotWorld = world ? world : &gDefaultShotWorld;
  return previous;
}

bool ShotWorld::AnyVehicleNear(const Vector3& at, float radius, VehicleTest test, const void* context) const {
  struct Query {
    Vector3 at;
    float radius2;
    VehicleTest test;
    const void* context;
    bool found;
  } query{at, radius * radius, test, context, false};
  // The visitor captures nothing and gets its state through the void pointer, hence the Query
  // struct. Once a vehicle has passed, the found flag makes further visits return at once, so the
  // test is not called again. A vehicle exactly at the radius still counts.
  GDetectorWorld().VisitVehicles(
      [](Entity* vehicle, void* q) {
        auto& query = *static_cast<Query*>(q);
        if (query.found || !vehicle || vehicle->IsDeleted()) return;
        if ((vehicle->Position() - query.at).SquareSize() > query.radius2) return;
        query.found = query.test(*vehicle, query.context);
      },
      &query);
  return query.found;
}

Ref<Object> ShotWorld::CreateMarkerTarget(const char* className, const Vector3& at) const {
  const Ref<EntityType> type = VehicleTypes().New(className);
  if (!type) return nullptr;
  Ref<Entity> entity = dynamic_cast<Entity*>(type->CreateEntity(0));
  if (!entity) return nullptr;
  // The entity is turned and placed before it joins the world, so that it never appears there at
  // its creation position. Without a landscape it is still returned, but belongs to no world.
  entity->SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
  entity->SetPosition(at);
  if (TheLandscape) TheLandscape->GetWorldLink().AddEntity(entity.GetRef());
  return Ref<Object>(entity.GetRef());
}
