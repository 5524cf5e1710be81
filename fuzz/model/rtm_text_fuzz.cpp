// The text reader of animation files. The first byte picks the form (bit 0: "RTM_0101", else
// the old "RTM_0100"); the rest is the file after its magic. An animation must read with a
// phase count that matches its times, pose every bone and survive locking and looping. The
// skeleton has 300 bones, so that a file naming them all takes the reader past its local
// storage (a seed does).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_cache.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

Ref<Skeleton> MakeSkeleton() {
  Ref<Skeleton> s = new Skeleton("fuzz");
  s->AddBone("root", -1);
  s->AddBone("arm", 0);
  s->AddBone("hand", 1);
  s->AddBone("abcdefghijklmnopqrstuvwxyz012345", 0);
  // More bones than the reader's matrix lists hold without the heap (256).
  for (int i = 4; i < 300; i++) s->AddBone(("b" + std::to_string(i)).c_str(), 0);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Ref<Skeleton> skeleton = MakeSkeleton();
  if (size < 1) return 0;
  std::string file = (data[0] & 1) ? "RTM_0101" : "RTM_0100";
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  QIStrStream in(file.data(), static_cast<uint32_t>(file.size()));
  AnimationRTKey key;
  key.name = "fuzz\\absent.rtm";
  key.skeleton = skeleton;
  key.reversed = (data[0] & 2) != 0;
  Ref<AnimationRT> anim = new AnimationRT(key, in);
  if (anim->GetPhaseCount() < 0) std::abort();
  if (anim->GetPhaseCount() == 0 && anim->FirstPhase()) std::abort();
  if (anim->LoadedPhaseCount() > 0 && anim->PhaseTimes().Size() < 1) std::abort();
  for (int b = 0; b < skeleton->NBones(); b++) anim->BoneMatrixAt(0.5f, b);
  anim->SetLooped(true);
  AnimationBlend blend;
  anim->AddToBlend(blend, 0.99f, 1.0f, 1.0f);
  AutoArray<Matrix4P> matrices;
  anim->BoneMatrices(blend, matrices);
  AnimationRTCache::Instance().FlushLoadRequests();
  return 0;
}
