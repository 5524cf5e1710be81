#pragma once

// The texture bank: one shared texture per lower-case file name, and the surface descriptions
// by name. Least form: textures are made by the installed maker (the plain Texture unless a
// test installs another) and kept for the program's life.
//
// Thread affinity: any thread (materials load their textures on the threads that prepare
// drawing); the bank takes its own lock.

#include "core/containers/ref_count.hpp"
#include "render_base/texture.hpp"

// The texture of that file name (the caller folds it to lower case); null for an empty name.
Ref<Texture> LoadTextureByName(const char* name);
// The surface description of that name, made on first use; null for an empty name.
Ref<SurfaceInfo> GetSurfaceInfoByName(const char* name);

// Makes the texture of a name the bank does not hold yet.
using TextureMaker = Ref<Texture> (*)(const char* name);
// Installs a maker (null: the plain Texture); the previous one.
TextureMaker SetTextureMaker(TextureMaker maker);
// Forgets every texture and surface held (textures still referenced elsewhere live on).
void ClearTextureBank();
// While the file of a texture name (as LoadTextureByName takes it) is being made, the texture
// of that name, held now or made later, stays unloaded (Texture::IsKeptUnloaded): it reports
// no data, so nothing reads the half-written file. ReloadTexture ends one keep; with the last
// one the texture loads from the made file again (ReloadIfModified). Keeps of one name nest.
void KeepTextureUnloaded(const char* name);
void ReloadTexture(const char* name);
// The texture that model faces without texture and material take (the core configuration's
// `textureDefault`, set when the engine starts); null until set.
Texture* GetDefaultTexture();
// Sets it (null clears it); the previous one stays alive while referenced elsewhere.
void SetDefaultTexture(Texture* texture);

// The bank's detail settings: the detail constant k of readiness queries, the mipmap bias of
// wanted levels, the global texture detail factor of the levels' requests and the camera's
// detail factor of readiness queries.
struct TextureDetailSettings {
  float detailConstant = 1.0f;
  float mipBias = 0.0f;
  float textureDetail = 1.0f;
  float cameraDetail = 1.0f;
};
TextureDetailSettings& TextureDetail();

// The lock-free list of textures whose requests changed since the last flush. A queued texture
// holds a reference that processing releases.
class TextureRequestList {
public:
  void Push(Texture* texture);
  // Flushes every queued texture's requests and releases it; the number processed.
  int Process();
  uint32_t Depth() const { return list_.Depth(); }

private:
  platform::SList list_;
};
// The bank's request list.
TextureRequestList& TextureRequests();
