/*
 * Moves file bytes from the main thread to the decoder threads through one ring per video, with no
 * lock on the byte path. Fill advances the write count and Read the read count; their difference
 * is the number of filled slots, and a count modulo kRingSize gives its slot. Restarts run on a
 * pair of generation counters, which FillVideoBuffers settles before it fills, so a rewound file
 * has data again in the same call. The list lock guards the vectors, while file reads and thread
 * stops run outside it.
 */
#include "render/textures/video_buffers.hpp"

#include <algorithm>
#include <cstring>

#include "core/io/qi_stream.hpp"
#include "render/textures/ogg_decoder.hpp"

VideoBufferInfo::VideoBufferInfo(OggDecoder* decoder, std::unique_ptr<QIStream> stream)
    : decoder_(decoder), stream_(std::move(stream)) {}

VideoBufferInfo::~VideoBufferInfo() = default;

void VideoBufferInfo::Fill() {
  if (!stream_) return;
  while (!streamEnded_.load(std::memory_order_relaxed)) {
    const int32_t write = writeCount_.load(std::memory_order_relaxed);
    // With write 256 and read 0 the ring is full; one Read makes the difference 255, and slot 0 is
    // reused. The acquire makes sure the decoder has finished copying from that slot before it is
    // overwritten.
    if (write - readCount_.load(std::memory_order_acquire) >= kRingSize) break;
    if (stream_->Tell() >= stream_->GetDataSize()) {
      streamEnded_.store(true, std::memory_order_release);
      break;
    }
    Ref<VideoDataChunk> chunk = new VideoDataChunk;
    const uint32_t n = stream_->Read(chunk->bytes, VideoDataChunk::kSize);
    // A short read fills the rest with 0xFF: only the bytes before the end count.
    Entry& entry = ring_[write % kRingSize];
    entry.chunk = chunk;
    entry.bytes = static_cast<int32_t>(n);
    // A read that yields nothing also ends the stream, or a position that no longer moves would
    // fill the ring with empty entries.
    if (stream_->Tell() >= stream_->GetDataSize() || n == 0) streamEnded_.store(true, std::memory_order_release);
    writeCount_.store(write + 1, std::memory_order_release);
  }
}

// An entry is consumed whole: with capacity 1000 and 4096 bytes waiting, 1000 are copied and the
// rest is passed over, so callers need room for a full chunk.
int VideoBufferInfo::Read(uint8_t* destination, int capacity) {
  const int32_t read = readCount_.load(std::memory_order_relaxed);
  if (writeCount_.load(std::memory_order_acquire) == read) return 0;
  Entry& entry = ring_[read % kRingSize];
  const int n = std::min(std::max(entry.bytes, 0), capacity);
  if (n > 0 && entry.chunk) std::memcpy(destination, entry.chunk->bytes, static_cast<size_t>(n));
  // The chunk itself is released by the writer when it reuses the slot.
  readCount_.store(read + 1, std::memory_order_release);
  return n;
}

bool VideoBufferInfo::IsFinished() const {
  if (!stream_) return true;
  return streamEnded_.load(std::memory_order_acquire) &&
         writeCount_.load(std::memory_order_acquire) == readCount_.load(std::memory_order_acquire);
}

// The first request returns 1 and is done once RestartsDone() reaches 1.
uint32_t VideoBufferInfo::PostRestart() { return restartsRequested_.fetch_add(1, std::memory_order_acq_rel) + 1; }

void VideoBufferInfo::CarryOutRestart() {
  bool ok = stream_ != nullptr;
  if (ok) {
    stream_->Seek(0);
    ok = stream_->Tell() == 0;
  }
  // The decoder waits for the restart, so the ring has no reader meanwhile.
  const int32_t write = writeCount_.load(std::memory_order_relaxed);
  // Skips the unread chunks without touching their slots: with read 37 and write 40 both become
  // 40.
  readCount_.store(write, std::memory_order_release);
  // A failed seek counts as the end of the stream, so Fill adds nothing.
  streamEnded_.store(!ok, std::memory_order_release);
  restartFailed_.store(!ok, std::memory_order_release);
  // Counted last, so a decoder that sees the new generation also sees the emptied ring and the
  // failure flag.
  restartsDone_.fetch_add(1, std::memory_order_acq_rel);
}

VideoBufferList::~VideoBufferList() { StopVideoBuffers(); }

VideoBufferInfo* VideoBufferList::Register(const char* name, OggDecoder* decoder) {
  // The file is opened before the lock is taken, so a slow open does not hold up a fill.
  auto stream = std::make_unique<QIFStreamB>();
  stream->OpenBankOrFile(name);
  if (stream->fail() || stream->GetDataSize() <= 0) return nullptr;
  Ref<VideoBufferInfo> entry = new VideoBufferInfo(decoder, std::move(stream));
  platform::ScopedCriticalSection lock(lock_);
  auto slot = std::find_if(entries_.begin(), entries_.end(), [](const Ref<VideoBufferInfo>& e) { return e.IsNull(); });
  if (slot != entries_.end()) {
    *slot = entry;
  } else {
    entries_.push_back(entry);
  }
  return entry;
}

void VideoBufferList::FillVideoBuffers() {
  std::vector<Ref<VideoBufferInfo>> release;
  // These references keep the entries alive while files are read without the lock, even if
  // Register reallocates the list.
  std::vector<Ref<VideoBufferInfo>> walk;
  {
    platform::ScopedCriticalSection lock(lock_);
    release.swap(retired_);
    for (Ref<VideoBufferInfo>& entry : entries_) {
      if (entry.IsNull()) continue;
      if (entry->removeRequested_.load(std::memory_order_acquire)) {
        retired_.push_back(std::move(entry));
        entry = nullptr;
        continue;
      }
      walk.push_back(entry);
    }
  }
  for (Ref<VideoBufferInfo>& entry : walk) {
    // Read once, so a restart posted during the loop waits for the next fill.
    const uint32_t requested = entry->restartsRequested_.load(std::memory_order_acquire);
    while (entry->restartsDone_.load(std::memory_order_acquire) < requested) entry->CarryOutRestart();
    entry->Fill();
  }
  // `release` goes here, on the main thread: the entries retired by the previous fill.
}

void VideoBufferList::StopVideoBuffers() {
  std::vector<Ref<VideoBufferInfo>> entries;
  {
    platform::ScopedCriticalSection lock(lock_);
    entries.swap(entries_);
  }
  // The threads end while the list is no longer filled: a decoder waiting for its ring or a
  // restart sees its stop request.
  for (Ref<VideoBufferInfo>& entry : entries) {
    if (entry && entry->decoder_) entry->decoder_->StopThread();
  }
  // Released only after the loop, because a running decoder thread still reads from its ring.
  entries.clear();
  platform::ScopedCriticalSection lock(lock_);
  retired_.clear();
}

int VideoBufferList::Count() const {
  platform::ScopedCriticalSection lock(lock_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Ref<VideoBufferInfo>& e) { return e.NotNull(); }));
}

VideoBufferList& TheVideoBuffers() {
  static VideoBufferList list;
  return list;
}
