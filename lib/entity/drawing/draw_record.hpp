#pragma once

// DrawRecord: what the scene keeps for an object while it is in its draw lists: the bone
// matrices the drawing jobs stored for the current frame, per level, and a second table for
// the proxy objects that share the record (each proxy gets its own index on first use).
//
// A drawing job writes only its own object's entries: the owner's job its level table, a
// proxy's job the proxy's table. Proxies of one owner run in jobs of their own at the same
// time, so the proxy list is guarded and every proxy table keeps its address when others are
// added. The draw reads the entries on the rendering thread and trusts them only when their
// frame number is the current frame.

#include <memory>
#include <mutex>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"

class Object;

class DrawRecord {
public:
  struct BoneEntry {
    AutoArray<Matrix4P> matrices;
    int count = 0;
    int frame = -1;
  };
  struct ProxyEntry {
    const Object* proxy = nullptr;
    AutoArray<BoneEntry> levels;
  };

  DrawRecord() = default;
  DrawRecord(const DrawRecord&) = delete;
  DrawRecord& operator=(const DrawRecord&) = delete;

  AutoArray<BoneEntry>& Levels() { return levels_; }
  // The proxy's level table in this record, made on first use; any drawing job may ask.
  AutoArray<BoneEntry>& ProxyLevels(const Object* proxy) {
    std::lock_guard<std::mutex> lock(proxyLock_);
    for (const std::unique_ptr<ProxyEntry>& e : proxies_) {
      if (e->proxy == proxy) return e->levels;
    }
    proxies_.push_back(std::make_unique<ProxyEntry>());
    proxies_.back()->proxy = proxy;
    return proxies_.back()->levels;
  }
  int ProxyCount() const {
    std::lock_guard<std::mutex> lock(proxyLock_);
    return static_cast<int>(proxies_.size());
  }

private:
  AutoArray<BoneEntry> levels_;
  mutable std::mutex proxyLock_;
  std::vector<std::unique_ptr<ProxyEntry>> proxies_;
};
