// The missile launch (143) and weapon lock (145) warnings: they are received when both objects
// are named (an entity without a commander in a vehicle lists no locker), refused otherwise.
// The countermeasure launch (144) and the deletion request (132) as another machine sends them:
// arbitrary bytes are read through the session's codec; a launch that reads is handed to the
// owner's receipt with a missile that would lose its lock to any countermeasure ("cmImmunity" 0)
// and with an armed entity that locks. A missile or entity this machine does not own, or one the
// message does not name, must keep its lock; the message must write back to the same bytes'
// values. A deletion request deletes only an entity it names that this machine owns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/effects/shots/shot_world.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzShotWorld : public ShotWorld {
public:
  RandomGenerator& Random() const override { return random; }
  mutable RandomGenerator random{144};
};

// Names the one object for the ids of odd number, nothing for the others.
class OneObject : public NetworkObjectFinder {
public:
  explicit OneObject(Entity& object) : object_(object) {}
  Entity* FindObject(const NetworkId& id) const override { return (id.id & 1) != 0 ? &object_ : nullptr; }

private:
  Entity& object_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static FuzzShotWorld world;
  static const bool registered = [] {
    RegisterShotMessages();
    SetShotWorld(&world);
    return true;
  }();
  (void)registered;
  static Ref<AmmoType> ammo = [] {
    Ref<AmmoType> a = new AmmoType("M_Fuzz");
    a->maxControlRange = 5000;
    a->cmImmunity = 0;
    a->irLock = true;
    return a;
  }();
  static Ref<EntityAIType> targetType = [] {
    Ref<EntityAIType> t = new EntityAIType("T_Fuzz");
    t->irTarget = true;
    return t;
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (message && message->GetNetworkMessageType() == NMTAskForDeleteVehicle) {
    const bool named = (static_cast<const NetworkMessageAskForDeleteVehicle&>(*message).vehicle.id & 1) != 0;
    for (const bool owned : {false, true}) {
      Ref<EntityAI> entity = new EntityAI(targetType.GetRef());
      entity->SetLocal(owned);
      if (ReceiveAskForDeleteVehicle(*message, OneObject(*entity)) != (owned && named)) std::abort();
      if (entity->IsDeleted() != (owned && named)) std::abort();
    }
    return 0;
  }
  if (message && message->GetNetworkMessageType() == NMTIncomingMissile) {
    const auto& m = static_cast<const NetworkMessageIncomingMissile&>(*message);
    const bool named = (m.target.id & 1) != 0 && (m.shot.id & 1) != 0;
    Ref<EntityAI> entity = new EntityAI(targetType.GetRef());
    if (ReceiveIncomingMissile(*message, OneObject(*entity)) != named) std::abort();
    return 0;
  }
  if (message && message->GetNetworkMessageType() == NMTWeaponLocked) {
    const auto& m = static_cast<const NetworkMessageWeaponLocked&>(*message);
    const bool named = (m.target.id & 1) != 0 && (m.gunner.id & 1) != 0;
    Ref<EntityAI> entity = new EntityAI(targetType.GetRef());
    if (ReceiveWeaponLocked(*message, OneObject(*entity)) != named) std::abort();
    if (!entity->LockedBy().empty()) std::abort();
    return 0;
  }
  if (!message || message->GetNetworkMessageType() != NMTLaunchedCounterMeasures) return 0;
  const auto& launch = static_cast<const NetworkMessageLaunchedCounterMeasures&>(*message);
  const bool named = (launch.testedSystem.id & 1) != 0;
  Ref<EntityAI> target = new EntityAI(targetType.GetRef());
  for (const bool owned : {false, true}) {
    Ref<Missile> missile = new Missile(ammo.GetRef(), nullptr, target.GetRef());
    missile->SetLocal(owned);
    const bool applied = ReceiveLaunchedCounterMeasures(*message, OneObject(*missile));
    if (applied != (owned && named)) std::abort();
    if (!applied && missile->Lock() != MissileLocked) std::abort();

    Ref<EntityAIFull> locker = new EntityAIFull(nullptr);
    locker->SetLocal(owned);
    if (ReceiveLaunchedCounterMeasures(*message, OneObject(*locker)) != (owned && named)) std::abort();
  }

  const std::vector<uint8_t> bytes = EncodeEntityMessage(*message);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != NMTLaunchedCounterMeasures) std::abort();
  const auto& again = static_cast<const NetworkMessageLaunchedCounterMeasures&>(*back);
  if (!(again.cm == launch.cm) || !(again.testedSystem == launch.testedSystem) || again.count != launch.count) {
    std::abort();
  }
  return 0;
}
