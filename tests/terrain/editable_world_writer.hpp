#pragma once

// A test-side writer and reader of editable world files ("nWVK", versions 2 to 8), laid out from
// the format's description and independent of the landscape's own reader and writer: the header
// of each version, int16 heights in 0.045 m or float heights, int16 material indices, the fixed
// 512 x 32-byte material table or the counted names, and the object records of each version.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace editable_world {

using Bytes = std::vector<uint8_t>;

struct Object {
  float transform[12];  // aside, up, direction, position
  int32_t id;
  std::string model;
  float heading = 0.0f;  // version 2
};

inline Object ObjectAt(int32_t id, const std::string& model, float x, float y, float z) {
  return Object{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}, id, model};
}

struct World {
  int version = 8;
  int landRange = 8;
  int terrainRange = 16;
  float landGrid = 50.0f;
  std::vector<float> heights;       // terrainRange^2, rows of z
  std::vector<int16_t> materials;   // landRange^2, rows of z
  std::vector<std::string> names;   // material names, slot by slot
  std::vector<Object> objects;
  bool closingRecord = true;  // versions 6 to 8: the record of name length 0
};

class Out {
public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void I16(int16_t v) {
    U8(uint8_t(uint16_t(v)));
    U8(uint8_t(uint16_t(v) >> 8));
  }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(uint32_t(v) >> (8 * i)));
  }
  void F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  void Text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  void Padded(const std::string& s, size_t n) {
    Bytes field(n, 0);
    std::memcpy(field.data(), s.data(), std::min(s.size(), n - 1));
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  Bytes bytes;
};

inline Bytes Write(const World& w) {
  Out out;
  out.U8(uint8_t('0' + w.version));
  out.Text("WVK");
  if (w.version <= 4) {
    out.I32(w.terrainRange);
    out.I32(w.terrainRange);
  } else {
    out.I32(w.landRange);
    out.I32(w.landRange);
    out.I32(w.terrainRange);
    out.I32(w.terrainRange);
    out.F32(w.landGrid);
  }
  for (float h : w.heights) {
    if (w.version == 8) out.F32(h);
    else out.I16(int16_t(std::lround(h / 0.045f)));
  }
  for (int16_t m : w.materials) out.I16(m);
  if (w.version <= 5) {
    for (int i = 0; i < 512; i++) out.Padded(i < int(w.names.size()) ? w.names[size_t(i)] : "", 32);
  } else {
    out.I32(int32_t(w.names.size()));
    for (const std::string& n : w.names) {
      out.I32(int32_t(n.size()));
      out.Text(n);
      if (w.version >= 7 && !n.empty()) out.I32(0);
    }
  }
  for (const Object& o : w.objects) {
    if (w.version == 2) {
      for (int i = 9; i < 12; i++) out.F32(o.transform[i]);
      out.F32(o.heading);
      out.Padded(o.model, 48);
      continue;
    }
    for (float f : o.transform) out.F32(f);
    if (w.version == 3) {
      out.Padded(o.model, 80);
    } else if (w.version <= 5) {
      out.I32(o.id);
      out.Padded(o.model, 76);
    } else {
      out.I32(o.id);
      out.I32(int32_t(o.model.size()));
      out.Text(o.model);
    }
  }
  if (w.version >= 6 && w.closingRecord) {
    for (int i = 0; i < 14; i++) out.I32(0);
  }
  return out.bytes;
}

// Reads a version-8 file as the format describes it; false when it is not one or ends early.
inline bool Read(const Bytes& b, World& w) {
  size_t at = 0;
  auto need = [&](size_t n) { return at + n <= b.size(); };
  auto i32 = [&]() {
    int32_t v = 0;
    for (int i = 0; i < 4; i++) v = int32_t(uint32_t(v) | uint32_t(b[at + size_t(i)]) << (8 * i));
    at += 4;
    return v;
  };
  auto f32 = [&]() {
    const int32_t v = i32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  };
  if (!need(24) || std::memcmp(b.data(), "8WVK", 4) != 0) return false;
  at = 4;
  w.version = 8;
  w.landRange = i32();
  if (i32() != w.landRange) return false;
  w.terrainRange = i32();
  if (i32() != w.terrainRange) return false;
  w.landGrid = f32();
  const size_t t = size_t(w.terrainRange), l = size_t(w.landRange);
  if (!need(t * t * 4 + l * l * 2 + 4)) return false;
  w.heights.clear();
  for (size_t i = 0; i < t * t; i++) w.heights.push_back(f32());
  w.materials.clear();
  for (size_t i = 0; i < l * l; i++) {
    w.materials.push_back(int16_t(uint16_t(b[at] | b[at + 1] << 8)));
    at += 2;
  }
  const int32_t count = i32();
  w.names.clear();
  for (int32_t i = 0; i < count; i++) {
    if (!need(4)) return false;
    const int32_t n = i32();
    if (n < 0 || !need(size_t(n) + (n > 0 ? 4 : 0))) return false;
    w.names.emplace_back(reinterpret_cast<const char*>(b.data() + at), size_t(n));
    at += size_t(n);
    if (n > 0 && i32() != 0) return false;
  }
  w.objects.clear();
  for (;;) {
    if (!need(56)) return false;
    Object o;
    for (float& f : o.transform) f = f32();
    o.id = i32();
    const int32_t n = i32();
    if (n == 0) break;
    if (n < 0 || !need(size_t(n))) return false;
    o.model.assign(reinterpret_cast<const char*>(b.data() + at), size_t(n));
    at += size_t(n);
    w.objects.push_back(o);
  }
  return at == b.size();
}

}  // namespace editable_world
