// The path planning's caches of a landscape, made by the factory the world installs
// (InstallLandscapeAICaches), and the least form of the field cache.

#include "sim/ai/paths/landscape_ai_caches.hpp"

#include "sim/ai/paths/oper_cache.hpp"
#include "sim/ai/targets/lock_cache.hpp"
#include "sim/ai/targets/suppress_cache.hpp"

bool OperCache::UseField(int x, int z, int64_t nowMs) {
  if (!Inside(x, z)) return false;
  nowMs_ = nowMs > nowMs_ ? nowMs : nowMs_;
  fields_[Key(x, z)] = nowMs;
  return true;
}

void OperCache::Invalidate(int x, int z) {
  if (Inside(x, z)) fields_.erase(Key(x, z));
}

void OperCache::FreeOlderThan(int64_t nowMs) {
  // Oldest first, while more than the kept number are cached.
  while (GetCount() > kKeepFields) {
    auto oldest = fields_.begin();
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    if (nowMs - oldest->second <= kOldAfterMs) break;
    fields_.erase(oldest);
  }
}

namespace {

class PathPlanningCaches : public LandscapeAICacheFactory {
public:
  std::unique_ptr<IOperCache> NewOperCache(const Landscape&) const override { return std::make_unique<OperCache>(); }
  std::unique_ptr<ILockCache> NewLockCache(const Landscape& landscape) const override {
    return std::make_unique<LockCache>(&landscape);
  }
  std::unique_ptr<ISuppressCache> NewSuppressCache(const Landscape& landscape) const override {
    return std::make_unique<SuppressCache>(landscape);
  }
};

const PathPlanningCaches kPathPlanningCaches;

}  // namespace

void InstallLandscapeAICaches() { SetLandscapeAICacheFactory(&kPathPlanningCaches); }
