#include "render_base/texture_names.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/file_bank.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// Frame numbers above this end the walk up (four digits at most).
constexpr int kLastFrameNumber = 9999;

}  // namespace

int AnimatedFrameIndex(const char* name) {
  if (!name || name[0] == '#') return -1;
  const char* folder = std::strrchr(name, '\\');
  if (!folder) return -1;
  const char* dot = std::strchr(folder, '.');
  if (!dot || !std::strchr(dot + 1, '.')) return -1;
  int value = 0;
  const char* c = dot + 1;
  for (; *c >= '0' && *c <= '9'; c++) {
    // A number past the int range is no frame name (rather than an overflow).
    if (value > (INT_MAX - 9) / 10) return -1;
    value = value * 10 + (*c - '0');
  }
  return *c == '.' ? value : -1;
}

int SplitFrameName(const char* name, std::string& prefix, std::string& suffix) {
  suffix.clear();
  prefix = name ? name : "";
  if (!name) return -1;
  const char* folder = std::strrchr(name, '\\');
  if (!folder) return -1;
  const char* dot = std::strchr(folder, '.');
  if (!dot) return -1;
  // atoi's reading, saturated at the int range instead of overflowing.
  const long read = std::strtol(dot + 1, nullptr, 10);
  const int number = read > INT_MAX ? INT_MAX : read < INT_MIN ? INT_MIN : static_cast<int>(read);
  const char* next = std::strchr(dot + 1, '.');
  if (!next) return -1;
  suffix = next;
  prefix.resize(static_cast<size_t>(dot + 1 - name));
  return number;
}

std::string FrameName(const std::string& prefix, int number, const std::string& suffix) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%02d", number);
  return prefix + digits + suffix;
}

AnimatedTexture* AbstractTextBank::FindOrCreateAnimation(const char* name) {
  if (!name) return nullptr;
  ScopedTextBankLock hold(lock_);
  for (int i = 0; i < animations_.Size(); i++) {
    if (animations_[i] && std::strcmp(animations_[i]->GetName().CStr(), name) == 0) return animations_[i];
  }
  if (name[0] == '#') return nullptr;
  std::string prefix;
  std::string suffix;
  SplitFrameName(name, prefix, suffix);
  // Any frame name of an existing animation finds that animation.
  for (int i = 0; i < animations_.Size(); i++) {
    if (animations_[i] && std::strncmp(animations_[i]->GetName().CStr(), name, prefix.size()) == 0) {
      return animations_[i];
    }
  }
  int number = AnimatedFrameIndex(name);
  if (number < 0) return nullptr;

  Ref<AnimatedTexture> animation = new AnimatedTexture(this);
  // Frame 0 is never sought downwards: a walk from 01 stops there.
  while (number > 1 && BankOrDiskFileExists(FrameName(prefix, number - 1, suffix).c_str())) number--;
  for (; number <= kLastFrameNumber; number++) {
    const std::string frame = FrameName(prefix, number, suffix);
    if (!BankOrDiskFileExists(frame.c_str())) break;
    // A frame the bank cannot make is left out.
    if (Ref<Texture> texture = Load(frame.c_str())) animation->AddFrame(texture);
  }
  if (animation->Size() == 0) animation->AddFrame(Load(name));

  int slot = 0;
  while (slot < animations_.Size() && animations_[slot]) slot++;
  if (slot == animations_.Size()) animations_.Add(animation);
  else animations_[slot] = animation;
  return animation;
}

// ---- Frame queries of Texture

int Texture::AnimationFrameCount() const { return animation_ ? animation_->Size() : 1; }

Texture* Texture::GetAnimationFrame(int index) const {
  return animation_ ? animation_->Get(index) : const_cast<Texture*>(this);
}

bool Texture::IsFrameReady(int index, int level) const {
  if (!animation_) return true;
  Texture* frame = animation_->Get(index);
  if (!frame) return false;
  AbstractTextBank* bank = animation_->GetBank() ? animation_->GetBank() : CurrentTextBank();
  // A request at the usual priority, not an immediate load.
  return bank->UseMipmap(frame, level + 1, level, 100).level <= level;
}

Texture* Texture::NearestReadyFrame(int index) const {
  if (!animation_) return const_cast<Texture*>(this);
  AbstractTextBank* bank = animation_->GetBank() ? animation_->GetBank() : CurrentTextBank();
  auto loaded = [bank](Texture* frame) {
    if (!frame) return false;
    const MipInfo mip = bank->GetLoadedMipmap(frame);
    return mip.texture != nullptr && mip.level >= 0 && mip.level < frame->MipmapCount();
  };
  if (loaded(animation_->Get(index))) return animation_->Get(index);
  int best = -1;
  for (int i = 0; i < animation_->Size(); i++) {
    if (!loaded(animation_->Get(i))) continue;
    const int distance = i > index ? i - index : index - i;
    const int bestDistance = best > index ? best - index : index - best;
    if (best < 0 || distance < bestDistance) best = i;
  }
  return animation_->Get(best >= 0 ? best : index);
}
