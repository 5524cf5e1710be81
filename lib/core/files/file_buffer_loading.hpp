#pragma once

// FileBufferLoading: the source of a disk file read through the file server. It holds one use
// of the file's read handle (released when the source dies) and answers each window with the
// cached page that holds the position, read synchronously through ReadPage when missing.
// Preloads become file requests (RequestRange) with the caller's priority and handler.
//
// FileServerDiskFunctions is the disk-file seam the file server installs while it runs: disk
// files are opened as FileBufferLoading sources, and a file's cached handle is flushed before
// the file is written or deleted.
//
// Thread affinity: calls go through the process-wide function table (the server's own face or
// the asynchronous proxy), so a source may be read from any thread the table allows: the
// pumping thread for the server's own face, any thread with the proxy.

#include <cstdint>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/files/file_server.hpp"
#include "platform/os/sync.hpp"

class FileBufferLoading : public IFileBuffer {
public:
  // Takes over one use of an open handle.
  FileBufferLoading(QIFileServerFunctions* functions, ReadHandleInfo* handle);
  ~FileBufferLoading() override;

  bool IsError() const override { return false; }
  const uint8_t* GetData() const override { return nullptr; }
  uint32_t GetSize() const override { return size_; }
  // The page that holds pos (an empty window past the end or when the read failed).
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override;
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start,
                     uint32_t size) override;
  void RequestBuffer(int64_t start, uint32_t size) override;
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override {
    return window.Contains(start, size);
  }
  ReadHandleInfo* GetFileHandle() const override { return handle_; }

private:
  QIFileServerFunctions* functions_;
  ReadHandleInfo* handle_;  // one use held; the handle cache owns the object
  uint32_t size_;
  uint32_t pageSize_;
  platform::CriticalSection requestLock_;  // leaf lock for request_
  Ref<FileReqRef> request_;  // the last preload, kept so repeated preloads reuse it
};

class FileServerDiskFunctions : public DiskFileFunctions {
public:
  Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) override;
  // Bank files are paged through the file server like any disk file.
  Ref<IFileBuffer> CreateFileBufferForBank(const char* name) override { return CreateFileBufferForDisk(name); }
  bool FlushReadHandle(const char* name) override;
};

// The seam object the file server control functions install.
FileServerDiskFunctions* GetFileServerDiskFunctions();
