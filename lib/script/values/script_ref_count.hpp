#pragma once

// ScriptRefCount: the reference count of the script core's own objects (values, instructions,
// call-stack items, evaluation contexts and command tables). The whole script core runs on the
// main thread and no other thread ever holds these objects, so the count is a plain integer:
// no locked instruction per copy of a value. Everything else about it is RefCount's (Ref<T>
// holds it the same way): a copy starts without holders, OnUnused runs once the last holder
// goes and by default deletes the object. Objects that other threads may hold derive from
// RefCount, whose count stays atomic; strings keep their own atomic count.
//
// Thread affinity: main thread only.

#include <cstdint>

class ScriptRefCount {
public:
  ScriptRefCount() = default;
  ScriptRefCount(const ScriptRefCount&) : count_(0) {}
  ScriptRefCount& operator=(const ScriptRefCount&) { return *this; }
  virtual ~ScriptRefCount() = default;

  // Adds a holder; the new count.
  int AddRef() const { return ++count_; }
  // Drops a holder; the new count. At 0, OnUnused runs (the object may be gone on return).
  int Release() const {
    const int n = --count_;
    if (n == 0) OnUnused();
    return n;
  }
  int RefCounter() const { return count_; }

  // Called once when the count drops to 0. The default deletes the object.
  virtual void OnUnused() const { delete this; }
  virtual double GetMemoryUsed() const { return 0.0; }

private:
  mutable int32_t count_ = 0;
};
