#include "world/utilities/terrain_routines.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/materials/tex_material.hpp"

int GradientLevel(float slope) {
  const float a = std::fabs(slope);
  static const float kSteps[] = {0.95f, 0.6f, 0.4f, 0.25f, 0.15f, 0.1f, 0.05f};
  for (int i = 0; i < 7; i++) {
    if (a >= kSteps[i]) return 7 - i;
  }
  return 0;
}

float CombinedSlope(float a, float b) {
  const float mean = (a + b) * 0.5f * 1.4142135f;
  const float m = a > b ? a : b;
  return m > mean ? m : mean;
}

int DepthLevel(float height) {
  if (height < -2.5f) return 3;
  if (height < -1.0f) return 2;
  if (height < -0.5f) return 1;
  return 0;
}

uint16_t SetGeographyLevels(uint16_t flags, int depth0, int depth1, int gradient) {
  uint32_t f = flags & ~(0x3u | (0x3u << 5) | (0x7u << 11));
  f |= static_cast<uint32_t>(depth0 & 3) | (static_cast<uint32_t>(depth1 & 3) << 5);
  if (depth0 == 0) f |= static_cast<uint32_t>(gradient & 7) << 11;
  return static_cast<uint16_t>(f);
}

float ClutterFadeFactor(const Vector3& cameraSpeed, float cameraHeight, float surfaceY, float heightLimit) {
  float v = std::sqrt(cameraSpeed.x * cameraSpeed.x + cameraSpeed.z * cameraSpeed.z);
  if (!(v > FLT_MIN)) v = 0.0f;
  const float speedFade = v < 20.0f ? 1.0f : (v > 75.0f ? 0.0f : 1.0f - (v - 20.0f) / 55.0f);
  const float e = cameraHeight - surfaceY;
  const float low = 0.5f * heightLimit, high = 1.2f * heightLimit;
  const float heightFade = e < low ? 1.0f : (e > high ? 0.0f : 1.0f - (e - low) / (high - low));
  return speedFade < heightFade ? speedFade : heightFade;
}

Vector3 BilinearBlend(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float a, float b) {
  return p3 * ((1.0f - a) * (1.0f - b)) + p2 * ((1.0f - a) * b) + p1 * (a * (1.0f - b)) + p0 * (a * b);
}

int IntervalIndex(const float* table, int count, float x) {
  int index = 0;
  for (int i = 0; i < count && table[i] <= x; i++) index = i;
  return index;
}

float* ClutterArena::Allocate(int items) {
  const int bytes = items * kItemBytes;
  if (items >= 0 && top_ + bytes <= kBytes) {
    last_ = top_;
    float* p = reinterpret_cast<float*>(storage_ + top_);
    top_ += bytes;
    return p;
  }
  return static_cast<float*>(std::malloc(static_cast<size_t>(bytes > 0 ? bytes : 1)));
}

float* ClutterArena::Grow(float* block, int items) {
  if (!Contains(block)) {
    return static_cast<float*>(std::realloc(block, static_cast<size_t>(items > 0 ? items * kItemBytes : 1)));
  }
  const int offset = static_cast<int>(reinterpret_cast<unsigned char*>(block) - storage_);
  if (offset != last_ || offset + items * kItemBytes > kBytes) return nullptr;
  top_ = offset + items * kItemBytes;
  return block;
}

void ClutterArena::Free(float* block) {
  if (!block) return;
  if (!Contains(block)) {
    std::free(block);
    return;
  }
  const int offset = static_cast<int>(reinterpret_cast<unsigned char*>(block) - storage_);
  if (offset == last_) {
    top_ = offset;
    last_ = -1;
  }
}

namespace {

bool IsTerrainShader(TexMaterial* m) {
  if (!m) return false;
  const int ps = m->GetPixelShaderID();
  return (ps >= 26 && ps <= 40) || ps == 104;
}

// The run of cells from `start` whose materials share the first one's stage-0 texture.
int Run(int start, int columns, const std::function<TexMaterial*(int)>& materialAt) {
  TexMaterial* first = start < columns ? materialAt(start) : nullptr;
  if (!first) return 0;
  const Texture* texture = first->GetStageTexture(0);
  int n = 1;
  for (int c = start + 1; c < columns; c++, n++) {
    TexMaterial* m = materialAt(c);
    if (!m || m->GetStageTexture(0) != texture) break;
  }
  return n;
}

}  // namespace

void TextureLayoutPeriod(int columns, const std::function<TexMaterial*(int column)>& materialAt, int& period,
                         int& offset) {
  period = 1;
  offset = 0;
  if (columns <= 0 || !IsTerrainShader(materialAt(0))) return;
  const int a = Run(0, columns, materialAt);
  const int b = Run(a, columns, materialAt);
  period = a > b ? a : b;
  offset = a % period;
}

int SegmentCacheSize(float drawDistance, float segmentSide) {
  const int n = static_cast<int>(std::lrint(drawDistance / segmentSide + 0.5f));
  const int side = 2 * n + 1;
  const int cells = side * side;
  return 3 * (cells > 50 ? cells : 50);
}

int CheckStageMask(int stages, int mask) {
  if (mask == 63) return stages;
  LogMessage("Old terrain kvmat staging no longer supported");
  int n = 0;
  for (int i = 0; i < stages && i < 31; i++) {
    if (mask & (1 << i)) n++;
  }
  return n;
}

int CoarseGridEntry(int x, int z, int x0, int z0, int rowWidth) {
  return ((z - z0) >> 4) * rowWidth + ((x - x0) >> 4);
}

void WeatherColor(const float in[4], float out[4]) {
  out[0] = in[0];
  out[1] = in[1] + 1.0f - in[3];
  out[2] = in[2];
  out[3] = 1.0f;
}
