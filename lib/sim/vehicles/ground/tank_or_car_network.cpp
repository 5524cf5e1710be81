// The ground vehicle's general update (100): the brake flag after the transport's items.

#include "net/messages/network_message_codec.hpp"
#include "sim/vehicles/ground/tank_or_car_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

void DeclareTankOrCarFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  // The item name must match the one bound in BindTankOrCarUpdateFormat. Other message classes
  // keep the transport's format unchanged.
  if (messageClass == NMCUpdateGeneric) format.AddBool("pilotBrake", NDTBool, NCTNone, false, "", 1, 100.0f);
}

void BindTankOrCarUpdateFormat(NetworkMessageFormatBase& format) {
  BindTransportUpdateFormat(format);
  format.BindItemOffset("pilotBrake", MessageFieldOffset(&NetworkMessageUpdateTankOrCar::pilotBrake));
}

int TankOrCar::GetNetworkMessageType(int messageClass) const {
  return messageClass == NMCUpdateGeneric ? NMTUpdateTankOrCar : Transport::GetNetworkMessageType(messageClass);
}

int TankOrCar::TransferMsg(MessageTransferContext& context) {
  const int r = Transport::TransferMsg(context);
  // TMNotFound from the transport part does not stop the transfer, so the brake flag is still
  // handled; any other failure is returned at once.
  if (context.GetClass() != NMCUpdateGeneric || (r != TMOK && r != TMNotFound)) return r;
  auto* update = dynamic_cast<NetworkMessageUpdateTankOrCar*>(context.GetMessage());
  // A message of another type has no field for the flag, so the transport's result stands.
  if (!update) return r;
  return context.TransferBool(update->pilotBrake, pilotBrake);
}

float TankOrCar::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Transport::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass != NMCUpdateGeneric) return error;
  // The same weight of 100 as in TankOrCarError, added to the transport's error: a transport error
  // of 5 with a changed brake gives 105.
  if (const auto* m = dynamic_cast<const NetworkMessageUpdateTankOrCar*>(&lastSent); m && m->pilotBrake != pilotBrake) {
    error += 100.0f;
  }
  return error;
}
