#pragma once

// The contents classes of the client's requests to the owners of objects: each names its objects
// by link and moves them, with its plain values, into the record of its type (a linked object
// without a network id goes as the null id, with its line). Sending only: a request that arrives
// is read by the library that applies it.
//
// Main thread only.

#include <cstdint>

#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "net/messages/game_message_records.hpp"
#include "session/network_component.hpp"

class Object;

// A total damage (25) or a largest hit-zone damage (257) for the owner of `who` to set.
class AskForSetDamageMessage final : public NetworkMessageContents {
public:
  explicit AskForSetDamageMessage(int32_t type = NMTAskForSetDamage) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }
  int TransferMsg(MessageTransferContext& context) override;

  Object* who = nullptr;
  float dammage = 0.0f;

private:
  int32_t type_;
};

// A dead body for its owner to hide (117), and an entity for its owner to delete (132).
class AskForHideBodyMessage final : public NetworkMessageContents {
public:
  int GetNetworkMessageType() const override { return NMTAskForHideBody; }
  int TransferMsg(MessageTransferContext& context) override;

  Object* vehicle = nullptr;
};
class AskForDeleteVehicleMessage final : public NetworkMessageContents {
public:
  int GetNetworkMessageType() const override { return NMTAskForDeleteVehicle; }
  int TransferMsg(MessageTransferContext& context) override;

  Object* vehicle = nullptr;
};

// An impulse for the owner of `vehicle` to apply (32).
class AskForAddImpulseMessage final : public NetworkMessageContents {
public:
  int GetNetworkMessageType() const override { return NMTAskForAddImpulse; }
  int TransferMsg(MessageTransferContext& context) override;

  Object* vehicle = nullptr;
  Vector3 force{0.0f, 0.0f, 0.0f};
  Vector3 torque{0.0f, 0.0f, 0.0f};
};

// A place for the owner of `vehicle` to move it to (34): the transform's position and
// orientation.
class AskForMoveMatrixMessage final : public NetworkMessageContents {
public:
  int GetNetworkMessageType() const override { return NMTAskForMoveMatrix; }
  int TransferMsg(MessageTransferContext& context) override;

  Object* vehicle = nullptr;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  Matrix3 orient = M3Identity;
};
