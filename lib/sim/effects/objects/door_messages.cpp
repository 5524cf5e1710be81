/*
 * Gives the door its own network records for the general and position updates, and the steps that
 * move and stop it. GetNetworkMessageType names the record kind for a message class, and
 * RegisterDoorMessages ties the same kinds to a format and a record factory, so both must keep the
 * same pairing. The formats are built once on first use and shared from then on. The simulation
 * steps extend those of Transport.
 */
#include "sim/effects/objects/door_messages.hpp"

#include "sim/effects/effect_kinds.hpp"

#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"

// The type test must come before the static_cast; a record of another kind counts as no error. A
// changed side outweighs ordinary animation changes: with an array difference of 0.5 it gives
// 10005.
float NetworkMessageUpdateDoor::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateDoor) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateDoor&>(other);
  const float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  return error + 10.0f * ArrayDifference(animations, o.animations);
}

// Two axes are enough to compare a rotation, as they determine the third. A door moved by 3 with
// the same axes but another prec gives 13.
float NetworkMessageUpdatePositionDoor::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdatePositionDoor) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdatePositionDoor&>(other);
  float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                orientation.Direction().Distance(o.orientation.Direction());
  if (prec != o.prec) error += 10.0f;
  return error;
}

const NetworkMessageFormatBase& DoorUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdateGeneric, f);
    // The items must be declared before they are bound to the record's fields.
    Entity::BindUpdateFormat(f);
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& DoorPositionFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdatePosition, f);
    Entity::BindPositionFormat(f);
    return f;
  }();
  return format;
}

void RegisterDoorMessages() {
  UpdateMessageKind update;
  // The table is given a pointer, which stays valid because the format is a function-local static.
  update.format = &DoorUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateDoor()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateDoor, update);
  UpdateMessageKind position;
  position.format = &DoorPositionFormat();
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionDoor()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionDoor, position);
}

void DoorType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  EntityType::Load(cls, shapeName);
  SetAnimatedMode(2);
}

Door::Door(EntityType* type, int flag) : Transport(type) {
  SetSimulationPrecisions(0.5f, 0.5f);
  RandomizeSimulationTime();
  SetInterpolationTimes(0.5f, 0.5f);
}

void Door::Simulate(float deltaT, int precision) {
  // Both flags are cleared before the base step, so that it never starts from a door marked dead
  // or overturned.
  SetIsDead(false);
  SetUpsideDown(false);
  Transport::Simulate(deltaT, precision);
  if (!keepMoving_) UpdateStop(deltaT);
  UpdateFlag(deltaT, precision);
}

void Door::SimulateAI(float deltaT, int precision) {
  Transport::SimulateAI(deltaT, precision);
  AIBrain* unit = DriverBrain();
  // Only the machine that owns the door halts it, and only while its driver plans to stop. The
  // speed is zeroed before the stop is reported.
  if (!unit || !IsLocal() || unit->GetPlanningState() != AIBrain::kPlanStopping) return;
  SetSpeed(Vector3(0, 0, 0));
  GSoldierAI().OnVehicleStopped(*unit);
}

int Door::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateDoor;
  if (messageClass == NMCUpdatePosition) return NMTUpdatePositionDoor;
  return Transport::GetNetworkMessageType(messageClass);
}
