// The tank's saved state, its two network updates (the position update carries the wanted rpm
// and thrusts by which a remote copy drives between messages), its sounds' parameters and the
// small queries of its damage and readiness.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "armed/armed_drawing.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "network/in_process/in_process_network.hpp"
#include "vehicles/tank_messages.hpp"
#include "vehicles/turret.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Gives null when the context's message is of another record class. TransferMsg answers that with
// TMGeneric before any state is read or changed.
template <class Record>
Record* TankRecordOf(MessageTransferContext& context) {
  return dynamic_cast<Record*>(context.GetMessage());
}

// Archives of this version range come from the add-on format and hold none of the tank's keys.
bool SkipsTankKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// Declaring must come before binding, because offsets are bound to items by name. The three names
// here have to match the ones DeclareFormat adds.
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

// Built on the first call and kept until the program ends. RegisterTankMessages hands out pointers
// into this object, so it must outlive the registered message kinds.
const TankFormats& TankMessageFormats() {
  static const TankFormats formats;
  return formats;
}

// A negative index is taken as "no such hit point" and counts as unbroken, so it never reaches
// GetHitPointBroken.
bool TankHitBroken(const Tank& tank, int hitPoint) { return hitPoint >= 0 && tank.GetHitPointBroken(hitPoint) > 0.0f; }

float TankHitDamage(const Tank& tank, int hitPoint) { return hitPoint >= 0 ? tank.GetHitPointDamage(hitPoint) : 0.0f; }

}  // namespace

// A vehicle whose type is not a TankType counts as unbroken. The engine and track queries below
// keep the same rule.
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

// Gives the amount of damage, not a yes or no, by zone: 0 hull, 1 engine, 2 left track, 3 right
// track, 4 turret, 5 gun. Any other index, a type that is no TankType or a missing turret gives 0.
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
      // For zones 4 and 5 the hit point index comes from the primary gunner's turret type, but the
      // damage is still read from the tank itself.
      const Turret* turret = PrimaryGunnerTurret();
      const TurretType* turretType = turret ? turret->GetType() : nullptr;
      if (!turretType) return 0.0f;
      return TankHitDamage(*this, index == 4 ? turretType->hitTurret : turretType->hitGun);
    }
    default: return 0.0f;
  }
}

// Tests the hit points of the turret in the context, not of the primary one. Without a turret type
// the vehicle's own state alone decides.
bool Tank::IsTurretReady(const TurretContext& context) const {
  const TurretType* type = context.turretType;
  if (type && (TankHitBroken(*this, type->hitTurret) || TankHitBroken(*this, type->hitGun))) return false;
  // Broken tracks do not keep the gun from firing.
  return !GetIsDead() && !IsUpsideDown() && !IsDead();
}

bool Tank::IsReady() const {
  // When GetAllowCrewInImmobile holds, broken tracks or a broken engine no longer make the tank
  // unready; a broken hull still does.
  if (!GetAllowCrewInImmobile() && (LeftTrackBroken() || RightTrackBroken() || EngineBroken())) return false;
  if (HullBroken()) return false;
  // The up vector's y is the cosine of the tilt, so 0.3 lets the hull lean about 72 degrees from
  // upright.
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
  volume = (std::fabs(thrustL) + std::fabs(thrustR)) * 0.25f + 0.5f;
}

void Tank::MovementSoundParams(float& frequency, float& volume) const {
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  const float V = type ? type->maxSpeed / 3.6f : 0.0f;
  // The negated test also catches NaN, and it keeps a zero or negative top speed out of the
  // division below.
  if (!(V > 0.0f)) {
    frequency = 1.0f;
    volume = 0.0f;
    return;
  }
  // The share of top speed, with the turn rate added so that a tank turning in place is heard. The
  // frequency works out as 0.3 + 0.7 * r: 0.3 at rest, 0.65 at r = 0.5. Neither result is capped
  // at 1.
  const float r = (Speed().Size() + AngularVelocity().Size()) / V;
  frequency = r + (1.0f - r) * 0.3f;
  volume = r;
}

void Tank::Sound(bool isCameraObject, float deltaT) {
  const bool inside = isCameraObject && IsListenerInside();
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  // A gear change waits while the previous gear sound plays. The flag is cleared even if nobody is
  // near enough to hear it, so the sound does not start late when the listener approaches.
  if (gearChanged && !GearSoundPlaying()) {
    gearChanged = false;
    const SoundPars* gear = type ? &type->gearSound : nullptr;
    const bool audible =
        gear && (GetSoundSystem()->ListenerPosition() - Position()).SquareSize() < gear->distance * gear->distance;
    if (gear && !gear->name.IsEmpty() && (inside || audible)) {
      gearSoundWave =
          GetSoundScene().OpenAndPlayOnce(gear->name.CStr(), Position(), Speed(), gear->vol, gear->freq, gear->distance);
    }
  }
  // An ended wave is let go first, so the block below updates live waves only.
  if (gearSoundWave && gearSoundWave->IsTerminated()) gearSoundWave = nullptr;
  if (gearSoundWave) {
    gearSoundWave->SetPosition(Position(), Speed());
    // Inside the tank the sound has no position and both factors stay at 1; outside, the view
    // services work them out for the hull.
    gearSoundWave->SetPositional(!inside);
    float obstruction = 1.0f, occlusion = 1.0f;
    if (!inside) GArmedViewServices().SoundObstruction(this, false, obstruction, occlusion);
    gearSoundWave->SetObstruction(obstruction, occlusion);
  }
  Transport::Sound(isCameraObject, deltaT);
}

std::string Tank::DiagnosticText(const std::string& entityText, float slopePercent) const {
  char tail[96];
  // snprintf cuts the tail to the buffer, so very large values shorten the text and do not overrun
  // it.
  std::snprintf(tail, sizeof(tail), "  Slope %.0f %%, %s %.2f,%.2f", slopePercent, pilotBrake ? "B " : "E ",
                thrustLWanted, thrustRWanted);
  return entityText + tail;
}

// Damage grows faster than the impact. With k * size = 10 it is 10 * 1.5 * 0.03 = 0.45; with 20 it
// is 20 * 2 * 0.03 = 1.2.
float Tank::ImpactDamageAmount(float size) const {
  const float k = GetInvMass();
  return k * size * (1.0f + 0.05f * k * size) * 0.03f;
}

// The first nonzero result ends the work, so later fields are left alone and the checks after
// loading do not run.
LSError TankWithAI::Serialize(ParamArchive& ar) {
  if (const LSError r = Transport::Serialize(ar)) return r;
  // The tank's members keep the values they already hold; the base part has been read by now.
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
  if (ar.IsLoading()) {
    // Values a pilot could not have set are brought back within the tracks' range.
    const auto within = [](float& v) { v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    within(thrustLWanted);
    within(thrustRWanted);
    within(thrustL);
    within(thrustR);
    // These three have no range to be clamped to, so only NaN and infinity are replaced.
    if (!std::isfinite(turnSpeedWanted)) turnSpeedWanted = 0.0f;
    if (!std::isfinite(invFireDustTimeTotal)) invFireDustTimeTotal = 1.0f;
    if (!std::isfinite(fireDustTimeLeft)) fireDustTimeLeft = 0.0f;
  }
  return LSOK;
}

// The types returned must be those RegisterTankMessages registers for the same message classes.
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
  // The wanted values travel with the position update only. TransferMsg holds received values to 0
  // to 2 for the rpm and -1 to 1 for the thrusts.
  if (messageClass == NMCUpdatePosition) {
    format.AddFloat("rpmWanted", NDTFloat, NCTFloat0To2, 0.0f, "", 2, 10.0f);
    format.AddFloat("thrustLWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
    format.AddFloat("thrustRWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
  }
}

int TankWithAI::TransferMsg(MessageTransferContext& context) {
  // Other classes carry nothing of the tank's own here. TMNotFound from the base counts as
  // success.
  if (context.GetClass() != NMCUpdatePosition) {
    const int err = Tank::TransferMsg(context);
    return err == TMOK || err == TMNotFound ? TMOK : err;
  }
  auto* position = TankRecordOf<NetworkMessageUpdatePositionTank>(context);
  if (!position) return TMGeneric;
  // Must be read before the base transfer, which may turn the hull. CompensateTurrets needs both
  // orientations; read later, they would be equal.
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
  // A received 5 becomes 2, and NaN or infinity becomes 0.
  rpmWanted = within(position->rpmWanted, 0.0f, 2.0f);
  thrustLWanted = within(position->thrustLWanted, -1.0f, 1.0f);
  thrustRWanted = within(position->thrustRWanted, -1.0f, 1.0f);
  // A copy that drives does not brake between messages.
  if (rpmWanted > 0.5f && std::fabs(thrustLWanted) >= 0.2f && std::fabs(thrustRWanted) >= 0.2f &&
      std::fabs(CurrentState().ModelSpeed().z) > 2.0f) {
    // Thrusts and speed are compared by magnitude, so reversing releases the brake as well. This
    // function never sets the brake.
    pilotBrake = false;
  }
  return TMOK;
}

// Adds how far the wanted values have moved since the last message. A rpm change of 0.2 and 0.5 on
// each thrust add 10 * 1.2 = 12. A record of another class leaves the base error as it is.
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
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateTank()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateTank, update);
  UpdateMessageKind position;
  position.format = &TankMessageFormats().position;
  // The record made here must be the class TransferMsg casts to, or each position transfer would
  // end in TMGeneric.
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionTank()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionTank, position);
}
