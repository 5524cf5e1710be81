/*
 * Holds the one shared deferred release list, created on first use.
 */
#include "render_base/engine_stored_refs.hpp"

DeferredReleaseList& EngineStoredRefs() {
  static DeferredReleaseList list;
  return list;
}

int CheckEngineStoredRefsEmpty() { return EngineStoredRefs().CheckEmptyOnDestroy("EngineDDBGStoredRefs"); }
