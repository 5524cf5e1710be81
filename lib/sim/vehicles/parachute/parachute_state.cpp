// The parachute's construction, its flying start, its saved keys and its network update.

#include <cmath>

#include "config/archive/param_archive.hpp"
#include "model/lod_shape.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/parachute/parachute_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Archives of this version range come from the add-on format and hold none of the canopy's keys.
bool SkipsParachuteKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// The shared transport items are declared and bound first, then the canopy's one extra item is
// tied to its field by name. The name bound here has to equal the one DeclareFormat adds.
struct ParachuteFormats {
  NetworkMessageFormatBase update;
  ParachuteFormats() {
    ParachuteAuto::DeclareFormat(NMCUpdateGeneric, update);
    BindTransportUpdateFormat(update);
    update.BindItemOffset("backRotorWanted", MessageFieldOffset(&NetworkMessageUpdateParachute::backRotorWanted));
  }
};

// Built on the first call and alive until the program ends, so the pointer that
// RegisterParachuteMessages stores stays valid.
const ParachuteFormats& TheParachuteFormats() {
  static const ParachuteFormats formats;
  return formats;
}

}  // namespace

ParachuteAuto::ParachuteAuto(EntityType* type, int flag) : Parachute(type) {
  SetSimulationPrecision(1.0f / 15.0f);
  SetInterpolationTimes(1.0f / 15.0f, 1.0f / 15.0f);
  RandomizeSimulationTime();
}

// Both contacts are cleared so that SimulateAI's landing test does not fire on an old one. The
// open state of 2 lies inside the 0 to 3 range that Serialize keeps.
float ParachuteAuto::StartInAir() {
  SetObjectContact(0);
  SetLandContact(0);
  SetOpenState(2.0f);
  SetSpeed(Vector3(0, -7, 0));
  return 150.0f;
}

void ParachuteAuto::AIGunner(TurretContext& context, float) {
  if (!context.weapons) return;
  WeaponsState& weapons = *context.weapons;
  if (const Object* target = weapons.fireTarget.GetLink()) {
    AimWeapon(context, weapons.CheckSlot(weapons.currentWeapon), target->Position() - Position());
    return;
  }
  // The target is gone, so the stale link is dropped and the weapon deselected. The test against
  // -1 keeps SelectWeapon from being called again at each later step.
  weapons.fireTarget = SoftLink<Object>();
  if (weapons.currentWeapon != -1) weapons.SelectWeapon(this, -1, false);
}

// The pilot input alone decides; the unit and the player passed in are not consulted.
bool ParachuteAuto::PlayerSteersDriver(const Entity& driver, const AIBrain* unit, const Entity* player) const {
  return GHeliPilotInput().ControlsDriver(driver);
}

void ParachuteAuto::KeyboardPilot(AIBrain* unit, float deltaT) {
  auto* driver = DynCast<Person>(GetDriver());
  HeliPilotInput& input = GHeliPilotInput();
  if (!driver || input.Suspended()) return;
  const HeliKeys keys = input.Keys();
  // Opposite keys cancel out, and the factor 3 is a rate that the other overload multiplies by the
  // time step. With aimRight at 1 and aimLeft at 0, a step of 0.1 s hands TurnLook 0.3.
  KeyboardPilot(*driver, (keys.aimRight - keys.aimLeft) * 3.0f, (keys.aimUp - keys.aimDown) * 3.0f, deltaT);
}

void ParachuteAuto::SimulateAI(float deltaT, int precision) {
  AIBrain* unit = DriverBrain();
  // A stop that was asked for counts as finished only with ground contact. This comes before the
  // base step, which therefore already runs with the new planning state.
  if (unit && GetLandContact() && unit->GetPlanningState() == AIBrain::kPlanStopping) {
    unit->SetPlanningState(AIBrain::kPlanStopped);
  }
  Parachute::SimulateAI(deltaT, precision);
}

namespace {

// The internal view of a canopy's driver, in the units of the view records (degrees; the field
// of view as it stands).
constexpr float kChuteRadToDeg = 57.29578f;
// About 103 degrees to either side.
constexpr float kChuteHeadingLimit = 1.8f * kChuteRadToDeg;
// About -40 to +17 degrees.
constexpr float kChuteDiveMin = -0.7f * kChuteRadToDeg, kChuteDiveMax = 0.3f * kChuteRadToDeg;
constexpr float kChuteFovMin = 0.3f, kChuteFovMax = 1.2f;
constexpr float kChuteInteriorResolution = 1100.0f;

// A v that is no number comes out as lo, because fmax and fmin return their other operand.
float ClampTo(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Limiting to [a, b] and then to [lo, hi] is limiting to [a, b] with both ends limited to
// [lo, hi] (a range entirely outside collapses onto the nearer end).
void Narrow(float& init, float& a, float& b, float lo, float hi) {
  // The ends go first because the start value is limited to the narrowed range. A heading range of
  // -180 to 180 with a start of 150 becomes about -103 to 103 with a start of 103.
  a = ClampTo(a, lo, hi);
  b = ClampTo(b, lo, hi);
  init = ClampTo(init, a, b);
}

}  // namespace

void Parachute::NarrowToInternalView(ViewPars& view) {
  Narrow(view.initAngleY, view.minAngleY, view.maxAngleY, -kChuteHeadingLimit, kChuteHeadingLimit);
  Narrow(view.initAngleX, view.minAngleX, view.maxAngleX, kChuteDiveMin, kChuteDiveMax);
  Narrow(view.initFov, view.minFov, view.maxFov, kChuteFovMin, kChuteFovMax);
}

const ViewPars* Parachute::DriverViewPars(int cameraMode) const {
  const ViewPars* own = Transport::DriverViewPars(cameraMode);
  if (!own || cameraMode != 0) return own;
  // The limits are narrowed in a copy, so the record the transport returned keeps its values. The
  // result points into this object and is overwritten by the next call for mode 0.
  internalView_ = *own;
  NarrowToInternalView(internalView_);
  return &internalView_;
}

int Parachute::GetInsideLevel(int cameraType) const {
  const LODShape* shape = GetShape();
  if (!shape) return 0;
  for (int i = 0; i < shape->NLevels(); i++) {
    // One percent of tolerance accepts resolutions from 1089 to 1111. Without such a level, or
    // without a shape, the answer is level 0.
    if (std::fabs(shape->Resolution(i) - kChuteInteriorResolution) <= kChuteInteriorResolution * 0.01f) return i;
  }
  return 0;
}

void Parachute::KeyboardPilot(Person& driver, float aimX, float aimY, float dt) {
  // The look is turned against the same narrowed limits that the internal camera gets.
  driver.TurnLook(aimX * dt, aimY * dt, DriverViewPars(0), true, true);
}

LSError Parachute::Serialize(ParamArchive& ar) {
  if (const LSError r = Transport::Serialize(ar)) return r;
  // The transport's keys are already read here; the canopy's members keep the values they had.
  if (SkipsParachuteKeys(ar.GetArVersion())) return LSOK;
  // The open state passes through a local because it is read and set by accessors. On loading, 7
  // becomes 3, -1 becomes 0 and a value that is no number becomes 0.
  float open = OpenState();
  LSError r = LSOK;
  if ((r = ar.SerializeFloatDef("openState", open, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("backRotor", backRotor, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("backRotorWanted", backRotorWanted, 1, 0.0f))) return r;
  // A hand-edited archive may hold anything: the canopy stays between packed and dropped.
  if (ar.IsLoading()) SetOpenState(std::isfinite(open) ? std::fmin(std::fmax(open, 0.0f), 3.0f) : 0.0f);
  return LSOK;
}

int ParachuteAuto::GetNetworkMessageType(int messageClass) const {
  return messageClass == NMCUpdateGeneric ? NMTUpdateParachute : Parachute::GetNetworkMessageType(messageClass);
}

void ParachuteAuto::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  if (messageClass != NMCUpdateGeneric) return;
  format.AddFloat("backRotorWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
}

int ParachuteAuto::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCUpdateGeneric) return Parachute::TransferMsg(context);
  // The record's class is checked before the base transfers anything, so a wrong record changes
  // nothing on either side.
  auto* update = dynamic_cast<NetworkMessageUpdateParachute*>(context.GetMessage());
  if (!update) return TMGeneric;
  // TMNotFound from the base is tolerated, so the canopy's own item is still transferred; other
  // errors end the transfer.
  if (const int err = Parachute::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  if (context.IsSending()) {
    update->backRotorWanted = backRotorWanted;
  } else {
    // The canopy has no tail to turn: a value that is no number is not taken.
    if (std::isfinite(update->backRotorWanted)) backRotorWanted = std::fmin(std::fmax(update->backRotorWanted, -1.0f), 1.0f);
  }
  return TMOK;
}

float ParachuteAuto::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Parachute::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateParachute*>(&lastSent)) {
      // A difference of 0.1 from the last value sent adds 1 to the error.
      error += 10.0f * std::fabs(m->backRotorWanted - backRotorWanted);
    }
  }
  return error;
}

void RegisterParachuteMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  update.format = &TheParachuteFormats().update;
  // The record made here must be of the class TransferMsg casts to, or the update is refused.
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateParachute()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateParachute, update);
}

float ParachuteAuto::GetDirectionAimQuality(const TurretContext&, int, const Vector3& direction) const {
  const float horizontal2 = direction.x * direction.x + direction.z * direction.z;
  // Only level or downward directions pass, down to a slope of 1 in 4 (0.0625 is 0.25 squared).
  // The last test also keeps a zero vector away from the division below.
  if (direction.y > 0.0f || direction.y * direction.y > 0.0625f * horizontal2 || !(horizontal2 > 0.0f)) return 0.0f;
  // As y is zero or negative, the quality grows from 1 when level to 2 at the steepest slope: for
  // (4, -1, 0) it is 1 + 4 * 1 / 4 = 2.
  return 1.0f - 4.0f * direction.y / std::sqrt(horizontal2);
}
