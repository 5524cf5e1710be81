#pragma once

// A texture bank over a bare device (the recording device or the GL device) with a link that
// answers from the test, and a texture source of any format, size and level count whose level
// data is a fixed byte pattern (format-independent: the CPU reference decodes the same bytes).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/video_memory.hpp"
#include "render/textures/procedural_sources.hpp"

namespace texture_bank_testing {

class TestLink : public TextBankEngine {
public:
  platform::gpu::Device* device = nullptr;
  VideoMemory memory;
  TextureFormatSupport formats;
  bool background = false;
  platform::gpu::Device* BankDevice() override { return device; }
  VideoMemory& BankMemory() override { return memory; }
  TextureFormatSupport BankFormats() const override { return formats; }
  bool BankBackgroundLoading() const override { return background; }
};

// Levels from w x h halving down to 1 x 1 (at most `levels`); level i's bytes are
// (i * 37 + k * 11) & 0xFF, so every level differs.
class PatternSource : public TextureSourceProcAnswers {
public:
  PatternSource(PixelFormat format, int width, int height, int levels, int type = 0)
      : format_(format), width_(width), height_(height), levels_(levels), type_(type) {}
  bool Init(MipmapInfo* levels, int maxLevels) override {
    int w = width_, h = height_, n = 0;
    for (; n < levels_ && n < maxLevels; n++) {
      levels[n].width = static_cast<int16_t>(w);
      levels[n].height = static_cast<int16_t>(h);
      levels[n].sourceFormat = format_;
      levels[n].destinationFormat = format_;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    count_ = n;
    return true;
  }
  int GetMipmapCount() const override { return count_; }
  PixelFormat GetFormat() const override { return format_; }
  TextureType GetTextureType() const override { return type_; }
  TexFilter GetMaxFilter() const override { return TFTrilinear; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFF808080u); }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int index, int) override {
    ++reads;
    const int64_t size = MipmapDestinationSize(level);
    auto* out = static_cast<uint8_t*>(dst);
    for (int64_t k = 0; k < size; k++) out[k] = static_cast<uint8_t>((index * 37 + k * 11) & 0xFF);
    return true;
  }
  int reads = 0;

private:
  PixelFormat format_;
  int width_, height_, levels_, type_;
  int count_ = 0;
};

}  // namespace texture_bank_testing
