#include "core/io/qi_stream_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "core/memory/mem_functions.hpp"

QIStreamBuffer::QIStreamBuffer(uint32_t size) : size_(size) {
  if (size > 0) data_ = static_cast<uint8_t*>(GMemFunctions->New(size));
}

QIStreamBuffer::~QIStreamBuffer() {
  if (data_) GMemFunctions->Delete(data_);
}

void QIStreamBuffer::Realloc(uint32_t size, uint32_t keep) {
  keep = std::min({keep, size, size_});
  if (keep == 0) {
    if (data_) GMemFunctions->Delete(data_);
    data_ = size > 0 ? static_cast<uint8_t*>(GMemFunctions->New(size)) : nullptr;
    size_ = size;
    return;
  }
  uint8_t* block = static_cast<uint8_t*>(GMemFunctions->New(size));
  std::memcpy(block, data_, keep);
  GMemFunctions->Delete(data_);
  data_ = block;
  size_ = size;
}

QIStreamBufferTemp::QIStreamBufferTemp(const void* data, uint32_t size) {
  // The bytes are only read through this buffer; the cast lets it share the base's field.
  data_ = static_cast<uint8_t*>(const_cast<void*>(data));
  size_ = size;
}

QIStreamBufferTemp::~QIStreamBufferTemp() {
  // Not ours: keep the base destructor from freeing it.
  data_ = nullptr;
  size_ = 0;
}
