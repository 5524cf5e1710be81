#pragma once

// Detector: a mission trigger, an invisible entity watching an area of the terrain. Each of its
// simulation steps (every 0.5 s) decides whether its activation condition holds (who is inside,
// who is known inside to a side, or whether a side has seized the area), refines the result by
// its condition statement, counts down and activates: runs its activation statement, releases
// the synchronised waypoints and plays its effects. A repeating trigger deactivates when the
// condition stops holding. Radio triggers (ALPHA to JULIET) are activated from the radio menu
// only. The world's mission-end test reads the action and the active flag of every trigger of
// the mission's SensorsMap.
//
// What a trigger needs of the world (its entity list, the side centres' target knowledge, the
// title effect) comes through DetectorWorld, which the world installs.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "entity/entity.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "script/evaluator/game_var_space.hpp"

class AICenter;
class AIGroup;
class Detector;
class DynSoundObject;
class GameValue;
class SoundObject;
class RandomGenerator;

// Actions of a trigger (the values the mission file stores).
enum DetectorActivation : int32_t {
  kDetectorActNone = 0,
  kDetectorActSwitch = 4,
  kDetectorActEnd1 = 5,
  kDetectorActEnd2 = 6,
  kDetectorActEnd3 = 7,
  kDetectorActEnd4 = 8,
  kDetectorActEnd5 = 9,
  kDetectorActEnd6 = 10,
  kDetectorActLoose = 11,
};

// One record of a side centre's target knowledge, as a trigger reads it.
struct DetectorTarget {
  Entity* object = nullptr;
  int side = 4;
  bool destroyed = false;
  bool isStatic = false;    // the type is a kind of "Static"
  Vector3 position;         // the estimated position
  float threat = 0.0f;      // the type's threat sum at 100 m, visibility 1
  Time lastSeen;
};

// The world as triggers see it. The default answers of an empty world.
class DetectorWorld {
public:
  virtual ~DetectorWorld() = default;
  // Calls fn(entity, context) for every entity of the world's vehicle list.
  virtual void VisitVehicles(void (*fn)(Entity*, void*), void* context) const {}
  // Calls fn(entities, count, context) over the same list a run of entities at a time, none
  // null: a test of the whole list pays one call per run, not one per entity. The default
  // gathers VisitVehicles into runs; a world whose list is at hand hands it over directly. A
  // run holds its entities unreferenced: fn neither adds nor removes vehicles.
  virtual void VisitVehicleRuns(void (*fn)(Entity* const* entities, int count, void* context), void* context) const;
  // The side centre (EAST 0, WEST 1, GUER 2, CIV 3), null when it does not exist.
  virtual const AICenter* Center(int side) const { return nullptr; }
  // Calls fn for every target record of the side centre; false when the centre keeps no
  // target knowledge.
  virtual bool VisitTargets(int side, void (*fn)(const DetectorTarget&, void*), void* context) const {
    return false;
  }
  // The sum of the entity's threat at 100 m with visibility 1; when it last fired.
  virtual float ThreatSum(const Entity* entity) const;
  virtual Time LastShotTime(const Entity* entity) const { return Time(Time::kMin); }
  // Shows a title (type 1 a CfgTitles class, 2 a resource, 3 a text) as the current title.
  virtual void SetTitleEffect(int titleType, int titleEffect, const RStringCT& title) {}
  // The landscape object with this static id (null when there is none or it is no entity).
  virtual Entity* StaticObject(int id) const { return nullptr; }
  // Sets the world's environment sound to the "CfgEnvSounds" class of that name.
  virtual void SetEnvironmentSound(const RStringCT& name) {}
  // Plays the "CfgSounds" class as a sound object in the world, placed at the source, following
  // it and spoken by it (null: heard everywhere, spoken by no one).
  virtual void PlaySoundObject(const RStringCT& name, Object* source) {}
  // Plays the "CfgMusic" track from its start; StopMusic stops what plays.
  virtual void PlayMusic(const RStringCT& track) {}
  virtual void StopMusic() {}
  // Whether the script value is an object that is the player's person or the vehicle the
  // player is in (false while there is no player).
  virtual bool IsPlayerValue(const GameValue& value) const { return false; }
  // The group of the network id among the side centres' groups; null when none has it.
  virtual AIGroup* GroupOfNetworkId(const NetworkId& id) const { return nullptr; }
  // Whether this machine is the server (radio activations from the network are checked by it).
  virtual bool IsServer() const { return true; }
  // Whether the real player's person exists and lives (the radio menu is the player's).
  virtual bool IsPlayerAlive() const { return true; }
};

DetectorWorld& GDetectorWorld();

// Synchronisation ids a trigger may carry (the bound of the synchronisation table).
constexpr int kMaxDetectorSyncId = kMaxSynchronizationId;
// Registers a trigger of the mission: in SensorsMap and, blocking, in the synchronisation
// record of each of its ids (ids outside 0 .. kMaxDetectorSyncId - 1 are reported and skipped).
void RegisterDetector(Detector* detector);
// The radio channel's command (ALPHA to JULIET) of the player: nothing while the player's person
// is missing or dead; else every trigger of SensorsMap activated by it, unless its text is
// "null" or it is active and does not repeat, each activation told to the other machines; the
// number activated.
int ActivateRadioTriggers(int activation);
// Installs the world's answers (null: the defaults); returns the previous ones.
DetectorWorld* SetDetectorWorld(DetectorWorld* world);

// A trigger's area at one position, its axis or focus points computed once for many tests.
struct DetectorArea {
  Vector3 centre;
  Vector3 axisA;  // the rectangle's half axes
  Vector3 axisB;
  float la = 0.0f;  // their squared lengths
  float lb = 0.0f;
  Vector3 focus;  // the ellipse's focus offset from the centre
  float twoA = 0.0f;
  // The squared distance from the centre beyond which no point is inside the ellipse: its half
  // axis a (the distances to the foci add up to at least twice the distance to the centre),
  // widened by a margin far above the rounding of the lengths.
  float outside2 = 0.0f;
  bool rectangular = false;

  bool Contains(const Vector3& point) const {
    const Vector3 d = point - centre;
    if (rectangular) {
      if (la <= 0.0f || lb <= 0.0f) return false;
      const float u = d.DotProduct(axisA) / la;
      const float v = d.DotProduct(axisB) / lb;
      return u >= -1.0f && u <= 1.0f && v >= -1.0f && v <= 1.0f;
    }
    // Most points of the world are far from any one area: they need no lengths.
    if (d.SquareSize() > outside2) return false;
    return (d + focus).Size() + (d - focus).Size() <= twoA;
  }
};

class Detector : public Entity {
  SIM_CLASS_TOKEN(Detector, Entity)
  explicit Detector(EntityType* type = nullptr);
  ~Detector() override;
  // The detector a "detector" flag type makes (the id is the creation tables' empty id).
  Detector(EntityType* type, ObjectId id) : Detector(type) {}

  // ---- Configuration
  void SetArea(float a, float b, float angleDegrees, bool rectangular);
  void SetActivation(int by, int type, bool repeating);
  void SetTimeout(float min, float mid, float max, bool interruptable);
  void SetAction(int action) { action_ = action; }
  void SetStatements(const RStringCT& condition, const RStringCT& activation, const RStringCT& deactivation);
  void SetText(const RStringCT& text) { text_ = text; }
  void SetEffects(const ArcadeEffects& effects) { effects_ = effects; }
  void AttachVehicle(Entity* vehicle);
  void AttachStatic(int objectId);
  void AssignVehicleIndex(int index);
  void AssignGroup(AIGroup* group);
  AIGroup* GetAssignedGroup() const;
  // Applies a sensor record of the mission template (its synchronisation ids are copied; the
  // caller registers them).
  void InitFromTemplate(const ArcadeSensorInfo& info);
  // The generator of the countdown draws (the global one unless a test gives its own).
  void SetRandom(RandomGenerator* random) { random_ = random; }

  // ---- Queries
  float A() const { return a_; }
  float B() const { return b_; }
  float Focal() const { return focal_; }
  float SinAngle() const { return sinAngle_; }
  float CosAngle() const { return cosAngle_; }
  bool IsRectangular() const { return rectangular_; }
  int GetActivationBy() const { return activationBy_; }
  int GetActivationKind() const { return activationType_; }
  bool IsRepeating() const { return repeating_; }
  bool IsInterruptable() const { return interruptable_; }
  void GetTimeout(float& min, float& mid, float& max) const {
    min = timeoutMin_;
    mid = timeoutMid_;
    max = timeoutMax_;
  }
  int GetAction() const { return action_; }
  // The action (the mission-end test's name for it).
  int GetActivationType() const { return action_; }
  int GetAssignedStatic() const { return assignedStatic_; }
  int GetAssignedVehicle() const { return assignedVehicle_; }
  const RStringCT& GetText() const { return text_; }
  const RStringCT& GetCondition() const { return expCond_; }
  const RStringCT& GetActivationStatement() const { return expActiv_; }
  const RStringCT& GetDeactivationStatement() const { return expDesactiv_; }
  // How many times the statements were compiled (each change of their texts compiles once).
  int CompileCount() const { return compileCount_; }
  const AutoArray<int>& GetSynchronizations() const { return synchronizations_; }
  AutoArray<int>& Synchronizations() { return synchronizations_; }
  const ArcadeEffects& GetEffects() const { return effects_; }
  // The effects a script changes in place (they take effect at the next activation).
  ArcadeEffects& Effects() { return effects_; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool IsCountingDown() const { return activeCountdown_; }
  Time GetCountdown() const { return countdown_; }
  int ThisListCount() const { return thisList_.Size(); }
  Entity* ThisListItem(int i) const { return thisList_[i].GetLink(); }
  // The first live object of thisList, else the trigger itself.
  Entity* FirstActivator();
  Entity* GetAttachedVehicle() const;
  // The effect sounds of the last activation (null when none plays).
  SoundObject* GetSoundObject() const { return soundObject_.GetRef(); }
  SoundObject* GetVoiceObject() const { return voiceObject_.GetRef(); }
  DynSoundObject* GetDynamicSound() const { return dynamicSound_.GetRef(); }
  // The trigger's own script variables (saved with it).
  GameVarSpace& GetVars() { return variables_; }

  // ---- Area tests
  bool IsInside(const Vector3& point) const { return Area().Contains(point); }
  // The area at the trigger's current position.
  DetectorArea Area() const;
  // Whether the living entity stands inside. Triggers step on the main thread, which owns the
  // entities' simulation state: they test where an entity is now, not the state drawn for it
  // (interpolated behind the simulation, and rebuilt under the drawers' lock).
  bool IsEntityInside(const Entity* entity) const;
  bool MatchesVehicleSide(const Entity* entity) const;
  bool MatchesTargetSide(int side, bool destroyed) const;
  // Whether the side's first target record of the object is fresh enough and inside.
  bool IsKnownInside(int side, const Entity* object) const;

  // ---- Run time
  void Simulate(float deltaT, int precision) override;
  // Leaves SensorsMap, then is deleted as every entity.
  void DestroyObject() override;
  // One check of the condition and the transitions it causes.
  void Check();
  void Activate(Entity* activator);
  void Deactivate();
  // The radio channel's activation: the condition (unless "this") with "this" true.
  void RadioActivate();
  // An activation announced by another machine: applied only to a radio trigger whose text is
  // not "null", and again only when it repeats.
  bool RadioActivateFromNetwork();
  // Whether the radio may activate it now (radio activation, text not "null", again only when
  // repeating).
  bool AcceptsRadio() const;
  // The countdown length for the strengths of the last check.
  float CountdownLength(float friendly, float enemy);
  LSError Serialize(ParamArchive& ar) override;
  // The creation message is the trigger's own (71, detector_messages.hpp); the updates are
  // the entity's.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  // After a load: an active trigger's dynamic sound and voice are made again (the one-shot
  // sound is not).
  void RestoreEffectSounds();

private:
  void StepEffectSounds(float deltaT, int precision);
  bool IsSeizing() const;
  void AppendOnce(Entity* entity);
  bool EvaluateCondition(bool result);
  void RunStatement(const RStringCT& text, const GameInstructionList& code, bool withList);
  void CompileStatements();
  void SetBlocking(bool blocking);
  // SWITCH: every group synchronised with the trigger goes on at the waypoint after its first
  // waypoint of that synchronisation.
  void SwitchGroups();
  void PlayEffects(Entity* activator);
  // False when the check ends without a result (no detecting centre).
  bool CheckSeizing(bool& result, float& friendly, float& enemy);
  // GROUP, LEADER and MEMBER; false when the check ends without a result.
  bool CheckGroup(bool& result);

  float a_ = 50.0f;
  float b_ = 50.0f;
  float focal_ = 0.0f;
  float sinAngle_ = 0.0f;
  float cosAngle_ = 1.0f;
  bool rectangular_ = false;
  int activationBy_ = ASANone;
  int activationType_ = ASATPresent;
  LLink<AIGroup> assignedGroup_;
  int assignedStatic_ = 0;
  int assignedVehicle_ = -1;
  bool repeating_ = true;
  bool interruptable_ = true;
  float timeoutMin_ = 0.0f;
  float timeoutMid_ = 0.0f;
  float timeoutMax_ = 0.0f;
  int action_ = kDetectorActNone;
  RStringCT text_;
  RStringCT expCond_;
  RStringCT expActiv_;
  RStringCT expDesactiv_;
  // The three statements compiled whenever their texts change (never per evaluation).
  GameInstructionList compiledCond_;
  GameInstructionList compiledActiv_;
  GameInstructionList compiledDesactiv_;
  int compileCount_ = 0;
  AutoArray<int> synchronizations_;
  ArcadeEffects effects_;
  Time countdown_;
  bool active_ = false;
  bool activeCountdown_ = false;
  AutoArray<SoftLink<Entity>> thisList_;
  RandomGenerator* random_ = nullptr;
  Ref<DynSoundObject> dynamicSound_;
  Ref<SoundObject> soundObject_;
  Ref<SoundObject> voiceObject_;
  SoftLink<Object> speaker_;
  GameVarSpace variables_{true};
};
