// The creation messages of a destruction as another machine sends them: the driver (78) and the
// destruction effects (187), and the server's notice of a destroyed landscape object (204), which
// a machine without a landscape must refuse whatever it names. Arbitrary bytes are read through the session's codec; a message that
// reads is built as a receiving machine builds it, on an object with one effect of every kind
// (or none), and stepped until it ends (bounded). It must then write its own creation message,
// which reads back as the same kind. NaN, infinite or huge values must make an entity that ends,
// never a crash or an endless loop.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/effects/destruction/destruction_effects.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// A destroyed object whose type lists one effect of each kind.
class DescribedObject : public Object {
public:
  explicit DescribedObject(LODShape* shape) : Object(shape, 1, ObjectId(), true) {
    const char* kinds[] = {"light", "particles", "sound", "destroy", "ruin", "damageAround", "unknown"};
    for (const char* kind : kinds) {
      DestructionEffectRecord r;
      r.simulation = kind;
      r.type = kind;
      r.intensity = 1.0f;
      r.interval = 1.0f;
      r.lifeTime = 1.0f;
      records_.Add(r);
    }
  }
  const AutoArray<DestructionEffectRecord>* GetDestructionEffectsDescription() const override { return &records_; }

private:
  AutoArray<DestructionEffectRecord> records_;
};

template <class Message>
void CheckRewritten(Entity& entity, int type) {
  Ref<Message> sent(new Message());
  MessageTransferContext sending(sent.GetRef(), NMCCreate, true);
  if (entity.TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != type) std::abort();
}

// The notice comes from the server of the session.
class FromTheServer : public NetworkObjectFinder {
public:
  Entity* FindObject(const NetworkId&) const override { return nullptr; }
  bool SenderIsServer() const override { return true; }
};

void StepUntilGone(Entity& entity) {
  for (int step = 0; step < 400 && !entity.IsDeleted(); ++step) entity.Simulate(0.5f, step % 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  RegisterEffectsEntityKinds();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  if (message->GetNetworkMessageType() == NMTStaticObjectDestructed) {
    if (ReceiveStaticObjectDestructed(*message, FromTheServer())) std::abort();
    return 0;
  }
  Ref<LODShape> shape(new LODShape("house.p3d", 1000.0f, "building", 5.0f));
  Ref<Object> object(new DescribedObject(shape));
  if (message->GetNetworkMessageType() == NMTCreateObjectDestructed) {
    const auto& create = static_cast<const NetworkMessageCreateObjectDestructed&>(*message);
    Ref<ObjectDestructed> driver =
        CreateObjectDestructedFromMessage(create, create.destroy.id != 0 ? object.GetRef() : nullptr);
    if (driver) {
      CheckRewritten<NetworkMessageCreateObjectDestructed>(*driver, NMTCreateObjectDestructed);
      StepUntilGone(*driver);
    }
  } else if (message->GetNetworkMessageType() == NMTCreateDestructionEffects) {
    const auto& create = static_cast<const NetworkMessageCreateDestructionEffects&>(*message);
    Ref<DestructionEffects> effects =
        CreateDestructionEffectsFromMessage(create, create.object.id != 0 ? object.GetRef() : nullptr, nullptr);
    if (effects) {
      CheckRewritten<NetworkMessageCreateDestructionEffects>(*effects, NMTCreateDestructionEffects);
      StepUntilGone(*effects);
      effects->FinishNow();
      effects->RemoveRuins();
    }
  }
  GDamageServices().ReleaseHeld();
  return 0;
}
