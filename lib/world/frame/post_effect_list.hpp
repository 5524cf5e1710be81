#pragma once

// PostEffectList: the renderer's screen post effects that the current sight asks for, kept
// alive while they are asked for and destroyed shortly after. Entries are refreshed (parameters
// set, enabled) at most every 0.1 s; an entry unused for more than 0.5 s is removed, one per
// call, so a sight that keeps asking never loses its effects.
//
// Main thread only. The list owns the renderer's handles it holds and must be emptied
// (DestroyAll) before the engine goes.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

class Engine;
class Entity;

// What a sight asks for: an effect by name with its priority and parameters.
struct PostEffectRequest {
  RStringCT name;
  int32_t priority = 0;
  AutoArray<float> parameters;
};

class PostEffectList {
public:
  struct Entry {
    RStringCT name;
    int32_t handle = -1;
    // Game time (ms) of the last refresh.
    int32_t lastUsed = 0;
    uint8_t enabled = 0;
  };
  // Refresh interval and the age after which an entry goes, in milliseconds.
  static constexpr int32_t kRefreshMs = 100;
  static constexpr int32_t kExpireMs = 500;

  // Creates, refreshes and expires entries for this frame's requests at game time now (ms).
  void Apply(Engine& engine, const PostEffectRequest* requests, int count, int32_t now);
  void EnableAll(Engine& engine, bool enable);
  void DestroyAll(Engine* engine);

  int Size() const { return entries_.Size(); }
  const Entry& operator[](int i) const { return entries_[i]; }
  // The entry of the name (exact, case-sensitive), or -1.
  int Find(const RStringCT& name) const;

private:
  AutoArray<Entry> entries_;
};

// What the post effects need of the soldiers' sights, installed by the soldier code. The
// default knows no optics: nobody looks through a sight.
class OpticsPostEffectFunctions {
public:
  virtual ~OpticsPostEffectFunctions() = default;
  // The person's current optics context in `vehicle` (from its render visual state); negative
  // when it looks through none.
  virtual int OpticsContext(const Entity& person, const Entity& vehicle) const { return -1; }
  // Appends the post effects the optics context asks for; false when it asks for none.
  virtual bool PostEffectRequests(const Entity& person, int context, AutoArray<PostEffectRequest>& out) const {
    return false;
  }
};
extern OpticsPostEffectFunctions* GOpticsPostEffectFunctions;
