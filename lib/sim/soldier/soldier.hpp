#pragma once

// The soldier as the entity creation tables know it. Least forms: the type class ManType with
// the Soldier entity and the ManVisualState it makes, and their class tokens; the soldiers
// subsystem grows them into the person with moves, weapons and head.
//
// The soldier steps on the main thread. Drawing jobs on other threads pose him from a visual
// state (PrepareBoneMatrices, GetBoneMatrices, AnimatePoint, the interpolation): those read
// only the state given, his type and the move graphs, never his live members.

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "entity/placement/contact_records.hpp"
#include "entity/recoil/recoil_function.hpp"
#include "entity/visual_state.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sound_lists.hpp"
#include "sim/armed/weapons/aim_input.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/control/talk_topics.hpp"
#include "sim/soldier/face/face_animation.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "sim/soldier/moves/moves_state.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/pose/soldier_ik.hpp"
#include "sim/soldier/pose/soldier_pose.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier_surroundings.hpp"

class FlashLigthInfo;
class LightReflector;
class AbstractWave;
class MagazineType;
class WeaponType;
class AnimationBlend;
class AnimationRT;
class GameVarSpace;
class LODShape;
class RecoilFunction;
class Shape;
class ManType;
class TexMaterial;
class Texture;
class RandomGenerator;

// Time values that stand for an event that never happened and one that is not planned.
inline constexpr Time kTimeEarliest{Time::kMin};
inline constexpr Time kTimeLatest{Time::kMax};

// One contact plane of an object the soldier is inside (unit normal pointing out of the object,
// penetration depth), and the contacts of one (object, component) pair.
struct PushContact {
  Vector3 normal{0.0f, 0.0f, 0.0f};
  float depth = 0.0f;
};
using PushContactGroup = AutoArray<PushContact>;

// A move of the soldier's graphs: its index (-1 none) and whether it is of the gesture graph.
struct MoveId {
  int id = -1;
  bool gesture = false;
  MoveId() = default;
  MoveId(int move, bool inGesture) : id(move), gesture(inGesture) {}
};

class Man : public Person {
  SIM_CLASS_TOKEN(Man, Person)
  // Builds the soldier in a fixed order: the person, every field at its start value, the
  // simulation periods, the sound sets and random factor (from the installed generator), the
  // script variables and the head bones, then the snapshot of the movement step.
  explicit Man(EntityType* type, int creationFlag = 0);
  ~Man() override;
  // A soldier takes no part in fire-geometry queries.
  bool BlocksFire() const override { return false; }
  MuzzleEffectsClass GetMuzzleEffectsClass() const override { return MuzzleEffectsClass::Soldier; }
  // His muzzle effects follow the current slot's weapon point: the machine gun's light there, its
  // smoke blown out at 5 m/s along the weapon and the gun's at 2 m/s, both with 0.7 of his own
  // speed at density 0.35 (soldier_simulate.cpp).
  void StepMuzzleEffects(TurretContext& context, WeaponsState& weapons, float dt) override;
  // A living soldier's strong hit (above 0.55) sets the hit indicator (soldier_damage.cpp)
  // before the armed entity's damage.
  void DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                const RStringCT& ammo, const Vector3& direction, bool byShot) override;
  // By the stance class of the current move: 0.3333 for classes 2-5 and 11 (lying), 0.66667
  // for 1, 6 and 7 (crouching), 1 for the others.
  float StanceFactor() const override { return StanceFactorOfClass(stanceClass_); }

  // ---- Condition and what others perceive of him (soldier_condition.cpp)
  // The largest damage of hands, body, head and legs when it reaches 0.3, else the total
  // damage above 0.05, else 0; 0 when dead.
  float NeedsHealing() const override;
  // The free share of his magazine slots, the primary group weighing 4 and the secondary and
  // hand-gun groups 2; 1 while a group with its weapon holds nothing. 0 dead or without brain.
  float GetAmmoNeed() const override;
  // 0 alive; from death on 0.5 per second, up to 1.
  float GetDeadFactor() const override;
  bool LegsCanCarry() const override;
  float GetConcealment(float distance) override { return GetHiddenValue(distance); }
  // What the AI's target sensing reads of him: the share of him a viewer at the distance sees
  // (his concealment) and the light falling on him (soldier_perception.cpp). Reading them
  // refreshes his cover and light caches.
  float DistanceVisibility(float distance) const override;
  float OwnIllumination() const override;
  // His size as a target: the shape's bounding radius x 0.2293578 (soldier_perception.cpp).
  float GetTargetSize() const override;
  // His position, lean and the height of his aiming point above his feet; the difference adds
  // the distance moved and how much the height and the lean changed.
  void GetSeenState(EntitySeenState& out) const override;
  float SeenStateDifference(const EntitySeenState& saved) const override;
  // The drawn box of a model level: the level's, grown about its centre to hold his limbs.
  void AnimateLevelBounds(AnimationContext& context, int level) const;
  // 0.05 quiet, 1.2 for 30 s after a scream, half his horizontal speed (up to 4) when louder;
  // times the type's audibility; never below what his last shot still makes heard.
  float GetAudibility() const override;
  // Dead once the entity is, or when head or body is broken (damage 0.9 or more); a dead
  // soldier stops turning. Run after each damage.
  void CheckKilled();
  void AddDamage(const DamageAccumulator& damage, Object* killer, const RStringCT& ammo) override;
  // The armed entity's destruction, then his death's handling when he has a unit.
  void StartDestructionEffects(Object* killer, float damage, float a, float b) override;
  // The hit-direction mark of the player's view: its opacity `age` seconds after the hit (0
  // when none shows) and where it sits on the screen (h, v in -1..1) for a hit from the
  // direction (in his own frame) under the camera's projection factors (px, py).
  static float HitIndicatorOpacity(float age);
  static void HitIndicatorPlace(const Vector3& direction, float px, float py, float& h, float& v);
  // The armed entity's overlay, then, in the internal and gunner views (camera types 0 and 1),
  // the hit-direction mark (soldier_hit_indicator.cpp).
  void DrawCameraOverlay(AIBrain* unit, int cameraType) override;
  // The mark drawn over the screen as a rectangle of the hit colour; false when none shows.
  bool DrawHitIndicator();
  // The wound level a body part shows: 2 from the high limit when blood is above 1, 1 from the
  // low limit, else 0; always 0 with blood 0.
  static int WoundLevel(int blood, float damage, float high, float low);
  // Shows the wounds of his body parts on the draw's copy of a model level by the blood setting:
  // body and head from 0.45 (heavy from 0.9), hands and legs from 0.35 (heavy from 0.7); the
  // head and hands with his face's wounded texture of that level (soldier_wounds.cpp).
  void ApplyWoundTextures(AnimationContext& context, int level, float distance2) const;
  static float StanceFactorOfClass(int stanceClass);
  // The stance class of the current move (set by the move code).
  int GetStanceClass() const { return stanceClass_; }
  void SetStanceClass(int stanceClass) { stanceClass_ = stanceClass; }

  // The soldier's state in his type's main graph and in its gesture graph, with their blends
  // (in the current visual state; the shared empty blend when the visual state is none of a
  // soldier).
  MovesState& Moves() { return moves_; }
  MovesState& Gestures() { return gestures_; }
  MoveBlend& MovesBlend();
  MoveBlend& GesturesBlend();
  const MovesState& Moves() const { return moves_; }
  const MoveBlend& MovesBlend() const { return const_cast<Man*>(this)->MovesBlend(); }
  const MoveBlend& GesturesBlend() const { return const_cast<Man*>(this)->GesturesBlend(); }
  // The move the soldier is in (the primary move of his blend).
  int GetCurrentMove() { return MovesBlend().primary.move.id; }
  // The name of the move the soldier is heading for: the last queued move, else the current
  // one; a move equivalent to another is named by that one. Empty for no move and for a move
  // outside the graph.
  RStringCT GetCurrentMoveName(const MovesTypeBase& moves);

  // The move graphs' shared banks: drops the graphs no type holds (mission start) / everything
  // (reset of the game data, with the animation bank and cache).
  static void CompactSharedCaches();
  static void ClearSharedCaches();

  // How much of the soldier a viewer at `distance` metres sees (1 - the cover around him), and
  // the light falling on him; both from cheap caches of the installed estimates.
  float GetHiddenValue(float distance) { return GSoldierSurroundings().HiddenValue(*this, distance); }
  float GetLightLevel() { return GSoldierSurroundings().LightLevel(*this); }
  // The state the installed estimates keep for this soldier (null until they make it).
  std::unique_ptr<SoldierSurroundingsState>& SurroundingsState() { return surroundings_; }

  const ManType* GetManType() const;
  // The fire kick clamped to 0..1 (none for a plain walker) and whether the weapon is lowered.
  virtual float GetFireKick() const { return 0.0f; }
  virtual bool IsWeaponLowered() const { return false; }

  // The soldier's script variables ("randomValue", "morale", ...), made with those two at 5
  // when first asked for.
  GameVarSpace& GetVariables() { return Variables(); }
  // A number variable of the soldier; 0 when absent.
  float GetNumberVariable(const char* name) const;

  // The object carried along with the soldier and simulated with him each step; none yet.
  Entity* GetAttachedObject() const { return nullptr; }

  // The soldier's own channel for speaking directly to those around him (kind 5).
  RadioChannel& GetDirectSpeakingChannel() { return directSpeaking_; }
  const RadioChannel& GetDirectSpeakingChannel() const { return directSpeaking_; }
  // The hand gun is the weapon in his hands (the weapons state selects it).
  bool IsHandGunSelected() const override { return handGun; }
  void SelectHandGun(bool on) override { handGun = on; }
  bool IsInDeepWater() const { return inDeepWater; }
  int GetClassSize() const override { return static_cast<int>(sizeof(Man)); }
  // The posture wish in force: the commander's unless none (3), else the script's unless none,
  // else the behaviour's.
  int GetUnitPos() const override {
    if (unitPosCommanded != 3) return unitPosCommanded;
    return unitPosScripted != 3 ? unitPosScripted : unitPosFSM;
  }
  float GetOwnLightFactor() const { return lightWanted ? 1.0f : 0.0f; }
  // Gestures by name are not played by soldiers: one report line, nothing changes.
  void SwitchGestureByName(const char* name);
  void PlayGestureByName(const char* name);
  // Puts back the state of the snapshot when a movement step is rejected; the moves and
  // `awake` stay. A changed primary move, time or factor makes the collision depth stale.
  void RestoreSnapshot();

  // The goggles he carries; nothing forbids wearing them yet.
  bool CanUseNVGoggles() const override { return hasNVGoggles; }
  void SetNVGogglesOn(bool on) override {
    if (hasNVGoggles) nvg = on;
  }
  void ToggleZoomIn() override { zoomInToggled = !zoomInToggled; }
  bool IsZoomInToggled() const override { return zoomInToggled; }
  void ResetZoomIn() override { zoomInToggled = false; }
  void ToggleZoomOut() override { zoomOutToggled = !zoomOutToggled; }
  bool IsZoomOutToggled() const override { return zoomOutToggled; }
  void ResetZoomOut() override { zoomOutToggled = false; }
  bool IsLightWanted() const { return lightWanted; }
  void LevelHeadAndLook() { headXRotWanted = 0.0f, lookXRotWanted = 0.0f; }
  void HideBody() { hideBodyWanted = 1.0f; }
  bool IsWoman() const;
  // A voice suits the soldier when his type lists its identity type, or lists none.
  bool IsIdentityType(const char* name) const override;
  RStringCT GetGenericNames() const;
  RStringCT GetFaceType() const;
  float GetTemperatureFactor() const { return metabolismFactor; }
  Vector3 GetVisualOffset() const { return Vector3(0.0f, -hideBody, 0.0f); }

  // ---- Weapon, head and look angles (radians, relative to the body)
  float gunYRot = 0, gunXRot = 0, gunYRotWanted = 0, gunXRotWanted = 0, gunXRotAim = 0, gunYRotAim = 0;
  float gunYRotPrev = 0, gunXRotSpeed = 0, gunYRotSpeed = 0, recoilXRotSpeed = 0, recoilYRotSpeed = 0;
  float recoilShift = 0, headYRot = 0, headYRotWanted = 0, headYRotWantedCont = 0, headYRotWantedPan = 0;
  float headXRot = 0, headXRotWanted = 0, headXRotWantedCont = 0, lookXRotWantedSaved = 0;
  float lookYRot = 0, lookYRotWanted = 0, lookYRotApplied = 0, lookXRot = 0, lookXRotWanted = 0;
  float lookXRotApplied = 0, lookXRotWantedBase = 0;
  // The body's heading (world, radians) when the AI last aimed, while he keeps aiming: the
  // wanted weapon angles are carried through the body's turns since.
  float aimBodyHeading = 0;
  bool aimBodyHeadingKept = false;
  // The weapon slot the player's control saw selected at the end of its last run.
  int32_t selectedWeaponSeen = -1;
  // The player's head aim was on in the previous control run.
  bool freeAimActive = false;
  // The look-around toggle as the previous control run saw it, and the runs left after it came
  // on in which a held look-around key leaves the free look as it is.
  bool lookAroundToggleSeen = false;
  int32_t freeLookDelay = 0;
  // The weapon inertia of the player's aim while his move shows the weapon aim.
  AimInputContext aimInput;
  // The view limits of the vehicle seat he looks from (a vehicle's, not owned); null on foot.
  const ViewPars* lookLimits = nullptr;
  // ---- Zoom toggles and lean
  bool zoomOutToggled = false, zoomInToggled = false;
  float leanZRot = 0, leanZRotWanted = 0, idleLookTime = 0, idleLookDelay = 0;
  // ---- Cover
  int32_t coverState = 0;
  bool inOpenCover = false;
  uint8_t coverEntered = 0;
  int32_t leaveCoverSemaphore = 0;
  // ---- Body state
  Vector3 bodyTilt{0.0f, 0.0f, 0.0f};
  float randomFactor = 1.0f;
  float hideBody = 0, hideBodyWanted = 0;
  int8_t stepFoot = 0;
  float slideFactor = 0, holdBreath = 0, tired = 0, breath = 1, metabolismFactor = 1;
  bool quickUpdate = false;
  Time quickUpdateUntil;
  Time fallStartTime = kTimeLatest;
  // A strong push (a blast, a vehicle) knocks him off his feet until this time: he falls
  // however soon he touches the ground again, and the time he was last struck so is kept.
  Time knockedUntil;
  Time lastKnockTime = kTimeEarliest;
  // Whether he stood on something at the start of the last step (a second step off his feet,
  // or a fast one, makes a fall).
  bool wasStanding = true;
  // After his movement ran into something he is stepped at the short period until this time.
  bool collisionReported = false;
  Time preciseCollisionUntil = kTimeEarliest;
  bool inDeepWater = false;
  float aimErrorX = 0, aimErrorY = 0;
  Time aimErrorTime;
  float aimOffset = 0;
  Time aimOffsetTime;
  float waterDepth = 0;
  // In water at all (drowning watches it), and the height of the water's surface there.
  bool inWater = false;
  float waterSurfaceY = 0;
  Time deathTime;
  Time lastMoveTime;
  Time whenScreamed = kTimeLatest;
  Time hitTime = kTimeEarliest;
  float hitStrength = 0;
  Vector3 hitDirection{0.0f, 0.0f, 0.0f};
  // ---- Sounds
  Time nextHitSoundTime;
  int32_t breathSoundSet = -1, hitSoundSet = -1;
  bool stepSoundPending = false, sliding = false;
  Time vegetationContactTime = kTimeEarliest;
  RStringCT surfaceSoundName;
  // The sound class of the ground under him ("grass", "water", ...; the last ground contact's
  // surface), which picks the footstep and cartridge sounds.
  RStringCT groundSoundClass;
  // The playing sounds (none while silent): steps and the slide, breath, equipment, weapon
  // rattle, pain cry, brushing through vegetation.
  Ref<AbstractWave> stepSound, breathSound, gearSound, weaponSound, hitSound, vegetationSound;
  // How many footsteps he made heard since he was made (not saved).
  int32_t footstepsPlayed = 0;
  // ---- Equipment and vision
  bool pipeBombsPlaced = false, nvg = false, hasNVGoggles = false, hasBinocular = false, flir = false;
  bool wasNVGActive = false, wasNVGStateSet = true, useVisionModes = false, handGun = false;
  bool showPrimaryWeapon = true, showSecondaryWeapon = true, showHeadGear = true;
  Time forceBinocUntil = kTimeEarliest;
  float opticsFocusDistance = -1;
  // The weapon light's reflector while it shines (made by CreateWeaponLight).
  Ref<LightReflector> flashlight;
  Time flashlightTime1, flashlightTime2;
  bool lightWanted = false, lightForced = false;
  float flashlightParam1 = 20, flashlightParam2 = 20;
  bool ir = false, irEnable = false, lightRegistered = false;
  // ---- Control, posture and movement wishes
  bool walkModeToggle = false, walkToggle = false, walkToggleHeld = false, pathThroughObjects = false;
  bool forceWalk = false, leanLeftToggleKey = false, leanLeftToggled = false, leanRightToggleKey = false;
  bool leanRightToggled = false, onObjectSurface = false;
  float groundSlopeX = 0, groundSlopeZ = 0;
  int32_t ladderIndex = -1;
  float ladderPosition = 0;
  int32_t ladderDirection = 1;
  int32_t leaderPosture = 10, aiPosture = 10;
  Time aiPostureHoldUntil = kTimeLatest;
  float walkSpeedWanted = 0, sideSpeedWanted = 0, turnWanted = 0, recoilTurnWanted = 0;
  bool walkSlowly = false;
  Time walkSlowlyUntil = kTimeEarliest;
  bool gotOut = false, stuck = false;
  Time stuckSince = kTimeLatest;
  // Until when the get-out state a vehicle gave him lasts.
  Time getOutStateUntil = kTimeEarliest;
  int32_t unitPosCommanded = 3, unitPosScripted = 3, unitPosFSM = 3;
  SoftLink<Object> autoActionTarget;
  Time autoActionTargetTime;
  bool autoActionDone = false;
  Time autoActionTime;
  int32_t autoActionType = 0;
  // The input poll the player control last ran in (it runs at most once per poll; -1 none).
  int64_t lastInputPoll = -1;
  // ---- Moves
  int32_t primaryMove = -1;
  Time primaryMoveTime;
  bool useAudioTimeForMoves = false;
  Time audioTimeBase;
  float gestureFactor = 0;
  // ---- Ground, water and object contact
  float surfaceSlopeX = 0, surfaceSlopeZ = 0;
  Vector3 groundContactPos{0.0f, -1e6f, 0.0f};
  bool contactMovable = false, landed = false, contactOnlySoldiers = false, contactSolid = false;
  bool contactStaticTop = false, contactStaticTopPrev = false;
  float lastCollisionDepth = 1e6f;
  Time awakeUntil;
  bool awake = true, safeCollisionEnabled = true, useSafeCollision = false;
  // ---- Snapshot of the state before the last movement step
  Matrix3 savedLegsTransform = M3Identity;
  float savedHideBody = 0, savedWaterDepth = 0;
  MoveRef savedPrimaryMove, savedSecondaryMove;
  float savedPrimaryFactor = 0, savedPrimaryTime = 0, savedPrimaryTimeStep = 0;
  float savedSecondaryTime = 0, savedSecondaryTimeStep = 0;
  bool savedFinished = false, savedAwake = true, savedUseSafeCollision = false;
  int savedLandContact = 0, savedWaterContact = 0;
  Vector3 savedSpeed{0.0f, 0.0f, 0.0f}, savedAngularMomentum{0.0f, 0.0f, 0.0f};
  // ---- Head: the skeleton indices of the nine bones the face animation moves.
  int32_t headBones[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  // The head, glasses and face the soldier shows (head_type.cpp) and the state of his face
  // animation (face_animation.cpp).
  Ref<HeadType> headType;
  Ref<GlassesType> glassesType;
  Ref<TexMaterial> faceMaterial;
  Ref<Texture> faceTexture, faceWoundTexture, faceWoundTexture2;
  HeadState headState;
  // The head of a CfgHeads class: the old one let go, the new one locked (a skeleton other
  // than the body's is reported, the head kept).
  void SetHead(const char* headClass);
  // The head of CfgFaces.<faceType>.<face> (or the face type's "Default").
  void SetHeadFromFace(const char* faceType, const char* face);
  // The face: head, material, texture ("custom": the player's own picture) and wound textures.
  void SetFace(const char* face, const char* playerName) override;
  // The glasses class ("None" for an empty name).
  void SetGlasses(const char* glasses) override;
  // Lets go of the glasses / the head (the type frees its model with its last user).
  void ReleaseGlasses();
  void ReleaseHead();
  // The mouth follows the sound's lip file at the speaker's pitch (1 without a brain).
  void StartFaceLipSync(const char* sound) override;
  // The objects his head and glasses are drawn with: his own, so that every soldier shows his
  // own face on a shared head model (made anew when the model changes).
  Ref<HeadObject> drawnHead;
  Ref<Object> drawnGlasses;
  // The same for what his weapon proxies show (primary, launcher, hand, item in hand) and for
  // his backpack.
  Ref<Object> drawnWeapons[4];
  Ref<Object> drawnBackpack;
  // The optics model of his weapon as drawn over his gunner view (remade when the model changes).
  Ref<Object> drawnOptics;
  // ---- Grass cover (declared last)
  float coverGrassHeight = 0, coverGrassHeightWanted = 0;

  // Copies the state a rejected movement step puts back.
  void TakeSnapshot();

  // ---- Saves (soldier_serialize.cpp). The person's part first; unit-information archives hold
  // nothing more. Then the soldier's keys in a fixed order, each left out while at its default.
  // Post-process handles are written for the record but never taken back: on load the list
  // starts empty and the optics recreate their effects. Counts from the archive are checked
  // against the entries present before anything is sized.
  LSError Serialize(ParamArchive& ar) override;
  // The post-process effect handles the soldier's optics hold (none until they make them).
  AutoArray<int> postEffectHandles;
  // Lets go of the running post-process effects (each handle other than -1 is destroyed through
  // the engine) and forgets their handles.
  void DestroyPostEffects();
  // One handle slot per effect (-1 by default): each effect the engine creates gets its
  // parameters; one whose parameters the engine refuses is destroyed again and its slot stays
  // -1, the others are enabled and committed at once.
  void StartOpticsPostEffects(const AutoArray<OpticsEffectPars>& effects);
  // ---- View limits and zoom of the soldier's cameras (soldier_view.cpp; camera types of
  // PlayerCameraType, the third person treated as the first)
  Zoom zoom;
  void LimitView(int cameraType, float& heading, float& dive, float& fov) const;
  void InitView(int cameraType, float& heading, float& dive, float& fov) const;
  // The current field of view of the zoom (the pilot view's initial one when the zoom holds none).
  float GetFieldOfView() const override;
  // The optics mode of the selected slot, null without a valid slot.
  const OpticsModePars* SelectedOpticsMode() const;
  // One zoom step for the camera type the player input reports; `lookCenter` is the look-centre
  // key the control read this run.
  void UpdateZoom(float dt, bool lookCenter);
  // Starts the selected optics' effects when the view enters the optics, ends them when it
  // leaves.
  void UpdateOpticsPostEffects(bool inOptics);
  // The head-bob strength of one animation entry: none for a move faster than 1e9 unless its mode
  // is 1 or 5; a negative strength counts as it stands, a positive one is scaled by the user's
  // head-bob option; at most 1.
  static float HeadBobStrength(float strength, int mode, float moveSpeed, float option);
  // The optics' focus distance for the frame: -1 unless the camera is on him and (half or more
  // of) the view is his optics with a move that lets him use them; then from the target his
  // weapons have, else from where his weapon's line meets the ground or the sea (5..100 m),
  // drawn towards 8 m while the switch into the optics blends.
  void PrepareViewEffects() override;
  // The head bob of a drawn state: the head bone of every entry of the animation blend (the
  // main moves, then the gestures) mixed with the identity by the entry's strength, weighted
  // and orthonormalised; the identity when no entry bobs. `reversed` tells that an entry of
  // mode 1 or 5 was met (the bob then comes before the pose in the view's orientation).
  Matrix3 HeadBobMatrix(const ManVisualState& state, float option, bool& reversed) const;
  // After loading or a received position: the aiming and pilot points of the current visual
  // state follow the pose (zero while inside a vehicle or container), and the ground under a
  // free soldier is sampled again.
  void RefreshPlacement();
  // The ground under him, asked half a metre above his feet: whether an object's roadway carries
  // him (it lies above the terrain) and the surface's slope along his heading (groundSlopeX) and
  // to his side (groundSlopeZ).
  void QueryGroundUnder();

  // ---- Network updates (soldier_messages.cpp). The general update is NetworkMessageUpdateMan
  // and the position update NetworkMessageUpdatePositionMan; the session hands a copy only the
  // updates of its owner. A copy keeps its own wanted speeds, and takes a received move only
  // when its graph names it.
  int GetNetworkMessageType(int messageClass) const override;
  int TransferMsg(MessageTransferContext& context) override;
  float CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const override;
  // Finds the object of a received reference (never makes one); without a resolver received
  // references change nothing.
  using NetworkObjectResolver = Object* (*)(const NetworkIdField& id);
  static NetworkObjectResolver SetNetworkObjectResolver(NetworkObjectResolver resolver);

  // ---- Pose from a visual state (soldier_skeleton.cpp). A property of the current moves is
  // read from the move infos of the blend's two moves: numbers blended by the primary factor
  // (the secondary ignored from a factor of 0.999999 on), flags from the dominant move; a move
  // without move info gives the default. Safe on drawing threads: scratch is per call.
  using MoveFloatGetter = float (*)(const MoveInfoBase& info);
  using MoveIntGetter = int (*)(const MoveInfoBase& info);
  using MoveBoolGetter = bool (*)(const MoveInfoBase& info);
  using MoveCurveGetter = const AutoArray<float>& (*)(const MoveInfoBase& info);
  using MoveMaskGetter = const BlendAnimSelections* (*)(const MoveInfoBase& info);
  static float BlendMoveCurve(const MovesTypeBase& graph, const MoveBlend& blend, MoveCurveGetter curve, float def);
  static float BlendMoveProperty(const MovesTypeBase& graph, const MoveBlend& blend, MoveFloatGetter get, float def);
  // The same for a float member of the soldiers' move info.
  static float BlendMoveValueAt(const MovesTypeBase& graph, const MoveBlend& blend, float MoveInfoManCommon::*member,
                                float def);
  // Minimum and maximum: the union of the two moves' ranges.
  static void BlendMoveRange(const MovesTypeBase& graph, const MoveBlend& blend, void (*get)(const MoveInfoBase&, float&, float&),
                             float& min, float& max);
  static int BlendMoveBits(const MovesTypeBase& graph, const MoveBlend& blend, MoveIntGetter get, int def);
  static bool DominantMoveFlag(const MovesTypeBase& graph, const MoveBlend& blend, MoveBoolGetter get);
  static bool MovesEnableMissile(const MovesTypeBase& graph, const MoveBlend& blend);
  static BoneMaskView BlendMoveMask(const MovesTypeBase& graph, const MoveBlend& blend, MoveMaskGetter get,
                                    BoneMaskScratch& scratch);
  // The named masks of the main moves ("aiming", "aimingBody", "leaning", "legs", "head").
  static const BlendAnimSelections* AimingMask(const MoveInfoBase& info);
  static const BlendAnimSelections* AimingBodyMask(const MoveInfoBase& info);
  static const BlendAnimSelections* LeaningMask(const MoveInfoBase& info);
  static const BlendAnimSelections* LegsMask(const MoveInfoBase& info);
  static const BlendAnimSelections* HeadMask(const MoveInfoBase& info);
  // The gesture moves' "mask"; null when the type has no gestures.
  BoneMaskView BlendGestureMask(const ManVisualState& state, BoneMaskScratch& scratch) const;
  float BlendedAimPrecision(const ManVisualState& state) const;
  float BlendedCamShakeFire(const ManVisualState& state) const;
  float BlendedLimitGunMovement(const ManVisualState& state) const;
  float BlendedVisibleSize(const ManVisualState& state) const;
  // The moves' "boundingSphere" blended by the state's move blend (0 without a graph).
  float BlendedBoundingSphere(const ManVisualState& state) const;
  // His size for culling and collisions: a fixed box standing or lying, grown with the moves'
  // bounding sphere; a flag carrier's box holds the flag.
  float GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox = true) const override;
  float GetCollisionRadius(const ObjectVisualState& state) const override;
  float GetRadius(const ObjectVisualState& state) const override;
  using Object::GetRadius;
  // The camera at the pilot point of his drawn pose (the outside and group views at the
  // camera target point when the type has one); the identity without the point.
  // The gunner view looks from his weapon's optics camera (GetWeaponCameraTransform), turned by
  // his lean and tilt, shifted a little by the weapon's sway and recoil; while he can use the
  // optics it sits at most 0.1 m ahead of his animated pilot point and is levelled, otherwise
  // it keeps most of the pilot point's own sway.
  Matrix4P GetCameraTransform(int cameraType) const;
  // The model-space transform of the slot's optics camera in the state: the current optics
  // mode's camera point and direction on the weapon's proxy, or (without a proxy) the aiming
  // turn at the animated pilot point (zero without one).
  Matrix4P GetWeaponCameraTransform(const ObjectVisualState& state, int slot) const;
  // The posture value of the primary move's action map (the graph's default without one).
  int CurrentUpDegree(const ManVisualState& state) const;
  // The moves at their phases, then the gestures under their mask when the gesture weight is
  // above 0. The animation that evaluates the blend (null when no move has one).
  AnimationRT* BuildAnimationBlend(const ManVisualState& state, AnimationBlend& blend) const;
  // Copies what the pose takes of him beyond the moves (the held weapons' kinds and hand
  // animations, the gesture weight, the fire kick, the seat) into his current visual state;
  // the end of each step runs it, and so does every change of his weapons, so that a soldier
  // drawn before his first step already holds what he was given.
  void StorePoseInputs();
  // ---- Gear changes (soldier_gear.cpp). A change of weapons also refreshes the optics he
  // carries and keeps `handGun` true to what he holds; a removal switches light and laser off.
  void OnWeaponsChanged() override;
  void OnWeaponsRemoved() override;
  // `handGun` goes when he holds no hand gun, and comes when he holds one and no primary weapon.
  void KeepHandGunConsistent();
  // Night-vision goggles and binoculars: whether he holds a weapon of those kinds.
  void UpdateOpticsItems();
  void SetIRLaser(bool on);
  void SwitchWeaponLightOff();
  // Makes the weapon light's reflector from the muzzle's description and puts it among the
  // scene's lights; nothing while one shines or without a description.
  void CreateWeaponLight(const FlashLigthInfo* description);
  // While alive with the light or laser of his working slot on he is in the world's list of
  // objects with attached lights, once; otherwise he leaves it with both switched off.
  void UpdateLightRegistration();
  // A teleport switches light and laser off, whatever he wanted.
  void ResetAfterTeleport() override;
  // Hands the weapon to the container and, unless `weaponOnly`, the magazines its muzzles take
  // while the free slots (magazine units 0xF00, hand-gun units 0xF0) allow.
  void PutWeaponWithMagazines(EntityAI* container, WeaponType* weapon, int freeSlots, bool weaponOnly);
  // As a container (a body, a comrade): the weapon he holds goes to the receiver, then the
  // magazines the free slots hold, as above; what the receiver does not take stays with him.
  void GiveWeaponTo(EntityAIFull& receiver, WeaponType* weapon, int freeSlots, bool weaponOnly) override;
  // His magazines a weapon's muzzles take, in muzzle and type order, while the free slots allow.
  std::vector<Ref<Magazine>> MagazinesGoingWith(const WeaponType& weapon, int freeSlots) const;
  // He carries a bag when his type's "canCarryBackPack" allows it.
  bool CanCarryBackpack() const override;
  // Magazine actions wait while he loads a magazine, and while a burst runs.
  bool IsMagazineIdle() const override;
  // The menu offers no reload to a dead or swimming soldier.
  bool AllowsReloadAction() const override;

  // ---- User actions the soldier carries out himself (soldier_actions.cpp); the others go to
  // the armed entity. Nothing for a missing or dead unit.
  void PerformAction(const Action& action, AIBrain* unit) override;
  // The armed entity's actions, then, on a dead soldier, the body's: Gear while he holds gear
  // (or his type has weapon slots), OpenBag for a carried bag with a cargo, one take action when
  // exactly one weapon or magazine type of his can be taken, HideBody for a soldier who may hide
  // bodies, TakeFlag or ReturnFlag for a carried flag. Asked by himself on foot: his weapon in hand
  // or on his back and the hand gun (the player's soldier), PutBag and Assemble for a carried bag,
  // the moves his current move allows; his charges (TouchOff within 300 m, the timer and
  // Deactivate within 3 m) and, when he may, the mines and charges around him. Asked by a friend
  // on foot within 3 m: OpenBag for a carried bag with a cargo (soldier_ui_actions.cpp).
  void GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) override;
  // The weapon names of the weapon and hand-gun actions, the charge counts and timers; false
  // (with a report line) when the action names what he has not (soldier_ui_actions.cpp).
  bool GetActionText(std::vector<RStringCT>& arguments, const Action& action, AIBrain* unit) override;
  // The object his body touches most deeply this step: once the same ladder action of it has
  // been the player's best candidate for 0.75 s (a get-in action blocking it), he starts it,
  // once per touched object (soldier_ui_actions.cpp).
  void CheckAutoAction(Object* touched);
  // What he offers himself on foot: weapon, hand gun, bag and move actions.
  void AddOwnActions(UIActions& actions, AIBrain* unit);
  // His charges (dead links dropped) and, on foot, the charges and mines within reach.
  void AddChargeActions(UIActions& actions, bool onFoot);
  // A take action on this body: the taker takes the named weapon (with the magazines he has room
  // for) or a magazine of the named type from his gear.
  void GiveToTaker(const Action& action, EntityAIFull& taker);
  // Adds a magazine of the class with the rounds when it fits without giving anything up.
  bool GiveChargeMagazine(const RStringCT& name, int rounds);

  // ---- Gear from containers (soldier_transfer.cpp). The free magazine slots (0xF00 and 0xF0
  // units) he keeps for the magazines of the weapons that stay when those listed go.
  int FreeMagazineSlotsTaking(const std::vector<Ref<WeaponType>>& going) const;
  // The weapon into his hands: the held weapons it displaces go into the container with the
  // magazines loaded in them, then every magazine no weapon he still holds can use; a launcher
  // sends his bag there too. False when it cannot fit at all.
  bool ReceiveWeapon(EntityAI* container, WeaponType* weapon) override;
  // The magazine onto him, the magazines it displaces into the container; the first empty slot
  // whose muzzle takes it loads it when the muzzle reloads by itself or `load` is set.
  bool ReceiveMagazine(EntityAI* container, Magazine* magazine, bool load) override;
  // Taking from a container: a weapon only when it fits his slots (unless forced), asking for
  // the magazines the slots it leaves him hold; a launcher taken makes him drop his bag. A
  // magazine only when it fits (unless forced).
  void TakeWeaponFromContainer(EntityAI& container, WeaponType* weapon, bool force) override;
  void TakeMagazineFromContainer(EntityAI& container, MagazineType* type, bool force) override;
  // As a container (a body, a comrade): the fullest magazine of the class he holds, his bag.
  void GiveMagazineTo(EntityAIFull& receiver, const char* typeName) override;
  void GiveBackpackTo(EntityAIFull& receiver, const char* className) override;
  // What he would let go of in deep water: weapons but no-slot items, hand guns and the 0x20000
  // item; magazines but hand-gun ones (type 16).
  int CountDroppableItems() const;
  // Putting on a bag (the container; may be null) makes him give up to the receiver what does
  // not go with it: the bag he carries, else (with a container) his launchers and the magazines
  // no weapon he keeps can use (through the receiver's owner when it is kept elsewhere).
  void TransferSecondaryGear(EntityAI& receiver, Entity* container);
  // A vehicle he got out of gives him its get-out state for a while; his step watches from then
  // on whether he can walk away from it.
  void SetGetOutState(float seconds) override {
    gotOut = true;
    getOutStateUntil = now + seconds;
  }
  bool InGetOutState() const { return now < getOutStateUntil; }
  bool UseInternalLODInVehicles() const override;
  // Whether he has charges laid and waiting to be touched off.
  bool CanTouchOffBombs() const { return pipeBombs.Size() > 0 && pipeBombsPlaced; }
  // Lets go of that gear into a new weapon holder half a metre ahead and up (his bag drops);
  // the holder, or null when the world makes none. His step runs it when, local and in deep
  // water, he is nearly exhausted (tired above 0.95) with something to let go of.
  EntityAI* DropAllWeaponsToHolder();
  // The level's bone matrices posed by moves, gestures and the aiming transforms; false when
  // the level has no bones. The level stays locked for the call.
  bool PrepareBoneMatrices(AutoArray<Matrix4P>& matrices, const ManVisualState& state, const LODShape& shape,
                           int level) const;
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override;
  // One skeleton bone as the skeleton pass poses it, onto `matrix`: the entity's type
  // animations of the bone, then (in a soldier's state) the moves' blend of that bone and the
  // bending transforms under their flags, each by the bone's weight in its blended mask (none
  // at 1e-6 or below, in full from 0.999999). A bone below 0 leaves the matrix as it is.
  void AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& state, int level, int bone) const override;
  // The model-space transform of the slot's weapon proxy as the state poses the bone it is
  // bound to; false for a slot out of range, a weapon without a proxy on him, or a model
  // without a memory level.
  bool GetWeaponProxyTransform(const ObjectVisualState& state, const TurretContext& context, int slot,
                               Matrix4P& out) const;
  // The moves let the trigger finger pull: the dominant move can pull and keeps its weapons,
  // and an active gesture can pull too.
  bool TriggerCanBePulled(const ManVisualState& state) const;
  // A memory point of a level animated by moves and gestures and then the aiming transforms
  // weighted by its bone weights and masks (body aiming before weapon aiming); the zero vector
  // for an invalid point.
  Vector3 AnimatePoint(const ObjectVisualState& state, int level, int point) const override;
  // The same in the memory level.
  Vector3 AnimatePoint(const ObjectVisualState& state, int point) const override;
  // A memory point posed by the two moves alone (no gestures; a looped move at its first
  // phase), then the aiming transforms as above.
  Vector3 AnimatePointMovesOnly(const ObjectVisualState& state, int level, int point) const;
  // The moves' animations of the state at their weights in one layer without mask, a looped
  // animation sampled at time 0; the animation that evaluates the blend (null when none).
  AnimationRT* BuildMovesBlendOnly(const ManVisualState& state, AnimationBlend& blend) const;
  // The aiming transforms onto a posed point of a level, each weighted by the point's bone
  // weights times its bones' mask weights (body aiming before weapon aiming).
  Vector3 ApplyAimingToPoint(const ManVisualState& state, const Shape& level, int point, Vector3 p) const;
  // The pivots in model space through moves and gestures only; zero without the point.
  Vector3 AimingAxisPosition(const ManVisualState& state) const;
  Vector3 LeaningAxisPosition(const ManVisualState& state) const;
  Vector3 HeadAxisPosition(const ManVisualState& state) const;
  // The render state between two history states, pivots following the moves.
  void InterpolateVisualState(const ObjectVisualState& a, const ObjectVisualState& b, float t,
                              ObjectVisualState& out) const override;
  // Hand IK of one level toward the held weapon's hand animation for the shape's skeleton, at
  // the moves' and gestures' IK curves; the weapons are the state's.
  void ApplyHandIK(const ManVisualState& state, const LODShape& shape, const Shape& level,
                   AutoArray<Matrix4P>& matrices) const;
  // The same with the weapons given: each one's kind bits and hand animation (null: none).
  void ApplyHandIK(const ManVisualState& state, const Shape& level, AutoArray<Matrix4P>& matrices,
                   const int* weaponKinds, AnimationRT* const* handAnimations, int weaponCount) const;

  // ---- Posture classes and move lookups of the current move (soldier_skeleton.cpp)
  static bool IsLyingPosture(int upDegree) { return upDegree >= 2 && upDegree <= 5; }
  bool IsLyingPosture() const;
  bool IsHandGunPosture() const;
  bool IsRiflePosture() const;
  bool IsSwimming() const;
  bool IsWeaponPosture() const;
  bool IsBinocularPosture() const;
  // The move an action gives: from the primary move's action map, else from the current
  // posture's; the shared empty entry when none.
  const ActionMap::Entry& GetActionMove(ManAction action) const;
  // The move's action map, else the graph's default one.
  ActionMap* GetActionMap(int move) const;
  // The test on the move shown most of the main blend and, with an active gesture, of the
  // gesture blend (missing move info passes): either passes / all pass.
  bool TestMoveProperty(MoveBoolGetter test) const;
  bool TestMovePropertyAll(MoveBoolGetter test) const;

  // ---- Aiming, head and look (soldier_aim.cpp)
  // The weapon and the head with the free look turned toward their wanted angles, the recoil
  // added; the aim transforms rebuilt when anything moved or `forceUpdate`. The slices taken.
  int SimulateAim(float dt, bool forceUpdate);
  // The applied look toward the wanted one; true when an angle changed.
  bool AdvanceHeadAndLook(float dt, float speedFactor);
  // A seated AI soldier's idle looking about: spells of free looking and of looking ahead,
  // shorter while the vehicle stands; then the head and look turn at a third of the speed.
  // True when an angle changed.
  bool AdvanceIdleLook(float dt);
  // The AI aims the weapon along a world direction with its wandering aim error; true when the
  // weapon points there (within 0.01 rad both ways). The error takes at most kMaxAimErrorTicks
  // ticks of 0.2 s however long since the last aim.
  bool AimWeaponAlong(const Vector3& direction);
  static constexpr int kMaxAimErrorTicks = 50;
  // The armed entity's aim entry: selects the slot, then aims along the direction as above.
  bool AimWeapon(TurretContext& context, int slot, const Vector3& direction) override;
  // The wander's amplitude: the aiming inaccuracy times the inverse shakiness times the breath
  // term; the aiming error is 0.005 less.
  float AimErrorAmplitude() const;
  float GetAimingError() const override;
  // The current move's blended "aimPrecision" and "camShakeFire" (the entity's 0.5 and 1
  // without a move graph).
  float GetAimPrecision() const override;
  float GetFireCameraShake() const override;
  // The selected muzzle's point and direction on the weapon as his present pose holds it, in
  // the world; false without a selected weapon or a pose for it.
  bool GetWeaponMuzzle(const TurretContext& context, Vector3& position, Vector3& direction) const override;
  // Starts a recoil curve with its three coefficients (pitch, yaw, shift) and the shot's camera
  // shake coefficient; the recoil sink of the aiming step takes its rates.
  void StartRecoil(RecoilFunction* function, float pitchCoef, float yawCoef, float shiftCoef, float shake);
  bool IsRecoilActive() const { return recoil_.NotNull(); }
  // A shot's recoil: at full strength, with the mode's prone curve only while his moves hold
  // the weapon steadily (blended aimPrecision below 0.4) and lie on the ground (blended
  // onLandBeg/onLandEnd above 0.5).
  void RecoilPosture(float& coef, bool& prone) const override;
  // Every soldier carries the weapons "Throw" and "Put" (the muzzles that throw grenades and
  // place charges); one he already holds, or one the configuration lacks, is not added.
  void AddBuiltInWeapons() override;
  // A curve the entity takes also kicks his weapon's aim, its three components spread by the
  // entity's random factors.
  bool StartRecoilFunction(RecoilFunction* function, float factor) override;
  // The elliptic limit of the view ("HeadLimits" for the head, else "ViewPilot"); an AI head
  // also keeps its yaw within the type's AI head turn.
  void ClampViewAngles(float& pitch, float& yaw, bool head) const;
  // Seated in a vehicle with seat limits set, the head first takes the seat's limits and the
  // look takes only them; elsewhere his own ellipses.
  void ClampHeadAngles(float& pitch, float& yaw) const;
  void ClampLookAngles(float& pitch, float& yaw) const;
  // The view limits of the vehicle seat he looks from (null: none, on foot); not owned.
  void SetLookLimits(const ViewPars* limits) { lookLimits = limits; }
  const ViewPars* GetLookLimits() const { return lookLimits; }
  // The seat limits hold: he sits in a vehicle and has them.
  bool SeatLimitsApply() const;
  void LookAtDirection(const Vector3& worldDirection);
  // The same with the pitch and yaw of a model direction already worked out: they are taken
  // as they are when the direction in his visual state's frame is that one, bit for bit.
  void LookAtDirection(const Vector3& worldDirection, const Vector3& modelDirection, float pitch, float yaw);
  void AimHeadAndLook(const Vector3& direction) override { LookAtDirection(direction); }
  void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) override;
  void ResetLookAhead() { headXRotWanted = headYRotWanted = lookYRotWanted = lookXRotWanted = 0.0f; }
  void ResetLook() override { ResetLookAhead(); }
  void TurnHeadWanted(float dyaw, float dpitch) override { headYRotWanted += dyaw, headXRotWanted += dpitch; }
  // The look input of a soldier seated in a vehicle: the analog head turn, and the look keys
  // turning the free look (the world's free look on, or asked for) or panning the head; the
  // centre key, or the look-around key with its toggle on, looks ahead. True when the centre
  // key was pressed.
  bool ProcessLookInput(float dt, bool freeLookRequest) override;
  // The look-around key does not count for the next `calls` calls made without it held.
  static void SuppressLookAround(int calls);
  // Idle looking along a world direction: while the idle look is delayed he looks there; once
  // the delay is over he looks ahead, and a direction within 15 degrees of his forward axis
  // spends the idle look twice as fast.
  void IdleLookAt(const Vector3& direction, float dt);
  // The same toward a target: where his brain believes it is, seen from his eyes (nothing while
  // his brain does not know it).
  void IdleLookAt(const Entity* target, float dt);
  // Something caught his eye: the idle look lasts at most 0.3 s more.
  void InterruptIdleLook() override { idleLookTime = idleLookTime < 0.3f ? idleLookTime : 0.3f; }
  Vector3 GetHeadDirection() const override;
  Vector3 GetHeadDirectionWanted() const override;
  // While lying, a direction more than 20 degrees below the ground plane of gradient (gx, gz)
  // is raised to that angle (x and z kept).
  static Vector3 LimitLyingAimDirection(const Vector3& direction, float gradientX, float gradientZ);
  // The same for him: unchanged unless he lies, else against the ground's gradient half a metre
  // above his position.
  Vector3 LimitLyingAimDirection(const Vector3& direction) const;

  // The aiming point in the world ("memoryPointAim" animated in the state; without one the
  // aiming centre, 1.25 m lower while lying) and the pilot point ("memoryPointPilot"; without
  // one the aiming point): the values of a state's aimPosition and pilotPosition.
  Vector3 AimPointPosition(const ManVisualState& state) const;
  Vector3 PilotPointPosition(const ManVisualState& state) const;
  // The memory points in model space: the aiming point in the current state, the pilot point
  // in a state, the type's common damage point in the current state (zero without the point
  // or the memory level).
  Vector3 GetAimPointPosition() const override;
  // The level drawn around the camera when he is seen from inside: the model's pilot view level
  // (resolution 1100), else its last normal level; 127 (none) without a drawn level.
  int GetInsideLevel(int cameraType) const override;
  Vector3 GetPilotPosition(const ObjectVisualState& state) const override;
  Vector3 GetTypePointPosition() const override;
  // A memory point animated in the state, model space (zero without it or the memory level).
  Vector3 MemoryPointIn(const ObjectVisualState& state, int point) const;
  // Where others reckon his place (the current state's pilot point), where his eyes are (the
  // drawn state's pilot point) and where he looks (the drawn head's direction), in the world.
  Vector3 GetReferencePosition() const override;
  Vector3 EyePosition() const override;
  Vector3 GetViewDirection() const override;
  // Where others aim at him: the current state's aiming point while he is free (a seated
  // soldier's state holds none; there the entity's own answer stands). His visible centre is
  // the same point, and so is his shape's reference point unless he is attached to a parent.
  Vector3 AimingPosition() const override;
  Vector3 VisiblePosition() const { return AimingPosition(); }
  Vector3 ShapeReferencePosition() const { return IsAttached() ? Position() : AimingPosition(); }
  // Refreshes the current state's aiming and pilot points from his pose (while free).
  void RefreshAimPoints();
  // Where his eyes look in a state (the head's direction), where they are turning to (the
  // wanted head angles with the continuous and panned turns, within the head limits) and where
  // his look is turning to (the wanted look angles, within the view limits), in the world.
  Vector3 GetEyeDirection(const ObjectVisualState& state, const TurretContext& context) const override;
  Vector3 GetEyeDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const override;
  Vector3 GetLookDirectionWanted(const ObjectVisualState& state, const TurretContext& context) const override;
  // The wanted head angles alone, without limits, in the world; the state's forward axis.
  Vector3 HeadWantedDirection(const ObjectVisualState& state) const;
  Vector3 GetHeadingVector(const ObjectVisualState& state) const;
  // The player's cursor: along his eyes while his move holds the weapons away, else turned by
  // his wanted weapon pitch and yaw (and his look while he commands his group) and carried into
  // the world by his drawn frame. Other soldiers leave it as it is.
  void AdjustCursorDirection(Vector3& direction) const override;

  // ---- The selected weapon (soldier_weapon_queries.cpp); every query answers false (or
  // none) while no slot is selected.
  bool IsBinocularSelected() const;
  bool IsMuzzleBinocular() const;
  // The ammunition of the magazine in the selected slot, else of the first magazine type its
  // muzzle takes, else of the muzzle's typical magazine; null without a slot.
  const AmmoType* GetSelectedAmmo() const;
  bool IsLauncherSelected() const;
  bool IsDesignatorSelected() const;
  // A launcher, or a designator that is not looked through as binoculars.
  bool IsAimedLikeLauncher() const;
  bool IsIRLaserOn(int slot) const;
  bool IsWeaponLightOn(int slot) const;
  // The selected weapon when its muzzle is looked through; else the first binocular held; else
  // the weapon of the first slot whose muzzle is looked through.
  WeaponType* FindBinocularWeapon() const;
  // The first held weapon of the kind ("simulation"); null when none.
  WeaponType* FindWeaponOfKind(int kind) const override;
  // True unless he holds goggles with a model whose finest level is still loading (it is
  // asked for then) or whose textures are not all in.
  bool IsNVGModelReady() const override;
  // The first slot of the first held weapon with the type bit (-1 none), and its selection.
  int WeaponSlotOfType(int typeBit) const;
  int PrimaryWeaponSlot() const { return WeaponSlotOfType(kWeaponTypePrimary); }
  void SelectPrimaryWeapon();
  void SelectHandGunSlot();
  // The slot the soldier works with: the selected one, unless it holds neither binoculars, a
  // designator nor a primary, hand or secondary weapon; then the first slot of a hand gun
  // (with `handGun`) or of a primary weapon when there is one.
  int ChooseWeaponSlot() const;
  // The posture his brain's combat mode and his weapons ask for, and that posture's default
  // move (-1 without a move graph).
  int DefaultPosture() const;
  int DefaultMove() const;
  // Whether the aimed launcher (resp. the weapon looked through) may lock the fire target (his
  // own, else the weapons state's): one is set, its weapon is no longer being prepared and
  // |turn| <= 0.1. The AI posture step asks it with his wanted forward speed.
  bool CanLockAimedTarget(float turn) const;
  bool CanLockBinocularTarget(float turn) const;
  // An aimed launcher is put away: the slot the weapons state proposes is selected, or none
  // when it proposes the current one.
  void PutAwayLauncher();
  // The type's weapon proxy of the slot's weapon (primary, then secondary, then hand gun);
  // -1 for a slot out of range or a weapon of none of the three.
  int WeaponProxyIndex(int slot) const;
  // Turns the selected weapon toward the world point; false without a selected slot.
  bool AimSelectedWeaponAt(const Vector3& point);
  // The weapon may go on the back: no weapon change pending and the selected magazine not
  // firing a burst.
  bool CanPutWeaponOnBack() const override;
  // A launcher fires only from the "Weapon" posture.
  bool IsWeaponReady() const override;
  // The selected muzzle offers the thermal vision mode.
  bool HasThermalOptics() const override;

  // ---- Aim and lean transforms (soldier_aim.cpp)
  void UpdateAimTransforms();
  void UpdateLeanTransform();
  // The blended leaning factor of the current moves.
  float LeaningFactor(const ManVisualState& state) const;
  // The player's lean keys (two analog, two toggles) as the wanted lean; nothing while lying.
  void ProcessLeanInput();
  // The lean (weapon mode false) or the weapon pitch (true) limited by what the segment between
  // the upright and the fully turned pilot point hits first (offset sideways and forward by x
  // and z); `hitFraction` gives that first hit's parameter (above 1 for none; null:
  // ObstacleHitFraction).
  using ObstacleTest = float (*)(const Man& man, const Vector3& from, const Vector3& to);
  float LimitLeanByObstacles(float value, float x, float z, bool weaponMode, ObstacleTest hitFraction);
  // The limit taken three times, each result feeding the next, with the probes beside and
  // before the face: (0.2, 0.23), (0, 0.25), (-0.2, 0.23).
  float LimitByObstaclesAround(float value, bool weaponMode, ObstacleTest hitFraction);
  // The first hit parameter of the segment on the geometry of the landscape's objects but the
  // soldier's (1e10 for none).
  static float ObstacleHitFraction(const Man& man, const Vector3& from, const Vector3& to);
  // The weapon light's focus for a light at `position` shining along `direction`, moved on by
  // `dt`; the value the light takes as its focus parameter. Nothing changes while he does not
  // want his light. In the player's own views (not the group view) it is 20; otherwise, at most
  // every 0.2 s, the target is 0.75 x the distance to the nearest object within 20 m along the
  // beam (radius 0.5; 20 with none), and the focus follows it by (target - focus) x dt, at most
  // 0.4 a call. `hitFraction` gives the nearest hit along a segment as a fraction, above 1
  // for none.
  float UpdateWeaponLightFocus(const Vector3& position, const Vector3& direction, float dt,
                               ObstacleTest hitFraction = &WeaponLightHitFraction);
  static float WeaponLightHitFraction(const Man& man, const Vector3& from, const Vector3& to);
  // The obstacle test of the player's lean and weapon pitch limits (null: the world's objects).
  ObstacleTest obstacleTest = nullptr;
  // ---- Move requests (soldier_moves_request.cpp). Play queues a main move behind the
  // requests before it (a gesture starts at once); play now makes it the next external move
  // and drops the queue; switch jumps into it. The flag asks that, when there is no move, the
  // context is carried out at once.
  bool PlayMove(const RStringCT& move, ActionContextBase* context = nullptr, bool forceContext = false) override;
  bool PlayMoveNow(const RStringCT& move, ActionContextBase* context = nullptr, bool forceContext = false) override;
  void SwitchMove(const RStringCT& move, ActionContextBase* context = nullptr) override;
  bool HasMoveForAction(const RStringCT& action) const override;
  // A seat's move (an action name) is playable when the present move's actions lead it to a main
  // move (a soldier on a ladder or dying has none); an empty name, a soldier without a move
  // graph and one in no move yet ask nothing.
  bool CanPlayMove(const RStringCT& move) const override;
  bool PlayActionByName(const RStringCT& action, ActionContextBase* context = nullptr,
                        bool forceContext = false) override;
  bool PlayActionNowByName(const RStringCT& action, ActionContextBase* context = nullptr,
                           bool forceContext = false) override;
  void SwitchActionByName(const RStringCT& action, ActionContextBase* context = nullptr,
                          bool forceContext = false) override;
  bool PlayGesture(const RStringCT& move) override;
  void SwitchGesture(const RStringCT& move) override;
  bool PlayAction(ManAction action, ActionContextBase* context = nullptr, bool forceContext = false);
  bool PlayActionNow(ManAction action, ActionContextBase* context = nullptr, bool forceContext = false);
  void SwitchAction(ManAction action, ActionContextBase* context = nullptr);
  // ---- Treating another soldier (soldier_healing.cpp). "HealSoldier": the medic turns toward
  // the treated soldier, who is brought 1 m in front of him facing back; the treated soldier
  // plays "Treated" and the medic "Medic", whose end heals the treated soldier (at once
  // when the medic has no such move; not at all when the move is dropped). "FirstAid" plays
  // nothing.
  void StartHealing(Person* treated, bool firstAid) override;
  bool PlayMoveId(const MoveId& move, ActionContextBase* context, bool forceContext);
  bool PlayMoveIdNow(const MoveId& move, ActionContextBase* context, bool forceContext);
  void SwitchMoveId(const MoveId& move, ActionContextBase* context, bool forceContext);
  // The move of an action (GetActionMove) as a move of either layer.
  MoveId ActionMoveId(ManAction action) const {
    const ActionMap::Entry& entry = GetActionMove(action);
    return MoveId(entry.move, entry.inGesture != 0);
  }
  MoveId GetActionMoveByName(const char* action) const;
  // A context ending before its move does gets the progress; a magazine being loaded is
  // finished with it.
  void FinishLoadMagazineContext(ActionContextBase* context, float progress);
  // Each move of the blend that shows (the primary above a factor of 1e-6, the secondary below
  // 0.999999) hands its context the move's phase: a magazine load follows its move.
  void HandleBlendMoves(const MoveBlend& blend);
  // Carries a context out now (the context's deed; the move that carried it is gone): its own
  // deed first, then by its function a plain context loads its magazine (2) or leaves a blood
  // pool (5). A saved context comes back plain, so it is carried out the same.
  void ProcessActionContext(ActionContextBase* context);
  // The magazine {param, param2} into the first slot of the weapon and muzzle "weapon|muzzle" of
  // param3 (split at the first bar; a trailing bar names the empty muzzle; no bar, or a magazine
  // or slot he no longer has, does nothing). Whether a slot took it.
  bool LoadMagazineOfContext(const ActionContextDefault& context);
  // With the blood setting 2 or more, about three dying soldiers in ten (a draw of the soldier
  // random at most 0.3) leave a pool on the ground under them: turned by a random angle, living
  // 180 + 420 x random seconds at opacity 0.7. Whether a pool was made.
  bool LeaveBloodPool();
  // Makes the pool entity and adds it to the world; the effects library installs it (none: no
  // pool). The previous maker.
  using BloodPoolMaker = bool (*)(const Matrix4P& transform, float lifetime, float opacity);
  static BloodPoolMaker SetBloodPoolMaker(BloodPoolMaker maker);
  // What lays a footprint mark on the ground (the effects layer installs it at start-up): the
  // left or right foot's mark at the transform, of the size (m), living `lifetime` seconds.
  using FootprintMaker = bool (*)(const Matrix4P& transform, bool right, float size, float lifetime);
  static FootprintMaker SetFootprintMaker(FootprintMaker maker);
  // The pending footstep (stepFoot) leaves its mark when he is within 20 m of the camera and the
  // ground under the foot's memory point is no more than 0.2 m above the bare terrain: size
  // 0.5 m for 10 s, 1 m for 50 s in thermal vision. The footstep is spent either way.
  void LeaveFootprint();
  // Whether a context of the function (1 get in, 2 load a magazine, 4 user action, ...) is
  // pending in the soldier's current, external or queued moves or his gestures.
  bool HasActionContext(int function) const;
  // The first pending context: the current move's, the external move's, the first in the
  // queue; null for none.
  ActionContextBase* GetPendingActionContext() const;
  // A user action or the gear is pending (a context of function 4).
  bool IsPerformingUserAction() const { return HasActionContext(ActionContextBase::kUserAction); }

  // ---- User actions played as moves (soldier_ui_actions.cpp)
  // Appends the activity that performs the action at its move's action point and returns the
  // context (function 4, the action's type) to play with that move.
  Ref<ActionContextUIAction> StartUIActionContext(const Action& action);
  // The same for opening the gear of the action's target (Gear, OpenBag).
  Ref<ActionContextUIAction> StartGearContext(const Action& action);
  // Plays the action's move with its context (PutDown for most, the ladder and flag moves,
  // Gear); the types without a move are carried out at once.
  void StartUIAction(const Action& action, AIBrain* unit) override;
  // The player's soldier on foot, alive and with a brain, while a get-in, a throw or a take or
  // gear action is pending.
  bool HasBlockingAction() const override;
  // The "PutDownEnd" move action, without context.
  void PlayPutDownEnd() override;
  // Busy with an action of the kind: a move carrying a context of that function runs or is
  // queued (kind 2: a magazine is being loaded, so the weapon may not fire).
  bool IsActionInProgress(int action) const override { return HasActionContext(action); }
  // Starts getting into the vehicle's position (1 commander .. 6 turret; a cargo seat index or
  // -1); false, and nothing changes, while a get-in is pending.
  bool StartGetInPosition(Entity* vehicle, int position, int cargoIndex);
  // Whether the move could be played here without being inside an object (from a position
  // pushed out by less than 0.5 m, when that frees it).
  bool IsMoveFree(int move);
  // The requests waiting for the current external move to end.
  const AutoArray<MoveRef>& QueuedMoves() const { return queuedMoves_; }
  // Cancels the action of the running move (then he stops), else of the external move (the
  // next queued request follows), else the first queued request that carries one.
  void CancelMoveAction();
  // The speed value of the named move of his graph; 1 when the name is not a move.
  float GetMoveSpeed(const char* name) const;
  // The diagnostic line: the weapon he fires at his target ("Prep" while none is chosen or he
  // only prepares to fire) and the walking speed he wants (km/h), then the armed entity's line.
  void DiagText(::DiagText& out) const override;

  // ---- Control (soldier_control.cpp)
  // Asks the main graph for the move (-1: none) as its new target, with idle variants when
  // allowed; true when the move or the context was taken.
  bool SetMoveWanted(const MoveRef& move, bool variantsAllowed);
  // The player's soldier without input: he stands still and plays what was asked of him.
  void NoInputControl(float dt, int precision);
  // A soldier whose unit has its animation control disabled: no wanted speeds, only the moves
  // asked of him from outside are played (else he keeps his current move).
  void AnimDisabledControl(float dt, int precision);
  // His simulation and AI periods and interpolation span for this step: short for the player's
  // unit and while he falls, else by the step's precision level.
  void UpdateSimulationPeriods(int precision);
  // The local player's control: the user's actions become the wanted speeds, turning, aim and
  // move (soldier_player.cpp).
  void PlayerControl(float dt, int precision);
  // The first queued request becomes the external move unless one still plays.
  void TakeNextExternalMove();
  // The idle variant of primaryMove to play now (-1 none), and the time of the next one.
  int NextIdleVariant(const MovesTypeMan& graph, bool variantsAllowed);
  // The step of a soldier seated in a vehicle, run by the vehicle's crew step: idle variants,
  // the player's look keys (ProcessLookInput), the idle look, the moves advanced by dt x the time factor and the body state; the world's lists do not
  // step him again for this time.
  void SimulateInVehicle(float dt, int precision, float timeFactor) override;
  // The seat's felt acceleration drives a damped spring that carries the head against it
  // (soldier_in_vehicle.cpp); the sway is what the seat's camera adds to the eye.
  void FeelAcceleration(const Vector3& acceleration, float dt) override;
  Vector3 VehicleSway() const override { return vehicleSway_; }
  // A copy simulated elsewhere: turning and held breath zeroed, the received speeds kept.
  void ClearControlWants();

  // ---- AI control (soldier_ai_control.cpp): the brain's path, cover and combat mode become
  // the wanted speeds, turning and posture and one move request, as the player's control does.
  void AIControl(float dt, int precision);
  // aiPosture at once; its hold time no later than now.
  void SetAIPostureNow(int posture);
  // A draw from the soldier generator that holds for each `period` seconds of the clock: true
  // with `probability` (slot 0 for 30 s periods, 1 for 60 s).
  bool RandomPeriodic(int slot, float period, float probability);
  // The cover the soldier uses (its state in coverState).
  CoverVars cover;
  // Whether the cover search's candidate {position, heading, type} is usable by him, filling
  // its record when it is (soldier_cover.cpp): probes of the objects around, ignoring him.
  bool CheckCoverPosition(CoverVars& out, const Vector3& position, float heading, int type) const;
  // Takes a cover (soldier_cover.cpp): inside its free box at once (coverState 2); another one
  // his path ends at is walked into straight (coverState 1); the current one marks his brain in
  // cover. Nothing while he is in it or leaving it.
  void MoveIntoCover(const CoverVars& record);
  // Before the formation moves him: the brain's cover entered, or its open cover taken. The
  // formation itself asks nothing of him (an empty movement).
  CoverMovement GetFormationMove(AIBrain& brain);
  // The step toward a point inside the cover, his body turned as the aim direction asks (the
  // cover's heading when `heading` is given back); and the peeking step out of it for the aim.
  CoverMovement MoveInCover(const CoverVars& record, const Vector3& point, const Vector3& aim, float* heading = nullptr);
  CoverMovement PeekFromCover(const CoverVars& record, const Vector3& aim);
  // The player's person is free of cover unless he is in one; an AI soldier is not while he
  // stands in his cover.
  bool IsCoverFree() const override;
  // Not while a move he must finish plays: one played from outside (a script's, an action's)
  // or one that plays once (a change of posture, getting on or off a ladder or a seat).
  bool IsReadyToMove() const override;
  // 1 in a cover or once his brain reached one; else how far along his path he is (below 1).
  float GetCoverValue() const override;
  // Raises the slot's weapon for a throw or a lob (the facing with a steep up); charges need no
  // aim (true), the designator none (false).
  bool AimUpward(TurretContext& context, int slot) override;
  // Aims the slot at the target, tells his brain of the planned shot and turns toward it;
  // whether the weapon points there.
  bool AimAndFireAtTarget(TurretContext& context, int slot, EntityAI& target) override;
  // The fire aim quality (0..1) of a shot from the slot at the target: the guided test, the
  // reach of a charge, else the ballistic test (soldier_ai_fire.cpp). Not exact, it weighs what
  // his group knows of the target and whether a shot of his is still on its way; with `lock` a
  // move that keeps his weapons away or a guided weapon that cannot bear pushes the weapons'
  // lock time on by the weapon's "weaponLockDelay".
  float GetFireAimQuality(int slot, const EntityAI* target, bool exact, bool lock = false);
  // The same in his primary gunner turret's context, with the slot's weapon point (world) and
  // direction as the caller has them worked out (null: worked out here).
  float GetFireAimQuality(TurretContext& context, int slot, const EntityAI* target, bool exact, bool lock,
                          const Vector3* weaponPoint, const Vector3* weaponDirection);
  // Where he aims to hit the target with the slot (soldier_ai_fire.cpp): the target's aim point,
  // with a magazine raised by the round's drop over its flight time and led by the target's
  // speed relative to his, that speed no more than his aiming skill times the magazine's
  // "maxLeadSpeed"; false for a slot he does not have.
  bool GetAimPoint(const TurretContext& context, int slot, const EntityAI& target, bool exact,
                   AimSolution& out) const override;
  // The lock warning goes to the fire target, and the position's aim at it is this quality.
  Object* LockWarningTarget(const TurretContext& context) const override { return GetFireTarget(); }
  float AimQualityAt(const TurretContext& context, int slot, const Object* target) override {
    return GetFireAimQuality(slot, dynamic_cast<const EntityAI*>(target), false);
  }
  // Where the slot's shots leave (model space) in his own state, and the weapon's direction in
  // a visual state (world): his gun's yaw and pitch turned by the state.
  Vector3 GetWeaponPoint(const TurretContext& context, int slot) const override;
  // Where the slot's shots leave in a state (model space, soldier_weapon_chains.cpp): on a
  // weapon he holds on a proxy the posed muzzle's rear point for bullets and spread shots, its
  // front point for other rounds; else his hand-grenade point for shells, smoke and markers;
  // else his pilot point; else where the state places him.
  Vector3 GetWeaponPointInState(const ObjectVisualState& state, const TurretContext& context,
                                int slot) const override;
  // The aiming axis point posed in the state; zero without the point or a memory level.
  Vector3 GetWeaponPivot(const ObjectVisualState& state, const TurretContext& context) const override;
  // The model-space direction of the slot's weapon in a state: on a proxy the posed weapon's
  // muzzle axis (`useMuzzle`) or its optics camera's direction; a shell without a proxy goes
  // along `v` turned by the body and weapon aiming; else the weapon aiming's forward turned by
  // the body aiming.
  Vector3 GetWeaponModelDirection(const ObjectVisualState& state, int slot, const Vector3& v, bool useMuzzle) const;
  // GetWeaponModelDirection along (0, 0.4, 1): a thrown round leaves a little upward.
  Vector3 GetWeaponForward(const ObjectVisualState& state, int slot, bool useMuzzle) const;
  // The world direction the slot's round leaves along now (soldier_ai_fire.cpp): a shell thrown
  // by hand (below 30 m/s) leaves along (0, 0.4, 1) turned by his gun's yaw and pitch, above the
  // gun line his aim lowered for the lob; every other round along the gun line.
  Vector3 GetLaunchDirection(const TurretContext& context, int slot) const;
  // The same with the slot's weapon direction as the caller has it (null: asked here).
  Vector3 GetLaunchDirection(const TurretContext& context, int slot, const Vector3* weaponDirection) const;
  // The slot's weapon as drawn: its model direction along the muzzle in the drawn state, turned
  // by that state's orientation into world space.
  Vector3 GetWeaponDirectionDrawn(const TurretContext& context, int slot) const override;
  // A spent case leaves the weapon in hand: from the muzzle's cartridge point in the frame of
  // the weapon's proxy (primary, launcher or hand gun by the weapon's kind) as the soldier holds
  // it, facing along the muzzle, at the muzzle's cartridge velocity turned with the proxy and
  // scaled by a draw in [0.75, 1.25), plus the soldier's own speed. A slot out of range and a
  // weapon with no proxy are reported; a muzzle without its cartridge points gives false.
  bool GetCartridgePos(const TurretContext& context, int slot, Matrix4P& transform, Vector3& velocity) const override;
  // A bullet or spread shot of a soldier in the camera's view waits for the animations of the
  // weapon's model (the model of the slot's magazine when it has one of its own, with that
  // model's animations) to be bound on the level seen at his distance from the camera; any
  // other shot, an empty or invalid slot and a soldier out of view never wait.
  bool IsWeaponAnimReady(const WeaponsState& weapons, int slot) const override;
  // Over the view of his own camera: the red flash after a pain scream.
  void DrawExtra() override;
  // The optics of his selected weapon over his view while the camera is or was the gunner's
  // view, faded in and out with the camera's blend; the visibility drawn (0 when not drawn).
  float DrawOpticsOverlay();
  // Without the vision modes, the night-vision goggles he holds are drawn before the camera,
  // their animated texture on frame NightVisionFrame of the simulation time, once their model
  // is ready.
  void DrawNightVisionOverlay() override;
  // ---- Answers to the entity tree (soldier_overrides.cpp)
  // A dead soldier brought back to life by a lower damage stands up in his default move; one
  // without a brain cannot be ("Cannot resurrect %s") and stays dead.
  void SetDamage(float value) override;
  // Switches at once into the move of the graph's action (-1 none) in his posture (the default
  // one when asked), with his body at rest: the history, speeds, contacts, impulses and
  // fatigue cleared, the aim angles reset as SwitchMoveId resets them.
  void SwitchToAction(int action, bool useDefaultPosture);
  // The soldier action (negative: Default; a dead soldier always dies) / the graph's action of
  // that name (empty: Default in the default posture) switched to at once; the time is unused.
  void PlayMoveByIndex(float time, int action);
  void PlayMoveByName(float time, const char* action);
  // The aim, head, look and lean angles a move switch resets (not the aim offsets or the
  // recoil shift).
  void ResetAimAngles();
  // The push one passing at `point` with `radius` gets from him (x, z; up to 5 m/s) and how
  // strongly it applies (0 beyond 1 m ahead or behind, 0.5 m aside, once the radius is taken
  // off; 1 close to him).
  float GetAvoidancePush(float& x, float& z, const Vector3& point, float radius) const override;
  // 3 with his aiming point as the obstacle when the point is within 3 m plus the radius of
  // it; 0 otherwise.
  int GetAvoidanceObstacle(const Vector3& point, float radius, Vector3& position) const override;
  // The gear he offers as cargo: a dead soldier his own weapons and magazines, a living one
  // the cargo the armed entity holds.
  int GetCargoWeaponCount() const override;
  const WeaponType* GetCargoWeapon(int index) const override;
  int GetCargoMagazineCount() const override;
  const MagazineType* GetCargoMagazine(int index) const override;
  // Cover bookkeeping: the semaphore that lets him leave, whether he just entered a cover
  // (answered once), the kind of cover (2 a cover position, 1 open cover, 0 none) and where.
  void IncCoverSemaphore() override { leaveCoverSemaphore++; }
  void DecCoverSemaphore() { leaveCoverSemaphore--; }
  bool IsCoverSemaphoreFree() const override { return leaveCoverSemaphore <= 0; }
  bool ConsumeCoverEntered() override;
  int GetCoverKind() const override;
  Vector3 GetCoverPosition() const override;
  // Near a point: his brain's reachable path ends within 1.5 m of it, or his cover lies there.
  bool IsNearCover(const Vector3& point) const override;
  // His brain's path ends at a reachable cost.
  bool IsPathEndReachable() const override;
  // Not while his path's end is reachable, nor in a cover the semaphore keeps him in.
  bool MayMoveInCover() const override;
  void LeaveCoverState();
  // Before he engages: not while his brain holds him in cover; out of a cover position he
  // first moves out, calling for cover (false); in open cover he leaves it when the semaphore
  // allows, calling for cover (true), else stays (false); without cover true.
  bool PrepareToEngage() override;
  // Asks his group (of more than him) over its radio to cover him ("COVER ME").
  void CallCoverMe();
  // Placed at a transform (first: into the world): a broken head or body kills him, the first
  // placement starts him in his default move, his aim and pilot points and his optics items
  // follow.
  void InitState(const Matrix4P& transform, bool first) override;
  // The speed he reports: none in a one-shot move (while no quick update runs).
  Vector3 ReportedSpeed() const override;
  // Moved by outside code: no contacts, the aim and pilot points and the ground under him anew.
  void OnRepositioned() override;
  // His view turns apart from his aim under free look, in a "forceAim" move, on a ladder and in
  // the gunner and group views.
  bool IsViewDetached(int cameraType) const override;
  // Leaving the world: his post effects go, his laser goes out, his light is let go.
  void CleanUp() override;
  // His main or gesture move keeps his weapons away ("disableWeapons").
  bool AreWeaponsDisabled() const override;
  // No cursor of his weapon (size 1, no pictures) while his moves keep it away.
  float GetCursorSize() const override { return AreWeaponsDisabled() ? 1.0f : Person::GetCursorSize(); }
  const WeaponCursor* GetCursor() const override { return AreWeaponsDisabled() ? nullptr : Person::GetCursor(); }
  const WeaponCursor* GetCursorAim() const override {
    return AreWeaponsDisabled() ? nullptr : Person::GetCursorAim();
  }
  // No weapon cursor while he looks through the weapon's optics (camera mode 1).
  bool ShowWeaponCursor(const TurretContext& context, int slot, int cameraMode, const Entity* person) const override {
    return cameraMode != 1;
  }
  // His weapon's optics as his moves allow them: no optics model while binoculars are up in a
  // move without "enableBinocular" or a launcher in a move that does not hold missiles, nor
  // in a move whose "enableOptics" leaves out the weapon's kind (drawn state); forced only in
  // an "enableBinocular" move; blended between the gunner view and the internal or external
  // one while he can use them.
  LODShape* GetOpticsModel(const EntityAI* person) const override;
  bool ForceOptics(const EntityAI* person, int cameraType) const override;
  bool HasOpticsTransition(const EntityAI* person, int from, int to) const override;
  bool CanUseOptics(const ObjectVisualState& state, const EntityAI* person) const override;
  // "enableOptics" of the moves (both, default every kind) or, with an active gesture, of the
  // gestures shares a bit with the selected weapon's kind; false without a selected weapon.
  bool OpticsAllowedByMoves(const ObjectVisualState& state) const override;
  bool CanShowWeaponOptics() const override;
  // The dominant move of the state holds binoculars up / the moves hold a missile launcher.
  bool DominantMoveEnablesBinocular(const ObjectVisualState& state) const;
  bool MovesHoldMissiles(const ObjectVisualState& state) const;
  // In the gunner view, on foot and alive, with the camera not in the middle of a blend, his
  // weapon's optic gives the vision mode: entering, the goggles state is kept aside; night
  // vision for mode 1, thermal for mode 2 (the renderer's thermal view on). Otherwise he leaves
  // the vision modes: the goggles come back as they were, thermal goes off. Only a soldier with
  // a brain.
  void UpdateVisionMode() override;
  // Outside the gunner view, without a brain, dead, or with a weapon without vision modes, the
  // goggles toggle (when he has them); with two or more modes his weapon's optic steps on.
  void NextVisionMode() override;
  // His weapon's optic in use for the vision modes: its current pair; false for none.
  bool FindVisionOptics(VisionPars& pars) const;
  void ToggleGoggles();
  // His firing when that shows above 1; else the armed entity's visibility by his blended size,
  // less what of his body is hidden.
  float GetEffectiveVisibility() const override;
  // The step vector of the named action's move animation; zero without one.
  Vector3 GetMemoryPointByName(const char* action) const override;
  // After the hit's events and reactions: a broken head or body kills him.
  void OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) override;
  // The fire-not-possible move of the current posture (the hand gun raised first when he holds
  // it in a rifle posture), taking the press of the default action with it.
  void PlayFireNotPossible();
  void ClearAutoActionTarget() { autoActionTarget = nullptr; }
  // The AI's laser and light wishes: not for the player's own soldier; a soldier without a
  // weapon to hold takes his primary one first. A copy of another machine's soldier keeps what
  // its owner sends (the request to the owner has no message yet).
  void SetIREnabled(bool on) override;
  void SetLightForced(bool on) override;
  // A launcher is selected and its slot holds a magazine with rounds left.
  bool IsLoadedLauncherSelected() const;
  // Sounds carried with a vehicle: while he speaks, for a remote player's soldier that is not
  // the player's, and for the player's own soldier; moved as his speech (outside the vehicle).
  bool HasCrewSounds() const override;
  void UpdateCrewSounds(const Entity& vehicle, const Matrix4P& transform, float deltaT) override;
  // 4 for a leader posture up to 4, 3 up to 8, else 2.
  int GetStanceLevel() const override;
  bool IsUsingLadder() const override;
  // Gunner-view changes are not blended; the camera distance is 3 m for other views, else 4.5.
  bool IsCameraTransitionAllowed(int from, int to) const override { return from != 1 && to != 1; }
  float GetCameraDistance(int from, int to) const override;
  // Camera effects beside or behind a person stand at multiples of 10 m (20 for other objects).
  float OutsideViewDistance() const override { return 10.0f; }
  // Impulses change his speed by this share; the level sphere is centred on him, 2 x the scale
  // wide (3 x while he carries a flag).
  float GetImpulseScale() const override { return 0.6f; }
  void GetLevelBoundingSphere(int level, Vector3& centre, float& radius, const Matrix4P& transform,
                              float scale) const override;
  // His shadow volume is drawn with factors 1, 1 when his model has a shadow-volume level.
  bool WantsPassShadow(int level, bool flag, float& factorA, float& factorB) const override;
  // A shot's kick tilts the body (bodyTilt, limited to 0.15 m per axis).
  void ApplyRecoilToAim(const Vector3& impulse, float strength) override;
  // Keeps him fully simulated for `seconds` from now (not while in deep water).
  void RequestQuickUpdate(float seconds) override;
  void SetRecoilSpeed(float pitch, float yaw, float shift) override;
  // Fire landing near him tires him: by his endurance, the strength and 1/distance beyond 1 m.
  void ApplyFireStress(const Vector3& point, float strength) override;
  // How well a direction (his frame) suits his gun's pitch limits: 0 outside them, up to 1.
  float GetFireAngleFactor(const Vector3& direction) const override;
  // The type's "minGunTurnAI" and "maxGunTurnAI".
  void GetGunTurnLimits(float& minTurn, float& maxTurn) const override;
  // Whether his transform can be used: the first broken column or its inverse is reported
  // ("DirectionAside zero", ..., "inv Position inf") and answers false.
  bool IsTransformValid() const override;
  // Not while stuck, nor once dead for 5 s unless a quick update keeps him going.
  bool MustSimulate() const override;
  // The muzzle's auto-aim, never while his moves keep his weapon away.
  bool IsSlotAutoAim(const TurretContext& context, int slot) const override;
  // Speech: random mouth movement on or off, the lip file of a spoken sound started (raising
  // his camera interest to 50) or looked up beforehand, and 1 while his mouth moves.
  void SetLipSyncActive(bool on) override;
  void StartSpeech(const char* sound, float volume) override;
  bool PrepareSpeech(const char* sound) override;
  float IsSpeaking() const override;
  // The phase of his primary move; the moves' clock switch ("useAudioTimeForMoves").
  float GetMoveTime() const override;
  void SetUseAudioTimeForMoves(bool on) override { useAudioTimeForMoves = on; }
  // Lets the wanted move he keeps go.
  void ReleaseKeptMove() override;
  void SetUnitPosCommanded(int pos) override { unitPosCommanded = pos; }
  void SetUnitPosScripted(int pos) override { unitPosScripted = pos; }
  void SetUnitPosFSM(int pos) override { unitPosFSM = pos; }
  void SetHeadGearShown(bool shown) override { showHeadGear = shown; }
  void SetWeaponProxiesShown(bool primary, bool secondary) override {
    showPrimaryWeapon = primary;
    showSecondaryWeapon = secondary;
  }
  bool IsOnLadder(const Object* building, int index) const override {
    return ladderBuilding.GetLink() == building && ladderIndex == index;
  }

  // ---- Sounds (soldier_sounds.cpp). Once per drawn frame: the slide, pain cries, equipment
  // and weapon rattle and the footstep of a step edge, vegetation and breathing; `inside` when
  // the listener is this soldier himself.
  void Sound(bool inside, float deltaT) override;
  // Moves his speech (the direct-speaking channel's sentence) with him: to the position and
  // velocity, obstructed by what lies between him and the listener unless the listener is he
  // (inside). The waves take their new factors at once, so the frame time is not used.
  void UpdateSoundPositions(bool inside, const Vector3& position, const Vector3& velocity, float deltaT);
  // Stops and lets go of the six sounds, then the armed entity's.
  void UnloadSounds() override;
  // The scream of a hit: none without the type's hit sounds, with the head broken or within 3 s
  // of the last one; a fifth as loud while he is not free.
  void PlayHitScream(Entity* source);
  // The sound a spent case of the slot's muzzle makes on the ground under him, from the thirds
  // of the muzzle's "soundBullet" (metal, hard ground, soft ground); none on "water", without
  // a ground class or a muzzle. `r` is a draw in [0, 1).
  const SoundPars& CartridgeSound(const TurretContext& context, int slot, float r) const;
  // The armed entity's surface sound: the spent-case sound of his selected slot.
  const SoundPars& GetSurfaceSound() const override;
  // The body part whose cries a pain cry uses: "body", or with a draw below 0.1 the part hurt
  // more than the body ("legs" before "hands").
  static const char* PainCryPart(float draw, float body, float hands, float legs);
  // The breathing intensity 0..1 of breath left, held breath and tiredness.
  static float BreathIntensity(float breath, float holdBreath, float tired);
  // Drawn coverGrassHeight lower than he stands (soldier_drawing.cpp).
  Matrix4P GetRenderTransform() const override;
  // Once a step on the main thread: the wanted sinking from the camera's distance and the grass
  // under him, and the drawn one moved toward it (at once to 0 near the camera). The drawing
  // jobs only read the result.
  void UpdateCoverGrass(float deltaT);
  // The same from the camera's distance (< 0: none), the grass height under him and the
  // landscape's near, far and current clutter distances.
  void StepCoverGrass(float deltaT, float distance, float grassHeight, float nearDist, float farDist, float drawDist);
  // His head and goggles or glasses go on their proxies of the drawn level, posed by his
  // skeleton; the other proxies as the armed entity draws them.
  void PrepareProxiesForDrawing(Object* parent, LODShape* shape, LODShape* parentShape, const Matrix4P& parentTransform,
                                int level, int context, const DrawParameters& dp) override;
  // A proxy bound to a bone of his model follows that bone as the drawn state poses it (made
  // orthonormal), then the parent transform; an unbound one is placed as the model has it.
  Matrix4P GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const override;
  // A model on his skeleton (his head, his goggles) posed as he stands.
  bool GetBoneMatricesOf(const ObjectVisualState& state, const LODShape& shape, int level, Matrix4P* out, int max,
                         int& count) const override;
  // The object a proxy of his model shows (null: none, or the proxy as the model has it) and the
  // soldier when it is posed by his skeleton.
  // `weapon` is the weapon a weapon proxy shows (null for anything else).
  struct ProxyDrawInfo {
    Object* object = nullptr;
    Object* parent = nullptr;
    const WeaponType* weapon = nullptr;
  };
  ProxyDrawInfo GetProxyDrawInfo(const Object* proxy);
  // The armed entity's proxies, then the models his proxies show now (head, glasses, weapons,
  // backpack): false while a level the distance needs is not loaded.
  bool PreloadProxies(int level, float distance) const override;
  // Looking out of his own eyes: whether every model his internal view level's proxies show now
  // has its level of resolution 1100 (else its first) loaded with its textures; a level not yet
  // in is asked for.
  bool PreloadViewProxies() const override;
  // A weapon's model on the proxy of that kind (0 primary, 1 launcher, 2 hand, 3 item): his own
  // object of the model, animated with the slot that holds the weapon.
  void GetWeaponProxyObject(ProxyDrawInfo& info, const WeaponType* weapon, int kind);
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override;
  // ---- Ladders (soldier_ai_ladder.cpp). The object whose ladder the soldier is on (none when
  // off ladders), with ladderIndex, ladderPosition (0 bottom, 1 top) and ladderDirection.
  SoftLink<Object> ladderBuilding;
  // Gets on the object's ladder at its top (climbing down) or bottom end, with the entry move.
  void StartLadder(Object* building, int ladder, bool fromTop);
  // Takes the object's ladder: he turns to face it (along the object's own axis when the ladder
  // is vertical in its model, "Ladder in %s is vertical") and it is recorded on him, at its top
  // (climbing down) or bottom. Without an object only the index and position are recorded.
  void CatchLadder(Object* building, int ladder, bool fromTop);
  // Takes the soldier off his ladder.
  void DropLadder();
  // The step on a ladder in place of the movement: slides along it at the climb input and asks
  // for the climbing moves.
  void SimulateLadder(float dt, int precision);
  // ---- AI weapon use (soldier_ai_weapons.cpp)
  // A soldier with a brain loads through the magazine's reload move unless the muzzle reloads
  // by itself or the move is not named (then at once, as any armed entity); refused while a
  // load move is pending or playing.
  bool StartMagazineReload(WeaponsState& weapons, int slot, int magazine) override;
  // A magazine-load context is queued, wanted or playing.
  bool HasLoadContextPending();
  // The AI's weapon step: idle look timers, charges touched off once safe, aiming at the fire
  // target and firing when the aim is good enough.
  void AIWeaponStep(float dt);
  // Its part with a fire target: the slot aimed (AimInCover) and, when he may, used, fired or
  // the designator switched on; when his brain may not engage the target he asks his group.
  void FireAtTarget(TurretContext& context, AIBrain& brain, EntityAI& target, float dt, KeptWeaponPoint& weaponPoint);
  // The shot of that step's fire decision: FireWeapon with what the decision found out taken as
  // found (the soldier's own way); a plain man fires as FireWeapon does.
  virtual bool FireDecided(TurretContext& context, int slot, Entity* target, const FireFacts& facts) {
    return FireWeapon(context, slot, target);
  }
  // How unsteady his aim is (rad): the move's aim precision times a share of his speed, less
  // for a designator, more when tired or hurt in the hands.
  float GetAimingInaccuracy() const;
  // The wanted weapon angles toward a world direction, with the random wander; the head and
  // look follow.
  void AimWeaponAI(int slot, const Vector3& direction, float dt);
  // Aims the slot at the target (the armed entity's aim point for them; nothing without one).
  // In a corner or at a wall while only preparing to fire, the aim is kept on his side of the
  // cover: past a corner it points straight at the corner, over a wall it never rises. The
  // weapon point is taken from `kept` (see GetWeaponWorldPoint).
  void AimInCover(TurretContext& context, int slot, EntityAI& target, float dt, KeptWeaponPoint* kept = nullptr);
  // The world direction a shot of the slot must leave along to cross the line of sight at the
  // zeroing distance: the optics mode's zeroing step, or the distance of the field of view
  // `fov` between its zoom ends; raised off the weapon's line. False (out untouched) for a bad
  // slot, an empty one, one without a magazine or without a distance to zero at.
  bool GetZeroedDirection(int slot, float fov, Vector3& out) const;
  // The nearest object the segment from `from` to `to` crosses, the man himself ignored; `to`
  // becomes its entry point (null: nothing crossed, `to` kept).
  static Object* FindFirstObjectOnSegment(const Man& man, const Vector3& from, Vector3& to);
  // Set when a shot left in this AI weapon step (cleared at its end): the designator is not
  // switched twice in one step.
  bool fireThisStep = false;
  // When the soldier last asked his group for leave to engage a target he may not engage.
  Time lastEngageAskTime{Time::kMin};
  // The fire target (none: null) and the slot chosen to fire at it (-1 none).
  EntityAI* GetFireTarget() const { return fireTarget_.GetLink(); }
  int GetFireWeapon() const { return fireWeapon_; }
  void SetFireTarget(EntityAI* target, int weapon) {
    fireTarget_ = target;
    fireWeapon_ = weapon;
  }
  // The charges the soldier placed and can touch off; each with the safe radius of its
  // ammunition.
  struct PlacedCharge {
    SoftLink<Entity> shot;
    float safeRadius = 0.0f;
  };
  AutoArray<PlacedCharge> pipeBombs;
  // The safe radius of a charge of the ammunition: 0.05 x indirectHit x range, at most 12 x range.
  static float ChargeSafeRadius(const AmmoType& ammo);
  // Whether a live placed charge still holds the soldier within its safe radius.
  bool IsNearOwnCharge() const;
  // Touches off the placed charges (each charge entity told to explode) and forgets them.
  virtual void TouchOffBombs();
  // The charge leaves his list of placed charges (it was deactivated or taken).
  void ForgetPlacedCharge(const Entity* charge);

  // ---- Move advance and body state (soldier_moves_advance.cpp)
  // Plays the moves forward at the wanted speed; the turn (rad) and the sideways and forward
  // distances (m) they report. True when the soldier needs a new visual state.
  bool AdvanceMoves(float dt, int precision, float& turn, float& side, float& forward);
  // Fatigue, metabolism of a dead body and the dying move.
  void SimulateBodyState(float dt, int precision);
  // The speed cap of the soldier's tiredness: 7.2 m/s fresh, 4.9 m/s fully tired.
  float MaxMoveSpeed() const { return (1.0f - tired) * 7.2f + tired * 4.9f; }
  // The time factor of the last AdvanceMoves.
  float GetLastTimeFactor() const { return lastTimeFactor_; }

  // ---- The physical step (soldier_simulate.cpp): lean, the move advance, the movement on the
  // ground, breath, then the body state.
  void Simulate(float deltaT, int precision) override;
  // The full movement step of a soldier simulated here, after the moves reported their turn
  // (rad) and sideways and forward distances (m): MoveStep, the push out of objects, a step that
  // would leave him much deeper inside than `present` (his depth before it) retried without the
  // turn and else not taken, the impact damage, gravity while the new pose is not much worse
  // than the previous one (`previousPose`), landing, the push given to the entities he touched,
  // the stuck test and the physics step. True when he moved or turned.
  bool SimulateMovement(float turn, float side, float forward, const MoveBlend& previousPose, float present,
                        float dt, int precision);
  // The moves' sideways and forward distances of a local AI soldier on his feet, walking the
  // path his brain planned (2 or more points) in a looped move of his own: turned onto the
  // nearest segment's line, along it by the step's projection, his offset from it shrinking by
  // the rest of the step. Off the path's end, or stepping more than 45 degrees off its way,
  // they stay as they are.
  void CorrectStepToPath(float& side, float& forward) const;
  // One integration step of the moves' movement: the predicted transform (his speed over dt);
  // on the ground the horizontal part combined with the moves' distances and the vertical part
  // at least 0.011 m down; the friction (world space) and angular friction of his speed and
  // spin on the ground, in water or in the air; below precision 1 and not stuck, a step of his
  // aiming point over 0.1 m swept against the objects along it (a hit marks the object contact
  // and takes him back to the nearest); the uprighting; the turn; then the ground contact.
  // `displacement` gets the sweep's correction.
  void MoveStep(float turn, float side, float forward, float dt, int precision, Vector3& friction,
                Vector3& angularFriction, Vector3& displacement);
  // The simplified step (a dead body, a remote copy): no speed, no spin; a player's soldier on
  // a steep slope slides down it; a dead body sinks into the ground and, long dead and hidden
  // without a brain, is deleted (false); otherwise he moves by the moves' distances at the
  // speed they give, turns and takes his ground contact. Whether anything changed.
  bool MoveWithoutPhysics(float turn, float side, float forward, bool changed, float dt, int precision);
  // The direction turned about the up axis, the orientation rebuilt upright; nothing when dead
  // or for a turn of 1e-6 or less.
  void ApplyTurn(float turn);
  // How deep his previous moves' collision shape would be inside objects where he is now.
  float TestPreviousPoseCollision(const MoveBlend& previous);
  // Being pressed `depth` into an object: a local soldier takes crash damage from 0.15 m,
  // (depth - 0.15) x 2 x 3 times the inverse armour.
  void ApplyImpactDamage(float depth);
  // Stuck detection for a soldier who got out of a vehicle: whether he got away this step; 5 s
  // without getting away marks him as stuck (no longer colliding), unless a human plays him.
  void UpdateStuck(bool gotAway);

  // ---- Ground and object contact (soldier_ground.cpp)
  // The moves' alignment to the ground: each move's onLandBeg/onLandEnd over its time,
  // blended over the two moves.
  float GetLandAlignment();
  // The legs transform for the slope in model space (dy/dx, dy/dz): the feet sheared along it,
  // turned towards the surface normal by the alignment.
  static Matrix3 LegsTransformForSlope(float slopeX, float slopeZ, float alignment);
  // The ground and water contacts of a step: the deepest ground contact's point and slope, the
  // water depth, and the deep-water flag; the best ground depth (contacts count from the
  // tolerance, 0.5 m unless given). `afterCollision` takes a dead body's contacts as a living
  // soldier's (the contact after the push out of objects). `deepWaterRule` applies
  // ApplyDeepWater at the end (the ground-contact routines apply it once he is lifted).
  float ApplyGroundContacts(const AutoArray<GroundContactPoint>& contacts, float speedForward, float dt,
                            bool& landContact, bool& waterContact, float tolerance = 0.5f,
                            bool afterCollision = false, bool deepWaterRule = true);
  // Water deeper than 1.4 m sets inDeepWater while the legs' damage is below 0.9.
  void ApplyDeepWater();
  // Landing on the surface at `speed`: crash damage from 7 m/s into the surface and from 10 m/s
  // along it (a local, unprotected soldier); the speed into the surface is lost. The new speed.
  Vector3 ApplyGroundImpact(const Vector3& speed, bool protectedFromDamage);
  // Crash damage of the amount times the type's inverse armour.
  virtual void ApplyCrashDamage(float amount);
  // The landscape's ground and water contacts of his present state (tolerance 0.5 m less the
  // hidden body) through ApplyGroundContacts, with the entity's land and water contact flags:
  // with `correction` a dead body settles onto the slope, the state is lifted by the best
  // ground depth and a swimmer to the water's surface; the legs bend to the slope. A model
  // without contact points touches the surface under his feet.
  void CheckGroundContact(float dt, bool correction = true);
  // The same after the push out of objects: tolerance 0.05 m, no settling of a dead body.
  void UpdateGroundContact();
  // The contacts of the present state with the surfaces raised by the tolerance; a model
  // without contact points gets one at his feet on the surface under them.
  void QueryGroundContacts(AutoArray<GroundContactPoint>& contacts, float tolerance);
  // The lifts and the legs transform of CheckGroundContact and UpdateGroundContact.
  void ApplyGroundCorrection(float best, bool land, bool water, bool correction);
  // A dead body's up axis moves toward the normal of the slope under it, by at most dt per
  // component.
  void SettleDeadBody(float dt);
  // Drowning: the water over the head (the model's "head" point against the water's surface;
  // without one the depth beyond 1.2 m, 0.6 m lying) hurts at up to 2 per second, times 0.05,
  // on the machine that simulates him; not while swimming.
  void SimulateDrowning(float dt);
  // Damage of drowning, at no position and not scaled by the armour.
  virtual void ApplyDrowningDamage(float amount);
  // The push that frees the soldier from the contact groups (lengthened by 0.01 m; zero when
  // none frees him); on the ground (its normal given) the push stays along the ground.
  static Vector3 FindPushOut(const AutoArray<PushContactGroup>& groups, const Vector3* groundNormal);
  // How deep the state is inside objects (0: free), with the push that frees it when asked; the
  // contact flags are refreshed when asked.
  float TestObjectCollision(const ObjectVisualState& state, bool updateFlags, Vector3* push,
                            AutoArray<Object*>* found = nullptr);
  // Pushes the soldier out of the objects he is in, unless that leaves him deeper inside; the
  // depth left.
  float ResolveObjectCollision(AutoArray<Object*>* found = nullptr, Vector3* applied = nullptr,
                               float* beforePush = nullptr);
  // The push he gives the movable entities he touched, along the step's displacement (pushed
  // out included; his speed relative to theirs when it is short): an impulse against their
  // mean speed, less friction, his own speed taking it and the entities the opposite, shared by
  // mass (soldiers only by a strong one), collected per entity through one impulse list. The
  // impulse he takes.
  Vector3 PushTouchedEntities(const AutoArray<Object*>& found, const Vector3& direction);
  // One push-out attempt without refreshing the contact flags: the push is at most pushFactor x
  // (15 - c) long, c the cosine between the push and his speed (times 10 above 10 m/s); it is
  // dropped when it leaves him deeper inside. The depth left.
  float TryPushOut(float pushFactor);
  // Moves him by the push unless that leaves him deeper than `depth`; the depth left.
  float ApplyPushOut(float depth, const Vector3& push, bool afterCollision = false);
  // The lower body's transform (model space), bent to the slope under the soldier.
  Matrix3 legsTransform = M3Identity;

  // ---- Collision box (soldier_collision.cpp): the box of simple collision tests and its centre
  // in model space; the scale of the moves' bounding sphere (1 when not above 1).
  float GetCollisionBox(Vector3& centre, Vector3& minMax0, Vector3& minMax1);
  // The geometry level takes the primary move's collision shape (its safe one while that is in
  // use) with the legs turned to the ground; without a move every component is off. Other
  // levels animate as the armed entity's. A type without a collision pattern keeps its
  // modelled geometry.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  void AnimateCollisionGeometry(AnimationContext& context, int level);

private:
  // The look and head wanted angles for a model direction's pitch and yaw, each in its limits.
  void LookAtAngles(float pitch, float yaw);
  // The active recoil: curve, seconds since the shot, current key, coefficients, shake.
  Ref<RecoilFunction> recoil_;
  float recoilTime_ = 0.0f;
  int recoilKey_ = 0;
  float recoilCoef_[3] = {0.0f, 0.0f, 0.0f};
  float recoilShakeCoef_ = 0.0f;
  // The head's sway in the seat and its rate (soldier_in_vehicle.cpp).
  Vector3 vehicleSway_ = Vector3(0.0f, 0.0f, 0.0f);
  Vector3 vehicleSwaySpeed_ = Vector3(0.0f, 0.0f, 0.0f);
  std::unique_ptr<SoldierSurroundingsState> surroundings_;
  // GetManType's answer for the entity type it was last asked of (asked many times a step).
  mutable const EntityType* manTypeOf_ = nullptr;
  mutable const ManType* manType_ = nullptr;
  // The brain's path as the AI control step last read it; its arrays are kept between steps.
  AIPathInfo aiPath_;
  GameVarSpace& Variables() const;
  mutable std::unique_ptr<GameVarSpace> variables_;
  int stanceClass_ = 0;
  AutoArray<MoveRef> queuedMoves_;
  float waterLift_ = 0.0f;
  float lastTimeFactor_ = 1.0f;
  // The part of his speed that the moves' walk gave in the last step (m/s, world): the speed
  // others see is the physics' speed plus it; the physics step integrates without it.
  Vector3 walkVelocity_ = Vector3(0.0f, 0.0f, 0.0f);
  // The primary move at the end of the last physical step (-2 before the first).
  int steppedMove_ = -2;
  MovesState moves_{ManPosStand};
  SoftLink<EntityAI> fireTarget_;
  int fireWeapon_ = -1;
  // The periodic draws: their period index and result.
  int64_t periodicIndex_[2] = {-1, -1};
  bool periodicValue_[2] = {false, false};
  MovesState gestures_{-1};
  RadioChannel directSpeaking_;
};
class Soldier : public Man {
  SIM_CLASS_TOKEN(Soldier, Man)
  Soldier(EntityType* type, int creationFlag);
  // An agent that controls him leaves the world's list of agents.
  ~Soldier() override;
  // The soldier's own aim delay (seconds before he fires after aiming) first becomes at most
  // min(0.2 s, time - now); then his weapons' ready times are capped.
  void CapFireDelay(const EntityAI* target, Time time) override;
  // The time (s) before the slot could fire: the weapon change from the selected one (1.5 s
  // across the hand gun or launcher bits, 0.7 s for another change, 0.3 s for another slot of
  // the same kind), plus slow shells 1 s, missiles 2.5 s, charges 5 s. The answer is how well
  // the target lies within the gun's pitch limits (0 without a target).
  float GetTimeToFire(const WeaponsState& weapons, int slot, float& time, const EntityAI* target) const;
  // The slot's throw is prepared: the posture's "ThrowPrepare" move (else the lowest move that
  // leads simply into "ThrowGrenade") is wanted and kept. Refused while his moves keep the weapon
  // away, for a slot out of range, empty or not ready, in water above 0.2 m lying or 0.9 m
  // otherwise, and in a move without actions.
  bool PrepareThrow(const TurretContext& context, int slot) override;
  // Not ahead of one moving toward him faster than a crawl when the offset is longer than he
  // covers in 5 s at his type's top speed; else whether they face the same way.
  bool IsInFrontOf(const Vector3& offset, const EntityAIFull& other) const override;
  float GetAimDelay() const { return aimDelay_; }
  void SetAimDelay(float seconds) { aimDelay_ = seconds; }
  int GetClassSize() const override { return static_cast<int>(sizeof(Soldier)); }
  float GetFireKick() const override { return fireKick <= 0.0f ? 0.0f : fireKick > 1.0f ? 1.0f : fireKick; }
  bool IsWeaponLowered() const override { return weaponLowered == 1; }
  // The control step: the controller (player, AI, animation disabled or a remote copy), then
  // the activities. And the physical step: the soldier's, the fire kick, the carried object.
  void SimulateAI(float deltaT, int precision) override;
  void Simulate(float deltaT, int precision) override;
  // The round leaves by its ammunition's kind: thrown with the throwing move, placed on the
  // ground in front, struck, the launcher or designator raised first, or fired from the muzzle.
  // A copy of a remote shot replays bullets only. True when a projectile was made now.
  bool LaunchAmmo(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay) override;
  bool LaunchAmmoWith(TurretContext& context, int slot, EntityAI* target, const FireFacts& facts) override;
  // A physical push about to be applied kicks his aim: the "impulse" recoil curve at his
  // moves' aimPrecision x min(|impulse.z x inverse mass| x 0.1, 1), when that exceeds 0.01.
  void OnImpulse(const Vector3& impulse, const Vector3& angularImpulse) override;
  // A slot without a magazine, with an empty one or with one being changed only clicks
  // (PlayDrySound); any other fires as armed entities do.
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override;
  bool FireDecided(TurretContext& context, int slot, Entity* target, const FireFacts& facts) override;
  // The deed of a move's weapon-use context: the slot's round leaves the hand now.
  bool UseWeaponSlotAction(int slot);
  // A weapon-use context waits in the wanted, current or queued moves.
  bool IsBusyUsingWeapon();
  // The move of the action becomes the wanted move with a weapon-use context for the slot;
  // false when the action names no move.
  bool WantActionWithWeapon(ManAction action, int slot);
  // The player's raising and lowering of the weapon from the toggle and the held temporary
  // raise, once per control step after the input was read (soldier_ai_weapons.cpp).
  void UpdateWeaponLowering();
  // Every drawn frame while he is in the world's list of attached objects: the weapon light is
  // switched off when dead, unwanted or missing on the selected weapon; the infrared laser is
  // cleared and taken from the scene when dead, off or missing, else its beam leaves the laser
  // point of the posed weapon along its laser direction (soldier_weapon_lights.cpp).
  void UpdateWeaponLights();
  void UpdateAttachedLights() override;
  // The fire kick after a shot: rises at 50 per second up to 2, then falls at 10 per second.
  void StepFireKick(float dt);

  int32_t weaponLowered = 0, weaponLoweredTemp = 0, weaponLoweredToggle = 0;
  bool tempRaiseHeld = false;
  float fireKick = 0;
  bool fireKickRising = false;

private:
  // LaunchAmmo with what `facts` holds taken as found.
  bool LaunchRound(TurretContext& context, int slot, EntityAI* target, bool announce, bool replay,
                   const FireFacts& facts);

  float aimDelay_ = 0.0f;
};

// The random generator soldiers draw their sound sets and random factor from at construction
// (GRandGen unless another is installed); returns the one it replaces.
RandomGenerator* InstallSoldierRandom(RandomGenerator* random);
// The generator installed for the soldiers (GRandGen when none is).
RandomGenerator& SoldierRandom();

// A sound with its weight in a random choice ({sound parameters, weight} in configuration).
struct ManWeightedSound {
  SoundPars pars;
  float weight = 0.0f;
};
// A named group of pain cries ("head", "body", "hands", "legs") with the bounds of the random
// time to the next cry.
struct ManHitSound {
  SoundPars pars;
  float weight = 0.0f;
  float min = 0.0f, mid = 0.0f, max = 0.0f;
};
struct ManHitSoundGroup {
  RStringCT name;
  AutoArray<ManHitSound> sounds;
};
struct ManHitDamageSet {
  AutoArray<ManWeightedSound> general;
  AutoArray<ManHitSoundGroup> groups;
};
// Rows of weighted breathing sounds, ordered by breathing intensity.
using ManBreathSet = AutoArray<AutoArray<ManWeightedSound>>;

class ManType : public EntityAIType {
  SIM_CLASS_TOKEN(ManType, EntityAIType)
  using EntityAIType::EntityAIType;
  ~ManType() override;
  bool IsAbstract() const override { return false; }
  bool IsPersonType() const override { return true; }
  // The formation functions of soldiers before the entity type's (soldier_fsm_functions.cpp).
  FSMFunctionTables GetFSMFunctionTables() const override;
  // Soldiers turn five times faster than vehicles toward a received orientation.
  float GetCorrectionTurnRate() const override { return 2.0f; }
  // The armed-entity keys, then the soldier's own (limits, sounds, identity, bones, topics,
  // respawn lists, sound sets), then the move graph of "moves" (through the shared bank; its
  // gesture graph comes with it).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  MovesTypeMan* GetMovesType() const { return moves_.GetRef(); }
  MovesTypeGestureMan* GetGesturesType() const { return moves_ ? moves_->GetGestures() : nullptr; }
  // The move soldiers of the type start in: the "Default" action of the stand posture, else
  // the first move; -1 without a graph.
  int GetDefaultMove() const;
  int GetDefaultGesture() const;
  // The creation flag reaches the soldier.
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ManType)); }
  // The model's memory points, pilot view level and the four body hit points; the model takes
  // the move graph's skeleton. DeinitShape lets go of the trigger animation, the skeleton and the
  // move graph (InitShape takes them again when the model comes back).
  void InitShape() override;
  void DeinitShape() override;
  // The weapon proxies of the first level: primary weapon, launcher and hand gun by the
  // inventory container their proxy types show. Every level binds the personality, head-hide
  // and wound selections (the first one that shows a face gives the default face texture);
  // the view levels (1100, 1000) raise their textures to interior use.
  void InitShapeLevel(int level) override;
  void DeinitShapeLevel(int level) override;

  // Both type queries answer isMan for a soldier type.
  bool ScansTargets() const override { return isMan; }
  bool ShowsAsTarget() const override { return isMan; }
  bool IsNonManPerson() const override { return !isMan; }
  bool IsMan() const { return isMan; }

  // Path-planner costs of a terrain cell's geography bits (0-1 water, 3 road, 4 forest, 5-6
  // obstacles, 7-8 grass, 11-13 slope class).
  float GetBaseCost(int geography, bool forest, bool sloped) const override;
  float GetGradientPenalty(float gradient) const override;
  // Turning by `steps` (signed); negative turns are cheaper.
  float GetTurnCost(int steps) const;
  float GetCostTurn(int turn, int& carried) const override {
    carried = 0;
    return GetTurnCost(turn);
  }
  // `level` is the planner's search level.
  float GetFieldCost(int geography, int level) const override;
  float GetBehaviourSpeedFactor(int level) const;

  // The conversation topics of the type (null without any).
  const AutoArray<RStringCT>* GetTalkTopics() const override { return talkTopics_.Size() > 0 ? &talkTopics_ : nullptr; }
  // The CfgTalkTopics classes, parallel to the topic names.
  const AutoArray<RStringCT>& GetTalkTopicFiles() const { return talkTopicFiles_; }
  // The type's knowledge base of shared topics (null without any).
  KBCenter* GetKnowledgeBase() const { return kb_.GetRef(); }

  int BreathSoundSetCount() const { return breathSets.Size(); }
  int HitSoundSetCount() const { return hitDamageSets.Size(); }

  // The ten head and eye bones, in the order of kHeadBoneKeys; their skeleton indices are -1
  // until the model prepares them.
  static constexpr int kHeadBoneCount = 10;
  static const char* const kHeadBoneKeys[kHeadBoneCount];
  enum HeadBone { BoneHead, BoneHeadCutScene, BoneLEye, BoneREye, BoneLEyelidUp, BoneREyelidUp, BoneLEyelidDown, BoneREyelidDown, BoneLPupil, BoneRPupil };

  // ---- Kind and limits (radians; configuration gives degrees)
  bool isMan = false;
  float minGunElev = 0.0f, maxGunElev = 0.0f, minGunTurn = 0.0f, maxGunTurn = 0.0f;
  float minGunTurnAI = 0.0f, maxGunTurnAI = 0.0f, minHeadTurnAI = 0.0f, maxHeadTurnAI = 0.0f;
  float maxTurnAngularVelocity = 0.0f, costTurnCoef = 0.0f;
  float lyingLimitSpeedHiding = 0.0f, crouchProbabilityHiding = 0.0f, lyingLimitSpeedCombat = 0.0f;
  float crouchProbabilityCombat = 0.0f, lyingLimitSpeedStealth = 0.0f;
  bool canHideBodies = false, canDeactivateMines = false, canCarryBackPack = false;
  bool glassesEnabled = false, useInternalLODInVehicles = false, hasProneNoWeapon = false;
  // ---- Sounds
  SoundProbabList hitSounds, vegetationSounds;
  SoundPars additionalSound;
  AutoArray<ManHitDamageSet> hitDamageSets;
  AutoArray<ManBreathSet> breathSets;
  // ---- Identity
  RStringCT genericNames, faceType;
  AutoArray<RStringCT> identityTypes;
  RStringCT headBoneNames[kHeadBoneCount];
  int headBones[kHeadBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  AutoArray<RStringCT> respawnWeapons, respawnMagazines;
  RStringCT backPack;
  // ---- Model-derived (-1 until the model prepares them)
  int hitPointHead = -1, hitPointBody = -1, hitPointHands = -1, hitPointLegs = -1;
  int headPoint = -1;
  int pilotPoint = -1, leftStepPoint = -1, rightStepPoint = -1, aimPoint = -1, cameraTargetPoint = -1;
  int aimingAxisPoint = -1, leaningAxisPoint = -1, headAxisPoint = -1, handGrenadePoint = -1;
  int commonDamagePoint = -1;
  int pilotLevel = -1;
  // ---- View limits ("ViewPilot" for the look, "HeadLimits" for the head; radians)
  struct ViewLimits {
    float initAngleX = 0.0f, minAngleX = 0.0f, maxAngleX = 0.0f;
    float initAngleY = 0.0f, minAngleY = 0.0f, maxAngleY = 0.0f;
  };
  ViewLimits viewPilot, headLimits;
  // ---- Arms: the two solvers and the weapon bones (-1 when either arm is not valid)
  IKHandAnimation leftArmIK, rightArmIK;
  int weaponBone = -1, launcherBone = -1, handGunBone = -1;
  // ---- Collision shapes of the moves: per name of the graph's "collisionVertexPattern" the
  // geometry level's vertex, per number of "collisionGeomCompPattern" its convex component
  // (-1 when missing), and the legs' component (the one numbered 1) when there is one.
  AutoArray<int> collisionVertexMap, collisionComponentMap, legsComponents;
  // Fills the three from the model's geometry level (soldier_collision.cpp); nothing without a
  // geometry level, a move graph or a pattern.
  void InitCollisionMapping(const LODShape* model);
  // Positions of the weapon proxies in the first level's proxy list (-1 when none).
  int primaryWeaponProxy = -1, launcherProxy = -1, handGunProxy = -1;
  // The trigger finger's pull ("triggerAnim"), sampled from 0.1 (released) down to 0 (pulled).
  Ref<AnimationRT> triggerAnim;
  // ---- Wounds and face selections of the model (InitShape names them, every level binds them)
  // The wound textures of "wounds" and the six body parts' wound sets, by the selections of
  // kWoundSelectionKeys (an absent key names no selection: the set shows nothing).
  enum WoundSet { WoundHead, WoundBody, WoundLArm, WoundRArm, WoundLLeg, WoundRLeg, kWoundSetCount };
  static const char* const kWoundSelectionKeys[kWoundSetCount];
  Ref<WoundInfo> woundInfo;
  WoundTextureSelections woundSets[kWoundSetCount];
  // "selectionPersonality" (where the face goes) with the face its model wears, and
  // "selectionHeadHide" (what hides with the head).
  AnimationSection personality, headHide;
  Ref<Texture> defaultFaceTexture;

private:
  void TakeMoves();
  void LoadSoundSets(const ParamEntryPtr& cls);
  void AddTalkTopic(const RStringCT& name, const RStringCT& file);

  Ref<MovesTypeMan> moves_;
  AutoArray<RStringCT> talkTopics_, talkTopicFiles_;
  Ref<KBCenter> kb_;
};

// Installs the type classes of the soldiers into the type registry (idempotent).
void RegisterSoldierEntityKinds();
