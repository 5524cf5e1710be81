#pragma once
// Reads the content of a network command (little-endian numbers and floats, texts ending in a
// zero byte), never past its end: each read that does not fit what is left answers false.

#include <cstdint>
#include <cstring>
#include <string>

class NetworkCommandReader {
public:
  NetworkCommandReader(const uint8_t* data, int size) : data_(data), size_(size > 0 ? size : 0) {}
  bool Int(int32_t& out) {
    if (size_ - pos_ < 4) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) value |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    out = static_cast<int32_t>(value);
    return true;
  }
  // A 32-bit float in the byte order of Int.
  bool Float(float& out) {
    int32_t bits = 0;
    if (!Int(bits)) return false;
    std::memcpy(&out, &bits, sizeof(out));
    return true;
  }
  bool Byte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }
  bool Text(std::string& out) {
    if (pos_ >= size_) return false;  // no bytes left (and maybe no buffer at all)
    const void* end = std::memchr(data_ + pos_, 0, static_cast<size_t>(size_ - pos_));
    if (!end) return false;
    const int length = static_cast<int>(static_cast<const uint8_t*>(end) - (data_ + pos_));
    out.assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(length));
    pos_ += length + 1;
    return true;
  }
  int Left() const { return size_ - pos_; }

private:
  const uint8_t* data_;
  int size_;
  int pos_ = 0;
};
