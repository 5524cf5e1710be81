#pragma once

// The renderer's deferred release list: objects the renderer hands to its loader and render
// threads (a texture queued for header loading, ...) keep one reference parked here, so that
// their last release happens on the renderer's thread when it drains the list (after the
// render threads have finished the recorded command buffers). The engine checks the list empty
// when it is destroyed.

#include "core/containers/ref_count.hpp"
#include "core/files/file_server_deferred_release.hpp"

DeferredReleaseList& EngineStoredRefs();

// Adds two references to the object: one stored in `out`, one parked in EngineStoredRefs.
template <class T>
void StoreRef(Ref<T>& out, T* object) {
  out = object;
  EngineStoredRefs().Push(object);
}

// The engine's shut-down check: references still parked are reported through the log, once
// per block ("No items should be present in EngineDDBGStoredRefs when destructing"), and
// left unreleased. The number found.
int CheckEngineStoredRefsEmpty();
