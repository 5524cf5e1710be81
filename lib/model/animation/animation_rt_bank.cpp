#include "model/animation/animation_rt_bank.hpp"

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "model/animation/animation_rt.hpp"

namespace {

AutoArray<Ref<AnimationRT>>& Bank() {
  static AutoArray<Ref<AnimationRT>>* bank = new AutoArray<Ref<AnimationRT>>;
  return *bank;
}

}  // namespace

namespace AnimationRTBank {

Ref<AnimationRT> New(const char* name, Skeleton* skeleton, bool reversed, bool secondFlag) {
  AutoArray<Ref<AnimationRT>>& bank = Bank();
  for (int i = 0; i < bank.Size(); i++) {
    const AnimationRTKey& key = bank[i]->GetKey();
    if (key.skeleton.GetRef() == skeleton && key.reversed == reversed && key.secondFlag == secondFlag &&
        CompareNoCase(key.name.CStr(), name ? name : "") == 0) {
      return bank[i];
    }
  }
  AnimationRTKey key;
  key.name = RStringCT(name ? name : "");
  key.skeleton = skeleton;
  key.reversed = reversed;
  key.secondFlag = secondFlag;
  Ref<AnimationRT> animation(new AnimationRT(key));
  bank.Add(animation);
  return animation;
}

int Count() { return Bank().Size(); }

void Clear() { Bank().Clear(); }

}  // namespace AnimationRTBank
