#include "render/texture_bank.hpp"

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
  if (!slot) slot = s.maker ? s.maker(name) : Ref<Texture>(new Texture(name));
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
