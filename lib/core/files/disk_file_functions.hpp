#pragma once

// DiskFileFunctions: how streams and the file helpers reach disk files. The base class works
// straight on the platform's files: a disk file opened for input is read whole into a
// FileBufferMemory, and there is no read-handle cache to flush. What answers by default is the
// bank layer's BankDiskFileFunctions over the base (the mounted banks serve
// OpenBankOrFileBuffer and let go of a bank file before it is written). Starting the file
// server installs the bank layer's functions over the server's own, which serve disk files as
// FileBufferLoading sources over its page cache and drop the cached handle of a file before the
// file is written or deleted; stopping it restores what was installed before.
//
// Names are Windows-style paths ("\" separators, any letter case), relative to the current
// folder or absolute. All operations may be called from any thread; implementations say what
// they lock.

#include <cstdint>

#include "core/files/file_buffer.hpp"
#include "core/containers/ref_count.hpp"

class DiskFileFunctions {
public:
  virtual ~DiskFileFunctions() = default;

  // The source of a disk file for input; a FileBufferError when it cannot be opened (never
  // null). The base reads the whole file into memory (files above 4 GiB - 2 are refused).
  virtual Ref<IFileBuffer> CreateFileBufferForDisk(const char* name);
  // The source of a bank file: large, and read only where its header and the asked files lie.
  // The base reads it where asked (nothing is read or mapped at open): windows of at most
  // 64 KiB through positional reads, whole ranges straight into the reader's destination out of
  // a view of the file mapped on first use (one positional read where no view can be made);
  // sources that are paged anyway (the file server's) give their disk source.
  virtual Ref<IFileBuffer> CreateFileBufferForBank(const char* name);
  // The source of a path that a mounted bank may hold, else of the disk file, as the range
  // [start, start + size) (size 0xFFFFFFFE or above: to the end). Null when a bank answers for
  // the path but lacks the file. The base knows no banks: the disk file.
  virtual Ref<IFileBuffer> OpenBankOrFileBuffer(const char* name, uint32_t start, uint32_t size);
  // Drops any cached read handle of the file before it is written or deleted; true when nothing
  // of it remained open. The base holds no handles: true.
  virtual bool FlushReadHandle(const char* name) { return true; }
  // True when a readable file (not a folder) exists.
  virtual bool FileExists(const char* name);
  // The file's size in bytes, -1 when unknown.
  virtual int64_t GetFileSize(const char* name);
  // The last-write time in 100-ns units since 1601-01-01 UTC; 0 when unknown.
  virtual uint64_t GetFileWriteTime(const char* name);
};

// The process-wide object; the default (banks over the base) until another is installed.
// Never null.
DiskFileFunctions* GetDiskFileFunctions();
// Installs `functions` (null restores the default); returns the previous object. Set during
// start-up, before other threads open files.
DiskFileFunctions* SetDiskFileFunctions(DiskFileFunctions* functions);

// Shorthand for GetDiskFileFunctions()->CreateFileBufferForDisk(name).
Ref<IFileBuffer> CreateFileBufferForDisk(const char* name);
