#include "platform/os/page_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/last_error.hpp"
#include "platform/os/os_log.hpp"
#include "platform/os/vmem.hpp"

namespace platform {
namespace {

// An anonymous memory file. Falls back to an unlinked file in /dev/shm where memfd_create is
// not available.
int CreateMemoryFile() {
  int fd = memfd_create("page_file", MFD_CLOEXEC);
  if (fd >= 0 || errno != ENOSYS) return fd;
  char name[] = "/dev/shm/page_file_XXXXXX";
  fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0) unlink(name);
  return fd;
}

}  // namespace

PageFileMapping::~PageFileMapping() {
  Close();
}

bool PageFileMapping::Create(uint64_t size) {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ >= 0) {
    SetLastError(OsError::InvalidParameter);
    OsLog("PageFileMapping: already created (%llu B)", (unsigned long long)size_);
    return false;
  }
  if (size == 0 || size > uint64_t(INT64_MAX)) {
    SetLastError(OsError::InvalidParameter);
    OsLog("PageFileMapping: size %llu B refused", (unsigned long long)size);
    return false;
  }
  const int fd = CreateMemoryFile();
  if (fd < 0) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    OsLog("PageFileMapping: cannot create the memory file: %s", std::strerror(error));
    return false;
  }
  if (ftruncate(fd, off_t(size)) != 0) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    OsLog("PageFileMapping: cannot size the memory file to %llu B: %s", (unsigned long long)size,
          std::strerror(error));
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = size;
  return true;
}

void* PageFileMapping::MapView(uint64_t offset, size_t size) {
  std::lock_guard<std::mutex> lock(lock_);
  if (fd_ < 0) {
    SetLastError(OsError::InvalidParameter);
    OsLog("PageFileMapping: view requested before Create");
    return nullptr;
  }
  if (size == 0 || offset % AllocationGranularity() != 0 || offset > size_ || size > size_ - offset) {
    SetLastError(OsError::InvalidParameter);
    OsLog("PageFileMapping: view %llu+%zu B refused (object %llu B, offsets in steps of %zu B)",
          (unsigned long long)offset, size, (unsigned long long)size_, AllocationGranularity());
    return nullptr;
  }
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, off_t(offset));
  if (address == MAP_FAILED) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    OsLog("PageFileMapping: mapping %llu+%zu B failed (%zu views mapped): %s",
          (unsigned long long)offset, size, views_.size(), std::strerror(error));
    return nullptr;
  }
  views_.push_back(View{address, size});
  return address;
}

bool PageFileMapping::UnmapView(void* address) {
  std::lock_guard<std::mutex> lock(lock_);
  for (size_t i = 0; i < views_.size(); ++i) {
    if (views_[i].address != address) continue;
    munmap(address, views_[i].size);
    views_[i] = views_.back();
    views_.pop_back();
    return true;
  }
  SetLastError(OsError::InvalidParameter);
  OsLog("PageFileMapping: %p is not a mapped view", address);
  return false;
}

void PageFileMapping::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  for (const View& view : views_) munmap(view.address, view.size);
  views_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool PageFileMapping::IsOpen() const {
  std::lock_guard<std::mutex> lock(lock_);
  return fd_ >= 0;
}

uint64_t PageFileMapping::Size() const {
  std::lock_guard<std::mutex> lock(lock_);
  return size_;
}

size_t PageFileMapping::MappedViewCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return views_.size();
}

}  // namespace platform
