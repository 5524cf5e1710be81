#pragma once

// The read-handle cache of the file server: every file the system reads is opened once and
// shared. One ReadHandleInfo per file name (compared without ASCII case) with a count of its
// users: open streams and banks, live file requests and cached pages each count once. A handle
// nobody uses stays open for reuse until more than 64 such handles exist; the whole cache is
// held to 512 handles or 64 more than the actively used ones, whichever is larger.
//
// Thread affinity: the cache, its counters and the use counts are touched only by the thread
// that pumps the file server. The open itself runs on the file server's worker thread.

#include <cstdint>
#include <algorithm>
#include <string>

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class FileServerST;
class FileRequest;
class OverlappedOpen;

// The completion interface of file requests.
class RequestableObject : public RefCount {
public:
  // -1 any thread, 0 the main thread, 1 to 6 another thread index.
  virtual int GetCompletionThread() const { return -1; }
  // reason 0: every page is present; 1: the read failed.
  virtual void RequestDone(void* context, int reason) = 0;
  // True when RequestDone may run at once on whatever thread completes the request.
  virtual bool CompletesAnywhere() const { return false; }
};

class ReadHandleInfo : public RequestableObject {
public:
  ReadHandleInfo(const char* name, Ref<OverlappedOpen> open);
  ~ReadHandleInfo() override;

  void RequestDone(void*, int) override {}

  const RStringCT& GetName() const { return name_; }
  uint32_t GetSize() const { return size_; }
  // The open succeeded (no waiting).
  bool IsOpen() const;
  // The open task, which owns the system file handle.
  OverlappedOpen* GetOpenTask() const { return open_; }
  // The system descriptor, -1 when not open.
  int GetSystemHandle() const;
  // Last-write time in 100-ns units since 1601; false when not open.
  bool GetFileTime(uint64_t* fileTime) const;

  // Told when a request over this handle is queued and when its read starts.
  virtual void OnRequestQueued(FileRequest*) {}
  virtual void OnReadStarted(FileRequest*) {}

  bool keep = false;     // survives Stop of the file server (banks set it for their file)
  int users = 0;         // every holder counts once
  int pageUsers = 0;     // how many of the users are cached pages

  // Links of the cache's list, from least to most recently used. The list holds a reference.
  ReadHandleInfo* prev = nullptr;
  ReadHandleInfo* next = nullptr;

private:
  friend class ReadHandleCache;
  RStringCT name_;
  uint32_t size_ = 0;
  Ref<OverlappedOpen> open_;
};

class ReadHandleCache {
public:
  explicit ReadHandleCache(FileServerST* server) : server_(server) {}
  ~ReadHandleCache();
  ReadHandleCache(const ReadHandleCache&) = delete;
  ReadHandleCache& operator=(const ReadHandleCache&) = delete;

  // Trims the cache to its bound, then GetReadHandle(name, false). Never null.
  ReadHandleInfo* OpenReadHandle(const char* name);
  // Looks the name up from the most recently used end; on a hit an open handle gains a user.
  // On a miss: null with onlyIfOpen, else the file is opened on the worker and a new handle
  // added (open: with one user; failed: idle, size 0).
  ReadHandleInfo* GetReadHandle(const char* name, bool onlyIfOpen);
  void AddUse(ReadHandleInfo* handle, bool page);
  // True when the handle became idle (or was null or not open).
  bool ReleaseUse(ReadHandleInfo* handle, bool page);
  bool CloseOneIdle();
  void TrimIdle();
  // Drops the handle (with the use the lookup took) after its requests finished and its pages
  // left the cache; true when it could be removed.
  bool FlushHandle(ReadHandleInfo* handle);
  // Removes idle handles not marked keep (Stop of the file server).
  void RemoveIdle(bool evenKept);

  int Total() const { return total_; }
  int Idle() const { return idle_; }
  int Active() const { return active_; }

  static constexpr int kMaxIdle = 64;
  static constexpr int kMinBound = 512;

private:
  void Unlink(ReadHandleInfo* handle);
  void AppendMostRecent(ReadHandleInfo* handle);
  // Unlinks and drops the list's reference (total and idle counts shrink).
  void RemoveIdleHandle(ReadHandleInfo* handle);

  FileServerST* server_;
  ReadHandleInfo* first_ = nullptr;  // least recently used
  ReadHandleInfo* last_ = nullptr;   // most recently used
  int total_ = 0;
  int idle_ = 0;
  int active_ = 0;
};

// Last-write time conversion: 100-ns units since 1601 to seconds since 1970 (32-bit).
uint32_t FileTimeToSeconds1970(uint64_t fileTime);
