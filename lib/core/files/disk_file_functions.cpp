#include "core/files/disk_file_functions.hpp"

#include <atomic>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"

namespace {

DiskFileFunctions& BaseDiskFileFunctions() {
  // Never destroyed, so streams used by exit-time destructors still find it.
  static DiskFileFunctions* const base = new DiskFileFunctions();
  return *base;
}

std::atomic<DiskFileFunctions*> gDiskFileFunctions{nullptr};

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
  return functions ? functions : &BaseDiskFileFunctions();
}

DiskFileFunctions* SetDiskFileFunctions(DiskFileFunctions* functions) {
  DiskFileFunctions* previous = gDiskFileFunctions.exchange(functions, std::memory_order_acq_rel);
  return previous ? previous : &BaseDiskFileFunctions();
}

Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) {
  return GetDiskFileFunctions()->CreateFileBufferForDisk(name);
}
