#pragma once

// AbstractTextBank: the texture bank as the engines offer it (Engine::TextBank). Least form: the
// operations the device-less bank answers (a texture by name, a texture for a given source,
// every texture it holds) and the cache of textures nobody uses, from which a name is taken
// back before a new texture is made.
//
// Thread safety: the cache takes its own lock; the operations are the banks' own.

#include <vector>

#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"
#include "render_base/texture.hpp"

class ITextureSource;

class AbstractTextBank {
public:
  AbstractTextBank() = default;
  virtual ~AbstractTextBank() = default;
  AbstractTextBank(const AbstractTextBank&) = delete;
  AbstractTextBank& operator=(const AbstractTextBank&) = delete;

  // The texture of a name (null for an empty name).
  virtual Ref<Texture> Load(const char* name) = 0;
  // A texture of the source (the bank's texture takes it over and deletes it); its headers are
  // read at once.
  virtual Ref<Texture> CreateFromSource(ITextureSource* source) = 0;
  // Appends a reference to every texture the bank holds.
  virtual void ListAll(std::vector<Ref<Texture>>& out) = 0;

  // The cache of unused textures: TakeCached removes and returns the one of the name (null when
  // none), DropCached deletes it.
  void AddCached(Texture* texture);
  Ref<Texture> TakeCached(const char* name);
  void DropCached(const char* name);
  int CachedCount() const;

private:
  mutable platform::CriticalSection cacheLock_;
  std::vector<Ref<Texture>> cache_;
};
