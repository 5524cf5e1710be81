// The tank's saved state, its two network updates (the position update carries the wanted rpm
// and thrusts by which a remote copy drives between messages), its sounds' parameters and the
// small queries of its damage and readiness.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_section.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/commands/crew_functors.hpp"
#include "sim/vehicles/tank/tank_messages.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// Gives null when the context carries a message of another class; TransferMsg turns that null into
// TMGeneric instead of writing through a wrongly typed record.
template <class Record>
Record* TankRecordOf(MessageTransferContext& context) {
  return dynamic_cast<Record*>(context.GetMessage());
}

// Archives of this version range come from the add-on format and hold none of the tank's keys.
bool SkipsTankKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// Each format is declared before it is bound, because binding attaches a record offset to an item
// found by its name. The three names bound here must therefore match the strings in
// TankWithAI::DeclareFormat exactly, and the offsets must belong to the record class that
// TransferMsg casts to.
struct TankFormats {
  NetworkMessageFormatBase update, position;
  TankFormats() {
    TankWithAI::DeclareFormat(NMCUpdateGeneric, update);
    BindTankOrCarUpdateFormat(update);
    TankWithAI::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
    position.BindItemOffset("rpmWanted", MessageFieldOffset(&NetworkMessageUpdatePositionTank::rpmWanted));
    position.BindItemOffset("thrustLWanted", MessageFieldOffset(&NetworkMessageUpdatePositionTank::thrustLWanted));
    position.BindItemOffset("thrustRWanted", MessageFieldOffset(&NetworkMessageUpdatePositionTank::thrustRWanted));
  }
};

// Built on the first call and kept until the program ends, so the format pointers handed out in
// RegisterTankMessages stay valid.
const TankFormats& TankMessageFormats() {
  static const TankFormats formats;
  return formats;
}

// A negative index means the type has no such hit point: it counts as unbroken here and as
// undamaged in TankHitDamage, and the damage tables are not read with it.
bool TankHitBroken(const Tank& tank, int hitPoint) { return hitPoint >= 0 && tank.GetHitPointBroken(hitPoint) > 0.0f; }

float TankHitDamage(const Tank& tank, int hitPoint) { return hitPoint >= 0 ? tank.GetHitPointDamage(hitPoint) : 0.0f; }

}  // namespace

bool Tank::HullBroken() const {
  const auto* type = DynCast<const TankType>(GetEntityType());
  return type && TankHitBroken(*this, type->hullHitPoint);
}
bool Tank::EngineBroken() const {
  const auto* type = DynCast<const TankType>(GetEntityType());
  return type && TankHitBroken(*this, type->engineHitPoint);
}
bool Tank::LeftTrackBroken() const {
  const auto* type = DynCast<const TankType>(GetEntityType());
  return type && TankHitBroken(*this, type->leftTrackHitPoint);
}
bool Tank::RightTrackBroken() const {
  const auto* type = DynCast<const TankType>(GetEntityType());
  return type && TankHitBroken(*this, type->rightTrackHitPoint);
}

// Zones 0 to 3 belong to the tank's type, while 4 and 5 are the turret and gun of the primary
// gunner's turret and are looked up on each call. A missing type, a missing turret or any other
// index gives 0, the same answer as an undamaged zone.
float Tank::HitZoneDamage(int index) const {
  const auto* type = DynCast<const TankType>(GetEntityType());
  if (!type) return 0.0f;
  switch (index) {
    case 0: return TankHitDamage(*this, type->hullHitPoint);
    case 1: return TankHitDamage(*this, type->engineHitPoint);
    case 2: return TankHitDamage(*this, type->leftTrackHitPoint);
    case 3: return TankHitDamage(*this, type->rightTrackHitPoint);
    case 4:
    case 5: {
      const Turret* turret = PrimaryGunnerTurret();
      const TurretType* turretType = turret ? turret->GetType() : nullptr;
      if (!turretType) return 0.0f;
      return TankHitDamage(*this, index == 4 ? turretType->hitTurret : turretType->hitGun);
    }
    default: return 0.0f;
  }
}

bool Tank::IsTurretReady(const TurretContext& context) const {
  const TurretType* type = context.turretType;
  // A seat without a turret type has no hit points to test and is judged by the state of the tank
  // alone.
  if (type && (TankHitBroken(*this, type->hitTurret) || TankHitBroken(*this, type->hitGun))) return false;
  // Broken tracks do not keep the gun from firing.
  return !GetIsDead() && !IsUpsideDown() && !IsDead();
}

bool Tank::IsReady() const {
  // Broken tracks or a broken engine count only when the crew may not stay in an immobile vehicle;
  // a broken hull below counts in either case.
  if (!GetAllowCrewInImmobile() && (LeftTrackBroken() || RightTrackBroken() || EngineBroken())) return false;
  if (HullBroken()) return false;
  // The up vector's y is the cosine of the tilt, so 0.3 lets the tank lean about 72 degrees from
  // upright before it stops being ready.
  return !IsDead() && CurrentState().Orientation().Up().y >= 0.3f;
}

bool Tank::IsAbleToMove() const { return IsReady(); }

void TankWithAI::AIGunner(TurretContext& context, float deltaT) {
  if (GetIsDead() || IsUpsideDown() || !IsTurretReady(context)) return;
  Transport::AIGunner(context, deltaT);
}

void Tank::EngineSoundParams(float& frequency, float& volume) const {
  const auto* state = DynCast<const TankOrCarVisualState>(&CurrentState());
  frequency = (state ? state->rpm : 0.0f) * enginePitch * 1.2f;
  // With both thrusts within -1 to 1 the volume runs from 0.5 at idle to 1.0 at full thrust. The
  // absolute values make reversing, or turning with opposed tracks, as loud as driving forward.
  volume = (std::fabs(thrustL) + std::fabs(thrustR)) * 0.25f + 0.5f;
}

void Tank::MovementSoundParams(float& frequency, float& volume) const {
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  // The type's speed is in km/h and is turned into m/s here to match Speed().
  const float V = type ? type->maxSpeed / 3.6f : 0.0f;
  // Written as a negated comparison so that a NaN speed takes this branch too; it also guards the
  // division below.
  if (!(V > 0.0f)) {
    frequency = 1.0f;
    volume = 0.0f;
    return;
  }
  // Turning adds to travelling, so a tank spinning on the spot is heard as well. With a maxSpeed
  // of 72 km/h, V is 20; at 10 m/s without turning r is 0.5, the frequency 0.5 + 0.5 * 0.3 = 0.65
  // and the volume 0.5. At rest the frequency is 0.3 and the volume 0. Neither is capped when r
  // exceeds 1.
  const float r = (Speed().Size() + AngularVelocity().Size()) / V;
  frequency = r + (1.0f - r) * 0.3f;
  volume = r;
}

void Tank::Sound(bool isCameraObject, float deltaT) {
  const bool inside = isCameraObject && IsListenerInside();
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  // The flag stays set while a gear sound is playing, so a change made meanwhile is heard
  // afterwards, and several such changes merge into one sound. It is cleared even when nothing can
  // be heard, so that a change out of earshot is not played late once the listener comes near.
  if (gearChanged && !GearSoundPlaying()) {
    gearChanged = false;
    const SoundPars* gear = type ? &type->gearSound : nullptr;
    // Squared lengths are compared, which spares the square root. A listener inside the tank hears
    // the sound whatever this test says.
    const bool audible =
        gear && (GetSoundSystem()->ListenerPosition() - Position()).SquareSize() < gear->distance * gear->distance;
    if (gear && !gear->name.IsEmpty() && (inside || audible)) {
      gearSoundWave =
          GetSoundScene().OpenAndPlayOnce(gear->name.CStr(), Position(), Speed(), gear->vol, gear->freq, gear->distance);
    }
  }
  // The finished wave is released before the block below, which would otherwise go on updating it.
  if (gearSoundWave && gearSoundWave->IsTerminated()) gearSoundWave = nullptr;
  if (gearSoundWave) {
    gearSoundWave->SetPosition(Position(), Speed());
    // For a listener inside, the sound is not placed in the world and both obstruction factors
    // stay at 1 without a query. This is repeated at each call because the camera may enter or
    // leave while the wave plays.
    gearSoundWave->SetPositional(!inside);
    float obstruction = 1.0f, occlusion = 1.0f;
    if (!inside) GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
    gearSoundWave->SetObstruction(obstruction, occlusion);
  }
  Transport::Sound(isCameraObject, deltaT);
}

std::string Tank::DiagnosticText(const std::string& entityText, float slopePercent) const {
  char tail[96];
  // The letter is B while the pilot brake is on and E otherwise. snprintf cuts the text at the
  // buffer's size, so extreme numbers shorten the line rather than overrun it.
  std::snprintf(tail, sizeof(tail), "  Slope %.0f %%, %s %.2f,%.2f", slopePercent, pilotBrake ? "B " : "E ",
                thrustLWanted, thrustRWanted);
  return entityText + tail;
}

// The damage grows faster than the impulse: with k * size = 20 it is 20 * (1 + 1) * 0.03 = 1.2,
// with 10 it is 10 * 1.5 * 0.03 = 0.45. Since k is the inverse mass, a heavier tank suffers less
// from the same impulse.
float Tank::ImpactDamageAmount(float size) const {
  const float k = GetInvMass();
  return k * size * (1.0f + 0.05f * k * size) * 0.03f;
}

// The base class goes first, so its part is transferred even for the archives whose tank keys are
// skipped; the tank's own fields then keep the values they had. The first error ends the work and
// is returned, before the corrections made on loading.
LSError TankWithAI::Serialize(ParamArchive& ar) {
  if (const LSError r = Transport::Serialize(ar)) return r;
  if (SkipsTankKeys(ar.GetArVersion())) return LSOK;
  LSError r = LSOK;
  // The gun-fire dust's timers have no defaults: an archive without them is refused.
  if ((r = ar.Serialize("invFireDustTimeTotal", invFireDustTimeTotal, 1))) return r;
  if ((r = ar.Serialize("fireDustTimeLeft", fireDustTimeLeft, 1))) return r;
  if ((r = ar.SerializeFloatDef("thrustLWanted", thrustLWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustRWanted", thrustRWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustL", thrustL, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustR", thrustR, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnSpeedWanted", turnSpeedWanted, 1, 0.0f))) return r;
  // Only loading corrects the values; saving writes them as they are. A thrust that is not finite
  // becomes 0 rather than the nearest limit, because clamping would let a NaN through: 1.7 becomes
  // 1, infinity becomes 0.
  if (ar.IsLoading()) {
    // Values a pilot could not have set are brought back within the tracks' range.
    const auto within = [](float& v) { v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    within(thrustLWanted);
    within(thrustRWanted);
    within(thrustL);
    within(thrustR);
    if (!std::isfinite(turnSpeedWanted)) turnSpeedWanted = 0.0f;
    if (!std::isfinite(invFireDustTimeTotal)) invFireDustTimeTotal = 1.0f;
    if (!std::isfinite(fireDustTimeLeft)) fireDustTimeLeft = 0.0f;
  }
  return LSOK;
}

// The types returned here must be the ones RegisterTankMessages registers for the same classes,
// since the registration decides which record and format go with a type.
int TankWithAI::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCUpdateGeneric:
      return NMTUpdateTank;
    case NMCUpdatePosition:
      return NMTUpdatePositionTank;
    default:
      return Tank::GetNetworkMessageType(messageClass);
  }
}

void TankWithAI::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTankOrCarFormat(messageClass, format);
  // Only the position class gets extra items. They come after the shared ones, and TankFormats
  // binds them by these names.
  if (messageClass == NMCUpdatePosition) {
    format.AddFloat("rpmWanted", NDTFloat, NCTFloat0To2, 0.0f, "", 2, 10.0f);
    format.AddFloat("thrustLWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
    format.AddFloat("thrustRWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
  }
}

int TankWithAI::TransferMsg(MessageTransferContext& context) {
  // Other classes carry nothing of the tank's own, so the base does all the work. TMNotFound from
  // it is treated as success here and for the position update below.
  if (context.GetClass() != NMCUpdatePosition) {
    const int err = Tank::TransferMsg(context);
    return err == TMOK || err == TMNotFound ? TMOK : err;
  }
  auto* position = TankRecordOf<NetworkMessageUpdatePositionTank>(context);
  if (!position) return TMGeneric;
  // Copied before the base transfer, which may replace the orientation when receiving.
  // CompensateTurrets needs the orientation from both before and after the transfer, so these
  // three steps must keep their order.
  const Matrix3 before = CurrentState().Orientation();
  if (const int err = Tank::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  CompensateTurrets(before, CurrentState().Orientation());
  if (context.IsSending()) {
    position->rpmWanted = rpmWanted;
    position->thrustLWanted = thrustLWanted;
    position->thrustRWanted = thrustRWanted;
    return TMOK;
  }
  // The wanted values drive the remote copy's own step; values a pilot could not set are kept
  // within the pilot's ranges.
  const auto within = [](float v, float lo, float hi) { return std::isfinite(v) ? std::fmin(std::fmax(v, lo), hi) : 0.0f; };
  // The limits are applied before the values are stored, so the test below and the copy's later
  // steps see no NaN or out-of-range wish.
  rpmWanted = within(position->rpmWanted, 0.0f, 2.0f);
  thrustLWanted = within(position->thrustLWanted, -1.0f, 1.0f);
  thrustRWanted = within(position->thrustRWanted, -1.0f, 1.0f);
  // A copy that drives does not brake between messages.
  if (rpmWanted > 0.5f && std::fabs(thrustLWanted) >= 0.2f && std::fabs(thrustRWanted) >= 0.2f &&
      std::fabs(CurrentState().ModelSpeed().z) > 2.0f) {
    // All four conditions must hold, and the brake is only released here, not applied. Absolute
    // values are used, so reversing counts as driving: rpm 0.8, thrusts of -0.5 and a model speed
    // of -3 m/s release it, while a slow roll at 1 m/s leaves it as it was.
    pilotBrake = false;
  }
  return TMOK;
}

float TankWithAI::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Tank::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdatePosition) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdatePositionTank*>(&lastSent)) {
      error += 10.0f * (std::fabs(m->rpmWanted - rpmWanted) + std::fabs(m->thrustLWanted - thrustLWanted) +
                        std::fabs(m->thrustRWanted - thrustRWanted));
    }
  }
  return error;
}

void RegisterTankMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  update.format = &TankMessageFormats().update;
  // The record created here must be of the class whose field offsets were bound into the format;
  // for the position update, TransferMsg also casts to that class.
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateTank()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateTank, update);
  UpdateMessageKind position;
  position.format = &TankMessageFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionTank()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionTank, position);
}

// ---- The tank's answers to the entity framework.

void Tank::ComputeCrashDamage(DamageAccumulator& out, Object* killer, float impulse, const Vector3& modelPosition) {
  const float d = ImpactDamageAmount(impulse);
  const float hull = GetInvArmor() * d;
  if (hull > 0.02f) LocalDamage(out, nullptr, killer, modelPosition, hull, GetRadius() * 0.5f);
  // The crew is hurt where the tank is simulated; a remote copy's crew is its owner's to hurt.
  if (0.8f * d > 0.02f && IsLocal()) DamageCrew(killer, 0.8f * d, RStringCT());
}

void Tank::CrashHit(Object* killer, float impulse, const Vector3& modelPosition) {
  // A crash is worked out only where the tank is local, so one impact is not counted again by each
  // remote copy.
  if (!IsLocal()) return;
  DamageAccumulator damage;
  ComputeCrashDamage(damage, killer, impulse, modelPosition);
  ApplyDamage(damage, killer, RStringCT());
}

bool Tank::AnswersQueryKind(int kind) const {
  // Kind 1 is settled here even when the answer is no; the base class is not asked about it.
  if (kind == 1) {
    const auto* type = DynCast<const TankType>(GetEntityType());
    return type && type->gunnerHasFlares;
  }
  return TankOrCar::AnswersQueryKind(kind);
}

namespace {

// Whether the person sits at one of the seats walked with its hatch more than half closed.
class TurnedInGunnerFunc : public ITurretFuncV {
public:
  explicit TurnedInGunnerFunc(const Entity* person) : person_(person) {}
  bool operator()(EntityAIFull&, TurretContextV& context) override {
    if (!context.turret || static_cast<const Entity*>(context.gunner) != person_) return false;
    // A seat without a visual state counts as fully turned out. With crewHidden at 0.7 the gunner
    // is 0.3 out and matches; at exactly 0.5 he does not.
    const float turnedOut = context.turretVisualState ? 1.0f - context.turretVisualState->crewHidden : 1.0f;
    return turnedOut < 0.5f;
  }

private:
  const Entity* person_;
};

}  // namespace

bool Tank::AllowsCameraView(int) const {
  const Entity* camera = GArmedViewServices().CameraPerson();
  if (!camera) return true;
  // The commander is tested before the driver, so a driver who is also the effective commander
  // keeps the view. Without a camera person there is nobody to restrict.
  if (const AIBrain* commander = EffectiveCommanderBrain(); commander && commander->GetPerson() == camera) return true;
  if (camera == GetDriver()) return false;
  TurnedInGunnerFunc func(camera);
  // The seat walk only reads the seats.
  return !const_cast<Tank*>(this)->ForEachTurretV(CurrentState(), func);
}

float Tank::ObstacleRadius(const Vector3& point, float range, Vector3& centre) const {
  // Out of range the radius is 0 and `centre` is left untouched, so a caller must check the radius
  // before using it.
  if ((point - Position()).SquareSize() > range * range) return 0.0f;
  centre = Position();
  return HalfDiagonal() + 2.0f;
}

float Tank::ClutterBend(const Vector3& point, float radius, float& outX, float& outZ) const {
  constexpr float kR = 0.5f;
  constexpr float kStrength = 5.0f;
  outX = outZ = 0.0f;
  // The strip centres are in model space, so their lengths are distances from the tank's origin.
  // The longest of them plus the contact reach bounds every point that could be touched, which
  // rejects far clutter before the inverse transform is needed.
  const Vector3 centres[2] = {trackMarks.strips[0].Center(), trackMarks.strips[1].Center()};
  const float reach = std::max(centres[0].Size(), centres[1].Size()) + kR + radius;
  if ((point - Position()).SquareSize() > reach * reach) return 0.0f;
  const Vector3 local = CurrentState().GetInvTransform().TransformPoint(point);
  const float d0 = (local - centres[0]).Size();
  const float d1 = (local - centres[1]).Size();
  // Only the nearer of the two strips bends the clutter; at equal distance the first wins.
  const Vector3& c = d0 <= d1 ? centres[0] : centres[1];
  const float distance = std::min(d0, d1);
  if (distance > kR + radius) return 0.0f;
  // The push is taken in world space and flattened, so clutter is moved sideways only. It is
  // scaled to length 5 with ground contact and to 0 without it; in the latter case the returned
  // factor can still be above 0 while both offsets are 0. The length test avoids dividing by zero
  // right over the centre.
  Vector3 away = point - CurrentState().Transform().TransformPoint(c);
  away.y = 0.0f;
  const float length = away.Size();
  if (length > 0.0f) away = away * ((GetLandContact() ? kStrength : 0.0f) / length);
  const float e = std::max(distance - radius, 0.0f);
  float factor = 0.0f;
  // Close to the centre the direction of the push flips abruptly, so the offset shrinks linearly
  // to 0 there while the factor stays at 1. With kR = 0.5 this band ends at 0.125: e = 0.0625
  // gives half the push.
  if (e < kR / 4.0f) {
    const float scale = e / (kR / 4.0f);
    outX = away.x * scale;
    outZ = away.z * scale;
    return 1.0f;
  }
  if (e < kR / 2.0f) {
    factor = 1.0f;
  } else if (e <= kR) {
    // Full push holds from 0.125 up to 0.25 and then fades to 0 at 0.5. At e = 0.375 the factor is
    // 1 - 0.125 / 0.25 = 0.5, a push of 2.5.
    factor = 1.0f - (e - kR / 2.0f) / (kR - kR / 2.0f);
  }
  outX = away.x * factor;
  outZ = away.z * factor;
  return factor;
}

namespace {

// The freshest machine-gun shot among the seats: its picture, or -1 when none is fresh.
class FreshMachineGunFunc : public ITurretFunc {
public:
  explicit FreshMachineGunFunc(int frame) : frame_(frame) {}
  bool operator()(EntityAIFull&, TurretContext& context) override {
    if (!context.weapons || !context.weapons->IsMGunFireVisible(frame_)) return false;
    picture = context.weapons->mGunFirePhase;
    return true;
  }
  int picture = -1;

private:
  int frame_;
};

}  // namespace

void AnimateMachineGunFlash(Transport& vehicle, AnimationContext& context, int level) {
  LODShape* shape = vehicle.GetShape();
  const auto* type = DynCast<const EntityAIType>(vehicle.GetEntityType());
  if (!shape || !type || level < 0 || level >= shape->NLevels()) return;
  const AnimationAnimatedTexture& flash = type->_fireAnimSection;
  const int selection = flash.GetIndex(level);
  // A negative selection means this level has no flash, so the level is not fetched at all.
  const Shape* drawn = selection >= 0 ? shape->GetLevelLocked(level) : nullptr;
  if (!drawn || selection >= drawn->NamedSelections().Size()) return;
  FreshMachineGunFunc fresh(GEntityServices().SimulationFrame());
  vehicle.ForEachTurret(fresh);
  if (fresh.picture >= 0) flash.SetFrame(context, shape, level, fresh.picture);
  for (const int s : drawn->NamedSel(selection).Sections()) {
    if (s < 0 || s >= drawn->NSections()) continue;
    uint32_t& special = context.SectionForChange(*drawn, s).special;
    // The hidden flag is written both ways on each call, so a flash shown for one frame does not
    // linger and one hidden before can appear again.
    if (fresh.picture >= 0) {
      special &= ~drawflags::kSectionHidden;
    } else {
      special |= drawflags::kSectionHidden;
    }
  }
}

void Tank::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  AnimateMachineGunFlash(*this, context, level);
  TankOrCar::Animate(context, level, engineSkinned, parent, distance2);
  // The turret and the gun swing well past the hull's own box: the drawn box is the level's,
  // three times as wide and 1.2 times as high and long about its middle.
  LODShape* shape = GetShape();
  const Shape* drawn = shape && level >= 0 && level < shape->NLevels() ? shape->GetLevelLocked(level) : nullptr;
  if (!drawn) return;
  const Vector3 middle = (drawn->Min() + drawn->Max()) * 0.5f;
  const Vector3 half = (drawn->Max() - drawn->Min()) * 0.5f;
  const Vector3 widened(half.x * 3.0f, half.y * 1.2f, half.z * 1.2f);
  // Set after the base class has animated, so that these bounds are the ones that remain. A box
  // from -2 to 2 in x becomes -6 to 6; one from 0 to 3 in y has its middle at 1.5 and becomes -0.3
  // to 3.3.
  context.SetBounds(middle - widened, middle + widened, drawn->BRadius() * 2.5f);
}

bool Tank::IsCrewExposed(const TurretContextV& context) const {
  const TransportType* type = GetTransportType();
  const auto* state = DynCast<const TransportVisualState>(&CurrentState());
  // An open driver's hatch exposes the crew at each seat except those whose turret type locks when
  // the driver is out; for these the seat's own test below decides. Anything under 0.99 hidden
  // counts as open.
  if (type && type->hasDriver && state && state->driverHidden < 0.99f) {
    if (!context.turretType || context.turretType->lockWhenDriverOut) return true;
  }
  // The seat needs a gunner and a turret that does not force him inside. Without a visual state he
  // counts as not hidden, hence exposed.
  return context.turret && context.turretType && !context.turretType->forceHideGunner && context.gunner &&
         !(context.turretVisualState && context.turretVisualState->IsGunnerHidden());
}
