#pragma once

// The message records of entities: creation (68), general update (69), position update (70)
// and damage update (225), the creation of a dynamic sound source (186), each with the fields of its items in declaration order after the
// shared items of its base record, and the error of a record against another of its kind.
//
// Header-only, like the object records it extends (network_message_format.hpp).

#include <cmath>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/network_message_format.hpp"

constexpr int32_t NMTCreateVehicle = 68;
constexpr int32_t NMTUpdateVehicle = 69;
constexpr int32_t NMTUpdatePositionVehicle = 70;
constexpr int32_t NMTUpdateDamageVehicle = 225;
constexpr int32_t NMTCreateDynSoundSource = 186;
constexpr int32_t NMTDetectorActivation = 130;
constexpr int32_t NMTAskForDeleteVehicle = 132;
constexpr int32_t NMTAskForInflameFire = 141;
constexpr int32_t NMTIncomingMissile = 143;
constexpr int32_t NMTLaunchedCounterMeasures = 144;
constexpr int32_t NMTWeaponLocked = 145;
constexpr int32_t NMTStaticObjectDestructed = 204;

// |length a - length b| + the sum over the common indices of |a[i] - b[i]|.
inline float ArrayDifference(const AutoArray<float>& a, const AutoArray<float>& b) {
  const int common = a.Size() < b.Size() ? a.Size() : b.Size();
  float sum = std::fabs(static_cast<float>(a.Size() - b.Size()));
  for (int i = 0; i < common; i++) sum += std::fabs(a[i] - b[i]);
  return sum;
}

class NetworkMessageCreateVehicle : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateVehicle; }

  int32_t list = 0;
  RStringCT type;
  RStringCT shape;
  Vector3 position{0.0f, 0.0f, 0.0f};
  Matrix3 orientation = M3Identity;
  RStringCT name;
  int32_t idVehicle = -1;
  NetworkIdField hierParent;
};

// The creation of a dynamic sound source: the entity's creation items, then the name of the
// sound it plays ("soundName", empty for none).
class NetworkMessageCreateDynSoundSource : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateDynSoundSource; }

  RStringCT soundName;
};

class NetworkMessageUpdateVehicle : public NetworkMessageUpdateObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateVehicle; }
  // 10000 when the side differs, 10 per unit of animation-phase difference.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateVehicle) return 0.0f;
    return VehicleError(static_cast<const NetworkMessageUpdateVehicle&>(other));
  }
  // That error against the entity part of any general update.
  float VehicleError(const NetworkMessageUpdateVehicle& o) const {
    float error = 0.0f;
    if (targetSide != o.targetSide) error += 10000.0f;
    return error + 10.0f * ArrayDifference(animations, o.animations);
  }

  int32_t targetSide = 1;
  AutoArray<float> animations;
};

class NetworkMessageUpdatePositionVehicle : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionVehicle; }
  // The distance of the positions and of the up and direction axes, 10 when "prec" differs.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdatePositionVehicle) return 0.0f;
    return PositionError(static_cast<const NetworkMessageUpdatePositionVehicle&>(other));
  }
  // That error against the position part of any position message.
  float PositionError(const NetworkMessageUpdatePositionVehicle& o) const {
    float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                  orientation.Direction().Distance(o.orientation.Direction());
    if (prec != o.prec) error += 10.0f;
    return error;
  }
  // The error the speeds make over dt seconds.
  float CalculateErrorAt(const NetworkMessage& other, float dt) const {
    if (other.GetNetworkMessageType() != NMTUpdatePositionVehicle) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdatePositionVehicle&>(other);
    return dt * speed.Distance(o.speed) + dt * angVelocity.Distance(o.angVelocity);
  }

  Vector3 position{0.0f, 0.0f, 0.0f};
  Matrix3 orientation = M3Identity;
  Vector3 speed{0.0f, 0.0f, 0.0f};
  Vector3 angVelocity{0.0f, 0.0f, 0.0f};
  int32_t prec = 4;
};

class NetworkMessageUpdateDamageVehicle : public NetworkMessageUpdateDamageObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateDamageVehicle; }
  // The object's damage error and 10000 per unit of hit-point difference.
  float CalculateError(const NetworkMessage& other) const override {
    if (other.GetNetworkMessageType() != NMTUpdateDamageVehicle) return 0.0f;
    const auto& o = static_cast<const NetworkMessageUpdateDamageVehicle&>(other);
    float error = std::fabs(dammage - o.dammage) * 100.0f;
    if (isDestroyed != o.isDestroyed) error += 10000.0f;
    return error + 10000.0f * ArrayDifference(hit, o.hit);
  }

  AutoArray<float> hit;
};

// A trigger's radio activation, told to the other machines of the session: the trigger
// ("detector") and "active", which the receipt does not read.
class NetworkMessageDetectorActivation : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTDetectorActivation; }

  NetworkIdField detector;
  bool active = true;
};

// A request to the machine that owns a fireplace ("fireplace") to light it or put it out
// ("fire").
class NetworkMessageAskForInflameFire : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTAskForInflameFire; }

  NetworkIdField fireplace;
  bool fire = false;
};

// A request to the machine that owns an entity ("vehicle") to remove it from its world.
class NetworkMessageAskForDeleteVehicle : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTAskForDeleteVehicle; }

  NetworkIdField vehicle;
};

// Countermeasures launched against an object another machine owns: the countermeasure ("cm",
// none when it is not on the network), the missile or the locking entity it is tested against
// ("testedSystem") and how many were launched ("count").
class NetworkMessageLaunchedCounterMeasures : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTLaunchedCounterMeasures; }

  NetworkIdField cm;
  NetworkIdField testedSystem;
  int32_t count = 1;
};

// A missile ("shot") launched by "owner" at "target", told to the other machines: the target's
// owner lists it among the missiles coming at it.
class NetworkMessageIncomingMissile : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTIncomingMissile; }

  NetworkIdField target;
  NetworkIdField shot;
  NetworkIdField owner;
};

// The person "gunner" gained ("locked") or lost a weapon lock on "target", an entity another
// machine owns.
class NetworkMessageWeaponLocked : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTWeaponLocked; }

  NetworkIdField target;
  NetworkIdField gunner;
  bool locked = false;
};

// A static object of the landscape was destroyed: the object ("object", creator 1 and its
// landscape id), "now" and "immediate", with which the receiving machine shows the final state
// of its destruction at once.
class NetworkMessageStaticObjectDestructed : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTStaticObjectDestructed; }

  NetworkIdField object;
  bool now = false;
  bool immediate = true;
};
