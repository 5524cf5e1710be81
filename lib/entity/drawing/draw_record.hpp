#pragma once

// DrawRecord: what the scene keeps for an object while it is in its draw lists: the bone
// matrices the drawing jobs stored for the current frame, per level, and a second table for
// the proxy objects that share the record (each proxy gets its own index on first use).
//
// A drawing job writes only its own object's entries; the draw reads them on the rendering
// thread and trusts them only when their frame number is the current frame.

#include <cstdint>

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

  AutoArray<BoneEntry>& Levels() { return levels_; }
  // The proxy's level table in this record, made on first use.
  AutoArray<BoneEntry>& ProxyLevels(const Object* proxy) {
    for (int i = 0; i < proxies_.Size(); i++) {
      if (proxies_[i].proxy == proxy) return proxies_[i].levels;
    }
    ProxyEntry& e = proxies_.Append();
    e.proxy = proxy;
    return e.levels;
  }
  int ProxyCount() const { return proxies_.Size(); }

private:
  AutoArray<BoneEntry> levels_;
  AutoArray<ProxyEntry> proxies_;
};
