// The readers of model animations in model files: the animation holder (the animation list with
// each animation's own data, then the per-level bone lists, then each level's data) and one
// phase of motion-capture keyframes. The first byte picks the reader (bit 0), the file version
// (bit 1: 31, which has the extra word before each level's bone, or 40) and the LZO flag of
// compressed blocks (bit 2). A holder that fails to load must be left empty; one that loads is
// saved and read back with the same animations and lists.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation/motion_blend.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void FuzzHolder(SerializeBinStream& f, int version, bool lzo) {
  AnimationHolder holder;
  if (!holder.Serialize(f)) {
    if (holder.Size() != 0 || holder.NLevelEntries() != 0) std::abort();
    return;
  }
  for (int l = 0; l < holder.NLevelEntries() && f.GetError() == LSOK; l++) holder.SerializeLevel(f, l);
  if (f.GetError() != LSOK) return;
  QOStrStream out;
  SerializeBinStream w(&out);
  w.SetVersion(version);
  w.UseLzo(lzo);
  if (!holder.Serialize(w)) std::abort();
  QIStrStream back(out);
  SerializeBinStream r(&back);
  r.SetVersion(version);
  r.UseLzo(lzo);
  AnimationHolder again;
  if (!again.Serialize(r) || again.Size() != holder.Size() || again.NLevelEntries() != holder.NLevelEntries()) {
    std::abort();
  }
  for (int l = 0; l < holder.NLevelEntries(); l++) {
    for (int b = 0; b < holder.NBoneEntries(l); b++) {
      if (again.BoneAnimations(l, b).Size() != holder.BoneAnimations(l, b).Size()) std::abort();
    }
  }
}

void FuzzPhase(SerializeBinStream& f) {
  BlendPivots pivots;
  pivots.pivots.Add(Vector3(0, 1, 0));
  pivots.pivots.Add(Vector3(1, 0, 0));
  pivots.quaternions = true;
  AutoArray<int> map;
  map.Add(1);
  map.Add(0);
  AnimationRTPhase phase;
  if (!phase.Transfer(f, &pivots, &map)) {
    if (phase.keyframes.Size() != 0) std::abort();
    return;
  }
  AnimationBlendItem item;
  item.boneMap = &map;
  item.phaseA = &phase;
  AnimationBlend blend;
  blend.primary.Add(item);
  blend.BoneTransform(0, &pivots);
  blend.BoneTransform(1, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const int version = (data[0] & 2) ? 31 : 40;
  const bool lzo = (data[0] & 4) != 0;
  QIStrStream in(data + 1, static_cast<uint32_t>(size - 1));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  f.UseLzo(lzo);
  if (data[0] & 1) {
    FuzzPhase(f);
  } else {
    FuzzHolder(f, version, lzo);
  }
  return 0;
}
