#pragma once

// The array forms of binary model files, read through a SerializeBinStream:
//   plain: int count, then the elements;
//   compressed: int count, then count * element size bytes as one block (raw below 1,024
//     bytes, else LZSS or LZO1X as the stream is set);
//   condensed: int count and a byte; non-zero: one element stands for all of them; zero: the
//     elements follow as a compressed block (without a second count).
// Every count is checked against the data left before anything is sized; a bad count sets the
// stream's error (4) and the reader answers false. Elements are copied as they lie in the file
// (little-endian, packed records).

#include <cstdint>
#include <cstring>
#include <string>

#include "core/containers/auto_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/math/vector3.hpp"
#include "model/packed_vertex.hpp"

namespace model_binary {

// The largest count any per-vertex or per-face array may have: faces address vertices with
// 16-bit indices.
constexpr int kMaxElements = 65536;

// Three floats as a vector.
inline Vector3 ReadVector(SerializeBinStream& f) {
  float v[3] = {};
  f.Transfer(v, 12);
  return Vector3(v[0], v[1], v[2]);
}

inline bool Fail(SerializeBinStream& f) {
  f.SetError(LSUnsupportedFormat);
  return false;
}

// The stream is still good: no error, no read past the end.
inline bool Good(SerializeBinStream& f) {
  if (f.GetError() != LSOK) return false;
  if (f.GetLoadStream()->fail()) return Fail(f);
  return true;
}

inline int32_t ReadInt(SerializeBinStream& f) {
  int32_t v = 0;
  f.TransferInt32(v);
  return v;
}

inline uint8_t ReadByte(SerializeBinStream& f) {
  uint8_t v = 0;
  f.Transfer(&v, 1);
  return v;
}

inline float ReadFloat(SerializeBinStream& f) {
  float v = 0.0f;
  f.Transfer(&v, 4);
  return v;
}

// A string other than a texture or material name: it ends at a NUL only; the end of the data
// inside it logs "EOF in string" and fails the stream (the text read so far is kept).
inline RStringCT ReadString(SerializeBinStream& f) {
  QIStream* in = f.GetLoadStream();
  std::string bytes;
  for (;;) {
    const int c = in ? in->GetByte() : -1;
    if (c < 0) {
      LogMessage("%s", "EOF in string");
      f.SetError(LSUnsupportedFormat);
      break;
    }
    if (c == 0) break;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes.empty() ? RStringCT() : RStringCT(bytes.data(), static_cast<int>(bytes.size()));
}

// A count of elements of at least `size` bytes each that the data left can hold.
inline bool ReadCount(SerializeBinStream& f, int64_t size, const char* what, int& n) {
  const int32_t v = ReadInt(f);
  if (!Good(f) || v < 0 || !f.CheckLoadCount(v, size < 1 ? 1 : size, what)) return Fail(f);
  n = v;
  return true;
}

// count * size bytes as one block into `data`, after checking that the block can be there.
inline bool ReadBlock(SerializeBinStream& f, void* data, int64_t count, int64_t size, const char* what) {
  const int64_t bytes = count * size;
  if (bytes > 0x7FFFFFFF || !f.CheckLoadBlock(bytes, true, what)) return Fail(f);
  f.Transfer(data, static_cast<int>(bytes), true);
  return Good(f);
}

template <class T>
bool ReadCompressed(SerializeBinStream& f, AutoArray<T>& out, const char* what, int limit = 0x7FFFFFFF) {
  const int32_t n = ReadInt(f);
  if (!Good(f) || n < 0 || n > limit) return Fail(f);
  if (!f.CheckLoadBlock(int64_t(n) * int64_t(sizeof(T)), true, what)) return Fail(f);
  out.Resize(n);
  return ReadBlock(f, out.Data(), n, sizeof(T), what);
}

// Steps over a compressed array of elements of `size` bytes.
inline bool SkipCompressed(SerializeBinStream& f, int64_t size, const char* what) {
  const int32_t n = ReadInt(f);
  if (!Good(f) || n < 0 || int64_t(n) * size > 0x7FFFFFFF || !f.CheckLoadBlock(int64_t(n) * size, true, what)) {
    return Fail(f);
  }
  f.SkipCompressed(static_cast<int>(n * size), true);
  return Good(f);
}

// A condensed array of at most `limit` elements.
template <class T>
bool ReadCondensed(SerializeBinStream& f, CondensedArray<T>& out, const char* what, int limit = kMaxElements) {
  const int32_t n = ReadInt(f);
  const uint8_t one = ReadByte(f);
  if (!Good(f) || n < 0 || n > limit) return Fail(f);
  if (one) {
    T value{};
    f.Transfer(&value, sizeof(T));
    out.SetCondensed(n, value);
    return Good(f);
  }
  if (!f.CheckLoadBlock(int64_t(n) * int64_t(sizeof(T)), true, what)) return Fail(f);
  return ReadBlock(f, out.SetFull(n), n, sizeof(T), what);
}

}  // namespace model_binary
