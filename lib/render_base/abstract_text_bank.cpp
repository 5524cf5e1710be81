/*
 * Searches the idle textures front to back under the lock, so of two textures with the same name
 * the one added first is taken first.
 */
#include "render_base/abstract_text_bank.hpp"

#include <cstring>

namespace {

bool SameName(const Texture& texture, const char* name) { return std::strcmp(texture.GetName().CStr(), name) == 0; }

}  // namespace

void AbstractTextBank::AddCached(Texture* texture) {
  if (!texture) return;
  platform::ScopedCriticalSection hold(cacheLock_);
  cache_.emplace_back(texture);
}

Ref<Texture> AbstractTextBank::TakeCached(const char* name) {
  if (!name || !*name) return nullptr;
  platform::ScopedCriticalSection hold(cacheLock_);
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (SameName(**it, name)) {
      // Takes its own reference before the erase destroys the one in the list.
      Ref<Texture> taken = *it;
      cache_.erase(it);
      return taken;
    }
  return nullptr;
}

// The discarded result gives up its reference after TakeCached has released the lock.
void AbstractTextBank::DropCached(const char* name) { TakeCached(name); }

int AbstractTextBank::CachedCount() const {
  platform::ScopedCriticalSection hold(cacheLock_);
  return static_cast<int>(cache_.size());
}
