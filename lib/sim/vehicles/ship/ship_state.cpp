// The boat's saved state, its two network updates, its damage zones and its sound parameters.

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "model/lod_shape.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/vehicles/ship/ship_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"

namespace {

// Gives null when the context holds another record type, which the callers answer with TMGeneric
// before they touch the boat.
template <class Record>
Record* ShipRecordOf(MessageTransferContext& context) {
  return dynamic_cast<Record*>(context.GetMessage());
}

// Archives of this version range come from the add-on format and hold none of the boat's keys.
bool SkipsShipKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// The archive stores the stop state under these names, so renaming one makes older saves load it
// as unknown, which resets the stop to StopNone.
const ValueNameEntry kShipStopStateNames[] = {{ShipWithAI::StopNone, "NONE"},
                                              {ShipWithAI::StopFindPath, "FIND PATH"},
                                              {ShipWithAI::StopMove, "MOVE"},
                                              {ShipWithAI::StopStop, "STOP"},
                                              ValueNameEntry()};

// Each format must be declared before its offsets are bound, because binding finds an item by the
// name that DeclareFormat gave it. A new boat item therefore needs three matching edits: the
// declaration, the binding here and the copy in TransferMsg. The position format binds no items of
// the boat's own, since DeclareFormat adds those to the general update only.
struct ShipFormats {
  NetworkMessageFormatBase update, position;
  ShipFormats() {
    ShipWithAI::DeclareFormat(NMCUpdateGeneric, update);
    BindTransportUpdateFormat(update);
    update.BindItemOffset("thrustLWanted", MessageFieldOffset(&NetworkMessageUpdateShip::thrustLWanted));
    update.BindItemOffset("thrustRWanted", MessageFieldOffset(&NetworkMessageUpdateShip::thrustRWanted));
    update.BindItemOffset("stopPosition", MessageFieldOffset(&NetworkMessageUpdateShip::stopPosition));
    update.BindItemOffset("stopState", MessageFieldOffset(&NetworkMessageUpdateShip::stopState));
    update.BindItemOffset("sink", MessageFieldOffset(&NetworkMessageUpdateShip::sink));
    ShipWithAI::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
  }
};

// Built once, on the first call, and alive until the program ends. RegisterShipMessages hands out
// the addresses of its members, so they must not move or be rebuilt.
const ShipFormats& TheShipFormats() {
  static const ShipFormats formats;
  return formats;
}

// A received value a pilot could set: finite, within its range (0 otherwise).
float ShipWithin(float v, float lo, float hi) { return std::isfinite(v) ? std::fmin(std::fmax(v, lo), hi) : 0.0f; }

}  // namespace

// Finds the origin height, relative to the sea, at which the points under water add up to the
// needed depth. For a small boat with four points at height 0 the needed sum is about 3.51, so
// each point lies 0.877 deep and the result is about -0.877. A boat that is not small needs twenty
// times that sum.
float Ship::WaterlineOffset(const float* heights, int count, bool small) {
  // Without points there is nothing to float on, and the code below would read heights[0] and
  // divide by zero.
  if (count <= 0) return 0.0f;
  // The summed depth of the points that carries the weight: g / (0.1397787 k).
  const float needed = 9.8066f / (0.1397787f * (small ? 20.0f : 1.0f));
  float top = heights[0], bottom = heights[0];
  for (int i = 1; i < count; i++) {
    top = std::max(top, heights[i]);
    bottom = std::min(bottom, heights[i]);
  }
  // Points above the water add nothing instead of a negative depth, so the sum only falls or stays
  // level as y rises. The bisection relies on that.
  const auto depth = [&](float y) {
    float sum = 0.0f;
    for (int i = 0; i < count; i++) sum += std::max(0.0f, -(y + heights[i]));
    return sum;
  };
  // The summed depth falls as the origin rises: from every point under by needed / count to
  // every point out of the water.
  float lo = -top - needed / static_cast<float>(count), hi = -bottom;
  // Too great a depth means the boat sits too low, so the lower end moves up. Forty halvings
  // shrink the bracket to float precision, and the fixed count ends the loop even where lo and hi
  // stop changing.
  for (int i = 0; i < 40; i++) {
    const float mid = 0.5f * (lo + hi);
    (depth(mid) > needed ? lo : hi) = mid;
  }
  return 0.5f * (lo + hi);
}

// The ground placement of the base runs first and stands unless the boat is over water and would
// float higher than it was put. The result is true if either step changed the transform.
bool Ship::PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) {
  const bool changed = TankOrCar::PlaceOnSurface(landscape, transform);
  const auto* land = dynamic_cast<const Landscape*>(&landscape);
  const LODShape* shape = GetShape();
  if (!land || !shape) return changed;
  const Vector3 p = transform.Position();
  const float sea = land->SeaLevel();
  // Written as a negated comparison so that a height that is no number also keeps the ground
  // placement.
  if (!(sea > land->SurfaceY(p.x, p.z))) return changed;
  // The land contact points are preferred, and the geometry level stands in when the model has
  // none.
  int index = shape->FindLandContactLevel();
  if (index < 0) index = shape->FindGeometryLevel();
  const Shape* level = index >= 0 ? shape->GetLevelLocked(index) : nullptr;
  if (!level || level->NVertices() == 0) return changed;
  std::vector<float> heights(static_cast<size_t>(level->NVertices()));
  for (int i = 0; i < level->NVertices(); i++) heights[static_cast<size_t>(i)] = level->Pos(i).y;
  const float y = sea + WaterlineOffset(heights.data(), level->NVertices(), IsSmallBoat());
  // The boat is only ever lifted. With the sea at 0 and an offset of -0.88, an origin placed at -3
  // rises to -0.88, while one resting on a shallow bottom at -0.5 stays aground.
  if (!(y > p.y)) return changed;
  // The offset was worked out from heights in the model's own axes, which hold in the world only
  // for an upright boat. The tilt taken from the ground is therefore dropped and the heading kept.
  Matrix3 upright;
  upright.SetUpAndDirection(Vector3(0, 1, 0), transform.Direction());
  transform.SetOrientation(upright);
  transform.SetPosition(Vector3(p.x, y, p.z));
  return true;
}

// A missing shape or a level outside it skips the base animation as well as the muzzle flash.
void Ship::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  const LODShape* shape = GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  AnimateMachineGunFlash(*this, context, level);
  TankOrCar::Animate(context, level, engineSkinned, parent, distance2);
}

// Zone 1 reports the engine's damage. Other zones, and types whose engine hit point index is
// negative, report 0.
float Ship::HitZoneDamage(int index) const {
  const auto* type = DynCast<const TankOrCarType>(GetEntityType());
  if (index != 1 || !type || type->engineHitPoint < 0) return 0.0f;
  return GetHitPointDamage(type->engineHitPoint);
}

void Ship::EngineSoundParams(float& frequency, float& volume) const {
  if (!IsEngineOn()) {
    frequency = 1.0f;
    volume = 0.0f;
    return;
  }
  // The sides are made positive before they are averaged, so turning on the spot with 1 and -1
  // sounds like full thrust instead of cancelling out. Thrusts of 1 and -0.5 give x = 0.75, a
  // frequency of 1.23 times enginePitch and a volume of 0.875.
  const float x = (std::fabs(ThrustL()) + std::fabs(ThrustR())) * 0.5f;
  frequency = (0.7f * x + 0.5f) * enginePitch * 1.2f;
  volume = (std::fabs(x) + 1.0f) * 0.5f;
}

void Ship::WaterSoundParams(float& frequency, float& volume) const {
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  // The type's top speed is in km/h and the boat's speed in m/s, hence the 3.6. A missing type or
  // a top speed of 0 leaves r at 0, the sound of a boat at rest.
  const float vmax = type ? type->maxSpeed / 3.6f : 0.0f;
  const float r = vmax > 0.0f ? Speed().Size() / vmax : 0.0f;
  // Both values blend between rest (0.7 and 0.1) and top speed (1.3 and 1), so half speed gives
  // 1.0 and 0.55. The share r is not capped, so a faster boat goes beyond the upper ends.
  frequency = 1.3f * r + 0.7f * (1.0f - r);
  volume = 0.1f * (1.0f - r) + r;
}

// The same calls save and load. The base goes first, and the first error ends the work and is
// returned.
LSError Ship::Serialize(ParamArchive& ar) {
  if (const LSError r = TankOrCar::Serialize(ar)) return r;
  if (SkipsShipKeys(ar.GetArVersion())) return LSOK;
  // The current thrusts belong to the visual state, not to the boat, so they pass through locals
  // and are written back only on loading.
  auto* state = DynCast<ShipVisualState>(&CurrentState());
  float thrustL = state ? state->thrustL : 0.0f;
  float thrustR = state ? state->thrustR : 0.0f;
  LSError r = LSOK;
  if ((r = ar.SerializeBoolDef("pilotBrake", pilotBrake, 1, false))) return r;
  if ((r = ar.SerializeFloatDef("thrustL", thrustL, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustLWanted", thrustLWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustR", thrustR, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("thrustRWanted", thrustRWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("sink", sink, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("turnSpeedWanted", turnSpeedWanted, 1, 0.0f))) return r;
  if (ar.IsLoading()) {
    // A hand-edited archive may hold anything: the controls keep their ranges, the wreck its
    // depth.
    thrustLWanted = ShipWithin(thrustLWanted, -1.0f, 1.0f);
    thrustRWanted = ShipWithin(thrustRWanted, -1.0f, 1.0f);
    // The wanted turn speed has a narrower range than the thrusts: a stored 2 loads as 0.5, and a
    // value that is no number as 0.
    turnSpeedWanted = ShipWithin(turnSpeedWanted, -0.5f, 0.5f);
    sink = ShipWithin(sink, 0.0f, 50.0f);
    if (state) {
      state->thrustL = ShipWithin(thrustL, -1.0f, 1.0f);
      state->thrustR = ShipWithin(thrustR, -1.0f, 1.0f);
    }
  }
  return LSOK;
}

LSError ShipWithAI::Serialize(ParamArchive& ar) {
  if (const LSError r = Ship::Serialize(ar)) return r;
  // Tested again because Ship::Serialize also returns LSOK when it skips its keys, so the caller
  // cannot tell that from a full read.
  if (SkipsShipKeys(ar.GetArVersion())) return LSOK;
  LSError r = LSOK;
  if ((r = ar.SerializeVector3Def("stopPosition", stopPosition, 1, Vector3(0, 0, 0)))) return r;
  if ((r = ar.SerializeEnumDef("stopState", stopState, 1, kShipStopStateNames, StopNone))) return r;
  // A name the table lacks loads as an unknown value: the stop starts over.
  if (ar.IsLoading() && (stopState < StopNone || stopState > StopStop)) stopState = StopNone;
  return LSOK;
}

// The types returned here must be those that RegisterShipMessages registers for the same classes.
// Other classes keep the base's answer.
int ShipWithAI::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCUpdateGeneric:
      return NMTUpdateShip;
    case NMCUpdatePosition:
      return NMTUpdatePositionShip;
    default:
      return Ship::GetNetworkMessageType(messageClass);
  }
}

void ShipWithAI::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  if (messageClass != NMCUpdateGeneric) return;
  format.AddFloat("thrustLWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 0, 0.0f);
  format.AddFloat("thrustRWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 0, 0.0f);
  format.AddVector3("stopPosition", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
  format.AddInt("stopState", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
  format.AddFloat("sink", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
}

// Runs on both sides, with the direction taken from the context. The record type is checked before
// the base runs, so a mismatched message changes nothing. TMNotFound from the base is tolerated,
// and the boat's own part still follows.
int ShipWithAI::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  switch (context.GetClass()) {
    case NMCUpdateGeneric: {
      auto* update = ShipRecordOf<NetworkMessageUpdateShip>(context);
      if (!update) return TMGeneric;
      if (const int err = Ship::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      if (sending) {
        update->thrustLWanted = thrustLWanted;
        update->thrustRWanted = thrustRWanted;
        update->stopPosition = stopPosition;
        update->stopState = stopState;
        update->sink = sink;
        return TMOK;
      }
      // Values a pilot could not set are kept within the pilot's ranges; an unknown stop state
      // or a position that is no number leaves the stop as it was.
      thrustLWanted = ShipWithin(update->thrustLWanted, -1.0f, 1.0f);
      thrustRWanted = ShipWithin(update->thrustRWanted, -1.0f, 1.0f);
      const Vector3& p = update->stopPosition;
      // The position is taken whole or not at all, so a single bad coordinate cannot mix old and
      // new values.
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) stopPosition = p;
      // The range is tested on the integer before the cast, so stopState only receives one of the
      // known states.
      if (update->stopState >= StopNone && update->stopState <= StopStop) stopState = static_cast<StopState>(update->stopState);
      sink = ShipWithin(update->sink, 0.0f, 50.0f);
      return TMOK;
    }
    case NMCUpdatePosition: {
      if (!ShipRecordOf<NetworkMessageUpdatePositionShip>(context)) return TMGeneric;
      // A copy, taken before the base applies the message. Afterwards CurrentState() holds the new
      // orientation and the old one would be lost to CompensateTurrets.
      const Matrix3 before = CurrentState().Orientation();
      if (const int err = Ship::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
      CompensateTurrets(before, CurrentState().Orientation());
      return TMOK;
    }
    default:
      return Ship::TransferMsg(context);
  }
}

// Sinking raises the error of the general update by 10 per unit of depth since the last message:
// 0.5 deeper adds 5. A last message of another record type leaves the base's error unchanged.
float ShipWithAI::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Ship::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateShip*>(&lastSent)) error += 10.0f * std::fabs(m->sink - sink);
  }
  return error;
}

void RegisterShipMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  update.format = &TheShipFormats().update;
  // The new record must be the type that TransferMsg casts to and whose field offsets ShipFormats
  // bound. A different type would make those offsets point at the wrong fields.
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateShip()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateShip, update);
  UpdateMessageKind position;
  position.format = &TheShipFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionShip()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionShip, position);
}
