#pragma once

// A mapping object backed by the system's memory and swap (not by a file on disk), seen in the
// process only through views mapped one at a time.
//
// Validation: sizes of 0, view offsets that are not a multiple of AllocationGranularity() and
// views that reach past the end of the object are refused with a log line. Failures set
// LastError (last_error.hpp), return false or null and leave the object as it was.
// Ownership: the object owns its views; views still mapped when it is closed or destroyed are
// unmapped then. Thread-safe: views may be mapped and unmapped from several threads.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class PageFileMapping {
public:
  PageFileMapping() = default;
  ~PageFileMapping();
  PageFileMapping(const PageFileMapping&) = delete;
  PageFileMapping& operator=(const PageFileMapping&) = delete;

  // Creates the object of size bytes; its contents read as zero. Refused when already open.
  // The memory is taken from the system only when first touched.
  bool Create(uint64_t size);
  // Maps size bytes from offset, readable and writable. Views of the same bytes see each
  // other's writes at once.
  void* MapView(uint64_t offset, size_t size);
  // Unmaps a view by the address MapView returned.
  bool UnmapView(void* address);
  // Unmaps every view and frees the object.
  void Close();

  bool IsOpen() const;
  uint64_t Size() const;
  size_t MappedViewCount() const;

private:
  struct View {
    void* address;
    size_t size;
  };

  mutable std::mutex lock_;
  int fd_ = -1;          // guarded by lock_
  uint64_t size_ = 0;    // guarded by lock_
  std::vector<View> views_;  // guarded by lock_
};

}  // namespace platform
