// The soldier's condition as others ask for it: healing and ammunition needs, whether his legs
// carry him, how far his death has played out, how loud he is, when a hit kills him outright,
// and the hit-direction mark and wound levels his looks show.

#include <algorithm>
#include <cmath>

#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// A strong limb or body damage calls for healing at once; a smaller total only above this.
constexpr float kLimbHealing = 0.3f;
constexpr float kTotalHealing = 0.05f;
// Broken: a hit point at this damage.
constexpr float kBroken = 0.9f;
// The mark shows from 0.1 s after the hit, rises for 0.2 s and fades until 0.8 s.
constexpr float kMarkDelay = 0.1f;
constexpr float kMarkEnd = 0.8f;
constexpr float kMarkRise = 0.2f;
constexpr float kMarkMinOpacity = 0.03f;
constexpr float kHalfTurn = 3.14159265f;
// 4 / pi: a quarter turn spans the screen edge's half length.
constexpr float kTurnToEdge = 1.2732395f;
constexpr float kQuietLevel = 0.05f;
constexpr float kScreamLevel = 1.2f;
constexpr float kScreamHeard = 30.0f;
constexpr float kLoudestStep = 4.0f;

}  // namespace

float Man::NeedsHealing() const {
  if (IsDead()) return 0.0f;
  const ManType* type = GetManType();
  const int points[] = {type ? type->hitPointHands : -1, type ? type->hitPointBody : -1,
                        type ? type->hitPointHead : -1, type ? type->hitPointLegs : -1};
  float worst = 0.0f;
  for (int point : points) {
    if (point >= 0) worst = std::max(worst, GetHitPointDamage(point));
  }
  if (worst >= kLimbHealing) return worst;
  const float total = GetTotalDamage();
  return total > kTotalHealing ? total : 0.0f;
}

bool Man::LegsCanCarry() const {
  const ManType* type = GetManType();
  return GetHitPointDamage(type ? type->hitPointLegs : -1) < kBroken;
}

float Man::GetDeadFactor() const {
  if (!IsDead() || deathTime == Time()) return 0.0f;
  return std::min(1.0f, now.DiffClamped(deathTime) * 0.5f);
}

float Man::GetAmmoNeed() const {
  if (IsDead() || !GetBrain()) return 0.0f;
  const int slots = GetWeaponSlotsMask();
  const int magazineSlots = (slots & kSlotMagazine) >> 8;
  const int handGunSlots = (slots & kSlotHandGunMagazine) >> 4;
  if (magazineSlots == 0 && handGunSlots == 0) return 0.0f;
  SlotUsage usage;
  GetSlotUsage(usage);
  const int primary = usage.primaryMuzzle ? std::min(magazineSlots, 5) : 0;
  const int secondary = usage.secondaryMuzzle ? magazineSlots - primary : 0;
  const int handGun = usage.handgunMuzzle ? handGunSlots : 0;
  // The other slots carry grenades and the like: they weigh nothing here.
  const int capacity = 4 * primary + 2 * (secondary + handGun);
  if (capacity == 0) return 0.0f;
  if (usage.primaryMuzzle && usage.usedPrimary == 0 && usage.freePrimary > 0) return 1.0f;
  if (usage.handgunMuzzle && !usage.primaryMuzzle && !usage.secondaryMuzzle && usage.usedHandgun == 0 &&
      usage.freeHandgun > 0) {
    return 1.0f;
  }
  const int free = 4 * usage.freePrimary + 2 * (usage.freeSecondary + usage.freeHandgun);
  return static_cast<float>(free) / static_cast<float>(capacity);
}

float Man::GetAudibility() const {
  float level = kQuietLevel;
  if (whenScreamed != kTimeLatest && now.DiffClamped(whenScreamed) < kScreamHeard && now >= whenScreamed) {
    level = kScreamLevel;
  }
  const Vector3& speed = Speed();
  const float step = std::min(kLoudestStep, 0.5f * std::sqrt(speed.x * speed.x + speed.z * speed.z));
  level = std::max(level, step);
  const EntityAIType* type = GetAIType();
  level *= type ? type->audible : 1.0f;
  // His last shot stays heard for as long as its flash stays seen.
  const WeaponsState& weapons = GetWeapons();
  const bool firing = weapons.lastShotTime != Time() && now >= weapons.lastShotTime &&
                      now.DiffClamped(weapons.lastShotTime) < LastShotVisibleTime();
  return firing ? std::max(level, LastShotAudibility()) : level;
}

void Man::CheckKilled() {
  if (!IsDead()) {
    const ManType* type = GetManType();
    const bool broken = (type && type->hitPointHead >= 0 && GetHitPointDamage(type->hitPointHead) >= kBroken) ||
                        (type && type->hitPointBody >= 0 && GetHitPointDamage(type->hitPointBody) >= kBroken);
    if (!broken) return;
    SetTotalDamage(1.0f);
  }
  // The entity's dead flag, which the saved and sent state, the tests of who can fire or
  // operate and the time of death read.
  if (!GetIsDead()) SetIsDead(true);
  if (deathTime == Time()) deathTime = now;
  turnWanted = 0.0f;
  recoilTurnWanted = 0.0f;
}

void Man::AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) {
  Person::AddDamage(damage, killer, ammo);
  // Before the caller sees whether he died: a broken head or body kills him now.
  CheckKilled();
}

float Man::HitIndicatorOpacity(float age) {
  if (!(age > kMarkDelay && age <= kMarkEnd)) return 0.0f;
  const float c = age - kMarkDelay;
  const float a = c <= kMarkRise ? c * 5.0f : 1.0f - (c - kMarkRise) * 2.0f;
  const float opacity = 0.4f * a;
  return opacity > kMarkMinOpacity ? opacity : 0.0f;
}

void Man::HitIndicatorPlace(const Vector3& d, float px, float py, float& h, float& v) {
  if (d.z > 1e-6f) {
    h = py * d.x / d.z;
    v = -px * d.y / d.z;
    if (std::fabs(h) > 1.0f) {
      const float s = std::fabs(h);
      h /= s, v /= s;
    }
    if (std::fabs(v) > 1.0f) {
      const float s = std::fabs(v);
      h /= s, v /= s;
    }
    h = std::clamp(h, -1.0f, 1.0f);
    v = std::max(v, -1.0f);
    if (v >= 0.0f) v = 0.0f;
    return;
  }
  if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-4f) {
    h = 0.0f, v = 0.0f;
    return;
  }
  const float phi = std::atan2(d.x, d.z);
  if (phi > 0.75f * kHalfTurn) {
    h = (kHalfTurn - phi) * kTurnToEdge, v = 1.0f;
  } else if (phi > 0.0f) {
    h = 1.0f, v = (phi - 0.5f * kHalfTurn) * kTurnToEdge;
  } else if (phi < -0.75f * kHalfTurn) {
    h = (-kHalfTurn - phi) * kTurnToEdge, v = 1.0f;
  } else {
    h = -1.0f, v = (-0.5f * kHalfTurn - phi) * kTurnToEdge;
  }
  h = std::clamp(h, -1.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
}

int Man::WoundLevel(int blood, float damage, float high, float low) {
  if (blood <= 0) return 0;
  if (blood > 1 && damage >= high) return 2;
  return damage >= low ? 1 : 0;
}

void Man::StartDestructionEffects(Object* killer, float damage, float a, float b) {
  Person::StartDestructionEffects(killer, damage, a, b);
  if (deathTime == Time()) deathTime = now;
  if (GetBrain()) Killed(DynCast<Entity>(killer));
}
