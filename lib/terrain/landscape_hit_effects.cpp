// Landscape::HitEffects: the explosion, crater, hit sound, debris, recent-hit record and alert of
// one hit, in that order. Everything visible is skipped beyond the terrain view distance.

#include "terrain/landscape_hit_effects.hpp"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/math/random_generator.hpp"
#include "render_base/surface_info.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kTwoPi = 6.2831853f;

// The order is fixed: a name's position is the index into HitAmmo::hitSounds, and entry 0 also
// serves names that are not found.
const char* const kImpactNames[16] = {"hitDefault",  "hitGroundSoft", "hitGroundHard",  "hitMan",
                                      "hitArmor",    "hitIron",       "hitBuilding",    "hitFoliage",
                                      "hitWood",     "hitGlass",      "hitGlassArmored", "hitConcrete",
                                      "hitPlastic",  "hitRubber",     "hitMetal",       "hitMetalplate"};

// The default object keeps GHitLink from ever being null, so GetLandscapeHitLink can dereference
// it without a test.
LandscapeHitLink GDefaultHitLink;
LandscapeHitLink* GHitLink = &GDefaultHitLink;

// A turn about the vertical by `angle`, scaled by `scale`, at `position`.
Matrix4P CraterTransform(float angle, float scale, const Vector3& position) {
  Matrix3 m;
  m.SetRotationY(angle);
  return Matrix4P(m * scale, position);
}

}  // namespace

// Only the pointer is kept. The caller still owns the link and must put null back here before
// destroying it.
void SetLandscapeHitLink(LandscapeHitLink* link) { GHitLink = link ? link : &GDefaultHitLink; }
LandscapeHitLink& GetLandscapeHitLink() { return *GHitLink; }

int ImpactTypeIndex(const char* impact) {
  if (!impact) return 0;
  for (int i = 0; i < 16; i++) {
    if (strcasecmp(impact, kImpactNames[i]) == 0) return i;
  }
  return 0;
}

// The first match in list order wins, without regard to case. An empty result tells HitEffects to
// keep its default effects.
RStringCT HitAmmo::HitEffectsFor(const RStringCT& surface) const {
  for (const auto& e : hitEffects) {
    if (strcasecmp(e.first.CStr(), surface.CStr()) == 0) return e.second;
  }
  return RStringCT();
}

HitInfo::HitInfo(const HitAmmo* ammoType, const Vector3& at, const Vector3& v1, const Vector3& n, const Vector3& v3)
    : ammo(ammoType), position(at), first(v1), normal(n), third(v3) {
  // The values are copied, so a caller may alter them for one hit without touching the ammunition
  // type. Without ammo they stay 0, and HitEffects then takes the small-hit path.
  if (ammo) {
    hit = ammo->hit;
    indirectHit = ammo->indirectHit;
    indirectHitRange = ammo->indirectHitRange;
    explosive = ammo->explosive;
  }
}

// `h` scales the alert radius and the small crater, `e` the explosion's intensity. The shooter,
// the hit object and the ammo may each be null. The explosion and the alert come before the view
// distance test and so happen at any distance; the sound, the recent-hit record, the crater and
// the debris come after it.
void Landscape::HitEffects(EntityAI* shooter, Object* hitObject, const HitInfo& info, int component,
                           bool alertWithoutPosition, float h, float e) {
  LandscapeHitLink& link = GetLandscapeHitLink();
  RandomGenerator& random = GetWorldLink().Random();
  const HitAmmo* ammo = info.ammo;
  const Vector3& pos = info.position;
  // 1. The explosion.
  if (e > 0.0f && info.explosive > 0.0f) {
    // The generic name is for hits without ammo; an ammo type whose own name is empty makes no
    // explosion.
    RStringCT effects("ExplosionEffects");
    if (ammo) effects = ammo->explosionEffects;
    if (!effects.IsEmpty()) {
      // With e = 1 and explosive 0.8, a hit of 100 gives 0.8, while a hit of 10 gives 0.08 and is
      // raised to 0.25.
      const float intensity = std::clamp(e * info.hit * info.explosive * 0.01f, 0.25f, 1.0f);
      link.CreateExplosion(effects, shooter, intensity, pos);
    }
  }
  // 2. The alert and the vehicles near the hit.
  if (shooter && ammo && link.ShooterHasCentre(shooter)) {
    // The limit is at least 300, which also keeps the upper bound of the clamp below above its
    // lower bound of 3, as std::clamp requires.
    const float limit = std::max(300.0f, link.WorldViewDistance());
    const float radius =
        std::clamp((info.indirectHitRange * info.indirectHit + info.hit) * 0.5f * h, 3.0f, limit);
    AlertNearbyEnemies(4, shooter, pos, radius, ammo->visibleFire > 1.0f, alertWithoutPosition);
    // The radius is 2 up to a hit of 7 and 10 from 100 on, with a straight line between: 53.5
    // gives 46.5 * 8 / 93 + 2 = 6.
    const float near = ammo->hit < 7.0f ? 2.0f : ammo->hit > 100.0f ? 10.0f : (ammo->hit - 7.0f) * 8.0f / 93.0f + 2.0f;
    link.NotifyNearExplosion(shooter, pos, near, ammo->hit);
  }
  // 3. Nothing visible beyond the terrain view distance.
  const Vector3 camera = GetWorldLink().CameraPosition();
  const float view = link.TerrainViewDistance();
  if ((camera - pos).SquareSize() > view * view) return;
  // 4. The surface under the hit.
  SurfaceInfo* surface = nullptr;
  const float groundY = RoadSurfaceY(pos, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &surface);
  // The margin keeps water that is level with the ground, or barely above it, from counting as
  // water.
  const bool inWater = GetWaterSurfaceY(pos.x, pos.z) > groundY + 0.05f;
  RStringCT componentSurface;
  RStringCT componentImpact;
  const bool hasComponent = hitObject && component >= 0 &&
                            link.ComponentSurface(*hitObject, component, componentImpact, componentSurface);
  // 5. The hit sound.
  if (ammo) {
    int type = 0;
    // A negative component means the ground's surface decides. For a hit component without a known
    // surface the type is 0, not that of the ground below.
    if (component < 0) type = surface ? ImpactTypeIndex(surface->GetImpact().CStr()) : 0;
    else type = hasComponent ? ImpactTypeIndex(componentImpact.CStr()) : 0;
    const std::vector<HitSoundEntry>& sounds = ammo->hitSounds[type];
    float total = 0.0f;
    for (const HitSoundEntry& s : sounds) total += s.probability;
    if (!sounds.empty()) {
      float pick = random.RandomValue() * total;
      // The probabilities are weights and need not add up to 1: with 1 and 3, a random value of
      // 0.5 gives pick = 2, which passes the first (leaving 1) and stops at the second. The last
      // entry stands in when rounding carries pick past the end.
      const HitSoundEntry* chosen = &sounds.back();
      for (const HitSoundEntry& s : sounds) {
        if (pick < s.probability) {
          chosen = &s;
          break;
        }
        pick -= s.probability;
      }
      const float listener = (link.ListenerPosition() - pos).Size();
      if (!chosen->name.IsEmpty() && listener <= chosen->distance) {
        float distance = chosen->distance;
        // This changes only the distance handed on. A listener beyond the sound's own distance was
        // already turned away above, even if within whistleDist.
        if (ammo->whistleOnFire != 1.0f && ammo->whistleDist > 0.0f && listener < ammo->whistleDist) {
          distance = ammo->whistleDist;
        }
        link.PlayHitSound(*chosen, pos, distance);
      }
    }
  }
  // 6.
  link.AddRecentHit(pos, ammo);
  if (info.explosive < 0.5f) {
    // 7. Small hits.
    const float s = std::min(1.0f, h * info.hit * 0.01f);
    // With h = 1 and a hit of 10, s is 0.1 and the size about 0.016 to 0.022. The cap of 0.05 also
    // holds the lifetime below to between 10 and 15.
    float size = std::min((random.RandomValue() * 0.3f + 0.8f) * s * 0.2f, 0.05f);
    const float fade = std::min(1.0f, (random.RandomValue() * 0.3f + 0.7f) * s * 10.0f);
    const float lifetime = std::clamp(size * 300.0f, 10.0f, 30.0f);
    CraterRequest crater;
    crater.fade = fade;
    crater.lifetime = lifetime;
    if (hitObject) {
      crater.onObject = true;
      crater.object = hitObject;
      // The point is stored in the object's model space, as CraterRequest expects for a crater on
      // an object.
      crater.modelPosition = hitObject->GetVisualState()->GetInvTransform() * pos;
      // A zero normal has no direction to normalize, so it is passed on unchanged.
      crater.normal = info.normal.SquareSize() > 0.0f ? info.normal.Normalized() : info.normal;
      // Halved here once for the crater, its effects and the hit mark; the ground branch leaves
      // `size` whole and halves it at each use.
      size *= 0.5f;
      if (link.BloodOption() >= 1 && link.IsMan(*hitObject)) {
        crater.effects = "ImpactEffectsBlood";
        crater.effectScale = 0.1f;
      } else {
        crater.effects = "ImpactEffectsSmall";
        if (ammo) {
          // A component without a surface name is looked up as "vehicle".
          const RStringCT found =
              ammo->HitEffectsFor(!componentSurface.IsEmpty() ? componentSurface : RStringCT("vehicle"));
          if (!found.IsEmpty()) crater.effects = found;
        }
        crater.effectScale = std::clamp(std::min(lifetime * 0.1f, size * 10.0f), 0.02f, 0.2f);
      }
      crater.size = size;
      // An object with id 0 gets the crater but no hit mark.
      if (hasComponent && size > 0.0f && hitObject->GetObjectId().Value() != 0) {
        link.AddHitMark(*hitObject, component, crater.modelPosition, size * 3.5f);
      }
    } else {
      crater.transform = CraterTransform(random.RandomValue() * kTwoPi, size * 0.5f, pos);
      if (inWater) {
        crater.effects = "ImpactEffectsWater";
        crater.effectScale = 0.3f;
      } else {
        crater.effects = "ImpactEffectsSmall";
        if (ammo && surface) {
          const RStringCT found = ammo->HitEffectsFor(surface->GetName());
          if (!found.IsEmpty()) crater.effects = found;
        }
        crater.effectScale = std::clamp(std::min(lifetime * 0.1f, size * 0.5f * 10.0f), 0.02f, 0.2f);
      }
      crater.size = size * 0.5f;
    }
    crater.id = AdvanceObjectId();
    link.CreateCrater(crater);
    return;
  }
  // 8. Big hits.
  const float r = std::max(info.indirectHitRange * 2.0f, 0.5f);
  const float above = pos.y - groundY;
  // A burst at or above the height r leaves no crater. Written as a negation, the test also
  // returns when a value is not a number.
  if (!(r > above)) return;
  const float w = std::max(info.indirectHitRange * info.indirectHit, 5.0f);
  // With range 10 and indirectHit 50, r is 20 and w is 500; 5 above the ground k = 0.75 * 500 *
  // 0.005 = 1.875. Below the ground `above` is negative and k grows, which the cap of 2 limits.
  float k = (1.0f - above / r) * w * 0.005f;
  if (!(k > 0.001f)) return;
  k = std::min(k, 2.0f);
  const float size = (random.RandomValue() * 0.3f + 0.8f) * k;
  const float fade = (random.RandomValue() * 0.3f + 0.7f) * k * 0.5f;
  const float lifetime = std::min(size * 300.0f, 120.0f);
  CraterRequest crater;
  const float angle = random.RandomValue() * kTwoPi;
  // The crater sits at ground height under the hit, not at the height of the burst.
  Matrix4P t = CraterTransform(angle, size * 0.5f, Vector3(pos.x, groundY, pos.z));
  // The shape's centre is added along the turned and scaled axes, so the shift follows the
  // crater's angle and size.
  t.SetPosition(t.Position() + t.Orientation().Aside() * link.CraterCentre().x +
                t.Orientation().Up() * link.CraterCentre().y + t.Orientation().Direction() * link.CraterCentre().z);
  crater.transform = t;
  if (inWater) {
    crater.effects = "ImpactEffectsWater";
    crater.effectScale = 0.3f;
  } else {
    crater.effects = ammo ? ammo->craterEffects : RStringCT("ImpactEffectsBig");
    crater.effectScale = std::clamp(std::min(size * 0.5f * 2.0f, lifetime), 0.2f, 1.0f);
  }
  crater.lifetime = lifetime;
  crater.size = size * 0.5f;
  crater.fade = fade;
  crater.id = AdvanceObjectId();
  link.CreateCrater(crater);
  // e. Debris near the camera.
  if ((camera - t.Position()).SquareSize() < 250000.0f) {
    // Subtracting 0.5 before rounding drops the fraction: k = 1.875 gives 18 pieces, a k below 0.1
    // none, and the cap on k allows at most 20.
    const int pieces = int(std::lround(k * 10.0f - 0.5f));
    const bool vehicleHit = hitObject && link.IsVehicle(*hitObject);
    for (int i = 0; i < pieces; i++) {
      // Pieces fly to any side but never start downwards, and the offset below likewise never puts
      // them under the crater's position.
      const Vector3 velocity((random.RandomValue() * 15.0f - 7.5f) * k, random.RandomValue() * 10.0f * k,
                             (random.RandomValue() * 15.0f - 7.5f) * k);
      const Vector3 offset((random.RandomValue() * 2.0f - 1.0f) * size, random.RandomValue() * size,
                           (random.RandomValue() * 2.0f - 1.0f) * size);
      const float heading = random.RandomValue() * kTwoPi;
      const float dive = random.RandomValue() * kTwoPi;
      link.SpawnDebris(t.Position() + offset, velocity, heading, dive, vehicleHit);
    }
  }
}

void Landscape::AlertNearbyEnemies(int kind, EntityAI* shooter, const Vector3& position, float radius, bool loud,
                                   bool withoutPosition) {
  // HitEffects has tested the shooter already; this guards other callers.
  if (!shooter) return;
  GetLandscapeHitLink().AlertNearbyEnemies(kind, shooter, position, radius, loud, withoutPosition);
}
