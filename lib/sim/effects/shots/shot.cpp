/*
 * Flies shells and bullets and turns their contacts into ricochets, penetrations or damage.
 * ShotShell::Simulate runs the timers and calls MoveAndCollide, which moves the shell to its
 * nearest contact and tries Deflect, then Penetrate; both spend the rest of the step by calling
 * MoveAndCollide again, with contactDepth_ limiting the chain. OnHit turns the speed lost at a
 * contact into damage or a crater mark. A finished shell stays until BeginFrame marks it deleted.
 * ShotBullet adds the frame's trail, from which suppression and the drawn tracer come, while Shot
 * keeps the lifetime, the flight sound and the direct-hit event.
 */
#include "sim/effects/shots/shot.hpp"

#include <algorithm>
#include <cmath>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/surface_info.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"

namespace {
// Shots farther than 400 m from the camera are not drawn.
constexpr float kShotDrawDistance2 = 400.0f * 400.0f;
constexpr float kGravity = 9.8066f;
// Speeds at or below 5 m/s never ricochet.
constexpr float kMinRicochetSpeed2 = 25.0f;
// An unarmed shell meeting a surface slower than this (m/s, into the surface) slides.
constexpr float kSlideSpeed = 2.0f;
// Ricochets, slides and penetrations continue the step; a step handles at most this many.
constexpr int kMaxContactsPerStep = 16;

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// |v| shrinks by |b| x t along each axis where v and b share a sign, stopping at 0.
float FrictionAxis(float v, float b, float t) {
  if (v > 0.0f && b > 0.0f) return std::max(0.0f, v - b * t);
  if (v < 0.0f && b < 0.0f) return std::min(0.0f, v - b * t);
  return v;
}

// Three separate statements fix the order of the draws; as arguments of one call their order would
// be unspecified, and the same seed could give different vectors.
Vector3 GaussJitter(RandomGenerator& random, float scale) {
  const float x = random.Gauss(-scale, 0.0f, scale);
  const float y = random.Gauss(-scale, 0.0f, scale);
  const float z = random.Gauss(-scale, 0.0f, scale);
  return Vector3(x, y, z);
}

// A zero vector is returned as it is, so callers can pass a missing normal or a standing shot's
// speed.
Vector3 SafeNormalized(const Vector3& v) { return v.SquareSize() > 0.0f ? v.Normalized() : v; }
}  // namespace

// Adds to the record what the hit convex component knows: its radius, its surface and the named
// selections it belongs to. The component index refers to the shape level used for fire tests, so
// the same level is looked up here. Where the shape, component or level is missing, the record
// keeps what it has.
void FillHitPartComponent(HitPartRecord& hit, const Object& object, int component) {
  const LODShape* shape = object.GetShape();
  if (!shape || component < 0) return;
  const int level = object.LineTestLevel(Object::kLineFire);
  const ConvexComponents* components = shape->GetConvexComponents(level);
  if (!components || component >= components->Size()) return;
  const ConvexComponent& part = *(*components)[component];
  hit.radius = part.GetRadius();
  // A surface the caller took from the collision itself has priority over the component's.
  if (hit.surface.IsEmpty() && part.GetSurfaceInfo()) hit.surface = part.GetSurfaceInfo()->GetName();
  // This object holds the level while levelShape is in use, so it has to live to the end of the
  // function.
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* levelShape = used.GetShape();
  if (!levelShape || part.Points().Size() == 0) return;
  // Only the component's first point is looked up: a selection containing it is taken as a
  // selection of the part, and the break adds its name once.
  const int first = part.Points()[0];
  for (const NamedSelection& selection : levelShape->NamedSelections()) {
    const AutoArray<int16_t>& points = selection.Points().Indices();
    for (int i = 0; i < points.Size(); i++) {
      if (points[i] != first) continue;
      hit.selections.Add(RStringCT(selection.GetName().CStr()));
      break;
    }
  }
}

void FillHitAmmo(HitAmmo& out, const AmmoType& type) {
  out.hit = type.hit;
  out.indirectHit = type.indirectHit;
  out.indirectHitRange = type.indirectHitRange;
  out.explosive = type.explosive;
  out.visibleFire = type.visibleFire;
  out.whistleDist = type.whistleDist;
  out.whistleOnFire = static_cast<float>(type.whistleOnFire);
  out.explosionEffects = type.explosionEffects;
  out.craterEffects = type.craterEffects;
  // The lists are emptied first, so filling the same HitAmmo again does not pile up entries.
  out.hitEffects.clear();
  for (int i = 0; i < type.hitEffects.Size(); i++) out.hitEffects.emplace_back(type.hitEffects[i].surface, type.hitEffects[i].effect);
  for (int k = 0; k < AmmoType::kHitSoundCount && k < 16; k++) {
    out.hitSounds[k].clear();
    for (int i = 0; i < type.hitSounds[k].Size(); i++) {
      const SoundProbab& s = type.hitSounds[k][i];
      out.hitSounds[k].push_back(HitSoundEntry{s.name, s.vol, s.freq, s.distance, s.probability});
    }
  }
}

// ---- Shot

Shot::Shot(AmmoType* type, LODShape* shape) : Entity(type, shape), ammo_(type) {
  // A shot without a model still flies; it is not drawn.
  if (type && !shape) ReportMessage("No shape for ammo type %s", type->GetName().CStr());
  // Without a type, or with a simulation step of 0, the values the members already have stay in
  // force.
  if (type) {
    timeToLive_ = type->timeToLive;
    if (type->simulationStep > 0.0f) SetSimulationPrecision(type->simulationStep);
  }
  // Shots keep no interpolation history.
  SetInterpolationTimes(0.0f, 0.0f);
}

int Shot::IsDrawable() const {
  if (!HasShape()) return 0;
  const Vector3 camera = GObjectDrawServices().CameraPosition();
  return (Position() - camera).SquareSize() <= kShotDrawDistance2 ? 1 : 0;
}

// A virtual call from a destructor reaches this class's own version, so this ends the flight sound
// only.
Shot::~Shot() { UnloadSounds(); }

void Shot::Sound(bool isCameraObject, float deltaT) {
  const SoundPars* fly = ammo_ ? &ammo_->soundFly : nullptr;
  if (!flyWave_ && fly && !fly->name.IsEmpty()) {
    SoundScene& scene = GetSoundScene();
    // Audibility matters only for opening the wave. Once open it is updated wherever the shot is,
    // and a shot that starts out of earshot gets its sound when it comes within it.
    if (scene.IsAudible(0, Position(), fly->vol)) {
      flyWave_ = scene.OpenAndPlay(fly->name.CStr(), Position(), Speed(), fly->vol, fly->freq, fly->distance);
    }
  }
  // A wave exists only if fly was found when it was opened, which is why fly is used below without
  // another test.
  if (!flyWave_) return;
  float obstruction = 1.0f, occlusion = 1.0f;
  GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
  flyWave_->SetObstruction(obstruction, occlusion);
  flyWave_->SetVolume(fly->vol);
  flyWave_->SetFrequency(fly->freq);
  flyWave_->SetPosition(RenderVisualState().Position(), Speed());
}

void Shot::UnloadSounds() {
  if (flyWave_) flyWave_->Stop();
  flyWave_ = Ref<AbstractWave>();
}

LSError Shot::Serialize(ParamArchive& ar) {
  if (LSError e = Entity::Serialize(ar)) return e;
  Object* parent = parent_.GetLink();
  if (LSError e = ar.SerializeLink("Parent", parent, 1)) return e;
  // The parent link is resolved in the second loading pass; before that the member is left alone.
  // A linked object that is not an Entity leaves the shot without a parent.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) parent_ = dynamic_cast<Entity*>(parent);
  return ar.SerializeFloatDef("timeToLive", timeToLive_, 1, 10.0f);
}

// ---- ShotShell

ShotShell::ShotShell(AmmoType* type, LODShape* shape)
    : Shot(type, shape),
      airFriction_(type ? type->airFriction : 0.0f),
      initDelay_(type ? type->initTime : 0.0f),
      fuseDistanceLeft_(type ? type->fuseDistance : 0.0f),
      timeToExplosion_(type && type->explosionTime > 0.0f ? type->explosionTime : FLT_MAX) {}

// The timers come before the movement. During the start delay the shell neither moves nor ages.
// FLT_MAX stands for "no limit" in both later timers and is never counted down. A shell whose
// lifetime ends is finished without OnHit, so it does no damage.
void ShotShell::Simulate(float deltaT, int precision) {
  if (finished_) return;
  initDelay_ -= deltaT;
  if (initDelay_ > 0.0f) return;
  if (timeToLive_ < FLT_MAX) {
    timeToLive_ -= deltaT;
    if (timeToLive_ <= 0.0f) {
      finished_ = true;
      return;
    }
  }
  if (timeToExplosion_ < FLT_MAX) {
    timeToExplosion_ -= deltaT;
    // With an explosion time set, the shell goes off where it is as soon as IsArmed is true. The
    // zero outgoing speed makes OnHit treat this as a complete stop.
    if (IsArmed() && OnHit(nullptr, Position(), Vector3(), Vector3())) {
      finished_ = true;
      return;
    }
  }
  // The contact count covers a single step, so it starts again here and not in MoveAndCollide,
  // which calls itself through Deflect and Penetrate.
  contactDepth_ = 0;
  MoveAndCollide(deltaT, false, false);
}

void ShotShell::Move(float dt, const Vector3& point, float resistance) {
  // Distance flown is taken off the fuse distance before the position changes, since it is
  // measured from the old position. It stops at 0.
  fuseDistanceLeft_ = std::max(0.0f, fuseDistanceLeft_ - (point - Position()).Size());
  SetPosition(point);
  const AmmoType* type = GetAmmoType();
  const float caliber = type ? type->caliber : 0.0f;
  // Friction and gravity act only while the caliber can pierce the given resistance; inside harder
  // material the speed is left to the caller. The friction term is v x |v| x airFriction, so it
  // grows with the square of the speed and slows the shell for a negative airFriction: 100 m/s
  // with -0.001 gives -10 m/s2.
  if (CanPenetrateResistance(resistance, caliber)) {
    Vector3 v = Speed();
    const float k = v.Size() * airFriction_;
    v += (v * k + Vector3(0.0f, -kGravity, 0.0f) * type->coefGravity) * dt;
    SetSpeed(v);
  }
  // Artillery shells point along their flight path. A speed of zero has no direction, so the old
  // orientation stays.
  if (type && type->artilleryLock && Speed().SquareSize() > 0.0f) {
    const Vector3 direction = Speed().Normalized();
    SetDirectionAndUp(direction, direction.CrossProduct(Orientation().Aside()));
  }
}

// Leaves the shell 1 mm off the surface with 1 mm/s away from it, so the next step starts outside
// and does not run straight into the same contact.
void ShotShell::StopAtSurface(const Vector3& normal) {
  SetPosition(Position() + normal * 0.001f);
  SetSpeed(normal * 0.001f);
}

// Handles the time dt up to the first contact and leaves the remainder to Deflect or Penetrate.
// fromContact marks such a remainder; noDeflection, set after a slide, forbids a ricochet for this
// stretch.
void ShotShell::MoveAndCollide(float dt, bool fromContact, bool noDeflection) {
  if (dt <= 0.0f) return;
  const Vector3 p = Position();
  const Vector3 v = Speed();
  const Vector3 target = p + v * dt;
  const float speed = v.Size();
  const float dist = speed * dt;
  if (dist <= 0.0f) {
    // A shell at rest still goes through Move, where gravity can set it going again.
    Move(dt, target, 1.0f);
    return;
  }
  // A step continuing after a contact: past the surface it left, without taking the contact again
  // once too many followed each other (a shell trapped in a corner stops there).
  if (fromContact && ++contactDepth_ > kMaxContactsPerStep) {
    SetSpeed(Vector3());
    return;
  }
  const ShotWorld& world = GShotWorld();
  const Vector3 dir = v * (1.0f / speed);
  // Starting 0.1 m ahead keeps the object test from finding the surface just left. Object
  // distances then count from this start, while the ground distance counts from p; for the same
  // reason a ground contact under 0.1 m is ignored after a contact.
  const Vector3 start = fromContact ? p + dir * 0.1f : p;
  const float segLen = (target - start).Size();
  const float groundT = world.GroundDistance(p, dir, dist);
  const bool groundCounts = !(fromContact && groundT < 0.1f);

  AutoArray<CollisionInfo> records;
  world.ObjectsAlongSegment(records, RenderVisualStateAge(), start, target, this, GetParent());
  if (records.Size() > 0) {
    const bool bullet = IsKindOf(ShotBullet::kClassToken);
    const Texture* black = world.BlackTexture();
    float best = FLT_MAX;
    int chosen = -1;
    for (int i = 0; i < records.Size(); i++) {
      const CollisionInfo& rec = records[i];
      if (!rec.object) continue;
      const float d = segLen * rec.t;
      if (groundCounts && d >= groundT) continue;
      // Bullets pass through pieces with the black texture when looking for what stops them; those
      // pieces are dealt with in the damage pass below.
      if (bullet && black && rec.texture == black) continue;
      if (rec.Thickness() > 0.0f && !rec.thin) continue;
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
    // Damages what the shell crosses up to the chosen contact, or along the whole step when
    // nothing was chosen, since best is then still FLT_MAX. For bullets only black-textured pieces
    // count here. One CrossedDamage is passed along for the whole segment, so the calls can see
    // what earlier ones recorded.
    if (CanHit() && IsArmed()) {
      const AmmoType* type = GetAmmoType();
      const RStringCT ammo = type ? type->GetName() : RStringCT();
      CrossedDamage damage;
      for (int i = 0; i < records.Size(); i++) {
        const CollisionInfo& rec = records[i];
        if (!rec.object) continue;
        const float d = segLen * rec.t;
        if (groundCounts && d >= groundT) continue;
        if (bullet && (!black || rec.texture != black)) continue;
        if (d > best) continue;
        world.DamageCrossed(damage, rec, GetParent(), type ? type->hit : 0.0f, ammo);
      }
    }
    if (chosen >= 0) {
      // Elsewhere than on the shell's own machine the step ends at an object contact, without
      // moving the shell or deciding the outcome.
      if (!IsLocal()) return;
      const CollisionInfo rec = records[chosen];
      // Adds back the 0.1 m skipped at the start: 1.9 m from there is 2 m from p, which at 800 m/s
      // takes 0.0025 s. The cap at dt keeps the remaining time from going negative.
      const float tHit = best + (fromContact ? 0.1f : 0.0f);
      const Vector3 n = SafeNormalized(rec.normal);
      const float time = std::min(tHit / speed, dt);
      Move(time, rec.position, 1.0f);
      const float left = dt - time;
      if (hitsEnabled_) RaiseDirectHitPart(rec, n);
      const float factor = noDeflection ? 0.0f : rec.DeflectionFactor();
      // The order decides the outcome: ricochet first, then passing through, and only then a hit
      // that ends the flight. The first two have already used up the remaining time when they
      // return true. A shell that is not yet armed just stops at the surface.
      if (Deflect(&rec, n, rec.position, tHit, left, factor)) return;
      if (Penetrate(rec, n, rec.position, tHit, left)) return;
      if (IsArmed() && OnHit(&rec, rec.position, n, Vector3())) finished_ = true;
      StopAtSurface(n);
      return;
    }
  }

  // The ground can deflect a shell but is never penetrated. Objects in front of it were handled
  // above, so this is the nearest contact left.
  if (groundCounts && dist > groundT) {
    const Vector3 contact = p + dir * groundT;
    const Vector3 n = world.GroundNormal(contact);
    const float time = groundT / speed;
    Move(time, contact, 1.0f);
    const float factor = noDeflection ? 0.0f : 1.0f;
    if (!Deflect(nullptr, n, contact, groundT, dt - time, factor)) {
      if (IsArmed() && OnHit(nullptr, contact, n, Vector3())) finished_ = true;
      StopAtSurface(n);
    }
    return;
  }
  Move(dt, target, 1.0f);
}

// The variant that tests the terrain alone: objects are not looked for, and a shell that does not
// deflect stops without an OnHit call from here.
void ShotShell::MoveAndCollideGround(float dt) {
  if (dt <= 0.0f) return;
  const Vector3 p = Position();
  const Vector3 v = Speed();
  const Vector3 target = p + v * dt;
  const float speed = v.Size();
  const float dist = speed * dt;
  if (dist <= 0.0f) {
    Move(dt, target, 1.0f);
    return;
  }
  const ShotWorld& world = GShotWorld();
  const Vector3 dir = v * (1.0f / speed);
  const float groundT = world.GroundDistance(p, dir, dist);
  if (dist > groundT) {
    const Vector3 contact = p + dir * groundT;
    const Vector3 n = world.GroundNormal(contact);
    // A start already below the surface may give a negative distance; it then counts as a contact
    // at time 0.
    const float time = std::max(0.0f, groundT) / speed;
    Move(time, contact, 1.0f);
    // Contacts closer than 0.1 m count too: a decoy resting on the ground is always that close
    // to it, and gravity would otherwise take it through the surface step by step.
    if (!Deflect(nullptr, n, contact, groundT, dt - time, 1.0f)) StopAtSurface(n);
    return;
  }
  Move(dt, target, 1.0f);
}

// Returns true when the shell slid or ricocheted, in which case the remaining time has been
// simulated too. With factor 0 and a positive deflecting value only the slide is still possible,
// because the ricochet test needs c below factor.
bool ShotShell::Deflect(const CollisionInfo* record, const Vector3& normal, const Vector3& point, float dist,
                        float left, float factor) {
  const AmmoType* type = GetAmmoType();
  const float s = type ? type->deflecting : 0.0f;
  if (factor <= 0.0f && s <= 0.0f) return false;
  RandomGenerator& random = GShotWorld().Random();
  // The jittered normal serves the ricochet, giving rough surfaces varied angles; the slide uses
  // the true one. c is 1 for a head-on hit and near 0 for a grazing one, and m is the speed into
  // the real surface.
  const Vector3 nj = SafeNormalized(normal + GaussJitter(random, 0.5f));
  Vector3 v = Speed();
  const float c = SafeNormalized(v).DotProduct(-nj);
  const float m = std::max(0.0f, v.DotProduct(-normal));

  if (!IsArmed() && m < kSlideSpeed && dist < 0.1f) {
    if (dist > 0.01f) AddTrailPoint(true);
    const float vn = v.SquareSize() > 0.0f && normal.SquareSize() > 0.0f
                         ? v.DotProduct(normal) * InvSqrtFast(v.SquareSize() * normal.SquareSize())
                         : 0.0f;
    // Friction grows with how steeply the shell presses on the surface: a cosine of -0.005 gives
    // half strength, -0.01 or below the full one. The part of the speed going into the surface is
    // removed first, so friction brakes the sliding motion only.
    const float k = std::clamp(-100.0f * vn, 0.0f, 1.0f);
    v += normal * m;
    const Vector3 b = (Vector3(Sign(v.x), Sign(v.y), Sign(v.z)) * 3.0f + v * 0.1f) * k;
    v = Vector3(FrictionAxis(v.x, b.x, left), FrictionAxis(v.y, b.y, left), FrictionAxis(v.z, b.z, left));
    SetSpeed(v);
    // The rest of the step continues with deflection switched off, so the slide cannot turn into a
    // ricochet off the same surface.
    MoveAndCollide(left, true, true);
    return true;
  }

  // A deflecting value of 0.2 admits paths up to about 11.5 degrees from the surface. Passing this
  // test means 0 <= c < s, so a type exists and s is above 0 for the division below.
  if (c < 0.0f || c >= s || c >= factor || v.SquareSize() <= kMinRicochetSpeed2) return false;
  Vector3 r = v - nj * (2.0f * v.DotProduct(nj));
  // Mirrored at the jittered normal, the path could still lead into the real surface; such a
  // ricochet is refused.
  if (r.DotProduct(normal) <= 0.0f) return false;
  const float ratio = c / s;
  // Grazing hits keep more speed. With c = 0.1 and s = 0.2 the first term is 1 - 0.25 = 0.75; if
  // deflectionSlowDown is 0.8 it stays 0.75, and a random factor of 0.9 leaves 0.675 of the speed.
  const float keep = std::min(std::max(0.0f, 1.0f - ratio * ratio), type->deflectionSlowDown) *
                     random.Gauss(0.6f, 0.9f, 1.0f);
  r *= keep;
  // Must come before SetSpeed: OnHit takes the incoming speed from Speed() and the outgoing one
  // from r. Its result is ignored because the shell flies on.
  OnHit(record, point, normal, r);
  SetSpeed(r);
  if (dist > 0.01f) AddTrailPoint(true);
  MoveAndCollide(left, true, false);
  return true;
}

// Takes the shell through the object when its speed covers the loss, then simulates the remaining
// time. Returns false, with nothing changed, when the material stops it.
bool ShotShell::Penetrate(const CollisionInfo& record, const Vector3& normal, const Vector3& point, float dist,
                          float left) {
  const AmmoType* type = GetAmmoType();
  float r = record.Resistance();
  if (r <= 0.0f || !type) return false;
  // Mostly explosive shells do not pass through anything with a resistance above 100, however fast
  // they are.
  if (type->explosive >= 0.7f && r > 100.0f) return false;
  // Without a caliber the shell has no power to pass through anything.
  if (type->caliber <= 0.0f) return false;
  Vector3 v = Speed();
  const float speed = v.Size();
  if (speed <= 0.0f) return false;
  const Vector3 dir = v * (1.0f / speed);
  float depth = record.crossing.Size();
  const float thickness = record.Thickness();
  if (thickness > 0.0f) {
    if (record.thin) {
      // The path through a thin plate is longer at a slant: 0.02 m of thickness met at 60 degrees
      // from the normal has c = 0.5 and gives 0.04 m. Parallel to the plate the division is
      // impossible, so the crossing length is used.
      const float c = dir.DotProduct(SafeNormalized(record.normal));
      const float m = c == 0.0f ? depth : std::fabs(thickness / c);
      depth = record.thicknessCapped ? std::min(depth, m) : m;
    } else {
      r = 0.01f;
    }
  }
  // Speed lost inside, in m/s: a depth of 0.04, a caliber of 2 and a resistance of 500 cost 10. At
  // 500 m/s the ratio is then 0.02, and the random turn of the path is scaled by it, so easy
  // passages hardly bend the flight.
  const float loss = depth / type->caliber * r;
  if (loss >= speed) return false;
  const Vector3 exit = point + dir * depth;
  const float ratio = loss / speed;
  RandomGenerator& random = GShotWorld().Random();
  const Vector3 d = SafeNormalized(dir + GaussJitter(random, 0.25f) * ratio);
  const Vector3 newV = d * (speed - loss);
  // If the step ends inside the material the shell is still placed at the exit; only the time is
  // cut, and the continuation then returns at once.
  const float time = std::min(depth / speed, left);
  Move(time, exit, r);
  left -= time;
  // As with a ricochet, the hit is reported while Speed() is still the incoming speed, and at the
  // entry point although the shell already stands at the exit.
  OnHit(&record, point, normal, newV);
  SetSpeed(newV);
  if (dist > 0.01f) AddTrailPoint(true);
  MoveAndCollide(left, true, false);
  return true;
}

// Sends the "HitPart" event for a direct hit. Building the record is skipped unless the target is
// an EntityAI with handlers for it. Speed() is read here, so callers raise the event before
// changing the speed for the outcome.
void Shot::RaiseDirectHitPart(const CollisionInfo& record, const Vector3& normal) {
  EntityAI* target = DynCast<EntityAI>(record.object.GetRef());
  if (!target || !target->HasEventHandlers(EEHitPart)) return;
  AutoArray<HitPartRecord> hits;
  HitPartRecord& hit = hits.Append();
  hit.projectile = this;
  hit.shooter = GetParent();
  hit.position = record.position;
  hit.velocity = Speed();
  hit.direction = normal;
  if (record.surface) hit.surface = record.surface->GetName();
  if (record.object) FillHitPartComponent(hit, *record.object, record.component);
  if (const AmmoType* type = GetAmmoType()) {
    hit.hasAmmoType = true;
    hit.ammoHit = type->hit;
    hit.ammoIndirectHit = type->indirectHit;
    hit.ammoIndirectHitRange = type->indirectHitRange;
    hit.ammoExplosive = type->explosive;
    hit.ammoClass = type->GetName();
  }
  hit.directHit = true;
  EntityAIFull::RaiseHitPart(target, EEHitPart, hits);
}

// Reports a contact to the damage code; out is the speed after it, zero for a shell that stops. It
// returns true in each case, so an armed shell that neither deflects nor penetrates is finished by
// its caller.
bool ShotShell::OnHit(const CollisionInfo* record, const Vector3& point, const Vector3& normal, const Vector3& out) {
  const AmmoType* type = GetAmmoType();
  Object* hitEntity = record ? record->HitEntity() : nullptr;
  Object* hitObject = record ? record->object.GetRef() : nullptr;
  const int component = record ? record->component : -1;
  HitAmmo ammo;
  if (type) FillHitAmmo(ammo, *type);
  // HitInfo keeps a pointer to the local HitAmmo and is valid only during this call.
  HitInfo info(type ? &ammo : nullptr, point, Speed(), normal, out);
  info.shotMass = ShotMass();
  const float inSq = Speed().SquareSize();
  const float outSq = out.SquareSize();
  const bool stopped = outSq < 0.000001f;
  const float explosive = type ? type->explosive : 0.0f;
  if (stopped || explosive < 1.0f) {
    if (CanHit()) {
      const float lost = std::sqrt(inSq) - std::sqrt(outSq);
      const float typical2 = type ? type->typicalSpeedSq : 0.0f;
      // The lost speed over the typical speed ("typicalSpeed" is kept squared), at most 2.
      float e = typical2 > 0.0f ? lost * InvSqrtFast(typical2) : (lost > 0.0f ? 2.0f : 0.0f);
      e = std::min(e, 2.0f);
      // The kinetic share follows the lost speed, and the explosive share is added only when the
      // shell stops. With a typical speed of 800 and explosive 0.3, slowing from 800 to 400 gives
      // 0.5 x 0.7 = 0.35; stopping dead gives 1 x 0.7 + 0.3 = 1.
      const float energy = e * (1.0f - explosive) + (stopped ? explosive : 0.0f);
      const float explosionFactor = stopped ? 0.1f : 0.3f;
      GShotWorld().ExplosionDamage(GetParent(), this, hitEntity, info, hitObject, component, energy, explosionFactor);
    }
  } else {
    // An explosive shell that flies on (a ricochet or a penetration) only marks the point, on
    // every machine alike.
    ImpactCrater(record, point, inSq, outSq);
  }
  return true;
}

void ShotShell::ImpactCrater(const CollisionInfo* record, const Vector3& point, float inSq, float outSq) {
  const ShotWorld& world = GShotWorld();
  RandomGenerator& random = world.Random();
  // The speed lost, at most 0.01 (so real ricochets always give the small end of the sizes).
  const float d = std::min(inSq - outSq, 0.01f);
  // With d at 0.01 and draws from 0 to 1, a lies between 0.0016 and 0.0022, so the lifetime c is
  // raised to its minimum of 10 and the effect scale on land to 0.02.
  const float a = std::min((random.RandomValue() * 0.3f + 0.8f) * d * 0.2f, 0.05f);
  const float b = std::min((random.RandomValue() * 0.3f + 0.7f) * d * 10.0f, 1.0f);
  const float c = std::clamp(300.0f * a, 10.0f, 30.0f);
  const float angle = random.RandomValue() * 6.28318531f;
  const float s = a * 0.5f;
  const float sn = std::sin(angle), cs = std::cos(angle);
  CraterRequest crater;
  // A random turn about the vertical, scaled evenly by s, so repeated marks do not look alike.
  crater.transform = Matrix4P(Matrix3(Vector3(cs, 0.0f, -sn) * s, Vector3(0.0f, s, 0.0f), Vector3(sn, 0.0f, cs) * s), point);
  if (world.InWater(point)) {
    crater.effects = "ImpactEffectsWater";
    crater.effectScale = 0.3f;
  } else {
    crater.effects = "ImpactEffectsSmall";
    const AmmoType* type = GetAmmoType();
    // The type's own effect for the surface replaces the general one only when both object and
    // surface are known.
    if (type && record && record->object && record->surface) crater.effects = type->GetHitEffect(record->surface->GetName().CStr());
    crater.effectScale = std::clamp(std::min(10.0f * s, 0.1f * c), 0.02f, 0.2f);
  }
  crater.lifetime = c;
  crater.size = s;
  crater.fade = b;
  world.CreateCrater(crater);
}

// Simulate only sets finished_, so the shell object lasts until the next frame begins and its last
// trail points remain available until then.
void ShotShell::BeginFrame() {
  if (finished_ && !IsDeleted()) SetDelete();
}

LSError ShotShell::Serialize(ParamArchive& ar) {
  if (LSError e = Shot::Serialize(ar)) return e;
  if (LSError e = ar.SerializeFloatDef("airFriction", airFriction_, 0, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("initDelay", initDelay_, 0, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("fuseDistanceLeft", fuseDistanceLeft_, 0, 0.0f)) return e;
  return ar.SerializeFloatDef("timeToExplosion", timeToExplosion_, 0, 0.0f);
}

// ---- ShotBullet

ShotBullet::ShotBullet(AmmoType* type, LODShape* shape, bool tracerAsked, float randomFactor)
    : ShotShell(type, shape),
      tracer_(tracerAsked && type && type->tracerStartTime >= 0.0f),
      tracerStartLeft_(type ? type->tracerStartTime * (1.0f + randomFactor) : 0.0f),
      tracerEndLeft_(-1.0f) {
  // An end time of -1 means the tracer has no end; tracerEndLeft_ then keeps -1, which Tracer
  // tests for. Otherwise the time is varied a little: 2 s with a draw of 0.05 becomes 2.1 s.
  if (type && type->tracerEndTime != -1.0f) {
    tracerEndLeft_ = (1.0f + GShotWorld().Random().PlusMinus(0.0f, 0.05f)) * type->tracerEndTime;
  }
}

// Draws the variation of the start time; the other constructor draws its own for the end time, so
// the two vary independently.
ShotBullet::ShotBullet(AmmoType* type, LODShape* shape, bool tracerAsked)
    : ShotBullet(type, shape, tracerAsked, GShotWorld().Random().PlusMinus(0.0f, 0.05f)) {}

void ShotBullet::Simulate(float deltaT, int precision) {
  ShotShell::Simulate(deltaT, precision);
  tracerStartLeft_ -= deltaT;
  // Counting only while positive leaves the -1 of an endless tracer untouched.
  if (tracerEndLeft_ > 0.0f) tracerEndLeft_ -= deltaT;
}

void ShotBullet::SetTrailStart(const Vector3& p) {
  trail_[0] = p;
  // The zero vector means "not set yet", so the first trail start becomes the origin from which
  // Tracer measures the distance flown.
  if (origin_.SquareSize() <= 0.0f) origin_ = p;
}

void ShotBullet::AddPoint(const Vector3& p) {
  if (trail_[0].SquareSize() <= 0.000001f) trail_[0] = p;
  // trailCount_ is the index of the newest point. When the array is full the last slot is
  // overwritten, so the end of the trail is still current while points in between are lost.
  trailCount_ = std::min(trailCount_ + 1, kTrailPoints - 1);
  trail_[trailCount_] = p;
}

// Extends the trail to the present position and reports the stretch since the last report as
// suppressing fire, as long as suppressLeft_ lasts. With 100 m left a 30 m stretch leaves 70; with
// 20 m left it is cut at two thirds of the way and suppression ends.
void ShotBullet::AddTrailPoint(bool ricochet) {
  Entity* parent = GetParent();
  const Vector3 position = Position();
  if (parent && suppressLeft_ > 0.0f) {
    const Vector3 path = position - suppressOrigin_;
    const float l2 = path.SquareSize();
    if (l2 > 0.0f) {
      const float length = l2 * InvSqrtFast(l2);
      const AmmoType* type = GetAmmoType();
      const float hit = type ? type->hit : 0.0f;
      const ShotWorld& world = GShotWorld();
      if (suppressLeft_ < length) {
        const Vector3 end = suppressOrigin_ + path * (suppressLeft_ / length);
        world.AddSuppressShot(parent, hit, suppressLeft_, suppressOrigin_, end);
        suppressLeft_ = 0.0f;
        suppressOrigin_ = end;
      } else {
        world.AddSuppressShot(parent, hit, suppressLeft_, suppressOrigin_, position);
        suppressLeft_ -= length;
        suppressOrigin_ = position;
      }
    }
    // A bullet that ricocheted or passed through something suppresses no further.
    if (ricochet) suppressLeft_ = 0.0f;
  }
  AddPoint(position);
}

// Restarts the trail at the present position, so the points added afterwards describe this frame's
// path only. The suppression origin is set just once, before the first report.
void ShotBullet::BeginFrame() {
  if (suppressOrigin_.SquareSize() <= 0.0f) suppressOrigin_ = Position();
  trailCount_ = 0;
  SetTrailStart(Position());
  ShotShell::BeginFrame();
}

TracerShape ShotBullet::Tracer(const TracerView& view) const {
  TracerShape shape;
  const AmmoType* type = GetAmmoType();
  // The start timer must have dropped below 0, and the end timer must be positive or the endless
  // -1. Returning the untouched shape means nothing is drawn.
  if (!tracer_ || trailCount_ < 1 || tracerStartLeft_ >= 0.0f || !(tracerEndLeft_ > 0.0f || tracerEndLeft_ == -1.0f)) {
    return shape;
  }
  if (!view.thermalVision && type && type->nvgOnly && !view.nightVision) return shape;
  if (!HasShape()) return shape;
  // Only the frame's last segment is drawn.
  const Vector3 from = trailCount_ > 1 ? trail_[trailCount_ - 1] : trail_[0];
  const Vector3& to = trail_[trailCount_];
  Vector3 dir = to - from;
  // Two nearly equal points give no usable direction, so the bullet's own orientation takes over.
  dir = dir.SquareSize() < FLT_MIN ? Orientation().Direction() : dir.Normalized();
  const float speed = Speed().Size();
  const float len = speed * (0.03f * view.fov + 0.02f);
  const float travelled = (to - origin_).Size();
  // Besides the timer, the bullet must have covered the distance that belongs to the start time:
  // 0.1 s at 800 m/s keeps the tracer hidden for the first 80 m.
  if (type && type->tracerStartTime * speed > travelled) return shape;
  // At 800 m/s and a fov of 1 len is 40 m, but after 50 m of flight the tracer is cut to 0.6 x 50
  // = 30 m, so it does not reach back to the muzzle.
  const float length = std::min(0.6f * travelled, std::clamp(len, 1.0f, 100.0f));
  // Width grows with the camera distance to keep distant tracers visible: 200 m at a fov of 1
  // gives 11.
  float width = std::clamp((view.camera - Position()).Size() * (0.02f * view.fov + 0.035f), 1.0f, 50.0f);
  if (view.nightVision) width *= 3.0f;
  if (!view.hasCameraObject) return shape;
  width *= view.zoom * (type ? type->tracerScale : 1.0f);
  shape.drawn = true;
  shape.direction = dir;
  shape.length = length;
  shape.width = width;
  // Larger tracers are fainter: a width of 11 and a length of 30 give 500 / 3630, about 0.14,
  // while a width of 2 stays fully opaque.
  shape.alpha = width * width * length > 0.0f ? std::clamp(500.0f / (width * width * length), 0.0f, 1.0f) : 1.0f;
  return shape;
}

Matrix4P ShotBullet::TracerTransform(const TracerShape& shape, const Vector3& position) {
  const Vector3 worldUp(0.0f, 1.0f, 0.0f);
  // An up vector parallel to the direction would leave the orientation undefined, so a tracer
  // flying almost straight up uses the z axis.
  const Vector3 up = (shape.direction - worldUp).SquareSize() <= 0.001f ? Vector3(0.0f, 0.0f, 1.0f) : worldUp;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(shape.direction, up);
  return Matrix4P(Matrix3(orientation.Aside() * shape.width, orientation.Up() * shape.width,
                          orientation.Direction() * shape.length),
                  position);
}

// Fields not set here keep the defaults of TracerView; without a camera that includes the fov.
TracerView ShotBullet::CurrentTracerView() {
  TracerView view;
  if (const Engine* engine = TheEngine) {
    view.thermalVision = engine->GetThermalVision();
    view.nightVision = engine->GetNightVision();
  }
  if (const Camera* camera = GObjectDrawServices().GetCamera()) {
    view.camera = camera->Position();
    view.fov = camera->Left();
  } else {
    view.camera = GObjectDrawServices().CameraPosition();
  }
  return view;
}

void ShotBullet::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                           float lodTarget, float distance2, const Matrix4P& transform,
                           const ProxyDrawContext* proxy) {
  const TracerShape shape = Tracer(CurrentTracerView());
  if (!shape.drawn) return;
  // The colour member carries the alpha into the base drawing and is set back to opaque white
  // afterwards. Of the given transform only the position is used; size and direction come from the
  // tracer.
  tracerColor_ = Color(1.0f, 1.0f, 1.0f, shape.alpha);
  ShotShell::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2,
                       TracerTransform(shape, transform.Position()), proxy);
  tracerColor_ = Color(1.0f, 1.0f, 1.0f, 1.0f);
}
