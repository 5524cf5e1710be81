#pragma once

// IFileBuffer: a random-access byte source that input streams read window by window, and the
// sources that need no file server: a memory block, a sub-range of another source, and the
// error source of a file that could not be opened.
//
// A source answers ReadBuffer with a window that holds the asked position, in whatever size
// suits it (at most 64 KiB over a memory source's own bytes; the file server's page for disk
// files). The
// "context" window belongs to the reading stream: a source may keep a preload or page window
// in it between calls; the sources here simply release it.
//
// Sizes are unsigned 32-bit (a source is at most 4 GiB - 1 bytes); positions are signed
// 64-bit, as window starts are. A position at or past the end yields an empty window.
//
// Sources are shared through counted references; the ones here are immutable after
// construction and may be read from several threads at once.

#include <cstdint>

#include "core/containers/buffer.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/containers/ref_count.hpp"

class RequestableObject;  // completion interface of file requests (the file server's)
class ReadHandleInfo;     // a read handle of the file server's handle cache

// What a preload request asks of the file server: how urgent it is (smaller is more urgent:
// 0 needed now, 100 boosted, above 10000 background) and whom to tell when it is done.
struct FileRequestArgs {
  int priority = 100;
  RequestableObject* object = nullptr;  // not owned; may be null
  void* context = nullptr;              // handed back to the object
};

class IFileBuffer : public RefCount {
public:
  // The source could not be opened.
  virtual bool IsError() const = 0;
  // The whole content when it is in memory, else null.
  virtual const uint8_t* GetData() const = 0;
  virtual uint32_t GetSize() const = 0;
  // Releases `context` and stores in `result` the window that holds `pos`.
  virtual void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) = 0;
  // As ReadBuffer, for a reader that needs nothing at or past `limit` (a sub-range's end): a
  // source that reads from disk may read less. The default ignores the limit.
  virtual void ReadBufferUpTo(BufferWindow& result, BufferWindow& context, int64_t pos, int64_t limit) {
    (void)limit;
    ReadBuffer(result, context, pos);
  }
  // Asks for [start, start + size) to be loaded; true when it is available already.
  virtual bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start,
                             uint32_t size) = 0;
  // Asks for the range to be loaded in the background.
  virtual void RequestBuffer(int64_t start, uint32_t size) = 0;
  // True when the range lies inside `window`, a window of this source.
  virtual bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const = 0;
  // A query reserved for sources that belong to a bank file; false for every source here
  // (a sub-range forwards it to its inner source).
  virtual bool IsBankQuery(int what) const { return false; }
  // The file server handle of a disk file; null for memory, sub-range and error sources.
  virtual ReadHandleInfo* GetFileHandle() const { return nullptr; }
  // True for every source so far; reserved for sources whose readiness can change.
  virtual bool IsReady() const { return true; }

  // Copies up to `length` bytes from `pos` into `destination`, window by window, until the
  // length is met or a window comes back empty; the number of bytes copied. A source that can
  // read straight into the destination (ReadDirect) does so instead.
  uint32_t Read(void* destination, int64_t pos, uint32_t length);
  // Reads [pos, pos + length), clipped to the source, straight into `destination` with no
  // window in between: the bytes read (short when the data ends or the read fails), or -1 when
  // the source cannot read that way (windows are the only way: memory sources, whose windows
  // share their storage, and paged sources). Positional disk sources answer it.
  virtual int64_t ReadDirect(void* destination, int64_t pos, uint32_t length) {
    (void)destination;
    (void)pos;
    (void)length;
    return -1;
  }
};

// The whole content in memory, in a shared byte Buffer.
class FileBufferMemory : public IFileBuffer {
public:
  // A block of `size` zero bytes that the creator fills through GetWritableData before the
  // source is handed out (decoders decompress straight into it).
  explicit FileBufferMemory(uint32_t size);
  // A copy of `size` bytes.
  FileBufferMemory(const void* data, uint32_t size);
  // Shares an existing buffer (null gives an empty source).
  explicit FileBufferMemory(Ref<Buffer<char>> data);

  uint8_t* GetWritableData();

  bool IsError() const override { return false; }
  const uint8_t* GetData() const override;
  uint32_t GetSize() const override;
  // A window of min(size - pos, 64 KiB) bytes from pos that shares the source's storage.
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override;
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start,
                     uint32_t size) override;
  void RequestBuffer(int64_t start, uint32_t size) override {}
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override;
  double GetMemoryUsed() const override;

  // Largest window handed out at once.
  static constexpr uint32_t kMaxWindow = 65536;

private:
  Ref<Buffer<char>> data_;
};

// The range [offset, offset + size) of an inner source, seen as a source of its own whose
// position 0 is the inner offset. The offset is clipped to the inner size and the size to what
// remains after it. Windows of the inner source are re-based (their start may become negative
// when the inner window begins before the offset) and clipped to the range's end.
class FileBufferSub : public IFileBuffer {
public:
  FileBufferSub(Ref<IFileBuffer> inner, uint32_t offset, uint32_t size);

  bool IsError() const override;
  const uint8_t* GetData() const override;
  uint32_t GetSize() const override { return size_; }
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override;
  // Within the range only; forwarded to the inner source.
  int64_t ReadDirect(void* destination, int64_t pos, uint32_t length) override;
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start,
                     uint32_t size) override;
  void RequestBuffer(int64_t start, uint32_t size) override;
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override;
  bool IsBankQuery(int what) const override;
  ReadHandleInfo* GetFileHandle() const override;
  bool IsReady() const override;

  uint32_t GetOffset() const { return offset_; }
  IFileBuffer* GetInner() const { return inner_; }

private:
  // Clips [start, start + size) to the range; the inner start and the clipped size.
  void Clip(int64_t& start, uint32_t& size) const;

  Ref<IFileBuffer> inner_;
  uint32_t offset_;
  uint32_t size_;
};

// The source of something that could not be opened: no bytes, IsError true.
class FileBufferError : public IFileBuffer {
public:
  bool IsError() const override { return true; }
  const uint8_t* GetData() const override { return nullptr; }
  uint32_t GetSize() const override { return 0; }
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override;
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start,
                     uint32_t size) override {
    return true;
  }
  void RequestBuffer(int64_t start, uint32_t size) override {}
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override {
    return false;
  }
};
