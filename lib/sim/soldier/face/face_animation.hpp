#pragma once

// Face animation: grimaces (rules that give transforms for some bones of the head skeleton) and
// the per-soldier head state that drives them: expression cross-fade, blinking, eyes and
// pupils, and the mouth along a lip-sync timeline or at random.
//
// Main thread only (the grimaces' apply is const and reads only what it is given).

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/files/file_server_future.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "sim/effects/sounds/lip_sync.hpp"
#include "sim/soldier/face/head_type.hpp"

class AnimationRT;
class RandomGenerator;
class Skeleton;
struct FacePose;

// The head state's bone roles, in the order of HeadState::bones.
enum HeadBoneRole : int {
  HeadBoneHead = 0,
  HeadBoneLEye,
  HeadBoneREye,
  HeadBoneLLidUp,
  HeadBoneRLidUp,
  HeadBoneLLidDown,
  HeadBoneRLidDown,
  HeadBoneLPupil,
  HeadBoneRPupil,
  HeadBoneCount
};

// What every grimace of one face reads in one draw, worked out once for all its bones from the
// head bone and the look direction (model space): the light, the look in the head bone's frame
// (as given, and made unit: +z when it has no length, with its pitch), the eyes' turn toward it
// and the pupils' scale in the light.
struct GrimaceFrame {
  GrimaceFrame(const Matrix4P& headBone, const Vector3& eyeDirection, float light);
  float light;
  Vector3 look, lookUnit;
  float lookPitch;  // asin of the unit look's height
  Matrix3 eyeTurn;
  float pupilScale;
  Matrix3 pupilTurn;  // eyeTurn scaled by pupilScale
  // The head-state role of the bone being posed (HeadBoneRole; -1 none), when the caller has
  // looked it up for every grimace at once.
  int32_t boneRole = -1;
  bool boneRoleKnown = false;
  // The translations of the eyes' and pupils' turns about this head's eye centres (left, right),
  // when the caller has worked them out for the head.
  Vector3 eyeShift[2], pupilShift[2];
  bool eyeCentresKnown = false;
};

class Grimace : public RefCount {
public:
  explicit Grimace(const char* name);
  const RStringCT& GetName() const { return name_; }
  // Writes the grimace's transform of skeleton bone `bone` into `out`; false when the grimace
  // leaves the bone alone.
  bool Apply(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head, const Matrix4P& headBone,
             const Vector3& eyeDirection, float light) const {
    return ApplyIn(out, bone, pose, head, GrimaceFrame(headBone, eyeDirection, light));
  }
  // The same in a frame worked out beforehand.
  virtual bool ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
                       const GrimaceFrame& frame) const = 0;
  // Whether the grimace moves only the bones of the head state's eye, lid and pupil roles.
  virtual bool MovesOnlyEyeRoles() const { return false; }

private:
  RStringCT name_;
};

// A motion-capture animation sampled at the head state's phase.
class GrimaceRTM : public Grimace {
public:
  GrimaceRTM(const char* name, const char* anim, Skeleton* skeleton);
  // A grimace made from an animation already at hand.
  GrimaceRTM(const char* name, AnimationRT* animation);
  bool ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
               const GrimaceFrame& frame) const override;

private:
  Ref<AnimationRT> animation_;
};

// Earlier grimaces of the head mixed by per-bone weights.
class GrimaceCompound : public Grimace {
public:
  struct BoneWeight {
    float weight;
    int bone;
  };
  struct Item {
    Ref<Grimace> grimace;
    AutoArray<BoneWeight> weights;
    AutoArray<int> boneToWeight;  // skeleton bone -> entry of weights, -1 none
  };
  // "Items": each class names (by its own name) a grimace built before; its "mask" is an array
  // of (bone name, weight) pairs, or one pair whose bone is "*" for every bone.
  GrimaceCompound(const char* name, const ParamEntryPtr& cls, const Skeleton* skeleton, const AutoArray<Ref<Grimace>>& built);
  bool ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
               const GrimaceFrame& frame) const override;
  const AutoArray<Item>& Items() const { return items_; }

private:
  AutoArray<Item> items_;
};

// Eyes following the look direction, lids following the eyes and the blink, pupils by light.
class GrimaceEyes : public Grimace {
public:
  GrimaceEyes(const char* name, const ParamEntryPtr& cls);
  bool ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
               const GrimaceFrame& frame) const override;
  bool MovesOnlyEyeRoles() const override { return true; }

  float eyeMaxAngle = 0, lidUpStart = 0, lidUpMax = 0, lidDownStart = 0, lidDownMax = 0;

private:
  float cosEyeMax_ = 1, sinEyeMax_ = 0;
};

// Eight mouth shapes driven by the lip-sync query.
class GrimaceLipsync : public Grimace {
public:
  static constexpr int kVisemes = 8;
  GrimaceLipsync(const char* name, const ParamEntryPtr& cls, Skeleton* skeleton);
  bool ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
               const GrimaceFrame& frame) const override;
  bool HasVisemes() const { return visemes_.Size() == kVisemes; }

private:
  AutoArray<Ref<AnimationRT>> visemes_;
};

// The grimace of one class of a head's "Grimaces" by its "type" ("rtm", "compound", "eyes",
// "lipsync"); null for any other type.
Ref<Grimace> CreateGrimace(const ParamEntryPtr& cls, Skeleton* skeleton, const AutoArray<Ref<Grimace>>& built);

// The pupil scale in a light: clamp(30 sqrt(light), 0.2, 1).
float PupilScale(float light);

// What the drawing of a face needs of the head state at one step: the soldier hands it to his
// visual state, so that drawing reads no live member of the soldier.
struct FacePose {
  Ref<HeadType> head;
  int32_t current = -1, target = -1;
  float blend = 1.0f;
  float phase = 0.0f;
  float lidClosure = 0.0f;
  int32_t visemeA = 0, visemeB = 0;
  float visemeWeight = 0.0f;
  // The scene's brightness for the pupils (eye accommodation, 0.0003 .. 4).
  float light = 1.0f;
  int32_t bones[HeadBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A spoken sound's mouth timeline.
class LipTimeline : public RefCount {
public:
  AutoArray<LipSyncEntry> entries;
  int next = 0;
  float pitch = 1.0f;
  float elapsed = 0.0f;
  float frame = 0.11f;
  float invFrame = 1.0f / 0.11f;
};

struct HeadState {
  int32_t current = -1, target = -1, defaultGrimace = -1, forced = -1;
  float blend = 1.0f;
  float phase = 0.0f;
  float blinkProgress = 2.0f;
  float forcedLidClosure = -1.0f;
  float timeToBlink = 0.0f;
  Ref<LipTimeline> lips;
  // The one-name existence cache of ".lip" files: the last name asked for, with its answer once
  // the file server's existence query (lipQuery, for lipQueryName) has given it.
  LipFileLookup lipLookup;
  Ref<FileExistsResult> lipQuery;
  RStringCT lipQueryName;
  bool randomLipSync = false;
  int32_t previousViseme = 0, currentViseme = 0;
  float visemeTimeLeft = 0.0f;
  float visemeRate = 0.0f;
  int32_t bones[HeadBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

  // One step: phase, blink (not when dead), grimace choice and cross-fade, random visemes, the
  // timeline's clock.
  void Update(float dt, bool dead, RandomGenerator& random);
  // 0 open .. 1 closed: the forced closure when it is 0 or more, else the blink's.
  float LidClosure() const;
  // Random mouth shapes on or off (from off, the mouth starts at viseme 0).
  void SetRandomLipSync(bool on, RandomGenerator& random);
  // The visemes to blend now: a weighted a, and b; the timeline is dropped once past its end.
  void LipSyncQuery(int& a, int& b, float& weight);
  // The same without moving the timeline on.
  void LipSyncAt(int& a, int& b, float& weight) const;
  // The face to draw now.
  FacePose Pose(HeadType* head) const;
  // A new timeline from lip text (empty: no entries) at the sound's pitch.
  void StartLipSync(const char* text, size_t size, float pitch);
  // A new timeline for a spoken sound: its ".lip" file read from a bank, or when the existence
  // cache knows it is there; a file known to be missing drops the timeline. While the cache does
  // not know yet, the file is read when it opens (a missing one leaves an empty timeline).
  void StartLipSyncFile(const char* sound, float pitch);
  // Readies the ".lip" file of a sound to be spoken: a bank file, or one the cache knows exists,
  // is preloaded and its ready state returned; a file known to be missing is ready; a name not
  // answered yet (a new one starts the existence query) is not ready.
  bool PrepareLipSyncFile(const char* sound);
  // The presence of a lip file in the one-name cache: from a bank, or the query's answer for the
  // last name asked for; undecided while the query runs (a new name starts one).
  LipPresence LipFilePresence(const RStringCT& name);

private:
  void NextViseme(RandomGenerator& random);
};
