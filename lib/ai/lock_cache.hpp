#pragma once

// LockCache: the landscape's cache of the lock fields of standing units, one per landscape
// square that holds a lock. The lockers own the fields; the cache only finds them by square.
// Least form: the count of squares with a field.
//
// Main thread only.

#include "terrain/landscape_ai_caches.hpp"

class LockCache : public ILockCache {
public:
  // A square gained or lost its field.
  void FieldAdded() { fieldCount_++; }
  void FieldRemoved() {
    if (fieldCount_ > 0) fieldCount_--;
  }
  int GetFieldCount() const { return fieldCount_; }
  bool IsEmpty() const override { return fieldCount_ == 0; }

private:
  int fieldCount_ = 0;
};
