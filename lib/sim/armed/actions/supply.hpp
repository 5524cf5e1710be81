#pragma once

// Supply: what an armed entity carries for others (fuel, repair and ammunition points). Made with
// the entity when its type carries supplies (EntityAIType::IsSupplier); filled with the type's
// amounts when asked.
//
// The supplier serves one entity at a time with one action ("Supplying" and its action), step
// by step: repair takes at most 0.1 x the served entity's cost a second, refuelling at most 0.1
// x its fuel capacity a second. A reservation ("Alloc") lapses when the reserved entity is more
// than 30 m away (a player's) or 100 m (anyone else's). Serving the player's vehicle plays the
// cut-scene title of the kind served.
// Units that the AI sends to the supplier wait in its queue (not saved: the command machines
// that queued them queue them again).
//
// Main thread only.

#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/object.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/armed/actions/ui_actions.hpp"

class AIBrain;
class EntityAI;
class EntityAIFull;
class EntityAIType;
class ParamEntry;
class WeaponType;

// Message 150: a supplier's amounts and reservation, nested in its entity's update.
constexpr int32_t NMTUpdateSupply = 150;
class NetworkMessageUpdateSupply : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTUpdateSupply; }
  // 100 when "alloc" differs, plus 0.001 x the summed differences of the three amounts.
  float CalculateError(const NetworkMessage& other) const override;

  float fuelCargo = 0.0f;
  float repairCargo = 0.0f;
  float ammoCargo = 0.0f;
  NetworkIdField alloc;
};

// What plays a supplier's cut-scene titles for the player: the world installs one; without one
// no title plays.
class CutSceneTitlePlayer {
public:
  virtual ~CutSceneTitlePlayer() = default;
  // Titles play only while a player camera object exists.
  virtual bool HasCameraObject() const = 0;
  // Shows the title of the effect type (a title effect name such as "PLAIN DOWN") with the
  // text, and plays the sound (a sound entry; none when empty) at the camera object.
  virtual void Show(const RStringCT& titleType, const RStringCT& title, const ParamEntry* sound) = 0;
  // Keeps the title and sound that play on.
  virtual void Refresh() = 0;
  // Lets the title and sound that play fade out.
  virtual void FadeOut() = 0;
};
// Installs the player (null: none); the previous one.
CutSceneTitlePlayer* SetCutSceneTitlePlayer(CutSceneTitlePlayer* player);
CutSceneTitlePlayer* GetCutSceneTitlePlayer();

class Supply : public RefCount {
public:
  Supply(const EntityAIType& type, bool fill);
  ~Supply() override;

  float fuel = 0.0f;
  float repair = 0.0f;
  float ammo = 0.0f;
  // Set in a step in which the player's vehicle was refuelled by itself.
  bool wasSupplyingPlayer = false;

  static constexpr float kRepairRate = 0.1f;
  static constexpr float kRefuelRate = 0.1f;
  static constexpr float kRearmRate = 0.05f;
  static constexpr float kPlayerReserveDistance = 30.0f;
  static constexpr float kReserveDistance = 100.0f;
  static constexpr float kLeaveSpeed = 2.0f;
  // An engineer's repair leaves no hit point worse than this.
  static constexpr float kRepairVehicleLimit = 0.6f;
  static constexpr float kRepairResidue = 1e-5f;

  // The entity served now and the action being carried out (none when idle).
  EntityAI* GetSupplying() const;
  const Action* GetAction() const { return action_.GetRef(); }
  void SetSupplying(EntityAI* target, Action* action);
  // The entity the supplier is reserved for (none: anyone).
  EntityAI* GetReserved() const;
  void Reserve(EntityAI* entity) { alloc_ = AsObject(entity); }
  // The queue of units waiting to be served: a unit is added only while the supplier's
  // commander lives, once; removing a unit ends the service of its vehicle, and removing the
  // unit of the reserved vehicle gives the reservation back.
  void AddWaiting(EntityAI& supplier, AIBrain* unit);
  void RemoveWaiting(AIBrain* unit);
  int WaitingCount() const;
  AIBrain* GetWaiting(int i) const;
  // Whether the unit's entity is near enough to be served: not the supplier itself, and, with
  // `checkDistance`, within 40 m of the supply point and no farther than 1.2 x its radius +
  // the type's supplyRadius + 1.
  static bool IsInRange(const EntityAI& supplier, const EntityAI& unit, bool checkDistance);
  // Whether the entity stands within that reach widened by `slack` metres.
  static bool IsWithinReach(const EntityAI& supplier, const Entity& unit, float slack);
  // The priority of a take action: by the slot kind of the weapon (for a magazine, the taker's
  // weapon that takes it: 0.002 primary, 0.003 secondary, 0.001 hand gun) plus 0.00001 times
  // the item's value held to 0..99.
  static float TakePriority(const WeaponType* weapon, float value);
  // The supplier's world supply point.
  static Vector3 SupplyPoint(const EntityAI& supplier);
  // Appends Repair, Refuel and Rearm for the unit's vehicle when it is in range, the cargo is
  // not empty and the vehicle needs it (a soldier on foot is rearmed from the magazine cargo);
  // Heal for a soldier on foot who needs it at a medic that is no soldier on foot himself;
  // "Gear" ("OpenBag" for a backpack) to open the cargo of a container that is no soldier, for a
  // soldier on foot or (not for a bag, and out of the action window) one in the supplier's
  // cargo; and, for a soldier on foot, the take action when exactly one item of the cargo is
  // his to take.
  void GetActions(EntityAI& supplier, AIBrain* unit, UIActions& actions, bool checkDistance);
  // One step of dt seconds of the current action. Rearming takes at most 0.05 x the served
  // vehicle's full ammunition cost a second; a soldier takes, in cargo order, every magazine his
  // weapons take while he has room. Take, put and drop actions (weapons, magazines, the
  // soldier's bag) hand one item over and end.
  void Simulate(EntityAI& supplier, float dt);
  // The hand-over between the supplier's cargo and a soldier. Taking a weapon first puts what
  // the soldier must give up for it into the cargo, then takes the weapon and its magazines
  // while they fit; taking a magazine takes the fullest of the type. Putting a weapon down
  // also gives back the magazines no weapon left takes; putting a magazine down gives the
  // emptiest one no slot holds (else the emptiest). Empty magazines are not kept. With
  // `fromBackpack` the item comes from the cargo of the bag the soldier carries instead: the
  // weapon alone, or the bag's fullest magazine of the type.
  static void RearmSoldier(EntityAI& supplier, EntityAIFull& soldier);
  static void TakeWeapon(EntityAI& supplier, EntityAIFull& soldier, const char* name);
  static void TakeMagazine(EntityAI& supplier, EntityAIFull& soldier, const char* name);
  static void PutWeapon(EntityAI& supplier, EntityAIFull& soldier, const char* name, bool fromBackpack = false);
  static void PutMagazine(EntityAI& supplier, EntityAIFull& soldier, const char* name, bool fromBackpack = false);

  // The items of message 150 in their order ("fuelCargo", "repairCargo", "ammoCargo" floats,
  // "alloc" a network id) and their fields.
  static void DeclareFormat(NetworkMessageFormatBase& format);
  static void BindFormat(NetworkMessageFormatBase& format);
  static const NetworkMessageFormatBase& MessageFormat();
  // Sending fills the record; receiving takes the amounts and the reservation (an entity the
  // resolver does not know reserves for nobody; without a resolver installed, the session's
  // network manager finds it). A reserved entity without
  // a network id is reported ("Ref to nonnetwork object %s") and sent as none.
  int TransferMsg(MessageTransferContext& context);
  // The supply against the last message sent, weighed as the message's own error.
  float CalculateError(const NetworkMessage& lastSent) const;
  using ObjectResolver = Object* (*)(const NetworkIdField& id);
  static ObjectResolver SetObjectResolver(ObjectResolver resolver);

  // The saved form (the class "Supply" of its entity): "fuelCargo", "repairCargo", "ammoCargo";
  // the owner's "WeaponCargo" (class names, one per weapon) and "MagazineCargo" (one class per
  // magazine); the served and reserved entities as classes "Supplying" and "Alloc" holding the
  // object's id ("oid": negative for a landscape object, positive for a world one; an id that
  // names nothing loads as none). Loading replaces the owner's weapon and magazine cargo.
  LSError Serialize(ParamArchive& ar, EntityAI& owner);
  // The waiting units as the link array `name` (links resolve in the second loading pass; units
  // gone since are left out).
  LSError SerializeWaiting(ParamArchive& ar, const char* name);

  // The "CfgCutScenes" title of the kind served to the player ("Repair", "Refuel", "Rearm"; null
  // or empty: none): the same one again is refreshed, none lets the playing one fade out,
  // another is shown from its "titleType", "title" and "sound". Only while a player camera
  // object exists.
  void PlayCutSceneTitle(const char* name);
  const RStringCT& GetCutSceneTitle() const { return cutSceneTitle_; }

private:
  // One step of repair, refuel or rearm of the entity at this supplier's rates; false when
  // there is nothing to do.
  bool RepairStep(EntityAI& served, float dt);
  bool RefuelStep(EntityAI& served, float dt);
  bool RearmStep(EntityAIFull& served, float dt);
  // With nobody served: the player's vehicle standing still (below 0.1 m/s) in range.
  void ServePlayer(EntityAI& supplier, float dt);
  static Object* AsObject(EntityAI* entity);
  void EndService();
  RStringCT cutSceneTitle_;
  SoftLink<Object> supplying_;
  SoftLink<Object> alloc_;
  Ref<Action> action_;
  std::vector<LLink<AIBrain>> waiting_;
};
