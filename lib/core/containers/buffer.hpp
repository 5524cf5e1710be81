#pragma once

// Buffer: a reference-counted array shared by counted references (Ref<Buffer<T>>).

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

template <class T>
class Buffer : public RefCount, public AutoArray<T> {
public:
  Buffer() = default;
  explicit Buffer(int n) { this->Resize(n); }
  Buffer(const T* data, int n) { this->Copy(data, n); }

  // Held elements times the element size, in bytes.
  double GetMemoryUsed() const override {
    return static_cast<double>(this->Size()) * static_cast<double>(sizeof(T));
  }
};
