// The world's hit link and the default effect services.

#include "world/effects/world_hit_link.hpp"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "entity/entity.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "render/scene.hpp"
#include "render_base/surface_info.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "world/frame/view_distances.hpp"
#include "world/world.hpp"

namespace {

WorldEffectServices GDefaultEffectServices;
// Never null: SetWorldEffectServices puts the default back when it is given null, so
// GetWorldEffectServices dereferences this without a check.
WorldEffectServices* GEffectServices = &GDefaultEffectServices;

// An effect entity of an internal type, placed and given the crater's dynamic id.
Entity* MakeEffect(const char* typeName, const Matrix4P& transform, int32_t id) {
  const Ref<EntityType> type = VehicleTypes().New(typeName);
  if (type.IsNull()) return nullptr;
  Object* object = CreateObjectOfType(type.GetRef(), 0);
  Entity* entity = DynCast<Entity>(object);
  if (!entity) {
    // An object that is no Entity is let go by taking a Ref to it and dropping it at once; the
    // caller only sees null.
    if (object) Ref<Object> release(object);
    return nullptr;
  }
  entity->SetTransform(transform);
  // Zero means that no id was given, as for explosions, and the entity keeps the one it was
  // created with.
  if (id != 0) entity->SetObjectId(ObjectId(id));
  return entity;
}

// Calls f(entity) for the entities filed in the grid cells around the position (vehicles are the
// cells' moving tails; static objects are never vehicles).
template <class F>
void ForEachFiledEntity(const Landscape& land, const Vector3& position, float radius, F&& f) {
  // The range is made of whole cells, so f also gets entities somewhat farther away than the
  // radius. Callers that need a true circle compare the distance themselves, as both callers below
  // do.
  int x0, z0, x1, z1;
  land.GetObjectGridRange(position, position, radius, x0, z0, x1, z1);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull* list = land.GetObjectCell(x, z);
      if (!list) continue;
      const AutoArray<OLinkObject>& moving = list->Moving();
      for (int i = 0; i < moving.Size(); i++) {
        // The link can come back null, hence the test before f is called.
        Entity* entity = DynCast<Entity>(moving[i].GetLink());
        if (entity && entity->GetKind() == KindEntity) f(entity);
      }
    }
  }
}

// The hit component of an object: of its fire geometry, else of its geometry; `level` the
// level it belongs to.
const ConvexComponent* HitComponent(const Object& object, int component, int* level = nullptr) {
  const LODShape* shape = object.GetShape();
  if (!shape || component < 0) return nullptr;
  int index = shape->FindFireGeometryLevel();
  const ConvexComponents* set = shape->GetConvexComponents(index);
  // The fallback goes by missing components, not by a missing level: a model whose fire geometry
  // has no convex components is also answered from its geometry.
  if (!set) {
    index = shape->FindGeometryLevel();
    set = shape->GetConvexComponents(index);
  }
  // Written before the component index is checked against the set, so a caller must test the
  // returned pointer and not take a filled level as success.
  if (level) *level = index;
  return set && component < set->Size() ? (*set)[component].GetRef() : nullptr;
}

// A point of the model moved with the animated transform of the bone the component's first
// vertex is skinned to; unchanged for a model without a skeleton, a vertex without a bone or
// an object that poses no bones.
Vector3 MovedWithComponentBone(const Object& object, int component, const Vector3& point) {
  // The level found with the component is used for the vertex, its weights and the bone matrices
  // alike. Vertex indices differ between levels, so mixing them would pick an unrelated bone.
  int level = -1;
  const ConvexComponent* hit = HitComponent(object, component, &level);
  const LODShape* shape = object.GetShape();
  if (!hit || !shape || !shape->GetSkeleton() || hit->Points().Size() == 0) return point;
  // Kept to the end of the function, because the shape and vertex data pointers below come from
  // the level it holds.
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  const int vertex = hit->Points()[0];
  const VertexTableData* data = s ? s->GetData() : nullptr;
  if (!data || vertex < 0 || vertex >= data->boneWeights.Size()) return point;
  const VertexBoneWeights& weights = data->boneWeights[vertex];
  // Only the first weight entry is used, even for a vertex skinned to several bones; the point
  // moves rigidly with that bone. Index 255 stands for no bone.
  if (weights.count <= 0 || weights.entries[0].bone == 255) return point;
  Matrix4P matrices[128];
  int count = 0;
  if (!object.GetBoneMatrices(object.RenderVisualState(), level, matrices, 128, count)) return point;
  const int bone = weights.entries[0].bone;
  // The bone index is checked against the number of matrices filled in. With a count of 40, bone
  // 39 moves the point and bone 40 leaves it as it was.
  return bone < count ? matrices[bone] * point : point;
}

// The units of a vehicle's driver's seat and its primary gunner's seat.
AIBrain* DriverUnit(Entity* vehicle) {
  const Transport* transport = DynCast<Transport>(vehicle);
  return transport ? transport->DriverBrain() : nullptr;
}
AIBrain* GunnerUnit(Entity* vehicle) {
  const EntityAI* armed = DynCast<EntityAI>(vehicle);
  return armed ? armed->GunnerBrain() : nullptr;
}

// Goes from the entity to its commander unit, the unit's group and the group's centre; a gap at
// any step, or a null entity, gives null. ShooterHasCentre and IsEnemyOfOwner both rest on this.
AICenter* CentreOf(const Entity* entity) {
  AIBrain* unit = entity ? entity->CommanderUnit() : nullptr;
  AIGroup* group = unit ? unit->GetGroup() : nullptr;
  return group ? group->GetCenter() : nullptr;
}

}  // namespace

// Appends one record for each pair of a named selection whose centre lies within reach and a
// convex component belonging to it. A component shared by two such selections is therefore
// recorded twice. Records already in `out` are kept, and an object without a shape or without
// components adds none.
void BlastHitPartRecords(const Object& object, Entity* shot, Entity* shooter, const Vector3& position, float reach,
                         AutoArray<HitPartRecord>& out) {
  const LODShape* shape = object.GetShape();
  // The fire geometry, or the level that stands in for it in the line tests.
  const int level = shape ? object.LineTestLevel(Object::kLineFire) : -1;
  const ConvexComponents* components = level >= 0 ? shape->GetConvexComponents(level) : nullptr;
  if (!components) return;
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  if (!s || !s->GetData()) return;
  const Matrix4P& transform = object.Transform();
  const float reach2 = reach * reach;
  for (const NamedSelection& selection : s->NamedSelections()) {
    const AutoArray<int16_t>& points = selection.Points().Indices();
    if (points.Size() == 0) continue;
    // The box starts inside out, so the first valid vertex sets both corners. If no index of the
    // selection is valid, lo.x stays above hi.x and the check after the loop drops the selection.
    Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = 0; i < points.Size(); i++) {
      if (points[i] < 0 || points[i] >= s->NVertices()) continue;
      const Vector3& p = s->Pos(points[i]);
      lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    if (lo.x > hi.x) continue;
    // Reach is measured to the centre of the selection's bounding box in world space, not to its
    // nearest vertex. With a reach of 3 and a centre 4 away, 16 exceeds 9 and the selection is
    // skipped, even if one of its edges is closer.
    const Vector3 centre = transform.TransformPoint((lo + hi) * 0.5f);
    if ((centre - position).SquareSize() > reach2) continue;
    for (int c = 0; c < components->Size(); c++) {
      const ConvexComponent& part = *(*components)[c];
      // Written as a negated comparison so that a radius that is not a number is dropped too. The
      // check for points must come before the first one is read below.
      if (!(part.GetRadius() > 0.0f) || part.NFaces() == 0 || part.Points().Size() == 0) continue;
      // A component belongs to the selection when its first point is among the selection's points;
      // its other points are not compared.
      const int16_t first = part.Points()[0];
      bool holds = false;
      for (int i = 0; i < points.Size() && !holds; i++) holds = points[i] == first;
      if (!holds) continue;
      HitPartRecord& hit = out.Append();
      hit.projectile = shot;
      hit.shooter = shooter;
      hit.position = centre;
      hit.selections.Add(RStringCT(selection.GetName().CStr()));
      const Vector3 away = centre - position;
      // A blast exactly at the centre has no direction, and a zero-length vector cannot be
      // normalized, so the direction is then left at its default.
      hit.direction = away.SquareSize() > 0.0f ? away.Normalized() : Vector3();
      hit.radius = part.GetRadius();
      if (part.GetSurfaceInfo()) hit.surface = part.GetSurfaceInfo()->GetName();
      // The ammo fields are filled only for a projectile that is a Shot with a known ammo type.
      // Readers should look at hasAmmoType before using them.
      if (const Shot* typed = DynCast<Shot>(shot); typed && typed->GetAmmoType()) {
        const AmmoType* type = typed->GetAmmoType();
        hit.hasAmmoType = true;
        hit.ammoHit = type->hit;
        hit.ammoIndirectHit = type->indirectHit;
        hit.ammoIndirectHitRange = type->indirectHitRange;
        hit.ammoExplosive = type->explosive;
        hit.ammoClass = type->GetName();
      }
      hit.directHit = false;
    }
  }
}

namespace {

// Connects the landscape's hit handling to the world. Effects and reactions go through
// GetWorldEffectServices, looked up again at each call, so services exchanged at run time take
// effect from the next hit. Queries about objects, sides and view distances are answered here
// directly.
class WorldHitLink final : public LandscapeHitLink {
public:
  void CreateExplosion(const RStringCT& effects, EntityAI* shooter, float intensity, const Vector3& position) override {
    GetWorldEffectServices().CreateExplosion(effects, shooter, intensity, position);
  }
  void CreateCrater(const CraterRequest& crater) override { GetWorldEffectServices().CreateCrater(crater); }
  // Played once in the world's sound scene, which keeps it playing to its end.
  void PlayHitSound(const HitSoundEntry& sound, const Vector3& position, float distance) override {
    const Ref<AbstractWave> wave = GetSoundScene().OpenAndPlayOnce(
        sound.name.CStr(), position, Vector3(0.0f, 0.0f, 0.0f), sound.volume, sound.frequency, distance);
    if (wave.IsNull()) return;
    // Both values start at 1, so the wave gets defined values even when there is no world to ask.
    float obstruction = 1.0f, occlusion = 1.0f;
    if (TheWorld) TheWorld->GetSoundObstruction(nullptr, false, obstruction, occlusion);
    wave->SetObstruction(obstruction, occlusion);
    GetSoundScene().DelayByDistance(*wave);
  }
  void AddHitMark(Object& object, int component, const Vector3& modelPosition, float size) override {
    object.AddHitMark(MovedWithComponentBone(object, component, modelPosition), size);
  }
  void AddRecentHit(const Vector3& position, const HitAmmo* ammo) override {
    GetWorldEffectServices().AddRecentHit(position, ammo);
  }
  void SpawnDebris(const Vector3& position, const Vector3& velocity, float heading, float dive,
                   bool vehicleHit) override {
    GetWorldEffectServices().SpawnDebris(position, velocity, heading, dive, vehicleHit);
  }

  void RaiseBlastHitParts(Object& object, Entity* shot, Object* owner, const Vector3& position,
                          float reach) override {
    EntityAI* target = DynCast<EntityAI>(&object);
    // Asked before anything is collected, because the records cost a pass over every selection and
    // its points, and without a handler nobody would read them.
    if (!target || !target->HasEventHandlers(EEHitPart)) return;
    AutoArray<HitPartRecord> hits;
    BlastHitPartRecords(object, shot, DynCast<Entity>(owner), position, reach, hits);
    // All parts reached by the blast go out in one event; a blast that reaches none raises no
    // event.
    if (hits.Size() > 0) EntityAIFull::RaiseHitPart(target, EEHitPart, hits);
  }

  void AlertNearbyEnemies(int kind, EntityAI* shooter, const Vector3& position, float radius, bool loud,
                          bool withoutPosition) override {
    // Works in two stages. The walk over nearby vehicles lets each hostile crew hear the shot and
    // sorts their commanders by group; after it, each group reacts once, knowing all its hearers
    // and the closest one. A shooter without a commander unit in a group alerts nobody.
    AIBrain* shooterUnit = shooter ? shooter->CommanderUnit() : nullptr;
    if (!shooterUnit || !shooterUnit->GetGroup()) return;
    AICenter* shooterCentre = shooterUnit->GetGroup()->GetCenter();
    // A shooter whose group has no centre gets side -1. The hostile branch is then skipped for
    // everyone, but the units around still get the shooter as a target.
    const int shooterSide = shooterCentre ? shooterCentre->GetSide() : -1;
    Landscape* land = TheLandscape;
    if (!land) return;
    struct Hearing {
      AIGroup* group;
      float distance2;
      AIBrain* closest;
      AutoArray<AIBrain*> hearers;
    };
    std::vector<Hearing> groups;
    // Null tells the services that the place of the shot is not known; AddShooterTarget then falls
    // back to the shooter's aiming position.
    const Vector3* at = withoutPosition ? nullptr : &position;
    const float radius2 = radius * radius;
    ForEachFiledEntity(*land, position, radius, [&](Entity* vehicle) {
      const float d2 = (vehicle->Position() - position).SquareSize();
      if (d2 > radius2) return;
      AIBrain* unit = vehicle->CommanderUnit();
      if (!unit || !unit->IsAlive() || !unit->GetGroup()) return;
      AICenter* centre = unit->GetGroup()->GetCenter();
      // Units of the shooter's own centre are left out altogether, which also covers the shooter.
      if (!centre || centre == shooterCentre) return;
      if (shooterSide >= 0 && centre->IsEnemy(shooterSide)) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Hearing& h) { return h.group == unit->GetGroup(); });
        if (it == groups.end()) {
          groups.push_back({unit->GetGroup(), d2, unit, AutoArray<AIBrain*>()});
          // Adding an element may move the vector's storage, so the iterator from the search is no
          // longer valid and is taken anew.
          it = groups.end() - 1;
        } else if (d2 < it->distance2) {
          // Distances are compared squared: after a hearer at 30 (900), one of the same group at
          // 20 (400) becomes the closest.
          it->distance2 = d2;
          it->closest = unit;
        }
        it->hearers.Add(unit);
        // The commander is told of the shot with a null shooter; the shooter reaches him
        // separately through AddShooterTarget below.
        GetWorldEffectServices().HearShot(unit, kind, nullptr, at);
        // The crew hear where the shot came from.
        AIBrain* driver = DriverUnit(vehicle);
        AIBrain* gunner = GunnerUnit(vehicle);
        // The comparisons keep a unit that fills more than one of these roles from hearing the
        // same shot twice. Driver and gunner are not added to the group's hearers, which hold
        // commanders only.
        if (driver && driver != unit) GetWorldEffectServices().HearShot(driver, kind, shooter, at);
        if (gunner && gunner != unit && gunner != driver) GetWorldEffectServices().HearShot(gunner, kind, shooter, at);
      }
      // Every side learns of the shooter; a hostile one reacts as well. A skilled spotter takes
      // less time, one busy with its own target twice as long.
      const float skill = unit->GetAbility(5);
      // Skill 1 gives a delay of 3 and skill 0.5 one of 6, or 12 when the unit already has a
      // target object assigned. A skill of 0 or less takes the plain 3, which avoids a division by
      // zero.
      float delay = skill > 0.0f ? 3.0f / skill : 3.0f;
      const TargetNormal* assigned = unit->GetTargetAssigned();
      if (assigned && assigned->GetObject()) delay *= 2.0f;
      // The low accuracy of 0.1 is the same for every shot; a loud one only raises the side
      // accuracy, from 0.1 to 1.5.
      GetWorldEffectServices().AddShooterTarget(unit, shooter, 0.1f, loud ? 1.5f : 0.1f, delay, at);
    });
    // Done after the walk because only then are the closest hearer and the list of hearers final
    // for each group.
    for (const Hearing& h : groups) GetWorldEffectServices().GroupReacts(h.group, kind, h.closest, h.hearers, shooter);
  }

  void NotifyNearExplosion(EntityAI* shooter, const Vector3& position, float radius, float hit) override {
    Landscape* land = TheLandscape;
    if (!land) return;
    ForEachFiledEntity(*land, position, radius, [&](Entity* vehicle) {
      // No side is checked here: friend and foe alike are notified, with or without a crew, and
      // only the shooter's own entity is left out. A null shooter excludes nobody.
      if (vehicle == shooter || (vehicle->Position() - position).SquareSize() > radius * radius) return;
      GetWorldEffectServices().NearExplosion(vehicle, hit);
    });
  }

  bool ShooterHasCentre(EntityAI* shooter) const override { return CentreOf(shooter) != nullptr; }
  EntityAI* ShooterOf(Object* owner) const override { return dynamic_cast<EntityAI*>(owner); }
  bool IsEnemyOfOwner(Object* owner, const Object& object) const override {
    const AICenter* centre = CentreOf(dynamic_cast<Entity*>(owner));
    const Entity* entity = dynamic_cast<const Entity*>(&object);
    // False also when the owner has no centre or the object is no entity, so false does not mean
    // friendly.
    return centre && entity && centre->IsEnemy(entity->GetTargetSide());
  }
  int BloodOption() const override { return GDifficultySettings.blood; }
  bool ComponentSurface(const Object& object, int component, RStringCT& impact, RStringCT& surface) const override {
    const ConvexComponent* hit = HitComponent(object, component);
    // False means that there is no such component. A component without surface information still
    // returns true, with both names reset to their default.
    if (!hit) return false;
    const SurfaceInfo* info = hit->GetSurfaceInfo();
    impact = info ? info->GetImpact() : RStringCT();
    surface = info ? info->GetName() : RStringCT();
    return true;
  }
  Vector3 CraterCentre() const override {
    // Without a scene or a crater shape the centre is the model origin, so a caller that offsets
    // by it shifts nothing.
    const LODShapeWithShadow* crater = TheScene ? TheScene->GetCoreShape(CoreShape::craterShell) : nullptr;
    return crater ? crater->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  }
  Vector3 ListenerPosition() const override { return GetSoundSystem()->ListenerPosition(); }
  bool IsMan(const Object& object) const override { return DynCast<const Man>(&object) != nullptr; }
  // Goes by the object's kind, the same test ForEachFiledEntity applies, and not by its class.
  bool IsVehicle(const Object& object) const override { return object.GetKind() == KindEntity; }
  float WorldViewDistance() const override { return GViewDistances.viewDistance; }
  float TerrainViewDistance() const override { return GViewDistances.landscapeViewDistance; }

};

}  // namespace

void WorldEffectServices::CreateExplosion(const RStringCT& effects, EntityAI* shooter, float intensity,
                                          const Vector3& position) {
  if (!TheWorld) return;
  if (Entity* explosion = MakeEffect("#explosion", Matrix4P(M3Identity, position), 0)) {
    // The effect is set before the entity is handed to the world, so the world never holds the
    // explosion without its effect data.
    if (Explosion* e = DynCast<Explosion>(explosion)) e->SetEffect(effects, shooter, intensity);
    TheWorld->AddDistributedEntity(explosion);
  }
}

void WorldEffectServices::CreateCrater(const CraterRequest& crater) {
  if (!TheWorld) return;
  // On an object, the model position is carried into the world by the object's transform, so the
  // crater takes over the object's orientation as well. Otherwise the transform in the request is
  // used as it is.
  const Matrix4P transform =
      crater.onObject && crater.object ? crater.object->Transform() * Matrix4P(M3Identity, crater.modelPosition)
                                       : crater.transform;
  if (Entity* e = MakeEffect(crater.onObject ? "#crateronvehicle" : "#crater", transform, crater.id)) {
    const CraterEffect effect{crater.effects, crater.effectScale, crater.lifetime, crater.size, crater.fade};
    // One effect set each: a crater on a vehicle is a crater as well.
    if (CraterOnVehicle* mark = DynCast<CraterOnVehicle>(e)) {
      mark->SetEffect(effect, crater.object, crater.modelPosition, crater.normal);
    } else if (Crater* ground = DynCast<Crater>(e)) {
      ground->SetEffect(effect);
    }
    // Added only once its effect is set, and announced after that, so the network manager gets a
    // finished crater.
    TheWorld->AddDistributedEntity(e);
    // The machine that makes the crater announces it (list 1, the distributed entities).
    GetNetworkManager()->CreateVehicle(e, 1, RStringCT(), -1);
  }
}

void WorldEffectServices::AddShooterTarget(AIBrain* unit, EntityAI* shooter, float accuracy, float sideAccuracy,
                                           float delay, const Vector3* position) {
  if (!unit || !shooter) return;
  // A given position always gets an error of 200, whatever the accuracy. Without one, an accuracy
  // below 1 gives 100, below 3.5 gives 5, and anything higher 0.05. The 0.1 passed by
  // AlertNearbyEnemies thus ends at 200 with a position and at 100 without.
  const float error = position ? 200.0f : accuracy < 1.0f ? 100.0f : accuracy < 3.5f ? 5.0f : 0.05f;
  unit->AddTarget(shooter, accuracy, sideAccuracy, error, position ? *position : shooter->AimingPosition(), delay);
}

void WorldEffectServices::GroupReacts(AIGroup* group, int kind, AIBrain* closestHearer,
                                      const AutoArray<AIBrain*>& hearers, EntityAI*) {
  // The shooter is not passed on here; the group reacts to the kind of threat and to who heard it.
  if (group) group->ReactToThreat(kind, closestHearer, hearers);
}

// Keeps the bare pointer and takes no ownership, so the services must outlive their time here and
// be replaced before they are destroyed.
WorldEffectServices* SetWorldEffectServices(WorldEffectServices* services) {
  WorldEffectServices* previous = GEffectServices;
  GEffectServices = services ? services : &GDefaultEffectServices;
  // The default is reported as null, so the result can be passed back later to restore the earlier
  // state: installing A over the default returns null, and passing that null brings the default
  // back.
  return previous == &GDefaultEffectServices ? nullptr : previous;
}

WorldEffectServices& GetWorldEffectServices() { return *GEffectServices; }

// The link answers from the globals the world keeps up (its landscape, view distances and sound
// scene), so it holds nothing of the world itself.
std::unique_ptr<LandscapeHitLink> MakeWorldHitLink(World&) { return std::make_unique<WorldHitLink>(); }
