#pragma once

// FlagCarrier: a flag pole. It shows a flag texture of a side; a soldier of another side takes
// the flag in 2 s ("TakeFlag", "CancelTakeFlag") while it is lowered, then carries it and the
// pole shows none. The machine that owns the pole decides the owner; the others follow its
// updates (73), which are taken from that machine only.
//
// Main thread only.

#include <cstdint>

#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "net/messages/entity_message_records.hpp"
#include "sim/armed/entity_ai.hpp"

class Person;

constexpr int32_t NMTUpdateFlag = 73;

// The general update of a flag pole: the entity's items, then the owner, the soldier taking
// the flag, the texture's file name and the side.
class NetworkMessageUpdateFlag : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateFlag; }
  // The entity's share, and 100 for each of the four items that differs (the texture name
  // without regard to case).
  float CalculateError(const NetworkMessage& other) const override;

  NetworkIdField flagOwner;
  NetworkIdField flagOwnerWanted;
  RStringCT flagTexture;
  int32_t flagSide = 4;
};

// The flag actions a unit may be offered at a pole.
enum class FlagAction { kNone, kTake, kCancelTake };
// "TakeFlag", "CancelTakeFlag"; null for kNone.
const char* FlagActionName(FlagAction action);

class FlagCarrier : public EntityAIFull {
  SIM_CLASS_TOKEN(FlagCarrier, EntityAIFull)
  explicit FlagCarrier(EntityType* type);
  int GetClassSize() const override { return static_cast<int>(sizeof(FlagCarrier)); }

  Texture* GetFlagTextureInternal() const override { return texture_.GetRef(); }
  // None while a soldier owns the flag: the pole then shows no cloth.
  Texture* GetFlagTexture() const override;
  void SetFlagTexture(const char* name) override;
  void SetFlagTextureRef(Texture* texture) { texture_ = texture; }
  EntityAI* GetFlagOwner() const override;
  EntityAI* GetFlagOwnerWanted() const;
  // With an owner: the old one carries nothing any more and the soldier (may be null) owns the
  // flag at once. Without one: the soldier starts taking it.
  void SetFlagOwner(EntityAI* soldier) override;
  int GetFlagSide() const override { return flagSide_; }
  void SetFlagSide(int side) override { flagSide_ = side; }
  // Stops a take in progress (nothing once owned).
  void CancelTakeFlag() override;
  float GetTakeProgress() const { return takeProgress_; }
  Time GetTakeStart() const { return takeStart_; }

  // The action the unit is offered: only while the pole shows a texture nobody owns, for a unit
  // on foot carrying no flag; "CancelTakeFlag" to the soldier taking it, "TakeFlag" to an enemy
  // of the flag's side within the type's action reach (at most 40 m) while nobody takes it.
  FlagAction ActionFor(const EntityAI* unit) const;
  // Performs the action for the unit's soldier; false for another action name.
  bool PerformFlagAction(const char* action, EntityAI* unit);
  // The menu's form of the action above, and its performing; other types go to the armed
  // entity.
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  void PerformAction(const Action& action, AIBrain* unit) override;

  // The entity's step, the pole's own cloth, then the take: progress at the type's speed, and
  // ownership at 1 on the owning machine.
  void Simulate(float deltaT, int precision) override;
  // After the entity's keys: "flagOwner", "flagOwnerWanted", "flagTexture" (file name, empty
  // for none) and "flagSide" (default 4).
  LSError Serialize(ParamArchive& ar) override;

  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  // How received updates find the soldiers they name (the session installs one; without it the
  // names resolve to nobody), and the network id of an object for sending.
  using ObjectResolver = Entity* (*)(const NetworkIdField& id);
  static void SetObjectResolver(ObjectResolver resolver);

private:
  // Tells the soldier, on his machine, which pole's flag he carries (null: none).
  void TellCarrier(EntityAI* soldier, EntityAI* carrier);
  void SetWanted(EntityAI* soldier);

  Ref<Texture> texture_;
  int flagSide_ = 4;
  SoftLink<Object> flagOwner_;
  SoftLink<Object> flagOwnerWanted_;
  Time takeStart_;
  float takeProgress_ = 0.0f;
};

class FlagCarrierType : public EntityAIType {
  SIM_CLASS_TOKEN(FlagCarrierType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  Object* CreateEntity(int creationFlag) override;
  int TypeSize() const override { return static_cast<int>(sizeof(FlagCarrierType)); }
  // "flag" (any case): the carrier's take progress; other names as any armed type.
  AnimationSource* CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) override;

  // Take progress per second.
  float takeSpeed = 0.5f;
};

// The update format (73) and its registration in the session's message table (idempotent).
const NetworkMessageFormatBase& FlagUpdateFormat();
void RegisterFlagMessages();
