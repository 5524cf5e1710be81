#include "core/files/disk_file_functions.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/file.hpp"

namespace {

DiskFileFunctions& BaseDiskFileFunctions() {
  // Never destroyed, so streams used by exit-time destructors still find it.
  static DiskFileFunctions* const base = new DiskFileFunctions();
  return *base;
}

// What answers while nothing else is installed: the mounted banks over the base, so that a
// bank's file is released before it is written even while no file server runs. Built on first
// use (from any static initialiser) and never destroyed.
DiskFileFunctions& DefaultDiskFileFunctions() {
  static DiskFileFunctions* const functions = new BankDiskFileFunctions(&BaseDiskFileFunctions());
  return *functions;
}

std::atomic<DiskFileFunctions*> gDiskFileFunctions{nullptr};

// A disk file read where it is asked: nothing is read or mapped when it is made. Windows are
// positional reads of at most 64 KiB (no further than the reader's limit). A reader that wants a
// whole range gets it straight into its destination (ReadDirect) with one copy out of a view of
// the file that the first such read maps, asking for large pages: what comes in from the disk
// through the view is cached in 2 MiB blocks that the view maps whole, so a first touch costs
// one fault per 2 MiB (one per 4 KiB where the system cache holds the file in small blocks, as
// it does a file just written), and a copy out of pages already touched costs the same whatever
// the blocks. Positional reads are the fallback where no view can be made: a system call each,
// several times slower over a cache held in small blocks (a bank just written, or read at
// scattered places). Positional reads share no file position and the view is made once, so the
// source may be read from several threads at once.
class FileBufferDisk final : public IFileBuffer {
public:
  FileBufferDisk(platform::FileHandle&& file, uint32_t size, const char* name)
      : file_(std::move(file)), size_(size), name_(name) {}

  bool IsError() const override { return false; }
  const uint8_t* GetData() const override { return nullptr; }
  uint32_t GetSize() const override { return size_; }
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override {
    ReadBufferUpTo(result, context, pos, size_);
  }
  void ReadBufferUpTo(BufferWindow& result, BufferWindow& context, int64_t pos, int64_t limit) override {
    context.Clear();
    result.start = pos;
    if (pos < 0 || pos >= static_cast<int64_t>(size_)) {
      result.buffer = new QIStreamBuffer();
      result.size = 0;
      return;
    }
    // A file of a bank needs no more than its own bytes; at least one byte is read.
    const int64_t end = std::max<int64_t>(std::min<int64_t>(limit, size_), pos + 1);
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(end - pos, kWindow));
    QIStreamBuffer* buffer = new QIStreamBuffer(n);
    result.buffer = buffer;
    result.size = ReadAt(buffer->DataLock(), pos, n);
  }
  int64_t ReadDirect(void* destination, int64_t pos, uint32_t length) override {
    if (pos < 0 || pos >= static_cast<int64_t>(size_) || length == 0) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(length, size_ - pos));
    if (const uint8_t* view = View()) {
      std::memcpy(destination, view + pos, n);
      return n;
    }
    return ReadAt(destination, pos, n);
  }
  bool PreloadBuffer(BufferWindow&, const FileRequestArgs&, int64_t, uint32_t) override { return true; }
  void RequestBuffer(int64_t, uint32_t) override {}
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override {
    return window.Contains(start, size);
  }

private:
  static constexpr int64_t kWindow = 65536;

  // n bytes at pos (inside the file); the bytes read, logging a short read.
  uint32_t ReadAt(void* destination, int64_t pos, uint32_t n) {
    const int64_t got = file_.ReadAt(static_cast<uint64_t>(pos), destination, n);
    if (got != static_cast<int64_t>(n)) LogMessage("Cannot read file %s", name_.c_str());
    return got > 0 ? static_cast<uint32_t>(got) : 0;
  }
  // The view of the whole file, mapped on first use; null where the system gives none (the
  // reads then stay positional).
  const uint8_t* View() {
    std::call_once(viewOnce_, [this] {
      if (view_.Map(file_, size_, true)) viewData_ = view_.Data();
    });
    return viewData_;
  }

  mutable platform::FileHandle file_;
  uint32_t size_;
  std::string name_;
  std::once_flag viewOnce_;
  platform::FileView view_;
  const uint8_t* viewData_ = nullptr;
};

}  // namespace

Ref<IFileBuffer> DiskFileFunctions::CreateFileBufferForDisk(const char* name) {
  platform::FileHandle file;
  if (!name || !*name || !file.OpenForRead(name)) return new FileBufferError();
  const int64_t size = file.Size();
  // 0xFFFFFFFE and above mean "to the end" in range arguments, so no source is that large.
  if (size < 0 || size >= 0xFFFFFFFELL) {
    if (size >= 0) LogMessage("File %s is too large to read (%lld bytes)", name, static_cast<long long>(size));
    return new FileBufferError();
  }
  Ref<FileBufferMemory> buffer = new FileBufferMemory(static_cast<uint32_t>(size));
  if (buffer->GetSize() != static_cast<uint32_t>(size)) return new FileBufferError();
  if (size > 0 && file.ReadAt(0, buffer->GetWritableData(), static_cast<size_t>(size)) != size) {
    LogMessage("Cannot read file %s", name);
    return new FileBufferError();
  }
  return Ref<IFileBuffer>(buffer.GetRef());
}

Ref<IFileBuffer> DiskFileFunctions::CreateFileBufferForBank(const char* name) {
  platform::FileHandle file;
  if (!name || !*name || !file.OpenForRead(name)) return new FileBufferError();
  const int64_t size = file.Size();
  if (size < 0 || size >= 0xFFFFFFFELL) {
    if (size >= 0) LogMessage("File %s is too large to read (%lld bytes)", name, static_cast<long long>(size));
    return new FileBufferError();
  }
  return new FileBufferDisk(std::move(file), static_cast<uint32_t>(size), name);
}

Ref<IFileBuffer> DiskFileFunctions::OpenBankOrFileBuffer(const char* name, uint32_t start,
                                                         uint32_t size) {
  Ref<IFileBuffer> file = CreateFileBufferForDisk(name);
  if (file->IsError()) return file;
  if (start != 0 || (size < 0xFFFFFFFEu && size < file->GetSize()))
    return new FileBufferSub(file, start, size);
  return file;
}

bool DiskFileFunctions::FileExists(const char* name) {
  if (!name || !*name) return false;
  platform::FileHandle file;
  return file.OpenForRead(name);
}

int64_t DiskFileFunctions::GetFileSize(const char* name) {
  if (!name || !*name) return -1;
  return platform::GetFileSize(name);
}

uint64_t DiskFileFunctions::GetFileWriteTime(const char* name) {
  platform::FileWriteTime time;
  if (!name || !*name || !platform::GetFileTime(name, &time)) return 0;
  return time.fileTime;
}

DiskFileFunctions* GetDiskFileFunctions() {
  DiskFileFunctions* functions = gDiskFileFunctions.load(std::memory_order_acquire);
  return functions ? functions : &DefaultDiskFileFunctions();
}

DiskFileFunctions* SetDiskFileFunctions(DiskFileFunctions* functions) {
  DiskFileFunctions* previous = gDiskFileFunctions.exchange(functions, std::memory_order_acq_rel);
  return previous ? previous : &DefaultDiskFileFunctions();
}

Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) {
  return GetDiskFileFunctions()->CreateFileBufferForDisk(name);
}
