// Reads arbitrary bytes as a received trigger creation message (71) in the session's byte form
// (message type and time, the entity creation items, then the trigger's area, rules, timeouts,
// action, attachments, texts, statements, synchronisation ids and the nested effects message
// 178), its update (72,
// applied to a trigger) or a radio activation (130). A creation that decodes makes the client's copy of the trigger (its
// statements compiled, its ids registered), whose area is then tested; an activation is applied
// to a radio trigger of the server's (found by any id the bytes name), as sent by the server and
// as sent by a client. Huge counts, NaN or infinite values, unknown enum values, bad
// synchronisation ids, statements that do not compile and ids of no trigger must be refused or
// held, never crash.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "entity/network/replication_services.hpp"
#include "fuzz/support/config_text.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "sim/effects/triggers/detector_messages.hpp"

namespace {

// The client's world: it makes a trigger of the stock trigger type and lists what it makes.
class TriggerWorld : public ReplicationServices {
public:
  Entity* CreateNonAIVehicleWithID(const char* type, const char* shape) override {
    return std::strcmp(type, "EmptyDetector") == 0 ? new Detector() : nullptr;
  }
  bool AddByListType(Entity* entity, int listType) override { return listType >= 0 && listType <= 6; }
};

// The machines around a received activation: one trigger, known by every id.
class OneTriggerFinder : public NetworkObjectFinder {
public:
  OneTriggerFinder(Entity* trigger, bool senderIsServer) : trigger_(trigger), senderIsServer_(senderIsServer) {}
  Entity* FindObject(const NetworkId& id) const override { return id.id == 1 ? trigger_ : nullptr; }
  int SenderCreator() const override { return 2; }
  bool SenderIsServer() const override { return senderIsServer_; }
  bool ReceiverIsServer() const override { return !senderIsServer_; }

private:
  Entity* trigger_;
  bool senderIsServer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceFrameFunctions();
  static const bool registered = (RegisterEffectsEntityKinds(), true);
  (void)registered;
  static TriggerWorld world;
  ReplicationServices* previous = SetReplicationServices(&world);
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (auto* create = dynamic_cast<NetworkMessageCreateDetector*>(message.GetRef())) {
    Ref<Detector> trigger = CreateDetectorFromMessage(*create);
    if (trigger) {
      const Vector3 c = trigger->Position();
      for (float d : {0.0f, 1.0f, 10.0f, 100.0f}) {
        (void)trigger->IsInside(c + Vector3(d, 0.0f, d));
      }
    }
  }
  if (auto* update = dynamic_cast<NetworkMessageUpdateDetector*>(message.GetRef())) {
    Ref<Detector> copy(new Detector());
    MessageTransferContext context(update, NMCUpdateGeneric, false);
    (void)copy->TransferMsg(context);
  }
  if (message && message->GetNetworkMessageType() == NMTDetectorActivation) {
    Ref<Detector> radio(new Detector());
    radio->SetActivation(ASAAlpha, ASATPresent, false);
    for (bool fromServer : {true, false}) (void)ReceiveDetectorActivation(*message, OneTriggerFinder(radio, fromServer));
  }
  GAIModuleTables().Clear();
  SetReplicationServices(previous);
  return 0;
}
