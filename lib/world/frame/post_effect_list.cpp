/*
 * Matches the requested effects by name against the entries held, creating an engine effect for a
 * new name and refreshing a known one. The refresh time stored in each entry drives both the
 * refresh interval and the expiry, so Apply has to keep being called for unused effects to go.
 */
#include "world/frame/post_effect_list.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "render_base/engine.hpp"

namespace {
// a - b in milliseconds without overflow.
int64_t Age(int32_t now, int32_t then) { return static_cast<int64_t>(now) - static_cast<int64_t>(then); }
}  // namespace

int PostEffectList::Find(const RStringCT& name) const {
  for (int i = 0; i < entries_.Size(); i++) {
    if (std::strcmp(entries_[i].name.CStr(), name.CStr()) == 0) return i;
  }
  return -1;
}

void PostEffectList::Apply(Engine& engine, const PostEffectRequest* requests, int count, int32_t now) {
  for (int r = 0; r < count; r++) {
    const PostEffectRequest& request = requests[r];
    int i = Find(request.name);
    if (i < 0) {
      const int handle = engine.CreatePostEffectByName(request.name, request.priority);
      if (handle == -1) {
        LogMessage("Error: Post effect %s creation failed", request.name.CStr());
        break;
      }
      Entry entry;
      entry.name = request.name;
      entry.handle = handle;
      i = entries_.Add(entry);
    } else {
      // Skipping leaves lastUsed alone, so it holds the last refresh, not the last request: after
      // a refresh at 1000, a request at 1100 is skipped and one at 1101 refreshes.
      if (Age(now, entries_[i].lastUsed) <= kRefreshMs) continue;
      engine.AdjustPostEffect(entries_[i].handle, request.parameters.Data(), request.parameters.Size());
      engine.EnablePostEffect(entries_[i].handle, true);
    }
    entries_[i].lastUsed = now;
    entries_[i].enabled = 1;
  }
  for (int i = 0; i < entries_.Size(); i++) {
    if (Age(now, entries_[i].lastUsed) > kExpireMs) {
      engine.DestroyPostEffect(entries_[i].handle);
      entries_.Delete(i);
      // Leaving the loop here also avoids stepping over the entry that follows the deleted one.
      break;
    }
  }
}

void PostEffectList::EnableAll(Engine& engine, bool enable) {
  for (int i = 0; i < entries_.Size(); i++) {
    // The engine is called only for entries whose state changes; lastUsed is untouched, so
    // disabled entries still expire.
    if ((entries_[i].enabled != 0) == enable) continue;
    engine.EnablePostEffect(entries_[i].handle, enable);
    entries_[i].enabled = enable ? 1 : 0;
  }
}

void PostEffectList::DestroyAll(Engine* engine) {
  // Without an engine the entries are just forgotten and their handles are not destroyed.
  if (engine) {
    for (int i = 0; i < entries_.Size(); i++) engine->DestroyPostEffect(entries_[i].handle);
  }
  entries_.Clear();
}
