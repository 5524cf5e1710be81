/*
 * Reads keyframe animations from text or binarized files, keeps their phases in memory on demand,
 * and turns a time into bone matrices for posing or skinning a level. The constructor reads the
 * header and phase 0, which stays held; for longer animations the rest normally comes with the
 * first LockData, through DeferredLoad, and goes with the last UnlockData. Phase 0 lives in
 * firstPhase_ and the later ones in ring_, while loadedCount_ tells how many may be addressed. A
 * pose runs from AddToBlend, which finds the two phases around the time and fits them to what the
 * ring holds, to BoneMatrices, which chains the result down the skeleton. Posing without a lock
 * works, but then has only the phases already held.
 */
#include "model/animation/animation_rt.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/memory/mem_alloc.hpp"
#include "model/animation/animation_rt_cache.hpp"
#include "model/animation/skinning.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"

namespace {

constexpr int kNameBytes = 32;
// One bone record in a text phase: the name and a matrix of twelve floats, 32 + 48 = 80 bytes.
constexpr int kRecordBytes = kNameBytes + 12 * 4;
// A text file's phase count may claim phases its data lacks: they are read as empty phases at
// time 0, each reported. A count beyond the data by more than this is refused as a bad file, so
// that a damaged count cannot size memory the file does not back.
constexpr int64_t kMaxMissingPhases = 256;
constexpr int32_t kBinMagic = 0x52544D42;
// Used for the weight of a whole item and for the fraction between two phases.
constexpr float kNegligibleWeight = 1e-6f;
// In a looped animation phase 0 follows the last one, so a phase later than this would repeat the
// start. Times 0, 0.5, 1 are cut to 0, 0.5.
constexpr float kLoopEnd = 0.999f;
// This and the next constant are upper limits in bytes for the front part of a file that is
// requested ahead; a smaller file is requested whole.
constexpr uint32_t kDeferredPreload = 280256;
constexpr uint32_t kSmallPreload = 23488;

// A failed read is not reported here; callers test in.fail() after the last value of a group.
float ReadFloat(QIStream& in) {
  float f = 0.0f;
  in.Read(&f, 4);
  return f;
}

// The name of a 32-byte record in lower case (32 characters have no terminator).
RStringPooled ReadName(QIStream& in) {
  char text[kNameBytes + 1];
  in.Read(text, kNameBytes);
  text[kNameBytes] = 0;
  return RStringPooled::FromLowerCase(text);
}

// Converting an out-of-range floating value to int16_t is undefined in C++, so the value is
// brought to the nearest limit first.
int16_t ClampInt16(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

RTMKeyframe IdentityKeyframe() { return RTMKeyframe(); }

// The keyframe position moved to the bone's pivot place (rotation * pivot + position), so that
// quaternion blending interpolates pivots.
void ConvertToPivots(AnimationRTPhase& phase, const BlendPivots& pivots, const AutoArray<int>& boneMap) {
  for (int bone = 0; bone < pivots.pivots.Size() && bone < boneMap.Size(); bone++) {
    // SaveBinarized leaves out the same bone when it undoes this step. The two conditions must
    // stay alike, or a saved and reloaded animation would have shifted positions.
    if (bone == pivots.excludedBone) continue;
    const int k = boneMap[bone];
    // Bones the file does not animate have -1 in the map, and a phase that could not be read has
    // no keyframes at all.
    if (k < 0 || k >= phase.keyframes.Size()) continue;
    RTMKeyframe& key = phase.keyframes[k];
    key.SetPosition(key.GetTransform().TransformPoint(pivots.pivots[bone]));
  }
}

}  // namespace

// ---- Packing

RTMKeyframe PackTransform(const Matrix4P& m) {
  // Splits the matrix into a uniform scale and a rotation, and stores both in one quaternion: its
  // direction is the rotation and its length grows with the square root of the scale. Unequal
  // scales along the axes are averaged and can't be restored.
  float n[9];
  float sum = 0.0f;
  for (int i = 0; i < 9; i++) {
    n[i] = m.Element(i);
    sum += n[i] * n[i];
  }
  // The squares of a rotation matrix add up to 3, so for a uniform scale s this is s squared. A
  // matrix scaled by 4 gives 48 / 3 = 16.
  const float s2 = sum / 3.0f;
  RTMKeyframe key;
  // Written as a negated comparison so that NaN also takes this branch. The position is kept even
  // when the rotation part is unusable.
  if (!(s2 > 0.0f) || !std::isfinite(s2)) {
    key.rotation[3] = 0;
    key.SetPosition(m.Position());
    return key;
  }
  // The reciprocal square root refined by one Newton step.
  float k = 1.0f / std::sqrt(s2);
  k = k * (1.5f - 0.5f * s2 * k * k);
  for (float& v : n) v *= k;
  float q[4];  // x, y, z, w
  const float trace = n[0] + n[4] + n[8];
  // With a positive trace w is above one half, so dividing by it is accurate. Otherwise w may be
  // near zero, and the component of the largest diagonal element is used as the divisor.
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f);
    const float h = 0.5f / r;
    q[3] = r * 0.5f;
    q[0] = (n[7] - n[5]) * h;
    q[1] = (n[2] - n[6]) * h;
    q[2] = (n[3] - n[1]) * h;
  } else {
    // d is the axis of the largest diagonal element, e and f follow it cyclically. For the
    // diagonal -1, 1, -1 (half a turn about y) d is 1, e is 2 and f is 0; r is 2, so y becomes 1
    // and the rest 0.
    const int c = n[0] < n[4] ? 1 : 0;
    const int d = n[8] > n[4 * c] ? 2 : c;
    const int e = (d + 1) % 3;
    const int f = (e + 1) % 3;
    const float r = std::sqrt(n[4 * d] - (n[4 * f] + n[4 * e]) + 1.0f);
    // A zero root would divide by zero; h then becomes 0 and so do the other components.
    const float h = r == 0.0f ? r : 0.5f / r;
    q[d] = r * 0.5f;
    q[e] = (n[3 * d + e] + n[3 * e + d]) * h;
    q[f] = (n[3 * d + f] + n[3 * f + d]) * h;
    q[3] = (n[3 * f + e] - n[3 * e + f]) * h;
  }
  // k * s2 is the scale itself, so this is its square root. At scale 4 the factor is 2, and a w of
  // 16384 becomes 32768, which is clamped to 32767; larger scales lose accuracy through the clamp.
  const double scale = std::sqrt(static_cast<double>(k) * s2);
  for (int i = 0; i < 4; i++) {
    // Rounded twice on purpose of the format: first the unit quaternion to steps of 1/16384, then
    // the scaled value. Merging the two steps would change some stored values by one.
    const int16_t c = ClampInt16(std::nearbyint(q[i] * 16384.0f));
    key.rotation[i] = ClampInt16(std::nearbyint(c * scale));
  }
  key.SetPosition(m.Position());
  return key;
}

// ---- Rings

AnimationRTBuffer& AnimationRTBufferCopyOnWrite::Writable() {
  // Gives the caller a ring no other holder sees. A shared ring is copied slot by slot, but the
  // phases in the slots stay shared by reference, so a caller may replace a phase but must not
  // edit one in place.
  if (ref_.IsNull()) {
    ref_ = new AnimationRTBufferWithRef;
  } else if (ref_->RefCounter() > 1) {
    Ref<AnimationRTBufferWithRef> copy = new AnimationRTBufferWithRef;
    // The casts restrict the assignment to the ring data, so the reference counter of the new
    // object is not part of it.
    static_cast<AnimationRTBuffer&>(*copy) = static_cast<const AnimationRTBuffer&>(*ref_);
    ref_ = copy;
  }
  return *ref_;
}

// ---- Construction

AnimationRT::AnimationRT(const AnimationRTKey& key) : key_(key) {
  QIFStreamB in;
  in.OpenBankOrFile(key_.name.CStr());
  ReadFrom(in);
}

// The stream serves only this first read. DeferredLoad opens the file again by key_.name, so the
// name must lead to the same data if phases are to be loaded later.
AnimationRT::AnimationRT(const AnimationRTKey& key, QIStream& in) : key_(key) { ReadFrom(in); }

void AnimationRT::ReadFrom(QIStream& in) {
  reversed_ = key_.reversed;
  const Skeleton* skeleton = key_.skeleton;
  // Set before any phase is read, because reading a phase already moves its positions to the
  // pivots.
  if (skeleton && skeleton->Pivots().Size() > 0) {
    pivots_.quaternions = true;
    pivots_.pivots = skeleton->Pivots();
    pivots_.excludedBone = skeleton->WeaponBone();
  }
  // A missing file and a damaged one end differently: the missing one becomes a single identity
  // phase, the damaged one has no phases and is passed over by the phaseCount_ tests.
  if (in.fail() || in.GetDataSize() <= 0) {
    ReportMessage("Animation %s not found or empty", key_.name.CStr());
    InitMissing();
    return;
  }
  char magic[8];
  in.Read(magic, 8);
  bool ok;
  if (std::memcmp(magic, "RTM_0100", 8) == 0) {
    ReportMessage("Old format used in animation %s", key_.name.CStr());
    ok = ReadText(in, true);
  } else if (std::memcmp(magic, "RTM_0101", 8) == 0) {
    ok = ReadText(in, false);
  } else {
    // The binarized form has its own marker in the first four bytes, so the eight bytes read for
    // the text test are given back.
    in.Seek(0);
    ok = ReadBinarized(in);
  }
  if (!ok) {
    // A bad file must not stop the program (banks may come from a server): it has no phases.
    ReportMessage("Bad animation file format in file '%s'.", key_.name.CStr());
    boneMap_.Clear();
    boneNames_.Clear();
    firstPhase_.Free();
    ring_.Clear();
    times_.Clear();
    offsets_.Clear();
    firstPresent_ = false;
    loadedCount_ = 0;
    phaseCount_ = 0;
    lockCount_ = 0;
    preloadCount_ = 0;
    binVersion_ = 0;
  }
}

AnimationRT::~AnimationRT() {
  if (inCache_) AnimationRTCache::Instance().Evict(this);
}

// Stands in for a file that could not be opened. phaseCount_ is 1, so callers treat it as an
// ordinary animation, but boneMap_ stays empty, so AddToBlend adds no item and the pose comes out
// as identity.
void AnimationRT::InitMissing() {
  const int bones = key_.skeleton ? key_.skeleton->NBones() : 0;
  firstPhase_ = new AnimationRTPhase;
  firstPhase_->keyframes.Resize(bones);
  for (int i = 0; i < bones; i++) firstPhase_->keyframes[i] = IdentityKeyframe();
  times_.Clear();
  times_.Add(0.0f);
  firstPresent_ = true;
  loadedCount_ = 1;
  step_ = Vector3(0, 0, 0);
  looped_ = 0;
  phaseCount_ = 1;
  lockCount_ = 0;
  missing_ = true;
}

bool AnimationRT::ReadText(QIStream& in, bool old) {
  old_ = old;
  if (old) {
    step_ = Vector3(0, 0, ReadFloat(in));
  } else {
    const float x = ReadFloat(in);
    const float y = ReadFloat(in);
    step_ = Vector3(x, y, ReadFloat(in));
  }
  const int32_t p = in.ReadInt32();
  const int32_t b = in.ReadInt32();
  // The product is taken in 64 bits, since a damaged bone count times 32 could overflow an int and
  // slip past the test.
  if (in.fail() || p < 0 || b < 0 || static_cast<int64_t>(b) * kNameBytes > in.RestSize()) return false;
  // With 2 bones a phase takes 4 + 160 = 164 bytes. If 1640 bytes follow the name table, 10 phases
  // are backed by data and a count of up to 266 is accepted.
  const int64_t phaseBytes = 4 + static_cast<int64_t>(b) * kRecordBytes;
  if (p > (in.RestSize() - static_cast<int64_t>(b) * kNameBytes) / phaseBytes + kMaxMissingPhases) return false;
  phaseCount_ = p;
  fileBones_ = b;
  const Skeleton* skeleton = key_.skeleton;
  const int nBones = skeleton ? skeleton->NBones() : 0;
  boneMap_.Resize(nBones);
  for (int i = 0; i < nBones; i++) boneMap_[i] = -1;
  for (int i = 0; i < b; i++) {
    const RStringPooled name = ReadName(in);
    const int bone = skeleton ? skeleton->FindBone(name.CStr()) : -1;
    // Names the skeleton lacks are dropped and a repeated name counts once. The position in
    // boneNames_ is the keyframe index, so the keyframes hold only the bones in use.
    if (bone < 0 || boneMap_[bone] >= 0) continue;
    boneMap_[bone] = boneNames_.Size();
    boneNames_.Add(name);
  }
  // A current-format file with more than three phases and no preload keeps only phase 0 for now,
  // and times_ has one entry until the first lock.
  if (preloadCount_ < 1 && p > 3 && !old) {
    LoadTextPhases(in, 0, 1, b);
  } else {
    LoadTextPhases(in, 0, p, b);
    // Everything was read, so the animation starts with a lock of its own that balanced LockData
    // and UnlockData calls can't bring to zero. For an old file with more than three phases
    // Unpreload can give that lock back.
    lockCount_ = 1;
    if (preloadCount_ == 0) preloadCount_ = 1;
  }
  return true;
}

// Reads phases s to n - 1, where n is the total and not the number to read. Phase 0 goes to
// firstPhase_ and phase i to ring slot i - 1.
void AnimationRT::LoadTextPhases(QIStream& in, int s, int n, int fileBones) {
  loadedCount_ = n > 0 ? n : 0;
  ring_.Clear();
  if (n <= 0) return;
  ring_.phases.Resize(n - 1);
  times_.Resize(n);
  const int64_t phaseBytes = 4 + static_cast<int64_t>(fileBones) * kRecordBytes;
  if (s > 0) {
    // The caller already holds the phases before s. DeferredLoad passes 1, so phase 0 and
    // times_[0] stay as they were read.
    in.Seek(in.Tell() + phaseBytes * s);
  } else {
    firstPhase_ = new AnimationRTPhase;
    ReadTextPhase(in, fileBones, *firstPhase_, times_[0]);
    firstPresent_ = true;
    s = 1;
  }
  for (int i = s; i < n; i++) {
    Ref<AnimationRTPhase> phase = new AnimationRTPhase;
    // The result is not tested: a phase the file lacks goes into the ring without keyframes, which
    // keeps slot numbers and phase numbers in step.
    ReadTextPhase(in, fileBones, *phase, times_[i]);
    ring_.phases[i - 1] = phase;
  }
}

bool AnimationRT::ReadTextPhase(QIStream& in, int fileBones, AnimationRTPhase& phase, float& time) {
  time = ReadFloat(in);
  if (in.fail()) {
    ReportMessage("Broken animation file");
    time = 0.0f;
    phase.keyframes.Clear();
    return false;
  }
  const Skeleton* skeleton = key_.skeleton;
  const int kept = boneNames_.Size();
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 256>> matrices;
  matrices.Resize(kept);
  // A bone listed in the name table but absent from this phase's records keeps the identity as its
  // absolute transform.
  for (int i = 0; i < kept; i++) matrices[i] = M4Identity;
  for (int r = 0; r < fileBones; r++) {
    const RStringPooled name = ReadName(in);
    float m[12];
    in.Read(m, sizeof(m));
    if (in.fail()) {
      ReportMessage("Broken animation file");
      time = 0.0f;
      phase.keyframes.Clear();
      return false;
    }
    // Records are matched by name rather than by position, so their order may differ from the name
    // table and between phases. A later record for the same bone replaces the earlier one.
    const int bone = skeleton ? skeleton->FindBonePooled(name) : -1;
    if (bone < 0) continue;
    const int e = boneMap_[bone];
    if (e < 0) continue;
    // Elements that pair y with x or z change sign, as do the x and z of the position. The others
    // meet the sign change twice or not at all.
    if (reversed_) {
      // Conjugated by diag(-1, 1, -1): turned by 180 degrees about the up axis.
      for (int i : {1, 3, 5, 7, 9, 11}) m[i] = -m[i];
    }
    Matrix4P a;
    for (int i = 0; i < 12; i++) a.SetElement(i, m[i]);
    matrices[e] = a;
  }
  // Each transform relative to its nearest animated ancestor (parents precede children).
  phase.keyframes.Resize(kept);
  const int nBones = skeleton ? skeleton->NBones() : 0;
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 256>> absolute;
  absolute.Resize(nBones);
  for (int j = 0; j < nBones; j++) {
    const int parent = skeleton->GetParent(j);
    const Matrix4P& parentAbs = parent >= 0 ? absolute[parent] : M4Identity;
    const int e = boneMap_[j];
    if (e < 0) {
      // An unanimated bone passes its parent's transform on, so its children are stored relative
      // to the nearest animated bone above it.
      absolute[j] = parentAbs;
      continue;
    }
    Matrix4P inverse;
    inverse.SetInvertGeneral(parentAbs);
    // BoneMatrices multiplies the parent back in. With unrotated bones, a parent at height 1 and a
    // child at height 3, the child's keyframe holds height 2.
    phase.keyframes[e] = PackTransform(inverse * matrices[e]);
    absolute[j] = matrices[e];
  }
  if (pivots_.pivots.Size() > 0) ConvertToPivots(phase, pivots_, boneMap_);
  return true;
}

namespace {

void AddBoneNameOnce(AutoArray<RStringPooled>& names, const RStringPooled& name) {
  if (name.IsEmpty()) return;
  for (const RStringPooled& held : names) {
    if (held == name) return;
  }
  names.Add(name);
}

}  // namespace

bool AnimationRT::ReadFileBoneNames(const char* fileName, AutoArray<RStringPooled>& names) {
  names.Clear();
  if (!fileName || !fileName[0]) return false;
  QIFStreamB in;
  in.OpenBankOrFile(fileName);
  return ReadFileBoneNames(in, names);
}

// Reads only the header and the name table, with no skeleton and no phases, so names no skeleton
// knows are listed too. Empty and repeated names are left out, so a position in the result is not
// a keyframe index.
bool AnimationRT::ReadFileBoneNames(QIStream& in, AutoArray<RStringPooled>& names) {
  names.Clear();
  if (in.fail() || in.GetDataSize() <= 0) return false;
  char magic[8];
  in.Read(magic, 8);
  if (in.fail()) return false;
  const bool old = std::memcmp(magic, "RTM_0100", 8) == 0;
  if (old || std::memcmp(magic, "RTM_0101", 8) == 0) {
    // The step (one float in the old form, three in the current one), the phase count, then
    // the bone count and its table of 32-byte names.
    for (int i = 0; i < (old ? 1 : 3); i++) ReadFloat(in);
    in.ReadInt32();
    const int32_t count = in.ReadInt32();
    if (in.fail() || count < 0 || static_cast<int64_t>(count) * kNameBytes > in.RestSize()) return false;
    for (int i = 0; i < count; i++) AddBoneNameOnce(names, ReadName(in));
    // A table that broke off is dropped as a whole, so a false result comes with an empty list.
    if (in.fail()) names.Clear();
    return !in.fail();
  }
  in.Seek(0);
  SerializeBinStream f(&in);
  int32_t binMagic = 0;
  f.TransferInt32(binMagic);
  if (binMagic != kBinMagic || !f.TransferVersion(2, 3)) return false;
  // The reversed byte, the step, the phase, preload and per-phase counts come first.
  uint8_t reversed = 0;
  f.Transfer(&reversed, 1);
  float step[3];
  f.Transfer(step, sizeof(step));
  int32_t counts[3];
  for (int32_t& c : counts) f.TransferInt32(c);
  int32_t count = 0;
  f.TransferInt32(count);
  if (f.GetError() != LSOK || count < 0 || !f.CheckLoadCount(count, 1, "Animation bone names")) return false;
  for (int i = 0; i < count && f.GetError() == LSOK; i++) {
    RStringPooled name;
    f.TransferString(name);
    AddBoneNameOnce(names, RStringPooled::FromLowerCase(name.CStr()));
  }
  if (f.GetError() != LSOK) {
    names.Clear();
    return false;
  }
  return true;
}

// Leaves members partly filled when it returns false; ReadFrom then resets them.
bool AnimationRT::ReadBinarized(QIStream& in) {
  SerializeBinStream f(&in);
  int32_t magic = 0;
  f.TransferInt32(magic);
  if (magic != kBinMagic) return false;
  if (!f.TransferVersion(2, 3)) return false;
  // Kept because DeferredLoad jumps straight to the phases without reading the header, and must
  // set up its stream the same way. A nonzero value also marks the animation as binarized.
  binVersion_ = f.GetVersion();
  f.UseLzo(binVersion_ > 2);
  // Whether the written phases were turned; they are read as stored (see the file comment).
  uint8_t reversed = 0;
  f.Transfer(&reversed, 1);
  float step[3] = {0, 0, 0};
  f.Transfer(step, sizeof(step));
  step_ = Vector3(step[0], step[1], step[2]);
  int32_t phases = 0;
  int32_t preload = 0;
  int32_t perPhase = 0;
  f.TransferInt32(phases);
  f.TransferInt32(preload);
  f.TransferInt32(perPhase);
  int32_t names = 0;
  f.TransferInt32(names);
  // Every phase block starts with its 4-byte keyframe count, outside any compressed block: the
  // phases the file can hold are bounded by the bytes left, before the times are sized.
  if (f.GetError() != LSOK || phases < 0 || names < 0 || !f.CheckLoadCount(names, 1, "Animation bone names") ||
      !f.CheckLoadCount(phases, 4, "Animation phases")) {
    return false;
  }
  const Skeleton* skeleton = key_.skeleton;
  const int nBones = skeleton ? skeleton->NBones() : 0;
  boneMap_.Resize(nBones);
  for (int i = 0; i < nBones; i++) boneMap_[i] = -1;
  for (int i = 0; i < names && f.GetError() == LSOK; i++) {
    RStringPooled name;
    f.TransferString(name);
    const int bone = skeleton ? skeleton->FindBone(name.CStr()) : -1;
    // Here every name keeps its position, even one the skeleton lacks, because the stored
    // keyframes are indexed by it. ReadText can close such gaps, as it builds its keyframes
    // itself. Of repeated names the last one wins.
    if (bone >= 0) boneMap_[bone] = i;
    boneNames_.Add(RStringPooled::FromLowerCase(name.CStr()));
  }
  int32_t timeCount = 0;
  f.TransferInt32(timeCount);
  // Every phase needs exactly one time, since FindPhases returns indices into times_ that are then
  // used for phases.
  if (f.GetError() != LSOK || timeCount != phases || !f.CheckLoadBlock(static_cast<int64_t>(timeCount) * 4, true, "Animation times")) {
    return false;
  }
  times_.Resize(timeCount);
  if (timeCount > 0) f.Transfer(times_.Data(), timeCount * 4, true);
  if (f.GetError() != LSOK) return false;
  // Set before LoadFirstPhase, which sizes offsets_ from it.
  phaseCount_ = phases;
  preloadCount_ = preload;
  ring_.Clear();
  loadedCount_ = 0;
  if (phases > 0) {
    if (!LoadFirstPhase(f)) return false;
    if (preload > 0) {
      if (!LoadPhases(f, phases, false)) return false;
      // A preloaded animation holds a lock from the start, so passing users don't cause its phases
      // to be released.
      lockCount_ = 1;
    }
  }
  return true;
}

bool AnimationRT::LoadFirstPhase(SerializeBinStream& f) {
  Ref<AnimationRTPhase> phase = new AnimationRTPhase;
  if (!phase->Transfer(f, Pivots(), &boneMap_)) return false;
  firstPhase_ = phase;
  firstPresent_ = true;
  loadedCount_ = 1;
  offsets_.Resize(phaseCount_ > 1 ? phaseCount_ : 1);
  for (int32_t& o : offsets_) o = -1;
  // offsets_[i] is the stream position just behind phase i, where phase i + 1 begins; -1 means not
  // known yet. Entry 0 is where LoadPhases resumes.
  offsets_[0] = static_cast<int32_t>(f.TellG());
  return true;
}

bool AnimationRT::LoadPhases(SerializeBinStream& f, int phaseCount, bool limitMemory) {
  // Without the end of phase 0 there is nowhere to start reading. That is a failure only if phases
  // beyond the first were asked for.
  if (phaseCount < 1 || offsets_.Size() == 0 || offsets_[0] < 0) return phaseCount <= 1;
  const int old = offsets_.Size();
  offsets_.Resize(phaseCount > old ? phaseCount : old);
  for (int i = old; i < offsets_.Size(); i++) offsets_[i] = -1;
  int count = phaseCount - 1;
  const int perPhase = firstPhase_ ? firstPhase_->keyframes.Size() : 0;
  notFullyLoaded_ = false;
  if (limitMemory) {
    const int fit = PhasesWithinMemoryLimit(perPhase);
    if (fit < count) {
      count = fit;
      notFullyLoaded_ = true;
    }
  }
  f.SeekG(offsets_[0]);
  // Phases are gathered apart and put into the ring only when all were read, so a failure midway
  // does not leave a half-filled ring.
  AutoArray<Ref<AnimationRTPhase>> read;
  read.Resize(count);
  for (int i = 0; i < count; i++) {
    Ref<AnimationRTPhase> phase = new AnimationRTPhase;
    if (!phase->Transfer(f, Pivots(), &boneMap_)) return false;
    read[i] = phase;
    if (i + 1 < offsets_.Size()) offsets_[i + 1] = static_cast<int32_t>(f.TellG());
  }
  ring_.phases = read;
  ring_.start = 0;
  ring_.firstIndex = 1;
  // This is the number of phases the ring may address, not the number it holds. With 10 phases and
  // room for 4, the ring holds 1 to 4 and loadedCount_ is 10; SelectPhases then fits requests to
  // the window.
  loadedCount_ = notFullyLoaded_ ? phaseCount : count + 1;
  return true;
}

bool AnimationRT::SaveBinarized(SerializeBinStream& f) {
  // While streaming, the ring may hold just a window of the phases, and a file written from it
  // would be incomplete.
  if (!f.IsSaving() || streaming_) {
    f.SetError(LSStructure);
    return false;
  }
  // Brings in the phases that are not held at the moment; the matching UnlockData at the end also
  // runs after a stream error.
  if (phaseCount_ > 0) LockData();
  int32_t magic = kBinMagic;
  f.TransferInt32(magic);
  f.TransferVersion(3, 3);
  f.UseLzo(true);
  uint8_t reversed = reversed_ ? 1 : 0;
  f.Transfer(&reversed, 1);
  float step[3] = {step_.x, step_.y, step_.z};
  f.Transfer(step, sizeof(step));
  // The phases it addresses and holds: a looped animation's cut leaves the phases behind it
  // out, and a file that could not be read again leaves only the first phase.
  int32_t phases = firstPresent_ && phaseCount_ > 0 ? times_.Size() : 0;
  if (phases > loadedCount_) phases = loadedCount_;
  int32_t preload = preloadCount_;
  int32_t perPhase = firstPresent_ ? firstPhase_->keyframes.Size() : 0;
  f.TransferInt32(phases);
  f.TransferInt32(preload);
  f.TransferInt32(perPhase);
  int32_t names = boneNames_.Size();
  f.TransferInt32(names);
  for (int i = 0; i < names; i++) {
    RStringPooled name = boneNames_[i];
    f.TransferString(name);
  }
  int32_t timeCount = phases;
  f.TransferInt32(timeCount);
  AutoArray<float> times = times_;
  if (timeCount > 0) f.Transfer(times.Data(), timeCount * 4, true);
  for (int i = 0; i < phases && f.GetError() == LSOK; i++) {
    // The keyframes are copied because the positions are changed for the file, while the phase in
    // the ring stays in use.
    AnimationRTPhase phase;
    const AnimationRTPhase* source = PhaseData(ring_, i);
    if (source) phase.keyframes = source->keyframes;
    // Reading turned the positions into the pivots' places; the file holds them without.
    for (int bone = 0; bone < pivots_.pivots.Size() && bone < boneMap_.Size(); bone++) {
      const int k = boneMap_[bone];
      if (bone == pivots_.excludedBone || k < 0 || k >= phase.keyframes.Size()) continue;
      RTMKeyframe& key = phase.keyframes[k];
      const Matrix4P m = key.GetTransform();
      // With an unrotated bone, a pivot at height 1 and a file position at height 2, the phase in
      // memory holds 3, and 3 - 1 writes 2 again.
      key.SetPosition(m.Position() - m.Rotate(pivots_.pivots[bone]));
    }
    phase.Transfer(f, nullptr, nullptr);
  }
  if (phaseCount_ > 0) UnlockData();
  return f.GetError() == LSOK;
}

// ---- Locks

int AnimationRT::LockData(bool mayWait) {
  // Only the first lock loads; later ones just count. A result of 0 means the data has not arrived
  // and no lock was taken, so the caller must not call UnlockData for it.
  if (lockCount_++ > 0) return lockCount_;
  if (!DeferredLoad(mayWait)) {
    lockCount_--;
    return 0;
  }
  AnimationRTCache::Instance().Touch(this);
  return lockCount_;
}

void AnimationRT::UnlockData() {
  if (lockCount_ <= 0) return;
  if (--lockCount_ == 0) ReleaseData();
}

void AnimationRT::Preload() {
  // Unpreload makes the same test, and phaseCount_ stays the same between the two calls, so the
  // locks they take and return stay paired.
  if (phaseCount_ <= 3) return;
  preloadCount_++;
  LockData();
}

void AnimationRT::Unpreload() {
  if (phaseCount_ <= 3 || preloadCount_ <= 0) return;
  preloadCount_--;
  UnlockData();
}

// Returns false only when the caller may not wait and the bytes are not there yet. A missing or
// damaged file gives true, because trying again would not help; the lock then stands with the
// phases already held.
bool AnimationRT::DeferredLoad(bool mayWait) {
  QIFStreamB in;
  in.OpenBankOrFile(key_.name.CStr());
  if (in.fail() || in.GetDataSize() <= 0) {
    ReportMessage("Animation %s not found or empty", key_.name.CStr());
    return true;
  }
  if (!mayWait) {
    FileRequestArgs args;
    args.priority = 10;
    const int64_t size = in.GetDataSize();
    if (!in.PreloadBuffer(args, 0, static_cast<uint32_t>(size < kDeferredPreload ? size : kDeferredPreload))) {
      return false;
    }
  }
  if (binVersion_ == 0) {
    if (phaseCount_ < 1) return true;
    // The counts follow the 8-byte marker and the step, at byte 12 in the old form and byte 20 in
    // the current one.
    in.Seek(8 + (old_ ? 4 : 12));
    const int32_t p = in.ReadInt32();
    const int32_t b = in.ReadInt32();
    // boneMap_ and boneNames_ date from the first read. If the file has other counts now, its
    // phases would not fit them, so none are taken.
    if (in.fail() || p != phaseCount_ || b != fileBones_) {
      ReportMessage("Bad animation file format in file '%s'.", key_.name.CStr());
      return true;
    }
    in.Seek(in.Tell() + static_cast<int64_t>(b) * kNameBytes);
    LoadTextPhases(in, 1, p, b);
    // The times were just read again in full, so the cut has to be made again after each load.
    ApplyLoopCut();
    return true;
  }
  SerializeBinStream f(&in);
  f.SetVersion(binVersion_);
  f.UseLzo(binVersion_ > 2);
  int count = phaseCount_;
  // Phases past the loop end are not read at all. For times 0, 0.25, 0.5, 0.75, 1 the count
  // becomes 4.
  if (IsLooped()) {
    for (int i = 1; i < times_.Size(); i++) {
      if (times_[i] > kLoopEnd) {
        count = i;
        break;
      }
    }
  }
  // A streamed animation keeps a window within the memory limit; the rest streams in later.
  if (!LoadPhases(f, count, streaming_)) {
    ReportMessage("Bad animation file format in file '%s'.", key_.name.CStr());
    // The failed read may have left loadedCount_ at an older value; the animation falls back to
    // phase 0 alone.
    ring_.Clear();
    loadedCount_ = firstPresent_ ? 1 : 0;
  }
  if (streaming_) OpenStreamingSource();
  return true;
}

void AnimationRT::ReleaseData() {
  // The later times of a text file come back with its phases on the next lock. A binarized file
  // has them only in the header, which DeferredLoad does not read again, so they must stay.
  if (binVersion_ == 0 && times_.Size() > 1) times_.Resize(1);
  ring_.Clear();
  streaming_ = false;
  streamSource_.Clear();
  loadedCount_ = firstPresent_ ? 1 : 0;
}

size_t AnimationRT::DataSize() const {
  if (ring_.IsEmpty() || ring_.phases[0].IsNull()) return 0;
  // Counts the ring without phase 0, and takes the keyframe count of the first slot for all slots.
  return static_cast<size_t>(ring_.Size()) * ring_.phases[0]->keyframes.Size() * RTMKeyframe::kBytes;
}

double AnimationRT::GetMemoryUsed() const {
  const int perPhase = firstPhase_ ? firstPhase_->keyframes.Size() : 0;
  // Keyframes are counted over loadedCount_, so a streamed animation is charged for every phase it
  // addresses, not just for those in its window.
  return static_cast<double>(boneNames_.MaxSize()) * sizeof(RStringPooled) + times_.MaxSize() * sizeof(float) +
         14.0 * perPhase * loadedCount_ + ring_.phases.MaxSize() * sizeof(Ref<AnimationRTPhase>) +
         offsets_.MaxSize() * sizeof(int32_t) + boneMap_.MaxSize() * sizeof(int);
}

// ---- Time

void AnimationRT::SetLooped(bool looped) {
  const int v = looped ? 1 : 0;
  // The value -1 stands for not decided yet and equals neither choice, so the first call always
  // gets through.
  if (looped_ != -1 && looped_ == v) return;
  looped_ = v;
  // Without a lock the later phases are not there to be cut; DeferredLoad looks at the flag when
  // it brings them in.
  if (looped && lockCount_ > 0) ApplyLoopCut();
}

void AnimationRT::ApplyLoopCut() {
  if (!IsLooped()) return;
  // Starts at 1 so that phase 0 remains even if its own time lies past the loop end.
  for (int i = 1; i < times_.Size(); i++) {
    if (times_[i] > kLoopEnd) {
      times_.Resize(i);
      if (loadedCount_ < i) loadedCount_ = i;
      return;
    }
  }
}

// Needs ascending times. For 0, 0.25, 0.5, 0.75 a time of 0.3 gives prev 1 and next 2. A time of
// 0.8 gives prev 3, with next 0 when looped and 3 otherwise, so an unlooped animation holds its
// last phase.
void AnimationRT::FindPhases(float time, int& next, int& prev) const {
  const int count = times_.Size();
  if (count == 0) {
    next = prev = 0;
    return;
  }
  // The first index whose time exceeds t.
  int lo = 0;
  int hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (times_[mid] <= time) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  next = lo < count ? lo : (IsLooped() ? 0 : count - 1);
  prev = lo - 1;
  if (prev < 0) prev = IsLooped() ? count - 1 : 0;
}

int AnimationRT::NearestPhase(float time) const {
  int next, prev;
  FindPhases(time, next, prev);
  if (times_.Size() == 0) return 0;
  // At equal distance the earlier phase is taken: 0.375 between 0.25 and 0.5 gives the one at
  // 0.25.
  return std::fabs(time - times_[prev]) > std::fabs(times_[next] - time) ? next : prev;
}

// ---- Blending

void AnimationRT::SelectPhases(const AnimationRTBuffer& ring, int& p, int& q) const {
  // Moves the wanted phases to ones that are held. The ring covers b to d and, when it runs over
  // the end, also the indices up to e. With n = 10, b = 8 and c = 4, d becomes 9 and e becomes 1.
  const int c = ring.Size();
  if (c == 0) {
    p = q = 0;
    return;
  }
  const int b = ring.firstIndex;
  const int n = loadedCount_;
  int d = b + c - 1;
  int e = -1;
  if (d >= n) {
    e = d - n;
    d = n - 1;
  }
  if (p < b) {
    // In that example phase 4 is outside the window, so p falls back to phase 0, which is held
    // apart from the ring.
    if (p > e) p = 0;
  } else if (p > d) {
    p = d;
  }
  if (q < b && q != 0) {
    // The later phase falls forward to the start of the window instead; phase 0 was let through,
    // as it needs no slot.
    if (q > e) q = b;
  } else if (q > d) {
    q = IsLooped() ? 0 : d;
  }
}

const AnimationRTPhase* AnimationRT::PhaseData(const AnimationRTBuffer& ring, int i) const {
  if (i <= 0 || ring.Size() == 0) return firstPhase_;
  // An index below firstIndex belongs to the part that ran over the end. With start 0, firstIndex
  // 8, ten phases and four slots, phase 1 lands in slot 1 - 8 + 10 = 3.
  int slot = ring.start + i - ring.firstIndex + (i < ring.firstIndex ? loadedCount_ : 0);
  slot %= ring.Size();
  // The remainder of a negative number is negative in C++, so it is shifted into the range of
  // slots.
  if (slot < 0) slot += ring.Size();
  const AnimationRTPhase* phase = ring.phases[slot];
  return phase ? phase : firstPhase_.GetRef();
}

void AnimationRT::PostLoadRequest() { AnimationRTCache::Instance().PostLoadRequest(this); }

// Adds at most one item and does not wait for data: it blends what is held and only posts a
// request for the rest. The item keeps a pointer to boneMap_, so the animation must outlive the
// blend.
void AnimationRT::AddToBlend(AnimationBlend& target, float time, float weight, float factor,
                             const AutoArray<AnimationBlendItem::BoneWeight>* mask,
                             const AnimationRTBuffer* callerRing) {
  if (phaseCount_ <= 0) return;
  PostLoadRequest();
  if (!firstPresent_) {
    LogMessage("_phases.Size()==0, name=%s", key_.name.CStr());
    return;
  }
  if (boneMap_.Size() == 0) return;
  int next, prev;
  FindPhases(time, next, prev);
  // The caller's ring counts only for a streamed animation; otherwise the shared ring already has
  // what is loaded.
  const AnimationRTBuffer& ring = streaming_ && callerRing && !callerRing->IsEmpty() ? *callerRing : ring_;
  int p = prev;
  int q = next;
  SelectPhases(ring, p, q);
  // The negated form also turns away a NaN weight.
  if (!(weight > kNegligibleWeight)) return;
  AnimationBlendItem item;
  item.boneMap = &boneMap_;
  item.weight = weight;
  item.factor = factor;
  // An item with a mask goes to the secondary list, one without to the primary list. BoneMatrices
  // returns identity when the primary list is empty, so masked items alone make no pose.
  if (mask) item.boneWeights = *mask;
  if (p == q) {
    item.phaseA = PhaseData(ring, p);
  } else {
    float tp = p < times_.Size() ? times_[p] : 0.0f;
    float tn = q < times_.Size() ? times_[q] : 0.0f;
    // Carries the pair across the end of a loop. At time 0.9 between phases at 0.75 and 0, the
    // second time becomes 1 and the fraction is 0.15 / 0.25 = 0.6.
    if (tn <= time) tn += 1.0f;
    if (time < tp) tp -= 1.0f;
    // If the two times still don't span an interval, the later phase is taken whole instead of
    // dividing by zero.
    const float f = tn > tp ? (time - tp) / (tn - tp) : 1.0f;
    if (f < kNegligibleWeight) {
      item.phaseA = PhaseData(ring, p);
      item.fraction = f;
    } else if (1.0f - f < kNegligibleWeight) {
      item.phaseA = PhaseData(ring, q);
      item.fraction = 1.0f - f;
    } else {
      item.phaseA = PhaseData(ring, p);
      item.phaseB = PhaseData(ring, q);
      item.fraction = f;
    }
  }
  // A one-phase item keeps its negligible remainder only as a record; it blends as phase A.
  if (!item.phaseB) item.fraction = 0.0f;
  (mask ? target.secondary : target.primary).Add(item);
}

void AnimationRT::BoneMatrices(const AnimationBlend& blend, AutoArray<Matrix4P>& out) const {
  const Skeleton* skeleton = key_.skeleton;
  const int n = skeleton ? skeleton->NBones() : 0;
  out.Resize(n);
  if (blend.primary.Size() == 0) {
    for (int j = 0; j < n; j++) out[j] = M4Identity;
    return;
  }
  for (int j = 0; j < n; j++) {
    const int parent = skeleton->GetParent(j);
    const Matrix4P local = blend.BoneTransform(j, Pivots());
    // As when reading, parents must come before their children. A parent that does not is ignored,
    // and the bone keeps its local transform.
    out[j] = parent >= 0 && parent < j ? out[parent] * local : local;
  }
}

Matrix4P AnimationRT::BoneMatrixAt(float time, int bone) {
  const Skeleton* skeleton = key_.skeleton;
  if (phaseCount_ <= 0 || !skeleton || bone < 0 || bone >= skeleton->NBones()) return M4Identity;
  AnimationBlend blend;
  AddToBlend(blend, time, 1.0f, 1.0f);
  if (blend.primary.Size() == 0) return M4Identity;
  Matrix4P m = M4Identity;
  // Walks from the bone to the root and multiplies each ancestor in from the left, so a chain 0,
  // 2, 5 gives T0 * T2 * T5. The other bones of the skeleton are not computed.
  for (int j = bone; j >= 0; j = skeleton->GetParent(j)) m = blend.BoneTransform(j, Pivots()) * m;
  return m;
}

void AnimationRT::Apply(AutoArray<Matrix4P>& matrices, float time, float weight) {
  if (phaseCount_ <= 0) return;
  const int n = key_.skeleton ? key_.skeleton->NBones() : 0;
  // Below this weight a pose already in the array stays as it is, and an empty array is filled
  // with identity so the caller can index it. From this weight on the array is overwritten, not
  // mixed with its earlier content.
  if (weight < 0.01f) {
    if (matrices.Size() == 0) {
      matrices.Resize(n);
      for (int j = 0; j < n; j++) matrices[j] = M4Identity;
    }
    return;
  }
  AnimationBlend blend;
  AddToBlend(blend, time, weight, 1.0f);
  BoneMatrices(blend, matrices);
}

bool AnimationRT::PoseLevel(const Shape& level, float time, Matrix4P* out, int max, int& count) {
  AutoArray<Matrix4P> pose;
  Apply(pose, time, 1.0f);
  // The table translates the level's own bone numbers into skeleton bones. An entry without a
  // posed bone gets the identity, and outputs from count onwards are not written.
  const AutoArray<int>& table = level.SubSkeletonToSkeleton();
  count = std::min(table.Size(), max);
  for (int i = 0; i < count; i++) {
    const int bone = table[i];
    out[i] = bone >= 0 && bone < pose.Size() ? pose[bone] : M4Identity;
  }
  return count > 0;
}

void AnimationRT::ApplyToLevel(const LODShape& model, int level, float time, AnimationContext& context,
                               AutoArray<Vector3>* normals) {
  if (phaseCount_ < 1) return;
  const Shape* shape = model.GetLevelLocked(level);
  if (!shape) return;
  // Only reported: the pose comes from the skeleton in key_, so skinning goes on.
  if (!model.GetSkeleton()) {
    ReportMessage("Error: Skeleton not available in model %s", model.GetName().CStr());
  }
  AutoArray<Matrix4P> skeletonMatrices;
  Apply(skeletonMatrices, time, 1.0f);
  const AutoArray<int>& table = shape->SubSkeletonToSkeleton();
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 128>> bones;
  bones.Resize(table.Size());
  bool missing = false;
  for (int i = 0; i < table.Size(); i++) {
    const int s = table[i];
    if (s >= 0 && s < skeletonMatrices.Size()) {
      bones[i] = skeletonMatrices[s];
    } else {
      bones[i] = M4Identity;
      missing = true;
    }
  }
  // Without a model skeleton unmatched bones are expected and were reported above, so the message
  // is kept for models that have one.
  if (missing && model.GetSkeleton()) LogMessage("We shouldn't reach this point");
  SkinLevel(&model, level, *shape, bones.Data(), bones.Size(), context, normals);
}

int AnimationList::ApplyByValue(AutoArray<Matrix4P>& matrices, float time, float value) {
  if (items.Size() == 0) return -1;
  AutoArray<float> widths;
  widths.Resize(items.Size());
  for (int i = 0; i < items.Size(); i++) widths[i] = items[i].width;
  const int chosen = ChooseAnimationByValue(widths.Data(), widths.Size(), value);
  // An entry without an animation leaves the matrices untouched, yet its index is still returned.
  // Full weight means the chosen pose replaces the earlier one.
  if (items[chosen].animation) items[chosen].animation->Apply(matrices, time, 1.0f);
  return chosen;
}

bool RequestAnimationFile(const char* name, int priority, bool large) {
  QIFStreamB in;
  in.OpenBankOrFile(name);
  // A file that can't be opened counts as done, so a caller that repeats the request until it gets
  // true does not wait forever.
  if (in.fail()) return true;
  FileRequestArgs args;
  args.priority = priority;
  const int64_t size = in.GetDataSize();
  const uint32_t want = large ? kDeferredPreload : kSmallPreload;
  // For a file of 100000 bytes a large request asks for all of it, a small one for the first 23488
  // bytes.
  return in.PreloadBuffer(args, 0, static_cast<uint32_t>(size < want ? size : want));
}
