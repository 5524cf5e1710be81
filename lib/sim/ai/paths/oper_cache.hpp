#pragma once

// OperCache: the landscape's cache of the path planning's operative fields, one per landscape
// square, made when a planner first asks for the square and dropped when something on the
// square changes (Invalidate) or nobody used it for a long time (FreeOld). Least form: the
// squares that hold a field with the time each was last used; the fields themselves come with
// the operative maps.
//
// Main thread only.

#include <cstdint>
#include <map>

#include "terrain/landscape_ai_caches.hpp"

class OperCache : public IOperCache {
public:
  // Fields unused for longer than this (ms) go while more than kKeepFields are cached.
  static constexpr int64_t kOldAfterMs = 1800 * 1000;
  static constexpr int kKeepFields = 512;

  // Marks the square's field as used at `nowMs` (making it when there is none); false for a
  // square with a negative index.
  bool UseField(int x, int z, int64_t nowMs);
  bool HasField(int x, int z) const { return fields_.count(Key(x, z)) != 0; }
  void Invalidate(int x, int z) override;
  void FreeOld() override { FreeOlderThan(nowMs_); }
  // FreeOld at a given time.
  void FreeOlderThan(int64_t nowMs);
  int GetCount() const override { return static_cast<int>(fields_.size()); }

private:
  static int64_t Key(int x, int z) { return (int64_t(z) << 32) | uint32_t(x); }
  static bool Inside(int x, int z) { return x >= 0 && z >= 0; }

  int64_t nowMs_ = 0;
  std::map<int64_t, int64_t> fields_;
};
