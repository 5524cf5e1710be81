// The motorcycle's saved state, its two network updates, its damage zones, fuel need and
// engine sound.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/abstract_wave.hpp"
#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/vehicles/motorcycle/motorcycle_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Builds the motorcycle's two message formats once, and moves state between the vehicle, its
// archive and its network records. Control values that arrive through Serialize or a received
// update pass through BikeWithin, so they end up finite and within -1 to 1. The wanted values are
// members of the vehicle, while thrust, turn, turnBySpeed, fuel and rpm sit in a visual state that
// may be absent and then reads as 0. Damage queries use hit-point indices held by MotorcycleType
// and treat a negative index as undamaged. Several overrides do only their own part and leave the
// rest to TankOrCar, before or after it as the step needs.
struct BikeFormats {
  NetworkMessageFormatBase update, position;
  BikeFormats() {
    // Items are declared before they are bound, and each bound name must be spelled exactly as in
    // DeclareFormat.
    Motorcycle::DeclareFormat(NMCUpdateGeneric, update);
    BindTransportUpdateFormat(update);
    update.BindItemOffset("plateNumber", MessageFieldOffset(&NetworkMessageUpdateMotorcycle::plateNumber));
    update.BindItemOffset("thrustWanted", MessageFieldOffset(&NetworkMessageUpdateMotorcycle::thrustWanted));
    update.BindItemOffset("turnWanted", MessageFieldOffset(&NetworkMessageUpdateMotorcycle::turnWanted));
    Motorcycle::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
  }
};

// Built on the first call and kept until the program ends, so the pointers handed out at
// registration stay valid.
const BikeFormats& TheBikeFormats() {
  static const BikeFormats formats;
  return formats;
}

// Archives of this version range come from the add-on format and hold none of the bike's keys.
bool SkipsBikeKeys(int version) { return (version >> 16) == 1; }

// A loaded control keeps its range (a hand-edited archive may hold anything).
float BikeWithin(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

}  // namespace

LSError Motorcycle::Serialize(ParamArchive& ar) {
  // The test relies on LSOK being zero: any other result ends the transfer at once.
  if (const LSError r = TankOrCar::Serialize(ar)) return r;
  // The range is 65536 to 131071. For these versions the controls keep the values they had before
  // the call.
  if (SkipsBikeKeys(ar.GetArVersion())) return LSOK;
  MotorcycleVisualState* state = BikeState();
  // Copies stand in for the visual state's fields, so the keys are still read or written when
  // there is no such state.
  float thrust = state ? state->thrust : 0.0f;
  float turn = state ? state->turn : 0.0f;
  float turnBySpeed = state ? state->turnBySpeed : 0.0f;
  LSError r = LSOK;
  if ((r = ar.SerializeFloatDef("thrustWanted", thrustWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrust", thrust, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnWanted", turnWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turn", turn, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnBySpeed", turnBySpeed, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnSpeedWanted", turnSpeedWanted, 1, 0.0f))) return r;
  // Clamping happens only on loading: an archived 5.0 becomes 1.0, and a NaN becomes 0 because
  // std::clamp would let it through.
  if (ar.IsLoading()) {
    thrustWanted = BikeWithin(thrustWanted, -1.0f, 1.0f);
    turnWanted = BikeWithin(turnWanted, -1.0f, 1.0f);
    turnSpeedWanted = BikeWithin(turnSpeedWanted, -1.0f, 1.0f);
    if (state) {
      state->thrust = BikeWithin(thrust, -1.0f, 1.0f);
      state->turn = BikeWithin(turn, -1.0f, 1.0f);
      state->turnBySpeed = BikeWithin(turnBySpeed, -1.0f, 1.0f);
    }
  }
  return LSOK;
}

// Only the driver's mode counts; a bike without a driver is not in combat, whoever else is aboard.
bool Motorcycle::IsInCombat() const {
  const AIBrain* driver = DriverBrain();
  if (!driver) return false;
  const int mode = driver->GetCombatMode();
  return mode == AIBrain::kCombatCombat || mode == AIBrain::kCombatStealth;
}

// Does nothing unless the player's own brain is in this very vehicle, so other crews keep their
// look.
void Motorcycle::ResetCrewLook() {
  const auto* player = dynamic_cast<const EntityAI*>(GArmedViewServices().PlayerPerson());
  AIBrain* brain = player ? player->PersonBrain() : nullptr;
  if (!brain || brain->GetVehicle() != this) return;
  if (auto* person = dynamic_cast<EntityAI*>(brain->GetPerson())) person->ResetLook();
}

std::string Motorcycle::DiagnosticText(const std::string& entityText) const {
  char tail[96];
  // snprintf cuts the text to the buffer if it is too long. With the brake on, thrust 0.5 and turn
  // -0.25 the tail starts " B 0.50,(-0.25) RF".
  std::snprintf(tail, sizeof(tail), " %s %.2f,(%.2f) RF %.1f,%.1f", pilotBrake ? "B" : "E", thrustWanted, turnWanted,
                reverseTime, reverseCooldown);
  return entityText + tail;
}

float Motorcycle::HitZoneDamage(int index) const {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  if (!type) return 0.0f;
  const auto damage = [this](int hit) { return hit >= 0 ? GetHitPointDamage(hit) : 0.0f; };
  switch (index) {
    case 0:
      return damage(type->bodyHitPoint);
    case 1:
      return damage(type->engineHitPoint);
    case 2:
      return damage(type->fuelHitPoint);
    case 3:
      // Both wheels share one zone that shows the worse of them: 0.2 in front and 0.7 behind give
      // 0.7.
      return std::max(damage(type->frontWheelHitPoint), damage(type->backWheelHitPoint));
    default:
      return 0.0f;
  }
}

// One broken wheel or a broken engine is enough to stop the bike. A hit point the model lacks is
// passed over, and the base has the last word when nothing here is broken.
bool Motorcycle::IsAbleToMove() const {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  if (!type) return false;
  for (const int hit : {type->frontWheelHitPoint, type->backWheelHitPoint, type->engineHitPoint}) {
    if (hit >= 0 && GetHitPointBroken(hit) > 0.0f) return false;
  }
  return TankOrCar::IsAbleToMove();
}

void Motorcycle::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  if (const auto* type = DynCast<const MotorcycleType>(GetEntityType())) {
    // The damage textures go into the context before the base animates with it.
    ApplyDamageTextures(context, level, type->halfDamageTextures, type->fullDamageTextures, distance2);
  }
  TankOrCar::Animate(context, level, engineSkinned, parent, distance2);
}

void Motorcycle::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                           float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {
  TankOrCar::DrawLevel(context, level, clipFlags, specialMask, dp, lodTarget, distance2, transform, proxy);
  if (const auto* type = DynCast<const MotorcycleType>(GetEntityType())) {
    // The plate is drawn after the body, with the same level and transform, so that it stays on
    // the bike.
    type->plates.Draw(level, transform, plateNumber.CStr());
  }
}

Matrix3 Motorcycle::SeatViewAxes(int, const Matrix3& seat) const {
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  const float s = std::clamp(state ? state->turnBySpeed : 0.0f, -1.0f, 1.0f);
  const Vector3 direction(std::sin(0.5f * s), 0.0f, std::cos(0.5f * s));
  // Takes out the part of the seat's up vector that lies along the new direction, which keeps the
  // lean but makes the two perpendicular.
  Vector3 up = seat.Up() - direction * seat.Up().DotProduct(direction);
  // If the seat's up is parallel to the direction almost nothing remains, and normalizing it would
  // divide by nearly zero.
  if (up.SquareSize() < 1e-8f) up = Vector3(0.0f, 1.0f, 0.0f);
  Matrix3 axes;
  axes.SetDirectionAndUp(direction, up.Normalized());
  return axes;
}

void Motorcycle::GetInDriver(Person* soldier, bool withEvent) {
  // The five seconds start before the base seats the soldier, so the grace already holds during
  // that call. GetInCargo does the same, and each boarding starts the time afresh.
  ejectGraceUntil = now + 5.0f;
  TankOrCar::GetInDriver(soldier, withEvent);
}

void Motorcycle::GetInCargo(Person* soldier, bool withEvent, int seat) {
  ejectGraceUntil = now + 5.0f;
  TankOrCar::GetInCargo(soldier, withEvent, seat);
}

bool Motorcycle::PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) {
  // The base places the bike first; its result is returned only when there is no shape, since
  // otherwise position and orientation are set anew below.
  const bool changed = TankOrCar::PlaceOnSurface(landscape, transform);
  const LODShape* shape = GetShape();
  if (!shape) return changed;
  Vector3 p = transform.Position();
  float dX = 0.0f, dZ = 0.0f;
  const auto* land = dynamic_cast<const Landscape*>(&landscape);
  // A real Landscape is asked for the height above water, so the bike is not put on the sea bed;
  // another surface gives its plain road height.
  p.y = land ? land->RoadSurfaceYAboveWater(p, &dX, &dZ) : landscape.RoadSurfaceY(p, &dX, &dZ);
  // Pitched along the slope, upright across it.
  const Vector3 forward = transform.Orientation().Direction();
  Matrix3 level;
  level.SetUpAndDirection(Vector3(0, 1, 0), forward);
  // The normal follows from the two slopes. Facing +z with dZ 0.5 it is about (0, 0.894, -0.447),
  // and the bike pitches. With dX 0.5 instead, the sideways part is dropped below and the bike
  // stays upright.
  const Vector3 n = Vector3(-dX, 1.0f, -dZ).Normalized();
  const Vector3 along(0.0f, level.Up().DotProduct(n), level.Direction().DotProduct(n));
  Matrix3 orientation;
  orientation.SetUpAndDirection(level * along, forward);
  transform.SetOrientation(orientation);
  int index = shape->FindLandContactLevel();
  // A model without a land-contact level rests on its geometry level.
  if (index < 0) index = shape->FindGeometryLevel();
  const Shape* bottom = index >= 0 ? shape->GetLevelLocked(index) : nullptr;
  if (bottom) {
    // Lifts the origin so that the lowest point meets the surface: a minimum of -0.6 raises it 0.6
    // along the bike's up axis.
    p = p - orientation * Vector3(0.0f, bottom->Min().y, 0.0f);
  } else {
    LogMessage("%s", "No geometry");
  }
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  if (type) p = p - CurrentState().Orientation().Up() * type->dampers.RestPosition();
  transform.SetPosition(p);
  return true;
}

float Motorcycle::GetFuelNeed() const {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  // The capacity test also guards the division below.
  if (!type || type->isBicycle || IsDead() || type->_fuelCapacity <= 0.0f) return 0.0f;
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  // The share of the tank still to fill: 5 of 20 gives 0.75. Without a visual state the tank
  // counts as empty, giving 1.
  return 1.0f - (state ? state->fuel : 0.0f) / type->_fuelCapacity;
}

void Motorcycle::EngineSoundParams(float& frequency, float& volume) const {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  const auto* state = DynCast<const MotorcycleVisualState>(&CurrentState());
  const float rpm = state ? state->rpm : 0.0f;
  const float thrust = Thrust();
  // The random part weighs only 5 percent, enough to set apart bikes running at equal rpm.
  frequency = (0.05f * soundRandom + 0.95f) * rpm * 1.2f;
  // An engine idles at half volume and is loud in either direction, while a bicycle is silent
  // unless driven forward: thrust -0.5 gives 0.75 and 0.
  volume = type && type->isBicycle ? std::max(thrust, 0.0f) : (std::fabs(thrust) + 1.0f) * 0.5f;
}

void Motorcycle::Sound(bool inside, float deltaT) {
  const auto* type = DynCast<const MotorcycleType>(GetEntityType());
  // The wave is touched only while GearSoundPlaying() holds.
  if (type && GearSoundPlaying()) {
    float obstruction = 1.0f, occlusion = 1.0f;
    GArmedViewServices().SoundObstruction(this, inside, obstruction, occlusion);
    const EntityVisualState& state = CurrentState();
    gearSoundWave->SetVolume(type->gearSound.vol);
    gearSoundWave->SetObstruction(obstruction, occlusion);
    gearSoundWave->SetPosition(state.Position(), state.Speed());
    gearSoundWave->SetPositional(!inside);
  }
  TankOrCar::Sound(inside, deltaT);
}

// These numbers must be the ones RegisterMotorcycleMessages registers for the same classes.
int Motorcycle::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCUpdateGeneric:
      return NMTUpdateMotorcycle;
    case NMCUpdatePosition:
      return NMTUpdatePositionMotorcycle;
    default:
      return TankOrCar::GetNetworkMessageType(messageClass);
  }
}

void Motorcycle::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  // The position update has no items of its own beyond the transport's.
  if (messageClass != NMCUpdateGeneric) return;
  format.Add("plateNumber", NDTString, NCTNone, "XXXXXXXX", 1, 10.0f);
  format.AddFloat("thrustWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
  format.AddFloat("turnWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
}

int Motorcycle::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  switch (context.GetClass()) {
    case NMCUpdateGeneric: {
      auto* update = dynamic_cast<NetworkMessageUpdateMotorcycle*>(context.GetMessage());
      // A record of the wrong kind is refused before the base has changed anything.
      if (!update) return TMGeneric;
      // TMNotFound from the base is tolerated, so the bike's own fields are still transferred.
      if (const int err = TankOrCar::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      if (sending) {
        update->plateNumber = plateNumber;
        update->thrustWanted = thrustWanted;
        update->turnWanted = turnWanted;
        return TMOK;
      }
      // The requests a pilot could not make are kept within the pilot's ranges.
      plateNumber = update->plateNumber;
      thrustWanted = BikeWithin(update->thrustWanted, -1.0f, 1.0f);
      turnWanted = BikeWithin(update->turnWanted, -1.0f, 1.0f);
      return TMOK;
    }
    case NMCUpdatePosition: {
      if (!dynamic_cast<NetworkMessageUpdatePositionMotorcycle*>(context.GetMessage())) return TMGeneric;
      // The turrets keep their world aim when a received position turns the bike.
      const Matrix3 before = CurrentState().Orientation();
      if (const int err = TankOrCar::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      // Needs the orientation taken before the base call, which may overwrite it. A sender's bike
      // has not turned, so it is left alone.
      if (!sending) CompensateTurrets(before, CurrentState().Orientation());
      return TMOK;
    }
    default:
      return TankOrCar::TransferMsg(context);
  }
}

float Motorcycle::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = TankOrCar::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateMotorcycle*>(&lastSent)) {
      // Plates that differ only in case count as equal; any other difference adds a flat 10.
      if (CompareNoCase(m->plateNumber.CStr(), plateNumber.CStr()) != 0) error += 10.0f;
      // Thrust off by 0.3 and turn by 0.1 add 3 + 1 = 4.
      error += 10.0f * std::fabs(m->thrustWanted - thrustWanted) + 10.0f * std::fabs(m->turnWanted - turnWanted);
    }
  }
  return error;
}

void RegisterMotorcycleMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  // Only the address is stored, which is why the formats live in a static.
  update.format = &TheBikeFormats().update;
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateMotorcycle()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateMotorcycle, update);
  UpdateMessageKind position;
  position.format = &TheBikeFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionMotorcycle()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionMotorcycle, position);
}
