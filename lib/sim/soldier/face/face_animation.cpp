// Grimaces, the head state's step, the lip-sync timeline and the blend of grimaces onto a pose.

#include "sim/soldier/face/face_animation.hpp"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/files/file_server.hpp"
#include "core/io/qi_stream.hpp"
#include "core/math/random_generator.hpp"
#include "core/strings/path_utils.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/skeleton.hpp"
#include "sim/soldier/face/head_type.hpp"

namespace {

constexpr float kFaceDegToRad = 3.14159265f / 180.0f;

// A null name gives an empty string. The cast to unsigned char is needed because tolower is
// undefined for a negative char, which accented letters can be.
std::string LowerFaceName(const char* name) {
  std::string out = name ? name : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The class holds its angles in degrees and the code works in radians, so 90 comes back as about
// 1.571. A null class or a missing entry gives 0.
float GrimaceAngle(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls.NotNull() ? cls->FindEntry(key) : ParamEntryPtr();
  return e.NotNull() ? e->GetFloat() * kFaceDegToRad : 0.0f;
}

// Gives null for an empty name or a null skeleton. The grimaces below accept a null animation and
// answer with the identity for it.
Ref<AnimationRT> FaceAnimation(const char* name, Skeleton* skeleton) {
  if (!name || !*name || !skeleton) return Ref<AnimationRT>();
  return AnimationRTBank::New(NormalizeAnimationName(RStringCT(name)).CStr(), skeleton, false, false);
}

// The eye, lid or pupil role of a skeleton bone in the pose; -1 for none.
int EyeRoleOf(const FacePose& pose, int bone) {
  // The search begins at HeadBoneLEye, so a role listed before it is never returned; ApplyIn of
  // the eyes and ApplyGrimaces both rely on that. An unset role may hold -1, so a negative bone
  // has to be rejected before the call.
  for (int r = HeadBoneLEye; r < HeadBoneCount; r++) {
    if (pose.bones[r] == bone) return r;
  }
  return -1;
}

}  // namespace

// Names are kept in lower case, which lets GrimaceCompound find its parts with a plain string
// comparison.
Grimace::Grimace(const char* name) : name_(LowerFaceName(name).c_str()) {}

// Gathers what depends only on the head and the look, so that it is computed once and not per
// bone. The dot products with the head's axes turn the eye direction into head space, where +z is
// straight ahead.
GrimaceFrame::GrimaceFrame(const Matrix4P& headBone, const Vector3& eyeDirection, float light_) : light(light_) {
  const Matrix3& o = headBone.Orientation();
  look = Vector3(o.Aside().DotProduct(eyeDirection), o.Up().DotProduct(eyeDirection), o.Direction().DotProduct(eyeDirection));
  const float size2 = look.SquareSize();
  // A zero eye direction counts as looking straight ahead, which also avoids dividing by zero.
  lookUnit = size2 > 0.0f ? look * (1.0f / std::sqrt(size2)) : Vector3(0.0f, 0.0f, 1.0f);
  // Rounding can leave y slightly beyond 1, and asin would then give NaN that spreads into the lid
  // matrices; hence the clamp.
  lookPitch = std::asin(std::clamp(lookUnit.y, -1.0f, 1.0f));
  // The eyes' turn: +z toward the look with the up axis kept upward (or -z near straight up).
  if (size2 < 1e-12f) {
    eyeTurn = M3Identity;
  } else {
    eyeTurn.SetDirectionAndUp(look, std::fabs(lookUnit.y) > 0.999f ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(0.0f, 1.0f, 0.0f));
  }
  pupilScale = PupilScale(light);
  pupilTurn.SetMultiplyScalar(eyeTurn, pupilScale);
}

// The scale reaches its upper limit of 1 at a light of about 0.0011 and its lower limit of 0.2 at
// about 0.000044; between them, 0.0001 gives 30 * 0.01 = 0.3. Negative light is raised to 0 first
// because its root would be NaN.
float PupilScale(float light) { return std::clamp(30.0f * std::sqrt(std::max(light, 0.0f)), 0.2f, 1.0f); }

// ---- GrimaceRTM

GrimaceRTM::GrimaceRTM(const char* name, const char* anim, Skeleton* skeleton)
    : Grimace(name), animation_(FaceAnimation(anim, skeleton)) {}

GrimaceRTM::GrimaceRTM(const char* name, AnimationRT* animation) : Grimace(name), animation_(animation) {}

bool GrimaceRTM::ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType*, const GrimaceFrame&) const {
  // Without an animation the bone gets the identity and still counts as affected, so a compound
  // mixes that identity in with its weight.
  if (!animation_) {
    out = Matrix4P(M3Identity, VZero);
    return true;
  }
  // The phase runs -0.5..0.5 over a ten-second cycle; the animation is sampled at the same
  // point of its looped time.
  const float time = pose.phase - std::floor(pose.phase);
  out = animation_->BoneMatrixAt(time, bone);
  return true;
}

// ---- GrimaceCompound

GrimaceCompound::GrimaceCompound(const char* name, const ParamEntryPtr& cls, const Skeleton* skeleton,
                                 const AutoArray<Ref<Grimace>>& built)
    : Grimace(name) {
  const ParamEntryPtr list = cls.NotNull() ? cls->FindEntry("Items") : ParamEntryPtr();
  if (list.IsNull() || !list->IsClass() || !skeleton) return;
  const int nBones = skeleton->NBones();
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr itemClass = list->GetEntry(i);
    if (itemClass.IsNull() || !itemClass->IsClass()) continue;
    const std::string used = LowerFaceName(itemClass->GetName().CStr());
    Ref<Grimace> grimace;
    // Only grimaces created before this one can be found, so the order of creation matters and a
    // compound can't contain itself. An item naming an unknown grimace is skipped.
    for (int k = 0; k < built.Size(); k++) {
      if (used == built[k]->GetName().CStr()) {
        grimace = built[k];
        break;
      }
    }
    if (!grimace) continue;
    Item item;
    item.grimace = grimace;
    // Maps a skeleton bone to its place in the weights, with -1 for a bone outside the mask, so
    // ApplyIn needs no search.
    item.boneToWeight.Resize(nBones);
    for (int b = 0; b < nBones; b++) item.boneToWeight[b] = -1;
    const ParamEntryPtr mask = itemClass->FindEntry("mask");
    if (mask.NotNull() && mask->IsArray()) {
      const int n = mask->GetSize();
      // The mask { "*", w } gives every bone the same weight. The weights are added in bone order
      // to an empty list, so the place of bone b is b itself.
      if (n == 2 && (*mask)[0].GetValue().CStr() && std::string((*mask)[0].GetValue().CStr()) == "*") {
        const float w = (*mask)[1].GetFloat();
        for (int b = 0; b < nBones; b++) {
          item.weights.Add(BoneWeight{w, b});
          item.boneToWeight[b] = b;
        }
      } else {
        // The mask is a flat list of bone name and weight pairs; a last name without a weight is
        // ignored.
        for (int k = 0; k + 1 < n; k += 2) {
          const int b = skeleton->FindBone((*mask)[k].GetValue().CStr());
          const float w = (*mask)[k + 1].GetFloat();
          // Written as a negated comparison so that a NaN weight is dropped along with the
          // negligible ones. Unknown bones are dropped too.
          if (b < 0 || !(w > 0.001f)) continue;
          // The place is taken before the weight is added. If a bone is listed twice, the later
          // pair wins because it overwrites the place.
          item.boneToWeight[b] = item.weights.Size();
          item.weights.Add(BoneWeight{w, b});
        }
      }
    }
    items_.Add(item);
  }
}

// Lays the items over each other in their order, so a later item covers the earlier ones. With a
// first item of weight 1 and a second of 0.25, the bone gets 0.75 of the first and 0.25 of the
// second. The output is written even when the result is false.
bool GrimaceCompound::ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
                              const GrimaceFrame& frame) const {
  Matrix4P result(M3Identity, VZero);
  bool affected = false;
  for (int i = 0; i < items_.Size(); i++) {
    const Item& item = items_[i];
    if (bone < 0 || bone >= item.boneToWeight.Size()) continue;
    const int entry = item.boneToWeight[bone];
    if (entry < 0) continue;
    const float w = item.weights[entry].weight;
    Matrix4P g;
    const bool gives = item.grimace->ApplyIn(g, bone, pose, head, frame);
    // A full weight discards whatever the earlier items gave, also when its own grimace doesn't
    // move the bone: the result then goes back to the identity.
    if (w > 0.999f) {
      result = gives ? g : Matrix4P(M3Identity, VZero);
      affected = gives;
    } else if (gives) {
      Matrix4P mixed;
      mixed.SetMultiplyScalar(result, 1.0f - w);
      mixed.AddMultiplied(g, w);
      result = mixed;
      affected = true;
    }
  }
  out = result;
  return affected;
}

// ---- GrimaceEyes

GrimaceEyes::GrimaceEyes(const char* name, const ParamEntryPtr& cls)
    : Grimace(name),
      eyeMaxAngle(GrimaceAngle(cls, "eyeMaxAngle")),
      lidUpStart(GrimaceAngle(cls, "eyelidUpStartAngle")),
      lidUpMax(GrimaceAngle(cls, "eyelidUpMaxAngle")),
      lidDownStart(GrimaceAngle(cls, "eyelidDownStartAngle")),
      lidDownMax(GrimaceAngle(cls, "eyelidDownMaxAngle")),
      cosEyeMax_(std::cos(eyeMaxAngle)),
      sinEyeMax_(std::sin(eyeMaxAngle)) {}

bool GrimaceEyes::ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType* head,
                          const GrimaceFrame& frame) const {
  if (bone < 0) return false;
  // ApplyGrimaces has already looked up the role for this bone; the search is for callers that
  // pass a frame without it.
  const int role = frame.boneRoleKnown ? frame.boneRole : EyeRoleOf(pose, bone);
  if (role < HeadBoneLEye) return false;
  const bool left = role == HeadBoneLEye || role == HeadBoneLLidUp || role == HeadBoneLLidDown || role == HeadBoneLPupil;
  const Vector3 eye = head ? head->GetEyePoint(left ? HeadType::LEyeCenter : HeadType::REyeCenter) : VZero;
  // T(c) x M x T(-c) of an orientation M is (M, c - M c). Written into `out` in place: no
  // temporary matrix is copied per bone.
  switch (role) {
    case HeadBoneLEye:
    case HeadBoneREye:
      out.SetOrientation(frame.eyeTurn);
      // The stored shifts belong to the head whose eye points filled the frame, so a frame must
      // not be reused for another head.
      out.SetPosition(frame.eyeCentresKnown ? frame.eyeShift[left ? 0 : 1] : eye - frame.eyeTurn * eye);
      return true;
    case HeadBoneLPupil:
    case HeadBoneRPupil: {
      const Vector3 pupil = head ? head->GetEyePoint(left ? HeadType::LPupilCenter : HeadType::RPupilCenter) : VZero;
      // The eye's turn about its centre after the scale about the pupil: (k R, R (p - k p) + c - R c).
      const float k = frame.pupilScale;
      const Matrix3& r = frame.eyeTurn;
      out.SetOrientation(frame.pupilTurn);
      out.SetPosition(frame.eyeCentresKnown ? frame.pupilShift[left ? 0 : 1] : r * (pupil - pupil * k) + (eye - r * eye));
      return true;
    }
    default: {
      const bool up = role == HeadBoneLLidUp || role == HeadBoneRLidUp;
      const float d = up ? 1.0f : -1.0f;
      // The look direction limited to eyeMaxAngle from straight ahead; its pitch (as the
      // upper lid sees it) is the frame's while it needs no limit.
      Vector3 limited = frame.lookUnit;
      float pitch = frame.lookPitch;
      // Example with a limit of 30 degrees: a look 60 degrees up is (0, 0.866, 0.5), its z is
      // below cos 30 = 0.866, and it becomes (0, 0.5, 0.866) with a pitch of 30 degrees. A look
      // straight back is left out because it has no sideways part to normalize.
      if (limited.z < cosEyeMax_ && limited.z > -0.99999f) {
        // Turned back toward +z in the plane of the two.
        const Vector3 side = Vector3(limited.x, limited.y, 0.0f).Normalized();
        limited = Vector3(side.x * sinEyeMax_, side.y * sinEyeMax_, cosEyeMax_);
        pitch = std::asin(std::clamp(limited.y, -1.0f, 1.0f));
      }
      // asin is odd: the lower lid sees the negative pitch.
      const float a = d * pitch + (up ? lidUpStart : lidDownStart);
      const float closure = pose.lidClosure;
      // The closure takes effect before the limit, so a lid held at its maximum starts to move
      // late: with a = 40 and a maximum of 30 degrees, closure 0.5 still gives 40 * 0.75 = 30.
      // Closure 1 gives 0 whatever the look.
      const float opening = std::min(up ? lidUpMax : lidDownMax, std::max(a, 0.0f) * (1.0f - closure * closure));
      // About the eye's centre: R c is (c.x, cos c.y - sin c.z, sin c.y + cos c.z).
      const float angle = -d * opening;
      const float sn = std::sin(angle), cs = std::cos(angle);
      out.SetOrientation(Matrix3(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, cs, sn), Vector3(0.0f, -sn, cs)));
      // The turn is about the x axis, so it leaves x alone and that part of the shift is zero.
      out.SetPosition(Vector3(0.0f, eye.y - (cs * eye.y - sn * eye.z), eye.z - (sn * eye.y + cs * eye.z)));
      return true;
    }
  }
}

// ---- GrimaceLipsync

GrimaceLipsync::GrimaceLipsync(const char* name, const ParamEntryPtr& cls, Skeleton* skeleton) : Grimace(name) {
  const ParamEntryPtr vizem = cls.NotNull() ? cls->FindEntry("vizem") : ParamEntryPtr();
  if (vizem.IsNull() || !vizem->IsArray()) return;
  // The list must have exactly kVisemes names. With any other count no shape is loaded and the
  // grimace leaves the face at the identity.
  if (vizem->GetSize() != kVisemes) {
    ReportMessage("Error: Grimace %s doesn't have %d vizems defined", GetName().CStr(), kVisemes);
    LogMessage("Error: Some grimace doesn't have specified number of vizems defined");
    return;
  }
  // A name without an animation still takes its slot as null, because the position in the list is
  // the viseme number.
  for (int i = 0; i < kVisemes; i++) visemes_.Add(FaceAnimation((*vizem)[i].GetValue().CStr(), skeleton));
}

bool GrimaceLipsync::ApplyIn(Matrix4P& out, int bone, const FacePose& pose, const HeadType*, const GrimaceFrame&) const {
  out = Matrix4P(M3Identity, VZero);
  if (!HasVisemes()) return true;
  const int a = pose.visemeA, b = pose.visemeB;
  const float weight = pose.visemeWeight;
  // Viseme numbers are clamped to the table, and a null slot acts as the identity. Each shape is a
  // single pose, sampled at time 0.
  auto shape = [&](int v) {
    AnimationRT* anim = visemes_[std::clamp(v, 0, kVisemes - 1)].GetRef();
    return anim ? anim->BoneMatrixAt(0.0f, bone) : Matrix4P(M3Identity, VZero);
  };
  // The weight is the share of visemeA, the shape being left. It falls toward 0 as the mouth
  // reaches visemeB.
  if (weight > 0.999f) {
    out = shape(a);
  } else {
    out.SetMultiplyScalar(shape(b), 1.0f - weight);
    out.AddMultiplied(shape(a), weight);
  }
  return true;
}

// The type is compared without case; a null class or an unknown or missing type gives null. The
// list of built grimaces matters only to a compound, which picks its parts from it.
Ref<Grimace> CreateGrimace(const ParamEntryPtr& cls, Skeleton* skeleton, const AutoArray<Ref<Grimace>>& built) {
  if (cls.IsNull()) return Ref<Grimace>();
  const char* name = cls->GetName().CStr();
  const ParamEntryPtr typeEntry = cls->FindEntry("type");
  const std::string type = typeEntry.NotNull() ? LowerFaceName(typeEntry->GetValue().CStr()) : std::string();
  if (type == "rtm") {
    const ParamEntryPtr anim = cls->FindEntry("anim");
    return Ref<Grimace>(new GrimaceRTM(name, anim.NotNull() ? anim->GetValue().CStr() : "", skeleton));
  }
  if (type == "compound") return Ref<Grimace>(new GrimaceCompound(name, cls, skeleton, built));
  if (type == "eyes") return Ref<Grimace>(new GrimaceEyes(name, cls));
  if (type == "lipsync") return Ref<Grimace>(new GrimaceLipsync(name, cls, skeleton));
  return Ref<Grimace>();
}

// ---- Head state

void HeadState::Update(float dt, bool dead, RandomGenerator& random) {
  phase += 0.1f * dt;
  // Removing the nearest whole number wraps the phase: 0.52 becomes -0.48.
  phase -= std::nearbyint(phase);
  // Death stops the blink where it is; the phase, the grimace blend and the lips go on.
  if (!dead) {
    timeToBlink -= dt;
    if (timeToBlink <= 0.0f) {
      // A blink lasts about a sixth of a second, followed by a wait of 1 to 6 seconds. The timer
      // stays below zero during the blink, which keeps this branch running until the progress
      // reaches 1.
      blinkProgress += 6.0f * dt;
      if (blinkProgress >= 1.0f) {
        blinkProgress = 0.0f;
        timeToBlink = 1.0f + 5.0f * random.RandomValue();
      }
    }
  }
  if (forced < 0) {
    // The return to the default grimace waits until a running blend has ended, whereas a forced
    // grimace takes over at once.
    if (target == current && defaultGrimace != target) {
      blend = 0.0f;
      target = defaultGrimace;
    }
  } else if (forced != target) {
    blend = 0.0f;
    target = forced;
  }
  if (target != current) {
    // A change of grimace takes half a second. Only at its end does current become the target, so
    // until then both are needed for the pose.
    if (blend < 1.0f) blend += 2.0f * dt;
    if (blend >= 1.0f) {
      blend = 1.0f;
      current = target;
    }
  }
  if (randomLipSync) {
    visemeTimeLeft -= dt;
    if (visemeTimeLeft <= 0.0f) NextViseme(random);
  } else {
    previousViseme = 0;
  }
  if (lips) {
    lips->elapsed += dt;
    // A timeline whose last entry has passed is dropped.
    int a = 0, b = 0;
    float w = 0.0f;
    // Called for its effect on the timeline, not for the three values, which are discarded.
    LipSyncQuery(a, b, w);
  }
}

float HeadState::LidClosure() const {
  const float x = forcedLidClosure >= 0.0f ? forcedLidClosure : blinkProgress;
  const float closure = 2.0f * x > 1.0f ? 2.0f - 2.0f * x : 2.0f * x;
  // The progress rests at 2 before the first blink: the lids are open then, never past open.
  return std::clamp(closure, 0.0f, 1.0f);
}

void HeadState::NextViseme(RandomGenerator& random) {
  previousViseme = currentViseme;
  int v = currentViseme;
  // Draws until the viseme differs from the last one, so the mouth keeps moving. The limit on
  // tries ends the loop even if the generator keeps repeating itself; the viseme then stays the
  // same.
  for (int tries = 0; tries < 64 && v == previousViseme; tries++) {
    // A random 0.5 gives 3. A random 0 gives -0.5, which lround takes to -1, and the clamp brings
    // it back to 0.
    v = std::clamp(static_cast<int>(std::lround(7.0f * random.RandomValue() - 0.5f)), 0, 7);
  }
  currentViseme = v;
  float duration = (random.RandomValue() + 1.0f) * 0.04f;
  if (lips) duration *= lips->pitch;
  visemeTimeLeft = duration;
  visemeRate = 1.0f / duration;
}

void HeadState::SetRandomLipSync(bool on, RandomGenerator& random) {
  // Only switching on from off starts the sequence, so repeated calls with true don't disturb it.
  // Setting the viseme to 0 first makes NextViseme start the movement from shape 0.
  if (on && !randomLipSync) {
    currentViseme = 0;
    NextViseme(random);
  }
  randomLipSync = on;
}

void HeadState::LipSyncQuery(int& a, int& b, float& weight) {
  // An empty timeline is kept while random lip sync runs, since NextViseme still reads its pitch.
  // In other cases an empty timeline is dropped right away.
  if (lips && !(randomLipSync && lips->entries.Size() == 0)) {
    LipTimeline& t = *lips;
    const float position = t.elapsed * t.pitch;
    while (t.next < t.entries.Size() && position >= t.entries[t.next].time) t.next++;
    // Dropping the timeline may destroy the object behind t, so t must not be used after this.
    if (t.next >= t.entries.Size()) lips = nullptr;
  }
  LipSyncAt(a, b, weight);
}

// The reading half of LipSyncQuery: it changes nothing, so Pose can call it on a const state. It
// repeats the search from t.next with a local index, and gives shape 0 with weight 0 when there is
// no timeline or its end has passed.
void HeadState::LipSyncAt(int& a, int& b, float& weight) const {
  a = 0;
  b = 0;
  weight = 0.0f;
  // A timeline with entries takes precedence over the random visemes.
  if (randomLipSync && (!lips || lips->entries.Size() == 0)) {
    a = previousViseme;
    b = currentViseme;
    // The rate is one over the duration, so the weight runs from 1 to 0: with a duration of 0.05
    // the rate is 20, and 0.02 seconds left give the previous viseme 0.4.
    weight = visemeRate * visemeTimeLeft;
    return;
  }
  if (!lips) return;
  const LipTimeline& t = *lips;
  const float position = t.elapsed * t.pitch;
  int next = t.next;
  while (next < t.entries.Size() && position >= t.entries[next].time) next++;
  if (next >= t.entries.Size()) return;
  const LipSyncEntry& entry = t.entries[next];
  b = std::clamp(entry.phase, 0, 7);
  // Before the first entry the mouth moves from shape 0, starting at time 0.
  float start = 0.0f;
  if (next > 0) {
    a = std::clamp(t.entries[next - 1].phase, 0, 7);
    start = t.entries[next - 1].time;
  }
  const float span = entry.time - start;
  // Between entries at 1.0 and 1.2, position 1.05 gives 0.15 / 0.2 = 0.75 of the earlier shape.
  // The other branch avoids a division by zero.
  weight = span > 0.0f ? (entry.time - position) / span : entry.time - position;
}

// Copies the state into a value the grimaces can read without touching HeadState. The light that
// ApplyGrimaces reads from the pose is not filled in here.
FacePose HeadState::Pose(HeadType* head) const {
  FacePose pose;
  pose.head = head;
  pose.current = current;
  pose.target = target;
  pose.blend = blend;
  pose.phase = phase;
  pose.lidClosure = LidClosure();
  LipSyncAt(pose.visemeA, pose.visemeB, pose.visemeWeight);
  for (int i = 0; i < HeadBoneCount; i++) pose.bones[i] = bones[i];
  return pose;
}

// Replaces any running timeline. Null or empty text still makes a timeline, one without entries
// that only carries the pitch.
void HeadState::StartLipSync(const char* text, size_t size, float pitch) {
  Ref<LipTimeline> timeline(new LipTimeline);
  if (text && size > 0) {
    LipSyncInfo info;
    info.Read(text, size);
    timeline->entries = info.Entries();
    if (info.HasFrame()) {
      timeline->frame = info.Frame();
      timeline->invFrame = info.InvFrame();
    }
  }
  timeline->pitch = pitch;
  lips = timeline;
}

// Never waits for the file server: the first call for an undecided name sends the question, and
// later calls return LipUndecided until the answer is there. Only one question is held at a time,
// so alternating between two undecided names restarts it on each call.
LipPresence HeadState::LipFilePresence(const RStringCT& name) {
  const LipPresence known = lipLookup.Presence(name.CStr());
  if (known != LipUndecided || name.IsEmpty()) return known;
  if (!lipQuery || lipQueryName != name) {
    // A new name: the previous query (if any) was for another file.
    lipQueryName = name;
    lipQuery = new FileExistsResult;
    GetFileServerFunctions()->RequestFileExists(lipQuery, name.CStr());
    return LipUndecided;
  }
  if (!lipQuery->IsSet()) return LipUndecided;
  lipLookup.SetAnswer(lipQuery->Get());
  // Clearing the query and its name makes the next undecided name start a question of its own.
  lipQuery = nullptr;
  lipQueryName = RStringCT();
  return lipLookup.present ? LipPresent : LipAbsent;
}

namespace {

// Asks the file server for the whole file ahead of its reading; true once it is there (or when it
// cannot be opened after all: its reading then finds it missing).
bool PreloadLipFile(const char* name) {
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return true;
  const int64_t size = in.GetDataSize();
  FileRequestArgs args;
  // A file without content has nothing to wait for and counts as loaded.
  return size <= 0 || in.PreloadBuffer(args, 0, static_cast<uint32_t>(size));
}

}  // namespace

// Meant to be called repeatedly until it gives true. False means that either the presence of the
// file or its content is still awaited; a sound without a lip file gives true, as there is nothing
// to prepare.
bool HeadState::PrepareLipSyncFile(const char* sound) {
  const RStringCT name = LipSyncInfo::LipFileName(sound);
  if (name.IsEmpty()) return true;
  switch (LipFilePresence(name)) {
    case LipPresent:
      return PreloadLipFile(name.CStr());
    case LipAbsent:
      return true;
    case LipUndecided:
      break;
  }
  return false;
}

void HeadState::StartLipSyncFile(const char* sound, float pitch) {
  const RStringCT name = LipSyncInfo::LipFileName(sound);
  // A file known to be absent ends the current timeline, leaving no timeline at all instead of an
  // empty one.
  if (name.IsEmpty() || LipFilePresence(name) == LipAbsent) {
    lips = nullptr;
    return;
  }
  // Present, or not known yet: whatever opens is read; a file that does not open gives an empty
  // timeline.
  QIFStreamB in;
  in.OpenBankOrFile(name.CStr());
  std::string text;
  if (!in.fail()) {
    // GetByte returns a negative value at the end, so c must stay an int until that has been
    // tested.
    for (int c = in.GetByte(); c >= 0; c = in.GetByte()) text += static_cast<char>(c);
  }
  StartLipSync(text.data(), text.size(), pitch);
}

// ---- Applying the grimaces of a head

void HeadType::ApplyGrimaces(AutoArray<Matrix4P>& matrices, const AutoArray<int>* toSkeleton, const FacePose& pose,
                             const Matrix4P& headBone, const Vector3& eyeDirection) const {
  const int n = grimaces_.Size();
  const int target = pose.target, current = pose.current;
  const float blend = pose.blend;
  // An index outside the head's grimaces leaves all matrices as they were.
  if (target < 0 || current < 0 || target >= n || current >= n) return;
  const Grimace* gt = grimaces_[target].GetRef();
  const Grimace* gc = grimaces_[current].GetRef();
  GrimaceFrame frame(headBone, eyeDirection, pose.light);
  frame.boneRoleKnown = true;
  // Where the eyes and pupils of this head turn about, once for every grimace.
  const Matrix3& r = frame.eyeTurn;
  const float k = frame.pupilScale;
  for (int side = 0; side < 2; side++) {
    const Vector3 eye = GetEyePoint(side == 0 ? LEyeCenter : REyeCenter);
    const Vector3 pupil = GetEyePoint(side == 0 ? LPupilCenter : RPupilCenter);
    // The pupil's shift includes the eye's, so the eye's has to be set first, and both before
    // eyeCentresKnown tells GrimaceEyes to use them.
    frame.eyeShift[side] = eye - r * eye;
    frame.pupilShift[side] = r * (pupil - pupil * k) + frame.eyeShift[side];
  }
  frame.eyeCentresKnown = true;
  const bool eyesC = gc->MovesOnlyEyeRoles(), eyesT = gt->MovesOnlyEyeRoles();
  for (int i = 0; i < matrices.Size(); i++) {
    // With a map, entry i holds the skeleton bone of matrix i; a matrix beyond its end or mapped
    // to a negative bone is skipped. Without one, matrix i is bone i.
    const int s = toSkeleton ? (i < toSkeleton->Size() ? (*toSkeleton)[i] : -1) : i;
    if (s < 0) continue;
    // Looked up once for both grimaces; an eyes-only grimace is not asked about other bones.
    frame.boneRole = EyeRoleOf(pose, s);
    const bool other = frame.boneRole < 0;
    Matrix4P g;
    if (blend < 0.001f || target == current) {
      // The grimace is multiplied on the right, so it acts in the bone's own space before the pose
      // does. When it gives nothing the pose is left alone.
      if (!(other && eyesC) && gc->ApplyIn(g, s, pose, this, frame)) matrices[i].SetMultiply(matrices[i], g);
    } else if (blend > 0.999f) {
      if (!(other && eyesT) && gt->ApplyIn(g, s, pose, this, frame)) matrices[i].SetMultiply(matrices[i], g);
    } else {
      Matrix4P a, b;
      const bool hasC = !(other && eyesC) && gc->ApplyIn(a, s, pose, this, frame);
      const bool hasT = !(other && eyesT) && gt->ApplyIn(b, s, pose, this, frame);
      // A bone that neither grimace moves keeps its matrix. If only one moves it, the other counts
      // as the identity, so the movement fades in or out: at blend 0.25 a bone moved only by the
      // target gets 0.75 of the identity and 0.25 of the target's matrix.
      if (!hasC && !hasT) continue;
      if (!hasC) a = Matrix4P(M3Identity, VZero);
      if (!hasT) b = Matrix4P(M3Identity, VZero);
      g.SetMultiplyScalar(a, 1.0f - blend);
      g.AddMultiplied(b, blend);
      matrices[i].SetMultiply(matrices[i], g);
    }
  }
}
