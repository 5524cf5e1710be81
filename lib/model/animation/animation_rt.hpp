#pragma once

// AnimationRT: a run-time skeletal animation read from an animation file: phases (key frames)
// of packed bone transforms relative to the parent bone of the skeleton it is bound to, the
// phase times and a step vector. Files come in two text forms ("RTM_0100" old, "RTM_0101") and
// a binarized form (magic 0x52544D42, versions 2 and 3; version 3 compresses its blocks with
// LZO1X, version 2 with LZSS):
//
//   text:   magic[8], step (old: float z; current: 3 floats), int32 P, int32 B, B names of 32
//           bytes (NUL-padded; 32 characters have no terminator), then P phases of a float time
//           and B records {name[32], 12 floats: orientation aside, up, direction, position}
//           holding model-space bone matrices.
//   binary: int32 magic, int32 version, byte reversed, 3 floats step, int32 phase count, int32
//           preload count, int32 transforms per phase (ignored on reading), int32 name count and
//           NUL-terminated names, int32 time count and the times as one compressed block, then
//           the phase blocks (an int32 transform count and 14 bytes per transform as one
//           compressed block; see AnimationRTPhase::Transfer), the first phase first.
//           The reversed byte records whether the animation that was written had its bones
//           turned by 180 degrees about the up axis: its phases hold the transforms as turned,
//           so reading uses them as they are, turns nothing again and ignores the byte (the
//           animation's reversed flag stays the one of its key).
//
// Phase store: the first phase is always resident; the others sit in a ring (AnimationRTBuffer)
// whose slot for phase i is (start + i - first index) mod size (plus the loaded count N for a
// window that wraps past the last phase). Animations of more than three phases in the current
// text form, and binarized ones without a stored preload count, keep only the first phase until
// a holder locks their data; the global cache (AnimationRTCache) then keeps them loaded until the
// heap asks for memory. A streamed animation (binarized, streaming flag set) lets each caller keep
// its own window of phases, filled from the file as the file server delivers the bytes.
//
// Bad files never stop the program: a malformed file is reported ("Bad animation file format in
// file '%s'.") and has no phases; a missing or empty one is an identity pose of one phase that
// adds nothing to blends.
//
// Threads: AddToBlend may run on several threads at once (its only shared write is the atomic
// load request); everything else, the cache included, runs on the main thread.

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/qi_stream.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"
#include "model/animation/motion_blend.hpp"
#include "model/skeleton.hpp"

class AnimationContext;
class LODShape;
class SerializeBinStream;
class Shape;
struct VertexBoneWeights;

struct AnimationRTKey {
  RStringCT name;
  Ref<Skeleton> skeleton;
  // Every bone transform is turned by 180 degrees about the up axis when read.
  bool reversed = false;
  // Stored with the key; no use here.
  bool secondFlag = false;
};

// The phases after the first one, used as a ring (see the file comment).
class AnimationRTBuffer {
public:
  AutoArray<Ref<AnimationRTPhase>> phases;
  int start = 0;
  int firstIndex = 1;

  int Size() const { return phases.Size(); }
  bool IsEmpty() const { return phases.Size() == 0; }
  void Clear() {
    phases.Clear();
    start = 0;
    firstIndex = 1;
  }
};

class AnimationRTBufferWithRef : public RefCount, public AnimationRTBuffer {};

// A caller's ring, copied before it is changed while another holder shares it.
class AnimationRTBufferCopyOnWrite {
public:
  // Null while the caller has no ring.
  const AnimationRTBuffer* Get() const { return ref_.GetRef(); }
  // The ring to change: created empty, or copied first when shared (phases shared).
  AnimationRTBuffer& Writable();
  void Share(const AnimationRTBufferCopyOnWrite& other) { ref_ = other.ref_; }

private:
  Ref<AnimationRTBufferWithRef> ref_;
};

// Packs a bone transform into 14 bytes (see the file comment of motion_blend.hpp): the
// quaternion carries the square root of the uniform scale; positions outside the half range log
// "Overflow" and saturate. The quaternion is the one that RTMKeyframe::RotationOf turns back
// into the transform's orientation (scale included).
RTMKeyframe PackTransform(const Matrix4P& m);

class AnimationRT : public RefCount {
public:
  // Reads the file of the key's name.
  explicit AnimationRT(const AnimationRTKey& key);
  // Reads the animation from a stream (later loads still open the file by name).
  AnimationRT(const AnimationRTKey& key, QIStream& in);
  ~AnimationRT() override;

  // The bone names an animation file lists, in file order and lower case, each once, without
  // a skeleton to match them against (the text forms' name table, the binarized form's name
  // list); nothing else is read. False, with `names` empty, for a missing, empty or malformed
  // file.
  static bool ReadFileBoneNames(const char* fileName, AutoArray<RStringPooled>& names);
  static bool ReadFileBoneNames(QIStream& in, AutoArray<RStringPooled>& names);

  const AnimationRTKey& GetKey() const { return key_; }
  const RStringCT& GetName() const { return key_.name; }
  int GetPhaseCount() const { return phaseCount_; }
  int LoadedPhaseCount() const { return loadedCount_; }
  const AutoArray<float>& PhaseTimes() const { return times_; }
  const AutoArray<int>& BoneMap() const { return boneMap_; }
  const AutoArray<RStringPooled>& BoneNames() const { return boneNames_; }
  const Vector3& GetStep() const { return step_; }
  bool IsReversed() const { return reversed_; }
  int BinarizedVersion() const { return binVersion_; }
  int PreloadCount() const { return preloadCount_; }
  int DataLockCount() const { return lockCount_; }
  const AnimationRTPhase* FirstPhase() const { return firstPhase_; }
  const AnimationRTBuffer& OwnRing() const { return ring_; }
  // Phases not yet read: the binarized loader stopped at its memory limit.
  bool NotFullyLoaded() const { return notFullyLoaded_; }
  // The file was missing or empty: the one-phase rest pose stands in for it.
  bool IsMissing() const { return missing_; }
  // File offset of every phase after the first (entry k - 1 for phase k; -1 while unknown).
  const AutoArray<int32_t>& PhaseOffsets() const { return offsets_; }

  // ---- Data locks
  // Increments the lock count; from 0 the remaining phases are loaded (without waiting, only
  // when the file server has the data: else the lock is undone and 0 returned) and the
  // animation enters the cache. The new count.
  int LockData(bool mayWait = true);
  // From 1 to 0 the phases other than the first are released.
  void UnlockData();
  // Holders of long animations (more than three phases) keep the whole animation loaded.
  void Preload();
  void Unpreload();

  // ---- Time
  void SetLooped(bool looped);
  bool IsLooped() const { return looped_ == 1; }
  // -1 while no user said, else 0 or 1.
  int LoopedState() const { return looped_; }
  // The looped state may still be set without contradicting a user: only while unknown.
  bool LoopedMayChange() const { return looped_ == -1; }
  void FindPhases(float time, int& next, int& prev) const;
  int NearestPhase(float time) const;

  // ---- Posing
  // Adds this animation at a time to a blend: to its masked list (with the mask's bone
  // weights) when a mask is given, else to its main list. The caller's ring replaces the own
  // one for a streamed animation when it is not empty.
  void AddToBlend(AnimationBlend& target, float time, float weight, float factor,
                  const AutoArray<AnimationBlendItem::BoneWeight>* mask = nullptr,
                  const AnimationRTBuffer* callerRing = nullptr);
  // The model-space matrix of one skeleton bone: the blended local matrices along its parent
  // chain (root first). The identity without phases.
  Matrix4P BoneMatrixAt(float time, int bone);
  // The model-space matrix of a bone over a blend: its blended local matrices root first.
  Matrix4P ParentChain(const AnimationBlend& blend, int bone) const;
  // The model-space matrix of every skeleton bone over a blend (identities for an empty one).
  void BoneMatrices(const AnimationBlend& blend, AutoArray<Matrix4P>& out) const;
  // The skeleton's bone matrices of this animation at a time with a weight: below 0.01 an empty
  // array becomes identities and a filled one is left alone.
  void Apply(AutoArray<Matrix4P>& matrices, float time, float weight);
  // The pose at a time as one level's bone matrices, one per bone of the level's own bone table
  // (the identity for a bone the pose lacks), at most `max`; false when the level uses no bone.
  bool PoseLevel(const Shape& level, float time, Matrix4P* out, int max, int& count);
  // Poses one level of a model into the context (and the normals when given).
  void ApplyToLevel(const LODShape& model, int level, float time, AnimationContext& context,
                    AutoArray<Vector3>* normals = nullptr);
  const BlendPivots* Pivots() const { return pivots_.pivots.Size() > 0 ? &pivots_ : nullptr; }
  // A point moved by the blended pose with one vertex's weights (bones through the level's
  // bone table; bone 255 leaves its share in place).
  Vector3 TransformPoint(const AnimationBlend& blend, const Vector3& point, const VertexBoneWeights& weights,
                         const Shape& level) const;
  // The inverted reference poses of a bone: kind 2 blends the first phase's (A0) and the last
  // loaded phase's (A1, the first again when looped) by the factor, kind 3 is the average of
  // every phase (A2, one blend of all phases with equal weights), any other kind the identity.
  // Each is computed once, on first use, for the bone asked for then; while the data is not
  // locked or the animation streams, A0 stands in for A1 and A2.
  Matrix4P ReferenceMatrix(int kind, float factor, int bone);

  // ---- Binarized phase blocks
  // Reads the first phase at the stream's position; entry 0 of the offset table becomes the
  // position after it.
  bool LoadFirstPhase(SerializeBinStream& f);
  // Reads phases 1 to phaseCount - 1 from offset entry 0 on, recording the offset after each;
  // with limitMemory only as many as fit 262,144 bytes (the rest is left for later reading and
  // the animation marked not fully loaded).
  bool LoadPhases(SerializeBinStream& f, int phaseCount, bool limitMemory);

  // Writes the binarized form (version 3) of the phases it can address; the data is locked
  // while it is written. Refused with a stream error while the animation streams. False on an
  // error.
  bool SaveBinarized(SerializeBinStream& f);

  // ---- Streaming
  // Marks a binarized animation as streamed and opens its streaming source on the file.
  void SetStreaming(bool streaming);
  bool IsStreaming() const { return streaming_; }
  // The open file of a streamed animation (null otherwise).
  QIFStreamB* StreamingSource() const { return streamSource_.Get(); }
  // Streams the caller's window up to the phase nearest time b (the phase nearest a is not
  // used); nothing unless the animation is streamed.
  void PrepareTimeSpan(AnimationRTBufferCopyOnWrite& callerRing, float a, float b);
  // Slides the caller's window forward until its first index is max(n - 1, 1) (at most the
  // last phase), reading each newly covered phase when the source has its bytes; stops (the
  // window stays as it is) when it has not, after asking for the next phases. False when the
  // streaming stopped early.
  bool StreamWindow(SerializeBinStream& f, AnimationRTBuffer& ring, int n);

  // ---- Memory
  // Bytes of the loaded ring phases (what the cache counts).
  size_t DataSize() const;
  double GetMemoryUsed() const override;

  // The cache's list and the load-request list run through these.
  AnimationRT* cachePrev_ = nullptr;
  AnimationRT* cacheNext_ = nullptr;
  bool inCache_ = false;
  size_t cacheBytes_ = 0;  // what the cache added for it
  AnimationRT* requestNext_ = nullptr;
  std::atomic<int> loadRequested_{0};

private:
  friend class AnimationRTCache;

  void ReadFrom(QIStream& in);
  void InitMissing();
  bool ReadText(QIStream& in, bool old);
  bool ReadBinarized(QIStream& in);
  // Phases s to n - 1 of a text stream positioned at the first phase.
  void LoadTextPhases(QIStream& in, int s, int n, int fileBones);
  bool ReadTextPhase(QIStream& in, int fileBones, AnimationRTPhase& phase, float& time);
  // Loads the phases after the first; false when the data is not there yet.
  bool DeferredLoad(bool mayWait);
  void ReleaseData();
  void ApplyLoopCut();
  void OpenStreamingSource();
  // The phases of prev and next through the ring selection.
  void SelectPhases(const AnimationRTBuffer& ring, int& p, int& q) const;
  const AnimationRTPhase* PhaseData(const AnimationRTBuffer& ring, int i) const;
  void PostLoadRequest();
  // Reference pose 0, 1 or 2 of a bone, computed when still marked as not computed.
  const Matrix4P& ReferencePose(int which, int bone);

  AnimationRTKey key_;
  AutoArray<int> boneMap_;
  Ref<AnimationRTPhase> firstPhase_;
  AnimationRTBuffer ring_;
  int loadedCount_ = 0;
  bool streaming_ = false;
  bool firstPresent_ = false;
  AutoArray<float> times_;
  OwnedPtr<QIFStreamB> streamSource_;
  Vector3 step_;
  AutoArray<RStringPooled> boneNames_;
  int looped_ = -1;
  bool reversed_ = false;
  bool old_ = false;
  int binVersion_ = 0;
  int preloadCount_ = 0;
  int lockCount_ = 0;
  int phaseCount_ = 0;
  int fileBones_ = 0;
  bool notFullyLoaded_ = false;
  bool missing_ = false;
  AutoArray<int32_t> offsets_;
  BlendPivots pivots_;
  Matrix4P reference_[3];
  bool referenceInit_ = false;
};

// A list of animations chosen among by a value (each with the width of its value range).
class AnimationList {
public:
  struct Item {
    Ref<AnimationRT> animation;
    float width = 1.0f;
  };
  AutoArray<Item> items;

  // The animation the value picks (ChooseAnimationByValue), applied with weight 1; its index
  // (-1 for an empty list).
  int ApplyByValue(AutoArray<Matrix4P>& matrices, float time, float value);
};

// Asks the file server for the start of an animation file (280,256 bytes when large, else
// 23,488) at a priority; true when the data is ready.
bool RequestAnimationFile(const char* name, int priority, bool large);

// A pose for a group of bones from an inverse-kinematics animation: the animation's pose of a
// reference bone carried onto a target, blended with the current matrices.
class AnimationRTIKParam : public RefCount {
public:
  Ref<AnimationRT> animation;
  int referenceBone = -1;

  // For each listed bone with matrix indexes in the map (first index i0, further ones copies):
  // target * inverse(pose of bone a) * pose of the bone, blended element by element by x.
  void Apply(AutoArray<Matrix4P>& matrices, const AutoArray<AutoArray<int>>& boneToMatrices, const Matrix4P& target,
             int boneA, const AutoArray<int>& bones, float x);
};
