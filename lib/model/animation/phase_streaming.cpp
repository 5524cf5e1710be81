// Streamed phase windows of binarized animations and the inverse-kinematics pose of a group of
// bones.

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/bone_groups.hpp"

namespace {

constexpr int kReadyPriority = 10;
constexpr int kPreloadPriority = 20;
constexpr int kMinPreloadPhases = 5;

}  // namespace

void AnimationRT::SetStreaming(bool streaming) {
  streaming_ = streaming && binVersion_ >= 2;
  if (streaming_) {
    OpenStreamingSource();
  } else {
    streamSource_.Clear();
  }
}

void AnimationRT::OpenStreamingSource() {
  auto* source = new QIFStreamB;
  source->OpenBankOrFile(key_.name.CStr());
  // A failed open leaves streaming_ set but no source; PrepareTimeSpan then returns early and the
  // caller's ring stays as it was.
  if (source->fail() || source->GetDataSize() <= 0) {
    delete source;
    streamSource_.Clear();
    return;
  }
  streamSource_.Reset(source);
}

void AnimationRT::PrepareTimeSpan(AnimationRTBufferCopyOnWrite& callerRing, float a, float b) {
  if (!streaming_ || !streamSource_.Get()) return;
  SerializeBinStream f(streamSource_.Get());
  f.SetVersion(binVersion_);
  f.UseLzo(binVersion_ > 2);
  AnimationRTBuffer& ring = callerRing.Writable();
  // The result is dropped: a window that stops short keeps the steps it made, and a later call
  // goes on from there.
  StreamWindow(f, ring, NearestPhase(b));
  (void)NearestPhase(a);
}

bool AnimationRT::StreamWindow(SerializeBinStream& f, AnimationRTBuffer& ring, int n) {
  // A caller's empty ring starts from the animation's own window, sharing its phases instead of
  // reading them again.
  if (ring.IsEmpty()) {
    ring.phases = ring_.phases;
    ring.start = ring_.start;
    ring.firstIndex = ring_.firstIndex;
  }
  const int total = loadedCount_;
  const int c = ring.Size();
  // A ring of no phase has no slot to fill, and with fewer than two phases the window cannot
  // move: the slide below would never reach its target.
  if (c < 1 || total < 2) return true;
  // Phase 0 is held apart in firstPhase_, so the window starts one before the wanted phase but not
  // below 1: of 10 phases, n = 5 gives 4 and n = 0 gives 1.
  int t = n - 1 > 1 ? n - 1 : 1;
  if (t > total - 1) t = total - 1;
  const uint32_t phaseSize =
      static_cast<uint32_t>(RTMKeyframe::kBytes * (firstPhase_ ? firstPhase_->keyframes.Size() : 0) + 4);
  QIStream* in = f.GetLoadStream();
  // Each step covers one more phase, so a full turn of the phases reaches any target.
  for (int steps = 0; ring.firstIndex != t && steps <= total; steps++) {
    const int first = ring.firstIndex;
    int next = first + 1;
    if (next >= total) next -= total;
    // A step drops phase first and needs just the phase past the old end. With 10 phases, 3 slots
    // and first 7, next is 8 and k is 10, wrapped to 0.
    int k = next + c - 1;
    if (k >= total) k -= total;
    int& s = ring.start;
    if (k == 0) {
      ring.phases[s] = firstPhase_;
    } else {
      // Phase 0 has no entry, so phase k begins at offsets_[k - 1]; reading a phase fills in the
      // entry of the one after it.
      const int d = k - 1 < offsets_.Size() ? offsets_[k - 1] : -1;
      if (d < 0) {
        LogMessage("Bad animation offset");
        return false;
      }
      FileRequestArgs ready;
      ready.priority = kReadyPriority;
      if (!in->PreloadBuffer(ready, d, phaseSize)) {
        // Asks ahead for the distance to the target, at least 5 phases, capped by those left:
        // first 3, t 5, k 6 and 9 offsets give 2, then 5, then 3.
        int m = t - first;
        if (m < 0) m += total;
        if (m < kMinPreloadPhases) m = kMinPreloadPhases;
        const int left = offsets_.Size() - k;
        if (m > left) m = left;
        if (m > 0) {
          FileRequestArgs preload;
          preload.priority = kPreloadPriority;
          in->PreloadBuffer(preload, d, phaseSize * static_cast<uint32_t>(m));
        }
        return false;
      }
      f.SeekG(d);
      Ref<AnimationRTPhase> phase = new AnimationRTPhase;
      if (!phase->Transfer(f, Pivots(), &boneMap_)) {
        LogMessage("Bad animation offset");
        return false;
      }
      ring.phases[s] = phase;
      if (k < offsets_.Size()) offsets_[k] = static_cast<int32_t>(f.TellG());
    }
    // Moved once the slot is filled, so the early returns above leave start and firstIndex
    // describing the same window.
    s = s + 1 >= c ? 0 : s + 1;
    ring.firstIndex = next;
  }
  return true;
}

void AnimationRTIKParam::Apply(AutoArray<Matrix4P>& matrices, const AutoArray<AutoArray<int>>& boneToMatrices,
                               const Matrix4P& target, int boneA, const AutoArray<int>& bones, float x) {
  if (!animation) return;
  Matrix4P inverse;
  inverse.SetInvertGeneral(animation->BoneMatrixAt(0.0f, boneA));
  // Carries boneA's pose at time 0 onto the target; using one correction for the whole group keeps
  // the other bones' poses relative to boneA.
  const Matrix4P correction = target * inverse;
  for (int j : bones) {
    if (j < 0 || j >= boneToMatrices.Size() || boneToMatrices[j].Size() == 0) continue;
    const AutoArray<int>& list = boneToMatrices[j];
    const int i0 = list[0];
    if (i0 < 0 || i0 >= matrices.Size()) continue;
    const Matrix4P pose = correction * animation->BoneMatrixAt(0.0f, j);
    if (x >= 1.0f) {
      matrices[i0] = pose;
    } else {
      Matrix4P blended;
      // At x = 0.25 the result is a quarter of the new pose and three quarters of the matrix
      // already there.
      blended.SetMultiplyScalar(pose, x);
      blended.AddMultiplied(matrices[i0], 1.0f - x);
      matrices[i0] = blended;
    }
    CopyMatrixToGroup(matrices.Data(), matrices.Size(), matrices[i0], list);
  }
}
