#include "render_base/texture_bank.hpp"

#include <string>
#include <unordered_map>

#include "platform/os/sync.hpp"

namespace {

struct TextureBankState {
  platform::CriticalSection lock;
  std::unordered_map<std::string, Ref<Texture>> textures;
  std::unordered_map<std::string, Ref<SurfaceInfo>> surfaces;
  TextureMaker maker = nullptr;
  Ref<Texture> defaultTexture;
  // Names kept unloaded, with their number of keeps.
  std::unordered_map<std::string, int> keptUnloaded;
};

// Never destroyed: materials may release textures while statics go.
TextureBankState& State() {
  static TextureBankState* state = new TextureBankState();
  return *state;
}

}  // namespace

Ref<Texture> LoadTextureByName(const char* name) {
  if (!name || !*name) return nullptr;
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  Ref<Texture>& slot = s.textures[name];
  if (!slot) {
    slot = s.maker ? s.maker(name) : Ref<Texture>(new Texture(name));
    if (slot && s.keptUnloaded.count(name) != 0) slot->SetKeptUnloaded(true);
  }
  return slot;
}

Ref<SurfaceInfo> GetSurfaceInfoByName(const char* name) {
  if (!name || !*name) return nullptr;
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  Ref<SurfaceInfo>& slot = s.surfaces[name];
  if (!slot) slot = new SurfaceInfo(name);
  return slot;
}

TextureMaker SetTextureMaker(TextureMaker maker) {
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  const TextureMaker previous = s.maker;
  s.maker = maker;
  return previous;
}

void ClearTextureBank() {
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  s.textures.clear();
  s.surfaces.clear();
}

Texture* GetDefaultTexture() {
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  return s.defaultTexture;
}

void SetDefaultTexture(Texture* texture) {
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  s.defaultTexture = texture;
}

void KeepTextureUnloaded(const char* name) {
  if (!name || !*name) return;
  TextureBankState& s = State();
  platform::ScopedCriticalSection hold(s.lock);
  s.keptUnloaded[name]++;
  const auto held = s.textures.find(name);
  if (held != s.textures.end() && held->second) held->second->SetKeptUnloaded(true);
}

void ReloadTexture(const char* name) {
  if (!name || !*name) return;
  Ref<Texture> texture;
  {
    TextureBankState& s = State();
    platform::ScopedCriticalSection hold(s.lock);
    const auto kept = s.keptUnloaded.find(name);
    if (kept == s.keptUnloaded.end()) return;
    if (--kept->second > 0) return;
    s.keptUnloaded.erase(kept);
    const auto held = s.textures.find(name);
    if (held == s.textures.end() || !held->second) return;
    texture = held->second;
    texture->SetKeptUnloaded(false);
  }
  // Outside the bank's lock: a data source may take its own.
  texture->ReloadIfModified();
}
