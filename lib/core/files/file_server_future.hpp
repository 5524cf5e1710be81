#pragma once

// FileServerFuture<T>: the result holder of a file-server call answered on another thread (the
// asynchronous proxy's messages, QueryFileTime, RequestFileExists). Set stores the value and signals; Get waits
// for the signal and returns the value (any number of times). The event is borrowed from an
// EventPool of the result type (one per type, never destroyed) and given back when the holder
// dies.
//
// Thread-safe: one thread sets, any threads get. Counted; whoever sets and whoever waits each
// hold a reference.

#include "core/threads/event_pool.hpp"
#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"

template <class T>
class FileServerFuture : public RefCount {
public:
  FileServerFuture() : event_(Pool().Get()) {}
  ~FileServerFuture() override { Pool().Put(event_); }
  FileServerFuture(const FileServerFuture&) = delete;
  FileServerFuture& operator=(const FileServerFuture&) = delete;

  void Set(const T& value) {
    value_ = value;
    event_->Set();  // the event's lock orders the value before the signal
  }
  const T& Get() const {
    platform::Wait(*event_, platform::INFINITE);
    return value_;
  }
  bool IsSet() const { return event_->IsSet(); }

private:
  // Never destroyed: a holder may die on any thread, and one released while the process's
  // static objects are destroyed must still find the pool. Held from a static pointer, so the
  // pool and its cached events stay reachable.
  static EventPool& Pool() {
    static EventPool* const pool = new EventPool;
    return *pool;
  }
  platform::Event* event_;
  T value_{};
};

// Delivers a file time in seconds since 1970 (0 when the file cannot be opened).
using FileTimeResult = FileServerFuture<uint32_t>;

// Delivers whether a disk file exists.
using FileExistsResult = FileServerFuture<bool>;
