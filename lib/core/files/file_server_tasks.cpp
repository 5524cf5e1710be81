/*
 * Each task does its blocking work in Perform, leaves the outcome in its own fields or in a result
 * holder, and then marks itself done. A scatter read maps its request's target pages on
 * construction, fills them in Perform, and in OnDone unmaps them before passing the byte count and
 * error to FinishRead. If the scatter read fails, most errors lead to Recover, which reads segment
 * by segment, while resource shortages leave the task undone for a retry. The actual reads go
 * through a replaceable function object shared by all tasks.
 */
#include "core/files/file_server.hpp"

// The blocking calls the worker performs (open, scatter read with its unit-by-unit recovery,
// last-write time) and the replaceable reads under them. Perform runs on the worker thread,
// OnDone on the pumping thread.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_helpers.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/vmem.hpp"

namespace {
FileReadFunctions gDefaultReadFunctions;
// Atomic because the worker loads it while another thread may replace it. It is never null, as
// SetFileReadFunctions puts the default in place of null.
std::atomic<FileReadFunctions*> gReadFunctions{&gDefaultReadFunctions};

uint32_t RoundUpToUnit(uint64_t value, uint64_t unit) {
  return static_cast<uint32_t>((value + unit - 1) / unit * unit);
}
}  // namespace

int64_t FileReadFunctions::ReadScatter(platform::FileHandle& file, uint64_t offset,
                                       const platform::FileSegment* segments, size_t count) {
  return file.ReadScatter(offset, segments, count);
}

int64_t FileReadFunctions::ReadAt(platform::FileHandle& file, uint64_t offset, void* data,
                                  size_t size) {
  return file.ReadAt(offset, data, size);
}

FileReadFunctions* GetFileReadFunctions() { return gReadFunctions.load(); }
FileReadFunctions* SetFileReadFunctions(FileReadFunctions* f) {
  // Returns the previous object so that a caller can restore it. The pointer is not owned here, so
  // a replacement must outlive the reads that use it.
  return gReadFunctions.exchange(f ? f : &gDefaultReadFunctions);
}

bool OverlappedOpen::Perform(LastPosition&) {
  if (file_.Open(name_.CStr(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                 platform::FileShareRead)) {
    size_ = file_.Size();
  } else {
    // A failed open still completes the task; the error waits in error_ until OnDone looks at it.
    error_ = static_cast<uint32_t>(platform::LastError());
  }
  SetDone();
  return true;
}

RStringCT OverlappedOpen::GetDebugText() const {
  return RStringCT((std::string("open ") + name_.CStr()).c_str());
}

RStringCT OverlappedGetFileTime::GetDebugText() const {
  return RStringCT((std::string("time ") + name_.CStr()).c_str());
}

RStringCT OverlappedFileExists::GetDebugText() const {
  return RStringCT((std::string("exists ") + name_.CStr()).c_str());
}

bool OverlappedFileExists::Perform(LastPosition&) {
  // The result is set before the task is marked done, and on each path, because a caller in Get
  // waits without a timeout.
  result_->Set(DiskFileExists(name_.CStr()));
  SetDone();
  return true;
}

void OverlappedOpen::OnDone() {
  // Reported here rather than in Perform so that the report comes from the pumping thread. The
  // three excluded codes are passed over silently.
  if (!file_.IsOpen() && error_ != 2 && error_ != 3 && error_ != 123) {
    GetFileServerGameFunctions()->ReportFileError(error_, name_.CStr(), false);
  }
}

bool OverlappedGetFileTime::Perform(LastPosition&) {
  uint32_t seconds = 0;
  platform::FileHandle file;
  if (file.Open(name_.CStr(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting,
                platform::FileShareRead)) {
    platform::FileWriteTime time;
    // If either the open or the time query fails, seconds stays 0, and that is still delivered.
    if (file.GetWriteTime(&time)) seconds = FileTimeToSeconds1970(time.fileTime);
  }
  result_->Set(seconds);
  SetDone();
  return true;
}

OverlappedReadScatter::OverlappedReadScatter(Ref<OverlappedOpen> open, FileRequest* request)
    : open_(std::move(open)), request_(request) {
  MemoryStore& store = request->server->Store();
  const uint32_t pageSize = static_cast<uint32_t>(request->server->GetPageSize());
  // Rounded so that each segment is a full page: 10000 bytes with 4096-byte pages become 12288, or
  // three segments of 4096. Perform later cuts the count back to bytesToRead.
  uint32_t left = RoundUpToUnit(request->bytesToRead, pageSize);
  segments_.reserve(request->targets.size());
  for (int target : request->targets) {
    // Cache pages are system pages: one unit of the scatter read per target page.
    void* address = store.MapPage(target);
    const uint32_t n = std::min(left, pageSize);
    // A failed mapping is kept as a null segment so that segments and targets stay index for
    // index. Perform checks for it before reading.
    segments_.push_back({address, n});
    left -= n;
  }
}

OverlappedReadScatter::~OverlappedReadScatter() {
  if (!request_) return;
  MemoryStore& store = request_->server->Store();
  for (size_t i = 0; i < segments_.size(); ++i) {
    // Covers a task destroyed without OnDone, which nulls each address it unmaps so that no page
    // is unmapped twice.
    if (segments_[i].data) store.UnmapPage(request_->targets[i], segments_[i].data);
  }
}

bool OverlappedReadScatter::Perform(LastPosition& last) {
  for (const auto& s : segments_) {
    if (!s.data) {  // a target could not be mapped: nothing can be read into it
      error_ = static_cast<uint32_t>(platform::OsError::NotEnoughMemory);
      SetDone();
      return true;
    }
  }
  FileReadFunctions* reads = GetFileReadFunctions();
  const int64_t n =
      reads->ReadScatter(open_->File(), request_->readOffset, segments_.data(), segments_.size());
  if (n >= 0) {
    last.handle = open_->File().SystemHandle();
    // The end of the requested range, even after a short read. IsSequential compares the next
    // read's offset with it.
    last.end = uint64_t{request_->readOffset} + request_->bytesToRead;
    // Only what was really transferred counts; a short read leaves the rest unfilled.
    bytesRead_ = std::min<int64_t>(n, request_->bytesToRead);
    error_ = 0;
    SetDone();
    return true;
  }
  // Fetched before any logging, which could change the thread's last error.
  const uint32_t e = static_cast<uint32_t>(platform::LastError());
  switch (e) {
    case static_cast<uint32_t>(platform::OsError::NotEnoughMemory):
    case kErrorOutOfMemory:
    case kErrorNoSystemResources:
    case kErrorNoNonPagedResources:
    case kErrorNoPagedResources:
    case kResultOutOfMemory:
      return false;  // not done: the worker waits until the pumping thread lets it retry
    case static_cast<uint32_t>(platform::OsError::HandleEof):
      bytesRead_ = 0;  // nothing was transferred; the pages past the end fail
      SetDone();
      return true;
    case static_cast<uint32_t>(platform::OsError::InvalidParameter):
      ReportMessage("File read error: %s,ERROR_INVALID_PARAMETER", open_->Name());
      break;
    case kErrorIoIncomplete:
      LogMessage("Not completed, but reported it has completed.");
      error_ = kErrorIoIncomplete;
      // This error fails the read directly, without the segment-by-segment attempt.
      bytesRead_ = 0;
      SetDone();
      return true;
    case kErrorNoAccess:
      LogMessage("File read error: %s,ERROR_NOACCESS", open_->Name());
      ReportSegmentMemory();
      break;
    default:
      LogMessage("File read error: %s,%x", open_->Name(), e);
      break;
  }
  // Errors that broke out of the switch get a second chance here; Recover sets the final error_
  // and bytesRead_.
  Recover(e);
  last.handle = open_->File().SystemHandle();
  last.end = uint64_t{request_->readOffset} + request_->bytesToRead;
  SetDone();
  return true;
}

void OverlappedReadScatter::Recover(uint32_t firstError) {
  FileReadFunctions* reads = GetFileReadFunctions();
  uint64_t offset = request_->readOffset;
  int64_t total = 0;
  uint32_t newError = 0;
  for (const platform::FileSegment& s : segments_) {
    const int64_t n = reads->ReadAt(open_->File(), offset, s.data, s.size);
    if (n < 0) {
      newError = static_cast<uint32_t>(platform::LastError());
      LogMessage("  ReadFile error %x, offset %x, address %p", newError,
                 static_cast<unsigned>(offset), s.data);
      // One failing segment fails the whole read: bytesRead_ becomes 0 below, even if earlier
      // segments were read.
      break;
    }
    total += n;
    // A short segment ends the loop without an error. If the file ends 10000 bytes after
    // readOffset, three 4096-byte segments give 4096, 4096 and 1808, a total of 10000.
    if (static_cast<size_t>(n) < s.size) break;  // the file ends here
    offset += s.size;
  }
  if (newError != 0) {
    LogMessage("  File read recovery from error %x has failed with error %x", firstError,
               newError);
    error_ = newError;
    bytesRead_ = 0;
    return;
  }
  error_ = 0;
  bytesRead_ = std::min<int64_t>(total, request_->bytesToRead);
}

void OverlappedReadScatter::ReportSegmentMemory() const {
  // Appends words into a 128-character buffer, keeping at most 127 of them.
  struct Words {
    char text[128] = {0};
    void Add(const char* word) {
      const size_t used = std::strlen(text);
      // snprintf cuts off what does not fit and still terminates the text, so repeated calls
      // cannot overrun the buffer.
      std::snprintf(text + used, sizeof(text) - used, "%s", word);
    }
  };
  for (const platform::FileSegment& s : segments_) {
    platform::VirtualRegion region{};
    if (!platform::VirtualQuery(s.data, region)) {
      LogMessage(" at %p: VirtualQuery failed, error %x", s.data,
                 static_cast<unsigned>(platform::LastError()));
      // A failed query is logged and the remaining segments are still described.
      continue;
    }
    Words state, protect, type;
    switch (region.state) {
      case platform::VirtualState::Free: state.Add(" FREE"); break;
      case platform::VirtualState::Reserved: state.Add(" RESERVE"); break;
      case platform::VirtualState::Committed: state.Add(" COMMIT"); break;
    }
    // The platform does not report page protection; committed memory it describes is
    // accessible, which is all the report has to show.
    if (region.state == platform::VirtualState::Committed) {
      switch (region.type) {
        case platform::VirtualType::Image: type.Add(" IMAGE"); break;
        case platform::VirtualType::Mapped: type.Add(" MAPPED"); break;
        case platform::VirtualType::Private: type.Add(" PRIVATE"); break;
        case platform::VirtualType::None: break;
      }
    }
    LogMessage(" at %p: base %p, size %5zx, state%s, protect%s, type%s", s.data, region.base,
               region.size, state.text, protect.text, type.text);
  }
}

void OverlappedReadScatter::OnDone() {
  MemoryStore& store = request_->server->Store();
  // Unmapping must come before FinishRead, which clears targets and may release the pages.
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].data) store.UnmapPage(request_->targets[i], segments_[i].data);
    // Tells the destructor that nothing is left to unmap; by then targets is empty and could not
    // be indexed.
    segments_[i].data = nullptr;
  }
  // FinishRead frees the request's reference to this task, which may destroy it, so the request is
  // held by a local reference rather than through the member.
  Ref<FileRequest> request = request_;
  request->server->FinishRead(request, bytesRead_, error_);
}

bool OverlappedReadScatter::IsSequential(const LastPosition& last) const {
  // True when the read continues the last one on the same open file: after a read ending at 8192,
  // a readOffset of 8192 matches.
  return last.handle == open_->File().SystemHandle() && last.end == request_->readOffset;
}
