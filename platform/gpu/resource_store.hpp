#pragma once

// CPU copies of the device layer's resources, shared by both back ends: a texture's or a
// surface's levels and a buffer's bytes, with the lock rules of the device and the parts
// written since the last upload. The owner serialises access (the device lock).

#include <cstdint>
#include <vector>

#include "platform/gpu/device.hpp"

namespace platform::gpu {

struct LevelStore {
  uint32_t width = 0, height = 0;
  uint32_t pitch = 0, rows = 0;  // rows of pixels, or of 4 x 4 blocks
  std::vector<uint8_t> bytes;    // empty while the level keeps no CPU copy
  bool locked = false;
  bool dirty = false;
};

// Number of levels of a full chain down to 1 x 1.
uint32_t FullLevelCount(uint32_t width, uint32_t height);

class TextureStore {
public:
  // `cpuCopy` false: the levels keep no bytes (render targets, depth textures).
  void Init(uint32_t width, uint32_t height, uint32_t levels, FormatId format, bool cpuCopy);
  uint32_t LevelCount() const { return uint32_t(levels_.size()); }
  FormatId Format() const { return format_; }
  LevelStore& Level(uint32_t i) { return levels_[i]; }
  const LevelStore& Level(uint32_t i) const { return levels_[i]; }
  // The bytes the levels hold (for memory accounting).
  uint64_t ByteSize() const;
  Result Lock(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
  Result Unlock(uint32_t level, bool markDirty);
  void MarkAllDirty();
  bool AnyDirty() const;

private:
  FormatId format_ = D3DFMT_UNKNOWN;
  std::vector<LevelStore> levels_;
};

class BufferStore {
public:
  void Init(uint32_t size) { bytes_.assign(size, 0); }
  uint32_t Size() const { return uint32_t(bytes_.size()); }
  const uint8_t* Data() const { return bytes_.data(); }
  // Offset and size 0 lock the whole buffer.
  Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  Result Unlock();
  bool Locked() const { return locked_; }
  // The written range since the last TakeDirty; false when nothing was written.
  bool TakeDirty(uint32_t* begin, uint32_t* end);

private:
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
  bool readOnly_ = false;
  uint32_t lockBegin_ = 0, lockEnd_ = 0;
  uint32_t dirtyBegin_ = 0, dirtyEnd_ = 0;
};

}  // namespace platform::gpu

namespace platform::gpu {

// The states a device starts with and returns to after a reset.
void DefaultRenderStates(uint32_t (&states)[kRenderStateCount], bool autoDepth);
void DefaultSamplerStates(uint32_t (&states)[kSamplerStateCount]);

}  // namespace platform::gpu
