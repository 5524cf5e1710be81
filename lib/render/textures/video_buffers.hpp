#pragma once

// The file input of the playing videos. A video's decoder thread never reads its file: the
// main thread reads it, at the start of every frame, in chunks of 4096 bytes into a ring of
// 256 entries (at most 1 MiB ahead) from which the decoder thread takes its bytes.
//
// The list of the entries belongs to the main thread, which walks it every frame
// (FillVideoBuffers). A decoder thread changes nothing in the list itself: it posts its
// entry's removal (at its end) and its restart (between runs) to the main thread, which
// carries them out at its next fill; removed entries are released there, never on a decoder
// thread.
//
// Each ring has one writer (the main thread: entry, then a release fence, then the write
// count) and one reader (the decoder thread: an acquire load of the write count, then the
// entry; the read count after the copy).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "platform/os/sync.hpp"

class OggDecoder;
class QIStream;

// One chunk of file bytes.
class VideoDataChunk : public RefCount {
public:
  static constexpr int kSize = 4096;
  uint8_t bytes[kSize];
};

class VideoBufferInfo : public RefCount {
public:
  static constexpr int kRingSize = 256;

  VideoBufferInfo(OggDecoder* decoder, std::unique_ptr<QIStream> stream);
  ~VideoBufferInfo() override;

  // Main thread: reads chunks until the ring is full or the file ends.
  void Fill();
  // Decoder thread: copies the oldest entry's bytes (at most capacity) and frees its slot; the
  // number of bytes, 0 when the ring is empty.
  int Read(uint8_t* destination, int capacity);
  // No file, or its end reached with the ring empty.
  bool IsFinished() const;
  bool HasStream() const { return stream_ != nullptr; }

  // Posting from the decoder thread, carried out by the main thread's next fill.
  void PostRemove() { removeRequested_.store(true, std::memory_order_release); }
  // Asks for the file to start again; the generation that will say it was done.
  uint32_t PostRestart();
  // The restarts carried out so far, and whether the last one failed.
  uint32_t RestartsDone() const { return restartsDone_.load(std::memory_order_acquire); }
  bool RestartFailed() const { return restartFailed_.load(std::memory_order_acquire); }

private:
  friend class VideoBufferList;
  // Main thread, between fills: seeks the file back to its start and empties the ring (the
  // decoder waits for the restart and reads nothing meanwhile).
  void CarryOutRestart();

  Ref<OggDecoder> decoder_;
  std::unique_ptr<QIStream> stream_;
  std::atomic<bool> streamEnded_{false};
  struct Entry {
    Ref<VideoDataChunk> chunk;
    int32_t bytes = 0;
  };
  Entry ring_[kRingSize];
  std::atomic<int32_t> readCount_{0};
  std::atomic<int32_t> writeCount_{0};
  std::atomic<bool> removeRequested_{false};
  std::atomic<uint32_t> restartsRequested_{0};
  std::atomic<uint32_t> restartsDone_{0};
  std::atomic<bool> restartFailed_{false};
};

// The main thread's list of playing videos (the world keeps one: TheVideoBuffers).
class VideoBufferList {
public:
  VideoBufferList() = default;
  ~VideoBufferList();
  VideoBufferList(const VideoBufferList&) = delete;
  VideoBufferList& operator=(const VideoBufferList&) = delete;

  // A new entry over the whole file (through the banks or the disk) in the first free slot;
  // null when the file cannot be opened. The entry stays valid until its removal was carried
  // out by a fill.
  VideoBufferInfo* Register(const char* name, OggDecoder* decoder);
  // At the start of every frame: releases the entries retired by the last fill, carries out
  // the posted restarts and removals, and fills every ring.
  void FillVideoBuffers();
  // Stops every registered decoder's thread, empties the list and releases the retired
  // entries (when a mission or the world ends).
  void StopVideoBuffers();
  int Count() const;

private:
  mutable platform::CriticalSection lock_;  // Register may run while a fill walks the list
  std::vector<Ref<VideoBufferInfo>> entries_;  // null slots are reused
  std::vector<Ref<VideoBufferInfo>> retired_;
};

// The program's list, walked by the world at the start of every frame.
VideoBufferList& TheVideoBuffers();
