#pragma once

// Fireplace: a world object units light and put out. Its fire, smoke, light and sound come from
// the continuous effect set of its type's "effects" class (variables "burning" and "power");
// its own state is whether it burns. The flicker is drawn every step from the shots' world
// generator (GShotWorld().Random()). The machine that owns it decides: a request elsewhere goes
// to the owner (INetworkManager::AskForInflameFire) and shows once the owner's update (140)
// arrives.
//
// Main thread only.

#include <cstdint>

#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/armed_messages.hpp"
#include "sim/effects/effect_sets.hpp"

class NetworkObjectFinder;

constexpr int32_t NMTUpdateFireplace = 140;

// The general update of a fireplace: the fully armed entity's items, then "burning".
class NetworkMessageUpdateFireplace : public NetworkMessageUpdateVehicleAIFull {
public:
  int GetNetworkMessageType() const override { return NMTUpdateFireplace; }
  // The fully armed entity's share, and 100 when "burning" differs.
  float CalculateError(const NetworkMessage& other) const override;

  bool burning = false;
};

// The fire actions a unit may be offered at a fireplace.
enum class FireAction { kNone, kInflame, kPutDown };
// "FireInflame", "FirePutDown"; null for kNone.
const char* FireActionName(FireAction action);

class Fireplace : public EntityAIFull {
  SIM_CLASS_TOKEN(Fireplace, EntityAIFull)
  // The effect set of the type's "effects" class, variable set 6.
  explicit Fireplace(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(Fireplace)); }

  bool IsBurning() const { return burning_; }
  // Sets the state here (the owner's answer, a saved game, the owner's own request).
  void SetBurning(bool burning) { burning_ = burning; }
  // A request to light or put out the fire: the owner sets it, another machine asks the owner.
  void Inflame(bool burning);

  // The fire action the unit is offered: none without a unit, for one in a vehicle or one busy
  // for either fire action; with `strict` the unit must also be within 5 m with the fireplace in
  // front of it.
  FireAction ActionFor(const EntityAI* unit, bool strict) const;
  // Performs "FireInflame" or "FirePutDown"; false for another action name.
  bool PerformFireAction(const char* action);
  // The menu's form of the action above, and its performing; other types go to the armed
  // entity.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  void PerformAction(const Action& action, AIBrain* unit) override;

  void Simulate(float deltaT, int precision) override;
  // After the entity's keys: "burning" (default false).
  LSError Serialize(ParamArchive& ar) override;

  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  const DynamicEffects& GetEffects() const { return effects_; }

private:
  DynamicEffects effects_;
  bool burning_ = false;
};

// The update format (140) and the request to the owner (141), and their registration in the
// session's message table (idempotent).
const NetworkMessageFormatBase& FireplaceUpdateFormat();
const NetworkMessageFormatBase& AskForInflameFireFormat();
// The owner's receipt of a request: the fireplace takes the asked state when this machine owns
// it; a request for a fireplace it does not know or does not own is refused (reported, false).
bool ReceiveAskForInflameFire(NetworkMessage& message, const NetworkObjectFinder& finder);
void RegisterFireplaceMessages();
