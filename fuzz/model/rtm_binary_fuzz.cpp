// The binarized reader of animation files: the header, the first phase block, the remaining
// phase blocks read with the memory limit and a streamed window sliding over them, then the
// binarized writer and a second reading of what it wrote. Whatever the bytes, phase counts stay
// consistent, every offset recorded lies inside the data and a written file reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_cache.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// The chain b0 <- b1 <- ... of the seeds.
Ref<Skeleton> MakeSkeleton() {
  Ref<Skeleton> s = new Skeleton("fuzz");
  for (int i = 0; i < 75; i++) s->AddBone(("b" + std::to_string(i)).c_str(), i - 1);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Ref<Skeleton> skeleton = MakeSkeleton();
  QIStrStream in(data, static_cast<uint32_t>(size));
  AnimationRTKey key;
  key.name = "fuzz\\absent.rtm";
  key.skeleton = skeleton;
  Ref<AnimationRT> anim = new AnimationRT(key, in);
  const int phases = anim->GetPhaseCount();
  if (phases < 0) std::abort();
  if (anim->BinarizedVersion() != 0 && static_cast<int>(anim->PhaseTimes().Size()) != phases) std::abort();
  if (anim->BinarizedVersion() >= 2 && phases > 0) {
    QIStrStream again(data, static_cast<uint32_t>(size));
    SerializeBinStream f(&again);
    f.SetVersion(anim->BinarizedVersion());
    f.UseLzo(anim->BinarizedVersion() > 2);
    anim->LoadPhases(f, phases, true);
    for (int32_t o : anim->PhaseOffsets()) {
      if (o > static_cast<int64_t>(size)) std::abort();
    }
    AnimationRTBuffer ring;
    anim->StreamWindow(f, ring, phases / 2);
    AnimationBlend blend;
    anim->AddToBlend(blend, 0.5f, 1.0f, 1.0f, nullptr, &ring);
    anim->BoneMatrixAt(0.25f, 74);
  }
  QOStrStream out;
  SerializeBinStream w(&out);
  if (anim->SaveBinarized(w)) {
    QIStrStream written(out.str(), out.pcount());
    Ref<AnimationRT> back = new AnimationRT(key, written);
    if (back->BinarizedVersion() != 3 || back->GetPhaseCount() > anim->PhaseTimes().Size()) std::abort();
  }
  AnimationRTCache::Instance().FlushLoadRequests();
  return 0;
}
