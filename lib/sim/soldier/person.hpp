#pragma once

// Person: an entity a unit (AIBrain) lives in, soldier or civilian. Least form: the entity with
// the link to its brain, which the world's player and mission-end code reads. The soldiers
// subsystem grows it into the person with moves, weapons and head.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "net/messages/entity_message_records.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/sounds/lip_sync.hpp"
#include "sim/radio/conversation.hpp"
#include "sim/soldier/face/person_identity.hpp"

class IPostponedEvent;
struct UIAction;
class Texture;

// Name, face, glasses, voice, experience and rank of a person's unit, and the squad of the
// player who controls it (the squad part is not saved).
struct AIUnitInfo : SerializeClass {
  AIUnitInfo();
  ~AIUnitInfo() override;
  RStringCT name, face, glasses, speaker;
  float pitch = 0.0f;
  float experience = 0.0f;
  float initialExperience = 0.0f;
  int32_t rank = 0;
  RStringCT squadPicturePath;
  Ref<Texture> squadPicture;
  RStringCT squadTitle;

  // "name", "experience", "rank", "face", "glasses", "speaker", "pitch", from version 1.
  LSError Serialize(ParamArchive& ar) override;
};

// The squad picture of a network player as a path below the local data folder: "\squads\"
// + nick + "\" + picture. Both names come from another machine: a name with a separator, a
// drive, "." or ".." gives an empty path and one report line.
RStringCT SquadPicturePath(const char* squadNick, const char* pictureName);

// What the session knows of a human player: the identity he chose and his squad (nick,
// picture name and title, all as his machine sent them).
struct PlayerIdentityRecord {
  RStringCT name, face, glasses, voiceType;
  float pitch = 1.0f;
  bool hasSquad = false;
  RStringCT squadNick, squadPicture, squadTitle;
  // The unique id text the player's identity carries.
  RStringCT uid;
};
// The session's records of its players: the record of a player id, null when it knows none.
class PlayerRecords {
public:
  virtual ~PlayerRecords() = default;
  virtual const PlayerIdentityRecord* FindPlayerRecord(int player) const = 0;
  // The id of the player at this machine (1, no player, without a session).
  virtual int LocalPlayerId() const { return 1; }
};
// Installs the records persons read their players' identities from (null: none, as without a
// session); the previous ones.
PlayerRecords* SetPlayerRecords(PlayerRecords* records);
// The id of the player at this machine, from the installed records (1 without them).
int LocalPlayerId();
// The installed records' entry of a player id; null without records or such a player.
const PlayerIdentityRecord* FindPlayerRecord(int player);

constexpr int32_t NMTUpdateVehicleBrain = 96;

// The general update of a person: the entity's items, then "remotePlayer" (four bytes,
// default 1).
class NetworkMessageUpdateVehicleBrain : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateVehicleBrain; }
  // The entity's share, and 1e10 when the remote player differs: a change goes out at once.
  float CalculateError(const NetworkMessage& other) const override;
  // That error against the brain part of any brain update.
  float BrainError(const NetworkMessageUpdateVehicleBrain& other) const;

  int32_t remotePlayer = 1;
};
// The format of the person's update, and its registration with the message catalogue.
const NetworkMessageFormatBase& PersonUpdateFormat();
void RegisterPersonMessages();

// The bytes of a person's brain update: the remote player who controls it (1 for none).
// The message follows the armed entity's own update fields; this is its person part.
struct PersonBrainUpdate {
  static constexpr int kSize = 4;
  int32_t remotePlayer = 1;
  // Little-endian 32-bit player id; false when the bytes are too few.
  bool Decode(const uint8_t* data, size_t size);
  void Encode(uint8_t out[kSize]) const;
};

class Person : public EntityAIFull {
  SIM_CLASS_TOKEN(Person, EntityAIFull)
  SIM_KIND_BIT(Person, kKindPerson)
  explicit Person(EntityType* type = nullptr) : EntityAIFull(type) { kindBits_ |= kKindPerson; }
  // With the creation flag its type's factory passes on (kept for the soldier code).
  Person(EntityType* type, int creationFlag) : EntityAIFull(type), creationFlag_(creationFlag) {
    kindBits_ |= kKindPerson;
  }
  int GetCreationFlag() const { return creationFlag_; }

  // The person's own seat: his own weapons, with himself as the gunner.
  bool GetPrimaryGunnerTurret(TurretContext& context) const override {
    EntityAIFull::GetPrimaryGunnerTurret(context);
    context.gunner = const_cast<Person*>(this);
    return true;
  }

  // A vehicle that tests only moving objects passes over persons no player controls.
  bool IgnoredWithStatics() const override { return !(brain_ && brain_->IsAnyPlayer()); }

  ~Person() override;
  // Leaving the world: the person lets go of his brain (an agent of his leaves the world's
  // list of agents).
  void CleanUp() override;

  // The unit information and the remote player: the network id of the human who controls the
  // person, 1 for none.
  AIUnitInfo& GetInfo() { return unitInfo_; }
  const AIUnitInfo& GetInfo() const { return unitInfo_; }
  // The skills, conversation memory and custom map mark (the save's "Identity" class).
  Identity& GetIdentity() { return identity_; }
  const Identity& GetIdentity() const { return identity_; }
  static constexpr int32_t kNoRemotePlayer = 1;
  int32_t GetRemotePlayer() const { return remotePlayer_; }
  // Stores the id; a change applies the identity again.
  void SetRemotePlayer(int32_t player);
  bool HasRemotePlayer() const { return remotePlayer_ != kNoRemotePlayer; }
  // Simulated on another machine for the human who controls it.
  bool IsRemotePlayer() const { return !IsLocal() && HasRemotePlayer(); }
  // A human plays the person: a remote player, or the person of this machine's player.
  bool IsHumanPlayer() const;
  // The unit information's name, or for a remote player the name in his identity record (the
  // unit's when the session has none).
  RStringCT GetPersonName() const;
  // Whether the person carries night-vision goggles and may wear them now, and putting them on
  // or off; a person without goggles has none to wear.
  virtual bool CanUseNVGoggles() const { return false; }
  virtual void SetNVGogglesOn(bool on) {}
  // The optics zoom toggles of the player's input; a plain person has none.
  virtual void ToggleZoomIn() {}
  virtual bool IsZoomInToggled() const { return false; }
  virtual void ResetZoomIn() {}
  virtual void ToggleZoomOut() {}
  virtual bool IsZoomOutToggled() const { return false; }
  virtual void ResetZoomOut() {}
  // ---- Posture wishes, shown gear, ladders, recoil and stepping a soldier answers in his own way
  // The posture wish in force (3 automatic) and the commander's, the script's and the
  // behaviour's wishes; a plain person has none.
  virtual int GetUnitPos() const { return 3; }
  virtual void SetUnitPosCommanded(int pos) {}
  virtual void SetUnitPosScripted(int pos) {}
  virtual void SetUnitPosFSM(int pos) {}
  // Whether his head gear and the weapons on his back are drawn.
  virtual void SetHeadGearShown(bool shown) {}
  virtual void SetWeaponProxiesShown(bool primary, bool secondary) {}
  // Whether he is on ladder `index` of the building.
  virtual bool IsOnLadder(const Object* building, int index) const { return false; }
  // A shot's kick on his aim (the impulse and its strength).
  virtual void ApplyRecoilToAim(const Vector3& impulse, float strength) {}
  // Keeps him fully simulated for `seconds` from now.
  virtual void RequestQuickUpdate(float seconds) {}
  int GetClassSize() const override { return static_cast<int>(sizeof(Person)); }
  int GetSensorRowID() const { return sensorRowID_; }
  // The person forgets his sensor row (the world gives him a new one), then the entity resets.
  void ResetStatus() override {
    sensorRowID_ = -1;
    EntityAIFull::ResetStatus();
  }
  void SetSensorRowID(int row) { sensorRowID_ = row; }
  // Until then fall damage is not applied.
  Time GetNoFallDamageUntil() const { return noFallDamageUntil_; }
  void DisableFallDamage(float seconds) { noFallDamageUntil_ = now + seconds; }

  // Applies the unit information: without a remote player the squad picture is dropped and the
  // brain speaks with the unit's speaker and pitch. A remote player's identity comes from the
  // session's record of him: his squad, and a speaker of his voice type with his pitch; a
  // player the records do not know is reported and changes nothing. Without any records (no
  // session) the person keeps what it has.
  void ApplyIdentity();
  // The face (a CfgFaces class of the person's face type) and glasses the person shows; the
  // player name picks a player's custom face. A plain person has no head to show them on.
  virtual void SetFace(const char* face, const char* playerName) {}
  virtual void SetGlasses(const char* glasses) {}
  // The face / glasses shown anew: the session's record of the remote player who controls the
  // person (with his name), else the unit information's (with the unit's name).
  virtual void ReapplyFace();
  virtual void ReapplyGlasses();
  // The squad of the player who controls the person: its title, and its picture when the nick
  // and picture name are plain names and the file lies in the squads folder of the local data
  // folder ("squads\<nick>\<picture>", lower case).
  void ApplySquad(const char* title, const char* nick, const char* picture);
  // Unit-information archives (versions 0x10000 to 0x1FFFF) hold the person's "Info"; loading
  // it in the second pass shows its face and glasses (when named) and gives the brain the
  // unit's skill, speaker and pitch. Other archives hold
  // the armed entity's part and, from version 15, the brain as the class "Brain": the first
  // loading pass makes the brain of its saved "agentType" (through the installed maker, a
  // plain brain without one) and both passes fill it. Below version 15 the brain is not saved
  // (logged "Cannot be reached"); loading reads it as a reference to a unit in the second pass.
  LSError Serialize(ParamArchive& ar) override;
  LSError SerializeInfo(ParamArchive& ar);
  // Makes the brain a saved "Brain" class names for a person; null leaves the plain brain. The
  // AI module installs its own at start-up.
  using SavedBrainMaker = AIBrain* (*)(Person& person, const RStringCT& agentType);
  static void SetSavedBrainMaker(SavedBrainMaker maker);
  // Reads the brain of a save below version 15, a reference to a unit saved with its group
  // ("side", "id", "idUnit"); null when it names none. The AI module installs it at start-up.
  using OldBrainReader = LSError (*)(ParamArchive& ar, AIBrain*& brain);
  static void SetOldBrainReader(OldBrainReader reader);
  Texture* GetSquadPicture() const override { return unitInfo_.squadPicture.GetRef(); }
  // Whether a voice of this identity type suits the person; every voice suits a plain person.
  virtual bool IsIdentityType(const char* name) const { return true; }
  // The CfgVoice class of the voice type (following its "alternative" chain) whose
  // "identityTypes" suit the person; empty when none does, when the type is unknown
  // (reported) or when the chain comes back to a type it passed.
  RStringCT FindSpeaker(const char* voiceType) const;
  // The error of a received update against the person: 1e10 when the remote player differs,
  // so a change is sent at once.
  float BrainUpdateError(const PersonBrainUpdate& update) const {
    return update.remotePlayer != remotePlayer_ ? 1e10f : 0.0f;
  }
  // The general update is the brain update: the entity's items and the remote player, which
  // a receiving copy applies (the session hands it only updates from the person's owner).
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;

  // The person died by the killer (null: unknown): his activities stop, the player's death is
  // announced, the mission's hooks run and the session brings the player back by the mission's
  // respawn mode (soldier_death.cpp). Nothing once his unit is dead: a second call is a no-op.
  void Killed(Entity* killer);

  // The unit of the person; null while no unit lives in it.
  AIBrain* GetBrain() const { return brain_.GetRef(); }
  AIBrain* PersonBrain() const override { return brain_.GetRef(); }
  // A soldier is his own crew: the functor is called with him alone.
  bool ForEachCrew(ICrewFunc& func) const override;
  // Starts fetching the unit link (it lies far from the person's first line), for a step that
  // asks many persons for their units.
  void PrefetchBrainLink() const { __builtin_prefetch(&brain_); }
  // His weapon's optics: the selected muzzle's optics model when the muzzle uses optics; forced
  // on by the muzzle's "forceOptics" (exactly 1 in the external view, any value else); usable
  // when the muzzle uses optics.
  LODShape* GetOpticsModel(const EntityAI* person) const override;
  bool ForceOptics(const EntityAI* person, int cameraType) const override;
  bool CanUseOptics(const ObjectVisualState& state, const EntityAI* person) const override;
  // The vision mode (normal, night, thermal) of the optic he looks through, applied each frame /
  // the player's request for the next one. Nothing for a plain person.
  virtual void UpdateVisionMode() {}
  virtual void NextVisionMode() {}
  // Replaces the brain (nothing when it is the same one): an agent's leaves the world's list
  // of agents and a new agent joins it.
  void SetBrain(AIBrain* brain);
  // The brain when it is an agent that controls this person: it leaves the world's list of
  // agents (an agent that moved on to another body stays listed).
  void RemoveOwnAgent();
  // Makes the person's brain and returns it: an agent when forced or when the type lists
  // "agentTasks" (with those tasks), else a unit of the group hierarchy. The AI module installs
  // the maker at start-up; without one the person gets the plain brain.
  AIBrain* CreateBrain(bool forceAgent);
  using BrainMaker = AIBrain* (*)(Person& person, bool forceAgent);
  static void SetBrainMaker(BrainMaker maker);

  // The flag pole whose flag the person carries (null: none); he shows the pole's texture.
  EntityAI* GetFlagCarrier() const { return dynamic_cast<EntityAI*>(flagCarrier_.GetLink()); }
  void SetFlagCarrier(EntityAI* carrier) { flagCarrier_ = carrier; }
  Texture* GetFlagTexture() const override {
    const EntityAI* carrier = GetFlagCarrier();
    return carrier ? carrier->GetFlagTextureInternal() : nullptr;
  }

  // The person's stored start value (the state the mission placed it in) and its current one;
  // the mission start copies the first into the second.
  int GetStartValue() const { return startValue_; }
  void SetStartValue(int value) { startValue_ = value; }
  int GetCurrentValue() const { return currentValue_; }
  void SetCurrentValue(int value) { currentValue_ = value; }
  void RestoreStartValue() { currentValue_ = startValue_; }
  // Puts the person's own state (moves, aim) back to its start for a unit on foot; the least
  // person only counts the resets.
  virtual void ResetState() { stateResets_++; }
  int GetStateResetCount() const { return stateResets_; }
  // After a jump to another place or pose: the visual history restarts where he is (a soldier
  // also stands untilted with light and laser off).
  virtual void ResetAfterTeleport() { ResetVisualStateHistory(); }

  // The night-vision overlay of the frame, drawn over the scene while the person's unit acts
  // for the camera object and night vision is on; the least person draws none.
  virtual void DrawNightVisionOverlay() {}
  // The first held weapon of a kind (the weapon "simulation" kinds); the least person holds none.
  virtual WeaponType* FindWeaponOfKind(int kind) const { return nullptr; }
  // Whether the night-vision goggles' model can be drawn now (true unless it still loads).
  virtual bool IsNVGModelReady() const { return true; }

  // --- head, look and the person's points. Directions are in the body frame, positions in
  // model space unless said; the least person looks ahead and has no points (zero vectors).
  // The aiming memory point in the current state.
  virtual Vector3 GetAimPointPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // Where the head points now, and where it is to point.
  virtual Vector3 GetHeadDirection() const { return Vector3(0.0f, 0.0f, 1.0f); }
  virtual Vector3 GetHeadDirectionWanted() const { return Vector3(0.0f, 0.0f, 1.0f); }
  // The pilot (eye) memory point in a visual state.
  virtual Vector3 GetPilotPosition(const ObjectVisualState& state) const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The type's common damage point in the current state.
  virtual Vector3 GetTypePointPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The displacement the move of the named action makes over its animation (model space).
  virtual Vector3 GetMemoryPointByName(const char* action) const { return Vector3(0.0f, 0.0f, 0.0f); }
  // Sounds of a person carried as crew: whether the vehicle's sound step moves his sounds with
  // it, and moving them to the vehicle's frame.
  virtual bool HasCrewSounds() const { return false; }
  // The AI's wish for the weapon's IR laser / gun light (its group's orders, scripts).
  virtual void SetIREnabled(bool on) {}
  virtual void SetLightForced(bool on) {}
  virtual void UpdateCrewSounds(const Entity& vehicle, const Matrix4P& transform, float deltaT) {}
  // Adds to the wanted head angles (radians).
  virtual void TurnHeadWanted(float dyaw, float dpitch) {}
  // Points the wanted look and head along a world direction, each within its limits.
  virtual void AimHeadAndLook(const Vector3& direction) {}
  // Turns the wanted look by deltas (radians; the yaw when allowed or while the world looks
  // freely, else the pitch when allowed) within the person's limits and then the given seat
  // limits (null: none), which the person keeps for his later clamps; the head follows.
  virtual void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) {}
  // The look keys of the step (dt seconds; free look asked for by the caller); true when the
  // look-centre key was pressed.
  virtual bool ProcessLookInput(float dt, bool freeLookRequest) { return false; }

  // The action the user interface offers the player for the person and a target (of the
  // action type); the least person builds none.
  virtual UIAction* CreateUserAction(int actionType, Object* target) { return nullptr; }
  // Starts getting into the vehicle as its crew; the least person takes the vehicle as the one
  // it rides in.
  virtual void StartGetIn(Entity* vehicle) { SetInVehicleLink(vehicle); }

  // Whether the person's move set can play a seat's move (an action name; empty names none):
  // the least person has no move set and sits in any seat.
  virtual bool CanPlayMove(const RStringCT& move) const { return true; }
  // Whether an action the person is performing keeps the player's other input waiting; the
  // least person has none.
  virtual bool HasBlockingAction() const { return false; }
  // Plays the end of putting something down (after the gear is closed); the least person has
  // no moves.
  virtual void PlayPutDownEnd() {}
  // A vehicle the person just got out of gives him its get-out state for that many seconds;
  // the least person does nothing.
  virtual void SetGetOutState(float seconds) {}
  // Whether the person is drawn with his vehicle's internal model inside it.
  virtual bool UseInternalLODInVehicles() const { return false; }
  // The step of a person seated in a vehicle, run by the vehicle's crew step with the seat's
  // time factor; the least person has nothing to step.
  virtual void SimulateInVehicle(float dt, int precision, float timeFactor) {}
  // The vehicle's acceleration as the seat feels it (in the seat's frame, m/s^2) over a step:
  // the soldier's head and body sway; the least person does not sway.
  virtual void FeelAcceleration(const Vector3& acceleration, float dt) {}
  // Where the sway has carried the person's head in his seat (seat frame, metres).
  virtual Vector3 VehicleSway() const { return Vector3(0.0f, 0.0f, 0.0f); }
  // Takes every weapon but the inventory items and every magazine; the selection follows.
  virtual void RemoveAllGear();
  // The carried flag hears of its new owner or is sent home; nothing without one.
  void SetFlagOwner(EntityAI* soldier) override {
    if (EntityAI* carrier = GetFlagCarrier()) carrier->SetFlagOwner(soldier);
  }

  // Starts treating another soldier (first aid or healing): turning toward him and playing the
  // healing move. The least person counts the treatments it started.
  virtual void StartHealing(Person* treated, bool firstAid) { healingsStarted_++; }
  int GetHealingsStarted() const { return healingsStarted_; }
  // The person's "HealSoldier" (or, with firstAid, "FirstAid") action on another soldier: the
  // treatment is queued to run after the current step (the world's postponed events), where the
  // treated soldier's "HandleHeal" handlers may take it over. The event comes from the maker the
  // effects install; without one nothing happens.
  void PerformHealingAction(Person* treated, bool firstAid);
  using HealingEventMaker = IPostponedEvent* (*)(Person* medic, Person* treated, bool firstAid);
  // Installs the maker (null: none); the previous one.
  static HealingEventMaker SetHealingEventMaker(HealingEventMaker maker);

  // True while the person has a state change the network session has not been sent yet.
  bool HasPendingUpdate() const { return pendingUpdate_; }
  void SetPendingUpdate(bool pending) { pendingUpdate_ = pending; }

  // Item kinds the person carries: 3 watch, 4 compass, 5 GPS, 6 radio, 7 map (0..31).
  static constexpr int kItemWatch = 3;
  static constexpr int kItemCompass = 4;
  static constexpr int kItemGPS = 5;
  static constexpr int kItemRadio = 6;
  static constexpr int kItemMap = 7;
  bool HasItem(int kind) const { return kind >= 0 && kind < 32 && (items_ >> kind & 1u) != 0; }
  void SetItem(int kind, bool carried) {
    if (kind < 0 || kind >= 32) return;
    if (carried) {
      items_ |= 1u << kind;
    } else {
      items_ &= ~(1u << kind);
    }
  }

  // The identity the person carries for conversations (every person has one).
  ConversationIdentity* GetConversationIdentity() const {
    if (!conversationIdentity_) conversationIdentity_ = new ConversationIdentity;
    return conversationIdentity_.GetRef();
  }

  // The lip-sync state of the person's head: the lip file it looked up last and the record it
  // plays back while the person speaks.
  SpeakerLips& GetLipSync() { return lips_; }
  const SpeakerLips& GetLipSync() const { return lips_; }
  // Whether the person can speak the sound file with lip-sync (false only while its lip file
  // exists but cannot be opened yet).
  bool CanLipSync(const char* sound) { return lips_.CanLipSync(sound); }
  // Starts the lip-sync of a sound the person speaks, timed from `startValue`, and the mouth
  // of the person's face along the sound's lip file.
  void StartLipSync(const char* sound, float startValue) {
    lips_.Start(sound, startValue);
    StartFaceLipSync(sound);
  }
  // The face's part of a spoken sound; a plain person has no face.
  virtual void StartFaceLipSync(const char* sound) {}

  // How hard the person pedals a vehicle he drives (a bicycle's or motorcycle's "pedals").
  float GetPedalling() const { return pedalling_; }
  void SetPedalling(float value) { pedalling_ = value; }

  // ---- Inventory slots and cargo space
  // Slot masks of weapon and magazine `type` values and of the soldier type's "weaponSlots":
  // bit 0 primary, bit 1 hand gun, bit 2 secondary, 0x3000 binocular-like slots, 0x1E0000 item
  // slots, 0xF0 hand-gun magazine slots, 0xF00 magazine slots. Masked parts are compared and
  // summed as they stand, never shifted.
  static constexpr int kSlotPrimary = 0x1;
  static constexpr int kSlotHandGun = 0x2;
  static constexpr int kSlotSecondary = 0x4;
  static constexpr int kSlotBinocular = 0x3000;
  static constexpr int kSlotItem = 0x1E0000;
  static constexpr int kSlotHandGunMagazine = 0xF0;
  static constexpr int kSlotMagazine = 0xF00;

  // The magazine slots each group still has, has taken, and the full magazines in it.
  struct SlotUsage {
    const MuzzleType* primaryMuzzle = nullptr;
    const MuzzleType* secondaryMuzzle = nullptr;
    const MuzzleType* handgunMuzzle = nullptr;
    int freePrimary = 0, freeSecondary = 0, freeOther = 0, freeHandgun = 0;
    int usedPrimary = 0, usedSecondary = 0, usedOther = 0, usedHandgun = 0;
    int fullPrimary = 0, fullSecondary = 0, fullOther = 0, fullHandgun = 0;
  };
  void GetSlotUsage(SlotUsage& usage) const;

  // The soldier type's "weaponSlots" (0 without a type).
  int GetWeaponSlotsMask() const;
  // Index of the first held weapon whose type has a bit of `wanted` and none of `excluded`.
  int FindWeaponByTypeMask(int wanted, int excluded) const;
  // Whether a muzzle of a held weapon takes the type.
  bool CanUseMagazineType(const MagazineType* type) const;
  // Whether the magazine sits in one of the person's slots and still holds rounds.
  bool IsMagazineLoaded(const Magazine* magazine) const;

  // Whether the weapon fits the person's slots; `drop` gets the held weapons that would have to
  // go (empty on success: it fits as things are).
  bool CheckWeaponSlots(const WeaponType* weapon, std::vector<Ref<WeaponType>>& drop) const;
  // Whether a magazine of the type fits; `drop` gets the held magazines that would have to go.
  // With protectLoaded a magazine loaded in a slot is never given up.
  bool CheckMagazineSlots(const MagazineType* type, std::vector<Ref<Magazine>>& drop, bool protectLoaded) const;
  // What the actions of a supplier ask: the slot tests above (loaded magazines are kept).
  bool CanTakeWeapon(const WeaponType* weapon, std::vector<Ref<WeaponType>>& drop) const override {
    return CheckWeaponSlots(weapon, drop);
  }
  bool CanTakeMagazine(const MagazineType* type, std::vector<Ref<Magazine>>& drop) const override {
    return CheckMagazineSlots(type, drop, true);
  }
  // The order in which magazines are given up: below 0 when `a` goes first. Empty ones first,
  // then those no held muzzle takes, then by value (full magazines times the type's "value").
  int CompareMagazinesToDrop(const MagazineType* aType, int aAmmo, const MagazineType* bType, int bAmmo) const;
  // Whether the magazine or weapon fits the container's cargo ("transportMaxMagazines" slots,
  // "transportMaxWeapons" weapons); the lists get what the container would have to give up.
  bool CheckCargoMagazineSpace(const MagazineType* type, std::vector<Ref<MagazineType>>& magazineDrop,
                               std::vector<Ref<WeaponType>>& weaponDrop, const EntityAI* container) const;
  bool CheckCargoWeaponSpace(const WeaponType* weapon, std::vector<Ref<MagazineType>>& magazineDrop,
                             std::vector<Ref<WeaponType>>& weaponDrop, const EntityAI* container) const;
  // Adds the weapon (magazine) to the person: unless forced, only when it fits without giving
  // anything up. The index in the weapons state, or -1 when nothing changed.
  int AddWeapon(WeaponType* weapon, bool force);
  int AddMagazine(Magazine* magazine, bool force);

private:
  // The brain as the class "Brain" of a save (see Serialize).
  LSError SerializeBrain(ParamArchive& ar);
  // The brain of a save below version 15 (see Serialize).
  LSError SerializeOldBrain(ParamArchive& ar);
  // The identity as the class "Identity" (from version 1; a missing class is no error).
  LSError SerializeIdentity(ParamArchive& ar);
  // Gives back cargo space from the candidates (magazines in drop order, then weapons in list
  // order, the swap weapon kept) until `free` is no longer negative; the lists keep what has to
  // go, or are emptied when even all of it is not enough.
  bool ReleaseCargoSpace(int free, std::vector<Ref<MagazineType>>& magazineDrop, std::vector<Ref<WeaponType>>& weaponDrop,
                         const WeaponType* swap) const;
  Ref<AIBrain> brain_;
  SoftLink<Entity> flagCarrier_;
  AIUnitInfo unitInfo_;
  Identity identity_;
  int32_t sensorRowID_ = -1;
  // The unit's skill read from a unit-information archive, for the brain in the second pass.
  float loadedSkill_ = 1.0f;
  int32_t remotePlayer_ = kNoRemotePlayer;
  Time noFallDamageUntil_ = now;
  float pedalling_ = 0.0f;
  uint32_t items_ = 0;
  int32_t startValue_ = 0;
  int32_t creationFlag_ = 0;
  int32_t currentValue_ = 0;
  int32_t stateResets_ = 0;
  int32_t healingsStarted_ = 0;
  bool pendingUpdate_ = false;
  mutable Ref<ConversationIdentity> conversationIdentity_;
  SpeakerLips lips_;
};
