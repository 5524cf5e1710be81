// What an AI soldier does with his weapons each step: the idle look timers, his placed charges
// touched off once he is clear of them, and aiming and firing at his fire target. And the
// soldier's own way of launching a round: thrown, placed, struck, raised first or fired from the
// muzzle, by the ammunition's kind.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/input/difficulty_settings.hpp"
#include "core/math/random_generator.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio_reports.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape_hit_effects.hpp"

namespace {

// The throw leaves along (0, 0.4, 1) of the soldier's frame: a thrown round is aimed this much
// lower than the straight line.
const float kLobAngle = std::atan(0.4f / std::sqrt(1.16f));

float ClampTo(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

const AmmoType* AmmoOf(const MagazineSlot* slot) {
  return slot && slot->magazine && slot->magazine->GetType() ? slot->magazine->GetType()->ammo.GetRef() : nullptr;
}

float InitSpeedOf(const MagazineSlot* slot) {
  return slot && slot->magazine && slot->magazine->GetType() ? slot->magazine->GetType()->initSpeed : 0.0f;
}

bool DisablesWeapons(const MoveInfoBase& info) {
  const MoveInfoManCommon* man = AsManCommon(info);
  return man && man->disableWeapons;
}

bool DisablesWeaponsLong(const MoveInfoBase& info) {
  const MoveInfoMan* man = AsMan(info);
  return man && man->disableWeaponsLong;
}

// The group a soldier's warning goes to: one of more than one unit slot, while his brain is in
// COMBAT, and for a player's unit only with the difficulty's "AutoSpot" on.
AIGroup* WarnedGroup(AIBrain* brain) {
  AIGroup* group = brain ? brain->GetGroup() : nullptr;
  if (!group || group->UnitSlotCount() <= 1 || brain->GetCombatMode() != AIBrain::kCombatCombat) return nullptr;
  if (brain->IsAnyPlayer() && !GDifficultySettings.IsEnabled(DTAutoSpot)) return nullptr;
  return group;
}

Vector3 WorldToModelDirection(const Matrix3& o, const Vector3& v) {
  return Vector3(o.Aside().DotProduct(v), o.Up().DotProduct(v), o.Direction().DotProduct(v));
}

}  // namespace

// The weapon use a move's action point carries out: the round of the slot leaves the hand or
// the weapon then.
class ActionContextUseWeapon : public ActionContextBase {
public:
  ActionContextUseWeapon(Soldier& soldier, int slot) : soldier_(&soldier), slot_(slot) {}
  void Perform() override {
    Soldier* soldier = soldier_.GetLink();
    if (!soldier) return;
    // The throw or stroke has played: his control chooses his moves again.
    soldier->ReleaseKeptMove();
    soldier->UseWeaponSlotAction(slot_);
  }
  int Slot() const { return slot_; }

private:
  SoftLink<Soldier> soldier_;
  int slot_;
};

float Man::ChargeSafeRadius(const AmmoType& ammo) {
  return std::min(0.05f * ammo.indirectHit * ammo.indirectHitRange, 12.0f * ammo.indirectHitRange);
}

bool Man::IsNearOwnCharge() const {
  for (int i = 0; i < pipeBombs.Size(); i++) {
    const Entity* charge = pipeBombs[i].shot.GetLink();
    if (!charge) continue;
    const float r = pipeBombs[i].safeRadius;
    if ((charge->Position() - Position()).SquareSize() < r * r) return true;
  }
  return false;
}

void Man::TouchOffBombs() {
  // A charge farther off than 300 m stays laid and listed; dead links go.
  for (int i = pipeBombs.Size() - 1; i >= 0; i--) {
    Entity* charge = pipeBombs[i].shot.GetLink();
    if (charge && (charge->Position() - Position()).SquareSize() > 300.0f * 300.0f) continue;
    if (charge) charge->TouchOff();
    pipeBombs.Delete(i);
  }
}

float Man::GetAimingInaccuracy() const {
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const float precision = state ? BlendedAimPrecision(*state) : 1.0f;
  float a = precision * (std::min(Speed().Size() * 0.5f, 1.0f) * 0.05f + 0.005f);
  const AmmoType* ammo = GetSelectedAmmo();
  if (ammo && ammo->simulation == AmmoLaserDesignate) a *= 0.2f;
  const ManType* type = GetManType();
  const float hands = GetHitPointDamage(type ? type->hitPointHands : -1);
  return a * (6.0f * std::min(2.0f * tired, 1.0f) + 10.0f * hands + 1.0f);
}

void Man::AimWeaponAI(int slot, const Vector3& direction, float dt) {
  WeaponsState& weapons = GetWeapons();
  const MagazineSlot* s = weapons.Slot(slot);
  const ManType* type = GetManType();
  if (!s || !type) return;
  weapons.SelectWeapon(this, slot, false);
  AIBrain* brain = GetBrain();
  const Matrix3& o = Orientation();
  const Vector3 d = WorldToModelDirection(o, direction);
  const float inverseSkill2 = brain && brain->GetAbility(2) > 0.0f ? 1.0f / brain->GetAbility(2) : 5.0f;
  const float a = (1.0f - 0.75f * holdBreath) * GetAimingInaccuracy() * inverseSkill2;
  const float yaw = -std::atan2(d.x, d.z);
  const float level = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
  float pitch = level;
  const AmmoType* ammo = AmmoOf(s);
  if (ammo && ammo->simulation == AmmoShotShell && InitSpeedOf(s) < 30.0f) pitch -= kLobAngle;
  const float speed = brain ? brain->GetAbility(0) : 0.2f;
  const float step = speed * dt * 0.2f;
  // The wanted angles are the body's: a turn of his body swings the weapon with it, and at the
  // aiming step alone bringing it back onto the target would take seconds (a soldier turning
  // to face his target would fire at nothing meanwhile). The wanted yaw follows the body's turn
  // since he last aimed on top of its step, so that it stays on its line toward the aim.
  const float heading = std::atan2(o.Direction().x, o.Direction().z);
  const float turned = aimBodyHeadingKept ? std::fabs(std::remainder(heading - aimBodyHeading, 6.2831853f)) : 0.0f;
  aimBodyHeading = heading;
  aimBodyHeadingKept = true;
  const float wantedPitch = ClampTo(pitch + 0.5f * aimErrorX, 1.5f * type->minGunElev, 1.5f * type->maxGunElev);
  const float wantedYaw = ClampTo(yaw + 0.5f * aimErrorY, 1.5f * type->minGunTurnAI, 1.5f * type->maxGunTurnAI);
  gunYRotWanted += ClampTo(wantedYaw - gunYRotWanted, -(step + turned), step + turned);
  gunXRotWanted += ClampTo(wantedPitch - gunXRotWanted, -step, step);

  // The wander: held still while only preparing, else it walks in 0.1 s and 1 s steps.
  const float errorLimit = std::min(a, 0.2f);
  if (weapons.firePrepareOnly) {
    aimErrorX = aimErrorY = errorLimit;
    aimOffset = std::max((inverseSkill2 - 1.0f) * 0.1f, 0.00001f);
  } else {
    RandomGenerator& random = SoldierRandom();
    const float since = std::min(static_cast<float>(now - aimErrorTime), 2.0f);
    for (float t = since; t >= 0.1f; t -= 0.1f) {
      aimErrorX = ClampTo(aimErrorX + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      aimErrorY = ClampTo(aimErrorY + (random.RandomValue() - 0.5f) * 2.0f * a, -errorLimit, errorLimit);
      aimErrorTime = now;
    }
    const float inverseSkill1 = brain && brain->GetAbility(1) > 0.0f ? 1.0f / brain->GetAbility(1) : 5.0f;
    const float offsetLimit = std::max((inverseSkill1 - 1.0f) * 0.1f, 0.00001f);
    for (float t = static_cast<float>(now - aimOffsetTime) - 1.0f; t >= 0.0f; t -= 1.0f) {
      aimOffset = ClampTo(aimOffset + (random.RandomValue() - 0.5f) * 0.25f, -offsetLimit, offsetLimit);
      aimOffsetTime = now;
    }
  }
  // The head looks along the same direction: its angles are these unless his visual state's
  // frame turns it otherwise.
  LookAtDirection(direction, d, level, yaw);
}

void Man::AimInCover(TurretContext& context, int slot, EntityAI& target, float dt, KeptWeaponPoint* kept) {
  // He aims where his group believes the target, as his shot is judged.
  AimSolution aim;
  if (!GetAimPoint(context, slot, target, false, aim)) return;
  const Vector3 weaponPoint = GetWeaponWorldPoint(context, slot, kept);
  Vector3 d = aim.point - weaponPoint;
  if (d.SquareSize() < 1e-6f) return;
  d.Normalize();
  const int type = cover.type;
  const bool corner = type >= CoverRightCornerHigh && type <= CoverLeftCornerLow;
  if (coverState == CoverStateInCover && (corner || type == CoverWall) && GetWeapons().firePrepareOnly) {
    // The cover's own frame: from its point toward its direction point, facing away from the
    // obstacle (a wall's normal).
    Matrix3 coverFrame;
    coverFrame.SetDirectionAndUp(cover.directionPoint - cover.point, Vector3(0.0f, 1.0f, 0.0f));
    // The point of the weapon's line nearest to where the shot leaves.
    Vector3 p = weaponPoint;
    Vector3 muzzle, along;
    if (GetWeaponMuzzle(context, muzzle, along) && along.SquareSize() > 0.0f) {
      p = muzzle + along * along.DotProduct(weaponPoint - muzzle);
    }
    const Vector3 c = type == CoverWall ? -coverFrame.Direction() : cover.point - p;
    if (c.SquareSizeXZ() > 1e-6f) {
      Matrix3 frame;
      frame.SetDirectionAndUp(c, Vector3(0.0f, 1.0f, 0.0f));
      float x = frame.Aside().DotProduct(d), y = frame.Up().DotProduct(d), z = frame.Direction().DotProduct(d);
      const bool right = type <= CoverRightCornerLow;
      if (type == CoverWall) {
        y = -std::fabs(y);
      } else if (right ? x > 0.0f : x < 0.0f) {
        x = 0.0f;
        z = d.Size();
      }
      d = frame.Aside() * x + frame.Up() * y + frame.Direction() * z;
      if (d.SquareSize() > 0.0f) d.Normalize();
    }
  }
  AimWeaponAI(slot, d, dt);
}

bool Man::GetZeroedDirection(int slot, float fov, Vector3& out) const {
  const WeaponsState& weapons = GetWeapons();
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s || !s->weapon || !s->magazine || !s->magazine->GetType()) return false;
  // The zeroing distance: the optics mode's step, else the distance of the field of view.
  const MuzzleType* muzzle = s->muzzle.GetRef();
  const OpticsModePars* optics = muzzle && s->opticsMode >= 0 && s->opticsMode < muzzle->opticsModes.Size()
                                     ? &muzzle->opticsModes[s->opticsMode]
                                     : nullptr;
  float z = 0.0f;
  if (optics && optics->discreteDistance.Size() > 0) {
    const int last = optics->discreteDistance.Size() - 1;
    z = optics->discreteDistance[std::clamp(static_cast<int>(s->discreteDistanceIndex), 0, last)];
  } else if (optics) {
    const float span = optics->opticsZoomMax - optics->opticsZoomMin;
    const float f = span != 0.0f ? ClampTo((fov - optics->opticsZoomMin) / span, 0.0f, 1.0f) : 0.0f;
    z = optics->distanceZoomMin + f * (optics->distanceZoomMax - optics->distanceZoomMin);
  }
  const float speed = s->magazine->GetType()->initSpeed;
  // Without a distance to zero at the shot keeps the weapon's line.
  if (z <= 0.0f || speed <= 0.0f) return false;
  // Two steps of half the distance each, with the drag and the fall.
  const AmmoType* ammo = AmmoOf(s);
  const float k = ammo ? ammo->airFriction : 0.0f;
  const Vector3 g(0.0f, -9.8066f, 0.0f);
  Vector3 v(0.0f, 0.0f, speed);
  float t = 0.0f;
  for (int i = 0; i < 2; i++) {
    const float step = (z * 0.5f) / v.Size();
    v = v + (v * (v.Size() * k) + g) * step;
    t += step;
  }
  // The shot rises off the weapon's own line (its frame with the world's up) by what it falls
  // over that time, spread over the distance: so it crosses the line again there.
  Matrix3 frame;
  frame.SetDirectionAndUp(GetWeaponDirection(TurretContext(), slot), Vector3(0.0f, 1.0f, 0.0f));
  out = frame * Vector3(0.0f, t * t * 4.9033f / z, 1.0f);
  out.Normalize();
  return true;
}

Object* Man::FindFirstObjectOnSegment(const Man& man, const Vector3& from, Vector3& to) {
  AutoArray<Object*> objects;
  GLandscapeSurface().ObjectsAlongSegment(objects, from, to, man.GetRadius(), &man);
  Object* first = nullptr;
  float nearest = 2.0f;
  CollisionBuffer hits;
  for (Object* object : objects) {
    const ObjectVisualState* state = object && object != &man ? object->GetVisualState() : nullptr;
    if (!state) continue;
    hits.Resize(0);
    object->IntersectLine(*state, hits, from, to, 0.0f, Object::kLineFire);
    for (const CollisionHit& hit : hits) {
      if (hit.under >= nearest) continue;
      nearest = hit.under;
      first = object;
    }
  }
  if (first) to = from + (to - from) * nearest;
  return first;
}

void Man::AIWeaponStep(float dt) {
  AIBrain* brain = GetBrain();
  if (!brain) return;
  WeaponsState& weapons = GetWeapons();
  // The weapon's point, worked out once for the cover line and the aim.
  KeptWeaponPoint weaponPoint;
  {
    // The line his weapon covers keeps the path planning informed.
    TurretContext own;
    if (GetPrimaryGunnerTurret(own)) RegisterWeaponCover(own, &weaponPoint);
  }

  // 1. Idle look timers.
  if (idleLookDelay > 0.0f) {
    idleLookDelay -= dt;
  } else {
    idleLookTime -= dt;
    if (idleLookTime <= 0.0f) {
      RandomGenerator& random = SoldierRandom();
      const bool still = std::fabs(walkSpeedWanted) < 0.1f;
      float delay[2], time[2];
      if (IsMuzzleBinocular()) {
        delay[0] = 4.0f, delay[1] = 4.0f, time[0] = 5.0f, time[1] = 30.0f;
      } else if (brain->GetCombatMode() < AIBrain::kCombatAware || PrimaryWeaponSlot() < 0) {
        if (still) delay[0] = 4.0f, delay[1] = 1.0f, time[0] = 3.0f, time[1] = 2.0f;
        else delay[0] = 8.0f, delay[1] = 4.0f, time[0] = 5.0f, time[1] = 3.0f;
      } else if (still) {
        delay[0] = 2.0f, delay[1] = 1.5f, time[0] = 4.0f, time[1] = 2.0f;
      } else {
        delay[0] = 2.0f, delay[1] = 1.0f, time[0] = 5.0f, time[1] = 15.0f;
      }
      idleLookDelay = random.RandomValue() * delay[0] + delay[1];
      idleLookTime = random.RandomValue() * time[0] + time[1];
    }
  }

  // 2. Placed charges go off once none of them holds the soldier any more.
  if (pipeBombs.Size() > 0 && pipeBombsPlaced && !IsNearOwnCharge()) {
    TouchOffBombs();
    pipeBombsPlaced = false;
  }

  // 3-5. Aim at the fire target, or look where the brain watches.
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  EntityAI* target = GetFireTarget();
  if (!target) {
    // A weapon waiting for a move's action point keeps its aim until the action comes.
    if (weapons.forceFireWeapon < 0) gunYRotWanted = gunXRotWanted = 0.0f;
    aimBodyHeadingKept = false;
    const Vector3 watch = GSoldierAI().WatchDirectionHead(*brain);
    if (watch.SquareSize() > 0.1f) LookAtDirection(watch);
    else headYRotWanted = headXRotWanted = lookYRotWanted = lookXRotWanted = 0.0f;
    fireThisStep = false;
    return;
  }
  FireAtTarget(context, *brain, *target, dt, weaponPoint);
  // 7.
  fireThisStep = false;
}

void Man::FireAtTarget(TurretContext& context, AIBrain& brain, EntityAI& target, float dt, KeptWeaponPoint& weaponPoint) {
  WeaponsState& weapons = GetWeapons();
  int weapon = GetFireWeapon();
  if (weapon >= weapons.SlotCount()) {
    LogMessage("%s: Bad weapon selected (%d of %d)", GetDebugName().CStr(), weapon, weapons.SlotCount());
    SetFireTarget(nullptr, -1);
    return;
  }
  if (weapon < 0) return;
  // The gun is pointed at the armed entity's aim point for the slot, raised by the round's drop
  // and led by the target's motion: the point the aim quality measures the miss from, taken as
  // exactly as that quality takes the target; in a cover it stays on his side of it.
  AimInCover(context, weapon, target, dt, &weaponPoint);

  // 6. Fire when the slot is ready, the aim good enough and the moves let him: the quality is 0
  // while his moves keep the weapons away.
  if (weapons.firePrepareOnly || !context.weapons) return;
  if (!IsSlotReady(weapons, weapon)) return;
  // His gun's way, worked out once for the aim quality and the shot; his point as the cover
  // line or the aim kept it.
  const Vector3 gun = GetWeaponDirection(context, weapon);
  const Vector3* kept = weaponPoint.slot == weapon ? &weaponPoint.point : nullptr;
  if (GetFireAimQuality(context, weapon, &target, false, true, kept, &gun) < 0.5f) return;
  // Friends in the way hold the shot back.
  if (!IsLineOfFireClear(context, weapon, &target)) return;
  if (!GSoldierAI().CanEngage(brain, &target)) {
    // He asks his group for leave, not within 30 s of his last asking nor 5 s of his last shot.
    AIGroup* group = brain.GetGroup();
    if (group && now >= lastEngageAskTime + 30.0f && now >= GetLastShotTime() + 5.0f) {
      lastEngageAskTime = now;
      group->ReportFireStatus(&brain, false);
    }
    return;
  }
  const MagazineSlot* s = weapons.Slot(weapon);
  if (s && s->weaponMode && s->weaponMode->useAction) {
    // The weapon is used as an action: the soldier puts it down (a charge placed by hand).
    StartUIAction(ActionWeaponIndex(ATUseWeapon, this, this, weapon), &brain);
    return;
  }
  const AmmoType* ammo = AmmoOf(s);
  if (ammo && ammo->simulation == AmmoLaserDesignate) {
    // Each shot switches the laser: once it is on he leaves it on, and he switches it once a
    // step at most.
    if (weapons.laserTargetOn || fireThisStep) return;
    FireWeapon(context, weapon, &target);
    if (weapons.laserTargetOn) fireThisStep = true;
    return;
  }
  FireFacts facts;
  facts.slotReady = true;
  facts.weaponsFree = true;
  facts.targetIsEntityAI = true;
  if (weaponPoint.slot == weapon) facts.muzzle = &weaponPoint.model;
  facts.direction = &gun;
  if (FireDecided(context, weapon, &target, facts)) fireThisStep = true;
}

void Man::RecoilPosture(float& coef, bool& prone) const {
  coef = 1.0f;
  // Reading the blend changes nothing.
  prone = GetAimPrecision() < 0.4f && const_cast<Man*>(this)->GetLandAlignment() > 0.5f;
}

void Man::AddBuiltInWeapons() {
  WeaponsState& weapons = GetWeapons();
  for (const char* name : {"Throw", "Put"}) {
    const bool held = std::any_of(weapons.weapons.begin(), weapons.weapons.end(), [&](const Ref<WeaponType>& w) {
      return w && CompareNoCase(w->GetName().CStr(), name) == 0;
    });
    if (!held) weapons.AddWeaponByName(this, name, true, true);
  }
}

bool Man::StartRecoilFunction(RecoilFunction* function, float factor) {
  if (!EntityAIFull::StartRecoilFunction(function, factor)) return false;
  StartRecoil(function, factor * RunningRecoilRandom(0), factor * RunningRecoilRandom(1),
              factor * RunningRecoilRandom(2), factor);
  return true;
}

Vector3 Man::GetWeaponPoint(const TurretContext& context, int slot) const {
  return GetWeaponPointInState(*GetVisualState(), context, slot);
}

bool Man::GetWeaponProxyTransform(const ObjectVisualState& state, const TurretContext& context, int slot,
                                  Matrix4P& out) const {
  out = M4Identity;
  if (!context.weapons || !context.weapons->Slot(slot)) return false;
  // Without a memory level to pose it in there is no posed weapon: that is known before the
  // proxy is looked for.
  const LODShape* shape = GetShape();
  const int memory = shape ? shape->FindMemoryLevel() : -1;
  if (memory < 0) return false;
  const int proxy = context.weapons == &GetWeapons() ? WeaponProxyIndex(slot) : -1;
  const EntityType* type = GetEntityType();
  const ProxyObjectTyped* record = proxy >= 0 && type ? type->GetProxy(0, proxy) : nullptr;
  if (!record || !record->object) return false;
  // The bone the proxy is bound to is the model level's: its proxies and the type's records
  // share their order.
  int bone = -1;
  {
    const ShapeUsed level = shape->LevelLocked(0);
    const Shape* s = level.GetShape();
    if (s && proxy < s->Proxies().Size() && s->Proxies()[proxy]) bone = s->Proxies()[proxy]->bone;
  }
  AnimatedBoneTransform(out, state, memory, bone, record->object->Transform());
  return true;
}

bool Man::GetCartridgePos(const TurretContext& context, int slot, Matrix4P& transform, Vector3& velocity) const {
  transform = M4Identity;
  velocity = Vector3(0.0f, 0.0f, 0.0f);
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  if (!s) {
    LogMessage("Cannot find cartridge pos, weapon index %d out of bounds", slot);
    return false;
  }
  const WeaponType* weapon = s->weapon.GetRef();
  const int proxy = context.weapons == &GetWeapons() ? WeaponProxyIndex(slot) : -1;
  const Object* held = proxy >= 0 ? GetProxyObject(0, proxy) : nullptr;
  if (!held) {
    LogMessage("Cannot find cartridge pos for %s, wrong weaponType", weapon ? weapon->GetName().CStr() : "<NULL>");
    return false;
  }
  const MuzzleType* muzzle = s->muzzle.GetRef();
  if (!muzzle || muzzle->cartridgePosIndex < 0 || muzzle->cartridgeVelIndex < 0) return false;
  // The weapon where his hands hold it in the drawn pose; as placed on the model without a
  // memory level to pose it in.
  Matrix4P posed;
  if (!GetWeaponProxyTransform(RenderVisualState(), context, slot, posed)) posed = held->Transform();
  const Matrix4P frame = GetRenderTransform() * posed;
  Matrix3 along;
  along.SetDirectionAndUp(muzzle->muzzleDir, Vector3(0.0f, 1.0f, 0.0f));
  Matrix4P local = M4Identity;
  local.SetOrientation(along);
  local.SetPosition(muzzle->cartridgePos);
  transform = frame * local;
  const float k = 0.75f + 0.5f * WeaponsRandom().RandomValue();
  velocity = frame.Orientation() * muzzle->cartridgeVel * k + Speed();
  return true;
}

bool Man::GetWeaponMuzzle(const TurretContext& context, Vector3& position, Vector3& direction) const {
  const int slot = context.weapons ? context.weapons->currentWeapon : -1;
  const MagazineSlot* s = context.weapons ? context.weapons->Slot(slot) : nullptr;
  const MuzzleType* muzzle = s ? s->muzzle.GetRef() : nullptr;
  Matrix4P posed;
  if (!muzzle || !GetWeaponProxyTransform(*GetVisualState(), context, slot, posed)) return false;
  const Matrix4P frame = Transform() * posed;
  position = frame.TransformPoint(muzzle->muzzlePos);
  // A muzzle whose two points coincide points along the weapon's own axis.
  const Vector3 along = muzzle->muzzlePos - muzzle->muzzleEnd;
  const Vector3 local = along.SquareSize() > 0.0f ? along : muzzle->muzzleDir;
  direction = frame.Orientation() * local;
  if (direction.SquareSize() > 0.0f) direction.Normalize();
  return true;
}

Vector3 Man::GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const {
  const Vector3 local = Matrix3::RotationY(gunYRot) * (Matrix3::RotationX(-gunXRot) * Vector3(0.0f, 0.0f, 1.0f));
  return state.Orientation() * local;
}

bool Soldier::IsBusyUsingWeapon() {
  const auto carries = [](const MoveRef& ref) {
    return dynamic_cast<const ActionContextUseWeapon*>(ref.context.GetRef()) != nullptr;
  };
  if (carries(Moves().GetWantedMove()) || carries(MovesBlend().primary.move)) return true;
  const MovesState::Queue& queue = Moves().GetQueue();
  for (int i = 0; i < queue.Size(); i++) {
    if (carries(queue[i])) return true;
  }
  return false;
}

bool Soldier::WantActionWithWeapon(ManAction action, int slot) {
  const int move = ActionMoveId(action).id;
  if (move < 0) return false;
  // Kept until it has played (its context lets it go): otherwise the next control step's own
  // request would take its place before the throw or stroke began. A move he cannot reach from
  // where he is would be kept for ever, so it is not asked for.
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  MovesState::Queue path;
  if (!graph || !graph->FindPath(path, GetCurrentMove(), move, nullptr)) return false;
  Moves().SetWantedMove(MoveRef(move, new ActionContextUseWeapon(*this, slot)), true);
  return true;
}

bool Soldier::UseWeaponSlotAction(int slot) {
  // A client whose objects are out of date leaves the deed to the machine that is not.
  if (const INetworkManager* network = GetNetworkManager(); network && network->ClientFlag()) return true;
  WeaponsState& weapons = GetWeapons();
  const MagazineSlot* s = weapons.Slot(slot);
  const AmmoType* ammo = AmmoOf(s);
  if (!ammo) return false;
  if (ammo->simulation == AmmoShotStroke) {
    // The stroke reaches from his aiming position along his facing; the nearest thing it
    // crosses takes the blow there (nothing crossed: the blow lands at its end).
    const Vector3 from = AimingPosition();
    const Vector3 along = Orientation().Direction();
    Vector3 to = from + along * (5.0f * ammo->indirectHitRange + 0.1f);
    Object* struck = FindFirstObjectOnSegment(*this, from, to);
    HitAmmo values;
    FillHitAmmo(values, *ammo);
    HitInfo info(&values, to, along, along, Vector3(0.0f, 0.0f, 0.0f));
    GShotWorld().ExplosionDamage(this, nullptr, struck, info, struck, -1, 1.0f, 0.3f);
    return true;
  }
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  if (!context.weapons) return false;
  EntityAI* target = GetFireTarget();
  if (!FireShell(context, slot, GetWeaponPoint(context, slot), GetLaunchDirection(context, slot), target, true, false)) {
    return false;
  }
  OnWeaponFired(context, slot, target);
  return true;
}

bool Soldier::FireWeapon(TurretContext& context, int slot, Entity* target) {
  return FireDecided(context, slot, target, FireFacts());
}

bool Soldier::FireDecided(TurretContext& context, int slot, Entity* target, const FireFacts& facts) {
  // Under water he does not fire: lying above 0.2 m of it, otherwise above 0.9 m.
  if (GetWaterContact() && waterDepth > (IsLyingPosture() ? 0.2f : 0.9f)) return false;
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s) return false;
  const Ref<Magazine> magazine = s->magazine;
  if (!magazine) {
    // Nothing loaded: he loads the slot unless his moves keep the weapon away.
    PlayDrySound(context, slot);
    if (!AreWeaponsDisabled()) ReloadSlot(weapons, slot, false);
    return false;
  }
  if (magazine->GetAmmo() <= 0 || magazine->reloadMagazine > 0.0f) PlayDrySound(context, slot);
  if (facts.slotReady || IsSlotReady(weapons, slot)) {
    FireFacts ready = facts;
    ready.slotReady = true;
    return FireWeaponWith(context, slot, target, ready);
  }
  if (AreWeaponsDisabled()) return false;
  // A slot other than the one in his hands is taken up first.
  if (weapons.currentWeapon != slot) weapons.SelectWeapon(this, slot, false);
  const AmmoType* ammo = AmmoOf(s);
  const bool changing = magazine->reloadMagazine > 0.0f || IsActionInProgress(ActionContextBase::kLoadMagazine);
  // An empty magazine is changed; a change already under way is not started again (that would
  // take out the magazine going in).
  if (ammo && ammo->simulation != AmmoNone && magazine->GetAmmo() <= 0 && !changing) {
    ReloadSlot(weapons, slot, false);
  }
  return false;
}

bool Soldier::LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) {
  return LaunchRound(context, slot, target, announce, replay, FireFacts());
}

bool Soldier::LaunchAmmoWith(TurretContext& context, int slot, EntityAI* target, const FireFacts& facts) {
  return LaunchRound(context, slot, target, true, false, facts);
}

bool Soldier::LaunchRound(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay,
                          const FireFacts& facts) {
  if (!context.weapons) return false;
  WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  const AmmoType* ammo = AmmoOf(s);
  if (!ammo) return false;
  const int kind = static_cast<int>(ammo->simulation);
  // A copy of a shot fired on another machine: only bullets are replayed.
  if (replay) {
    if (kind != AmmoShotBullet && kind != AmmoShotSpread) return false;
    return FireBullet(context, slot, GetWeaponPoint(context, slot), GetWeaponDirection(context, slot), target, announce,
                      true);
  }
  const Vector3 muzzle = facts.muzzle ? *facts.muzzle : GetWeaponPoint(context, slot);
  const Vector3 direction = facts.direction ? *facts.direction : GetWeaponDirection(context, slot);
  const bool disable = !facts.weaponsFree && TestMoveProperty(DisablesWeapons);
  const bool disableLong = TestMoveProperty(DisablesWeaponsLong);
  const auto posture = [&] {
    const ActionMap* map = GetActionMap(GetCurrentMove());
    return map ? map->upDegree : ManPosStand;
  };
  switch (kind) {
    case AmmoNone:
      return false;
    case AmmoShotShell:
    case AmmoShotIlluminating:
    case AmmoShotSmoke:
    case AmmoShotNVGMarker:
      if (disable) return false;
      if (InitSpeedOf(s) < 30.0f) {
        // Thrown by hand: the throwing move's action point lets it go. A real grenade or smoke
        // is called out to his group.
        if (!IsBusyUsingWeapon()) WantActionWithWeapon(ManActThrowGrenade, slot);
        const bool grenade = kind == AmmoShotShell && ammo->hit > 10.0f && ammo->indirectHitRange > 5.0f;
        if (grenade || kind == AmmoShotSmoke) {
          AIBrain* brain = GetBrain();
          if (AIGroup* group = WarnedGroup(brain)) {
            if (grenade) group->ReportGrenadeThrown(brain);
            else group->ReportSmokeThrown(brain);
          }
        }
        return false;
      }
      if (disableLong) {
        PlayFireNotPossible();
        return false;
      }
      return FireShell(context, slot, muzzle, direction, target, announce, false);
    case AmmoShotMissile: {
      if (posture() != ManPosWeapon) {
        // The launcher is raised first; the shot waits for the next call.
        const int raise = ActionMoveId(ManActWeaponOn).id;
        if (raise >= 0) Moves().SetWantedMove(MoveRef(raise), false);
        return false;
      }
      const ManType* type = GetManType();
      const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
      if (!graph || !MovesEnableMissile(*graph, MovesBlend())) return false;
      const Vector3 velocity = WorldToModelDirection(GetRenderTransform().Orientation(), direction * InitSpeedOf(s));
      return FireMissile(context, slot, muzzle, direction, velocity, target, announce, false, true);
    }
    case AmmoShotBullet:
    case AmmoShotSpread:
      if (disableLong) {
        PlayFireNotPossible();
        return false;
      }
      if (disable) return false;
      {
        // The player's bullets leave raised for the drop over his weapon's zeroing distance.
        Vector3 zeroed = direction;
        if (GPlayerControlInput().IsPlayerPerson(*this)) GetZeroedDirection(slot, GetFieldOfView(), zeroed);
        return FireBullet(context, slot, muzzle, zeroed, target, announce, false);
      }
    case AmmoShotTimeBomb:
    case AmmoShotPipeBomb:
    case AmmoShotMine: {
      // Placed half a metre in front of him on the surface there.
      Vector3 at = Position() + Orientation().Direction() * 0.5f;
      at.y = GDamageServices().SurfaceY(at.x, at.z);
      const Matrix4P& t = GetRenderTransform();
      const Vector3 local = WorldToModelDirection(t.Orientation(), at - t.Position());
      if (!FireShell(context, slot, local, Orientation().Direction(), target, announce, false)) return false;
      if (kind == AmmoShotPipeBomb) {
        PlacedCharge charge;
        charge.shot = dynamic_cast<Entity*>(weapons.lastShot.GetLink());
        charge.safeRadius = ChargeSafeRadius(*ammo);
        pipeBombs.Add(charge);
        if (slot != weapons.currentWeapon) pipeBombsPlaced = true;
      }
      return true;
    }
    case AmmoShotStroke:
      if (!IsBusyUsingWeapon() && !WantActionWithWeapon(ManActStrokeGun, slot)) WantActionWithWeapon(ManActStrokeFist, slot);
      return false;
    case AmmoLaserDesignate: {
      const bool binocular = s->muzzle && s->muzzle->useAsBinocular;
      const int up = posture();
      if (binocular && up != ManPosBinocLying && up != ManPosBinoc && up != ManPosBinocStand) {
        const int on = ActionMoveId(ManActBinocOn).id;
        if (on >= 0) Moves().SetWantedMove(MoveRef(on), false);
      } else if (!binocular && up != ManPosWeapon) {
        const int on = ActionMoveId(ManActWeaponOn).id;
        if (on >= 0) Moves().SetWantedMove(MoveRef(on), false);
      } else {
        weapons.laserTargetOn = !weapons.laserTargetOn;
      }
      return false;
    }
    default:
      LogMessage("Unknown ammo used.");
      return false;
  }
}

void Soldier::OnImpulse(const Vector3& impulse, const Vector3& angularImpulse) {
  const float strength = std::min(std::fabs(impulse.z * GetInvMass()) * 0.1f, 1.0f);
  if (strength > 0.01f) EntityAIFull::StartRecoil("impulse", GetAimPrecision() * strength);
}

void Soldier::UpdateWeaponLowering() {
  const ActionMap* map = GetActionMap(GetCurrentMove());
  const int posture = map ? map->upDegree : ManPosStand;
  // Standing or above the weapon is on the back or lowered.
  const int lowered = posture >= ManPosStand ? 1 : 0;
  if (lowered != weaponLowered) weaponLowered = weaponLoweredToggle = weaponLoweredTemp = lowered;
  PlayerControlInput& in = GPlayerControlInput();
  // The optics view, or a blend from or into it.
  if (in.CameraType() == PlayerCamGunner || (in.CameraBlend() < 1.0f && in.PreviousCameraType() == PlayerCamGunner)) {
    weaponLoweredToggle = weaponLoweredTemp = 0;
  } else {
    if (in.Value(PCATempRaiseWeapon) <= 0.0f) {
      tempRaiseHeld = false;
      weaponLoweredTemp = weaponLoweredToggle;
    } else if (!tempRaiseHeld) {
      weaponLoweredTemp = weaponLoweredToggle ? 0 : 1;
      tempRaiseHeld = true;
    }
    if (in.Triggered(PCAToggleRaiseWeapon)) {
      if (weaponLoweredTemp == weaponLoweredToggle) weaponLoweredTemp = weaponLoweredTemp ? 0 : 1;
      weaponLoweredToggle = weaponLoweredTemp;
    }
  }
  if (handGun || weaponLoweredTemp == weaponLowered) return;
  const int before = weaponLowered;
  weaponLowered = weaponLoweredTemp;
  if (before) {
    // Raising: only from the plain standing posture.
    if (posture == ManPosStand) PlayAction(ManActCombat);
    return;
  }
  // Lowering: only when the weapon may go (no load or burst under way); from lying only when
  // standing up is free; a launcher or designator is put away.
  if (!CanPutWeaponOnBack()) return;
  const int stand = ActionMoveId(ManActStand).id;
  if (!IsLyingPosture(posture) || (stand >= 0 && IsMoveFree(stand))) {
    if (IsLauncherSelected() || (IsDesignatorSelected() && !IsMuzzleBinocular())) {
      WeaponsState& weapons = GetWeapons();
      const int proposed = weapons.SelectBestWeapon(this);
      weapons.SelectWeapon(this, proposed == weapons.currentWeapon ? -1 : proposed, true);
    }
    PlayAction(ManActStand);
  } else {
    PlayAction(ManActCanNotMove);
  }
}

// ---- Loading through the reload move

namespace {

// The reload move carries its load in a plain context: at the move's action point the soldier
// puts the magazine {creator, id} into the first slot of the weapon and muzzle "weapon|muzzle"
// (Man::LoadMagazineOfContext), the same for a context read back from a save.

bool IsLoadContext(const ActionContextBase* context) {
  return context && context->function == ActionContextBase::kLoadMagazine;
}

}  // namespace

bool Man::HasLoadContextPending() {
  for (const MoveRef& move : queuedMoves_) {
    if (IsLoadContext(move.context.GetRef())) return true;
  }
  const MovesState& moves = Moves();
  for (const MoveRef& move : moves.GetQueue()) {
    if (IsLoadContext(move.context.GetRef())) return true;
  }
  const MoveBlend& blend = MovesBlend();
  return IsLoadContext(moves.GetExternalMove().context.GetRef()) ||
         IsLoadContext(moves.GetWantedMove().context.GetRef()) || IsLoadContext(blend.primary.move.context.GetRef()) ||
         IsLoadContext(blend.secondary.move.context.GetRef());
}

bool Man::StartMagazineReload(WeaponsState& weapons, int slot, int magazine) {
  if (HasLoadContextPending()) return false;
  MagazineSlot* s = weapons.Slot(slot);
  const Magazine* m = magazine >= 0 && magazine < static_cast<int>(weapons.magazines.size())
                          ? weapons.magazines[static_cast<size_t>(magazine)].GetRef()
                          : nullptr;
  if (GetBrain() && s && s->muzzle && !s->muzzle->autoReload && s->weapon && m && m->GetType() &&
      m->GetType()->reloadAction.CStr()[0] != '\0') {
    const std::string text = std::string(s->weapon->GetName().CStr()) + "|" + s->muzzle->GetName().CStr();
    Ref<ActionContextBase> context(new ActionContextDefault(ActionContextBase::kLoadMagazine, m->creator, m->id, RStringCT(text.c_str())));
    AIBrain* brain = GetBrain();
    if (AIGroup* group = WarnedGroup(brain)) group->GetRadio().QueueMessage(new RadioMessageReloading(brain, group));
    if (PlayActionByName(m->GetType()->reloadAction, context.GetRef())) {
      s->reloadState = 0.0f;
      PlayReloadMagazineSound(weapons, slot);
      return true;
    }
  }
  return EntityAIFull::StartMagazineReload(weapons, slot, magazine);
}
