/*
 * Keeps opened files in a list ordered by last use and counts who holds them. A handle is idle
 * with no users and active while it has more users than cached pages; one held by pages alone is
 * neither. Lookups and AddUse raise the counts, ReleaseUse lowers them, and the trimming functions
 * remove idle handles from the least recently used end. The counters stay right only if they are
 * adjusted together with users and pageUsers.
 */
#include "core/files/read_handle_cache.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_server.hpp"

ReadHandleInfo::ReadHandleInfo(const char* name, Ref<OverlappedOpen> open)
    : name_(name), open_(std::move(open)) {
  if (IsOpen()) {
    const int64_t size = open_->OpenedSize();
    size_ = size > 0 ? static_cast<uint32_t>(size) : 0;  // low 32 bits, as the system reports
  }
}

// The system handle closes with the open task (the last reference to it).
ReadHandleInfo::~ReadHandleInfo() = default;

bool ReadHandleInfo::IsOpen() const { return open_ && open_->File().IsOpen(); }

// Waits without limit for the open task, so a caller never reads the descriptor of an open still
// under way.
int ReadHandleInfo::GetSystemHandle() const {
  if (!open_) return -1;
  if (open_->owner) open_->owner->WaitForTask(open_, -1);
  return open_->File().SystemHandle();
}

bool ReadHandleInfo::GetFileTime(uint64_t* fileTime) const {
  if (GetSystemHandle() < 0) return false;
  platform::FileWriteTime time;
  if (!open_->File().GetWriteTime(&time)) return false;
  *fileTime = time.fileTime;
  return true;
}

// Times before 1970 give 0 and fractions are dropped: 25,000,000 units past the epoch give 2
// seconds.
uint32_t FileTimeToSeconds1970(uint64_t fileTime) {
  if (fileTime < platform::kFileTimeUnixEpoch) return 0;
  return static_cast<uint32_t>((fileTime - platform::kFileTimeUnixEpoch) / 10000000ULL);
}

ReadHandleCache::~ReadHandleCache() {
  while (first_) {
    ReadHandleInfo* h = first_;
    Unlink(h);
    h->Release();
  }
}

void ReadHandleCache::Unlink(ReadHandleInfo* h) {
  (h->prev ? h->prev->next : first_) = h->next;
  (h->next ? h->next->prev : last_) = h->prev;
  h->prev = h->next = nullptr;
}

void ReadHandleCache::AppendMostRecent(ReadHandleInfo* h) {
  h->prev = last_;
  h->next = nullptr;
  (last_ ? last_->next : first_) = h;
  last_ = h;
}

// Valid only for a handle without users, since it lowers idle_. Release comes last because it may
// destroy the handle.
void ReadHandleCache::RemoveIdleHandle(ReadHandleInfo* h) {
  Unlink(h);
  --total_;
  --idle_;
  h->Release();
}

ReadHandleInfo* ReadHandleCache::OpenReadHandle(const char* name) {
  if (!server_->IsStarted()) server_->Start();
  // With 500 active handles the bound is 564; with 100 it stays at 512. The loop also ends when
  // nothing can be closed.
  while (total_ > std::max(kMinBound, active_ + kMaxIdle)) {
    if (!CloseOneIdle()) break;
  }
  return GetReadHandle(name, false);
}

ReadHandleInfo* ReadHandleCache::GetReadHandle(const char* name, bool onlyIfOpen) {
  for (ReadHandleInfo* h = last_; h; h = h->prev) {
    if (CompareNoCase(h->GetName().CStr(), name) != 0) continue;
    // A failed open is returned from the cache without gaining a user, so the file is not tried
    // again while its entry remains.
    if (h->IsOpen()) {
      // Both tests need the count from before the increment: equality means that no stream or
      // request held the handle yet.
      if (h->users == h->pageUsers) ++active_;
      if (h->users == 0) --idle_;
      ++h->users;
    }
    Unlink(h);
    AppendMostRecent(h);
    return h;
  }
  if (onlyIfOpen) return nullptr;

  Ref<OverlappedOpen> open = new OverlappedOpen(name);
  server_->Worker().SubmitTask(open, true);
  server_->Worker().WaitForTask(open, -1);
  auto* h = new ReadHandleInfo(name, open);
  h->AddRef();  // the list's reference
  AppendMostRecent(h);
  ++total_;
  if (h->IsOpen()) {
    h->users = 1;
    ++active_;
  } else {
    ++idle_;
    // The new handle sits at the most recent end, so trimming reaches older idle ones first and
    // the returned pointer stays valid.
    TrimIdle();
  }
  return h;
}

void ReadHandleCache::AddUse(ReadHandleInfo* h, bool page) {
  if (!h) return;
  if (h->users == 0) --idle_;
  if (!page && h->users == h->pageUsers) ++active_;
  ++h->users;
  if (page) ++h->pageUsers;
}

bool ReadHandleCache::ReleaseUse(ReadHandleInfo* h, bool page) {
  if (!h) return true;
  if (!h->IsOpen()) {
    LogMessage("Invalid _handle closed");
    return true;
  }
  if (h->users <= 0) {
    LogMessage("Invalid _handle closed");
    return true;
  }
  const bool hadNonPage = h->users > h->pageUsers;
  --h->users;
  if (page && h->pageUsers > 0) --h->pageUsers;
  // With users 3 and pageUsers 2, releasing the one other use leaves 2 and 2: no longer active,
  // but not idle until both pages go.
  if (!page && hadNonPage && h->users == h->pageUsers) --active_;
  if (h->users > 0) return false;
  ++idle_;
  Unlink(h);
  AppendMostRecent(h);
  TrimIdle();
  return true;
}

bool ReadHandleCache::CloseOneIdle() {
  for (ReadHandleInfo* h = first_; h; h = h->next) {
    if (h->users != h->pageUsers) continue;
    // The least recently used handle that only pages hold ends the search; idle handles behind it
    // are not considered.
    if (h->users != 0) return false;
    RemoveIdleHandle(h);
    return true;
  }
  return false;
}

void ReadHandleCache::TrimIdle() {
  while (idle_ > kMaxIdle) {
    bool removed = false;
    for (ReadHandleInfo* h = first_; h && idle_ > kMaxIdle;) {
      ReadHandleInfo* next = h->next;
      if (h->users == 0) {
        RemoveIdleHandle(h);
        removed = true;
      }
      h = next;
    }
    // A full pass without a removal means idle_ disagrees with the list; returning avoids an
    // endless loop.
    if (!removed) {
      LogMessage("Handle cache corrupt");
      return;
    }
  }
}

bool ReadHandleCache::FlushHandle(ReadHandleInfo* h) {
  if (!h) return true;
  Ref<ReadHandleInfo> hold(h);
  // Requests may wait in the server's queue or already be worker tasks, so both are searched again
  // after each wait until neither has one.
  for (;;) {
    Ref<FileRequest> request = server_->FindQueuedRequestOf(h);
    if (!request && h->GetOpenTask()) {
      Ref<IOverlapped> task = server_->Worker().FindReadOf(h->GetOpenTask());
      if (task) request = task->GetRequest();
    }
    if (!request) break;
    server_->WaitForRequest(request, -1);
    server_->Worker().ProcessCompleted();
  }
  // Cached pages count as users, so they must go before the count can reach zero.
  server_->RemoveHandlePages(h);
  if (h->IsOpen()) ReleaseUse(h, false);
  if (h->users == 0) {
    RemoveIdleHandle(h);
    return true;
  }
  LogMessage("Flushing file %s not possible - still open", h->GetName().CStr());
  return false;
}

void ReadHandleCache::RemoveIdle(bool evenKept) {
  for (ReadHandleInfo* h = first_; h;) {
    ReadHandleInfo* next = h->next;
    if (h->users == 0 && (evenKept || !h->keep)) RemoveIdleHandle(h);
    h = next;
  }
}
