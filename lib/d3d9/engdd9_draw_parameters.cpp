// Per-object draw parameters (object colour, skinning, terrain and water grids, texture
// generation reset) and the engine-wide constants (colour multiplier, scene colour, the
// forgetting of render states).

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "model/materials/tex_material.hpp"

void EngineDD9::SetObjectColor(int context, const Color& color, float lightFactor, bool useCache) {
  DrawContext& c = Context(context);
  c.objectColor = color;
  c.objectLightFactor = lightFactor;
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  // Only the upload can be skipped by the cache; the context's copies above are always replaced.
  SetVertexShaderConstantsF(context, 25, rgba, 1, useCache);
  const float factor[4] = {lightFactor, lightFactor, lightFactor, lightFactor};
  SetVertexShaderConstantsF(context, 38, factor, 1, useCache);
}

void EngineDD9::InvalidateTexGen(int context) {
  TexGenKey key;
  key.invalid = true;
  Context(context).texGenKey = key;
}

void EngineDD9::SetSkinning(int context, int mode, const Matrix4P* matrices, int count) {
  DrawContext& c = Context(context);
  c.skinned = mode;
  if (!matrices || count <= 0) {
    c.boneMatrices.Clear();
    c.bonesSkipped = 1;
    return;
  }
  // A set that fits is uploaded at once and nothing is kept. A larger one is copied into the
  // context instead, with bonesSkipped at 0 to show that the matrices are still waiting.
  if (count <= kMaxBones) {
    SetBoneMatrices(context, 0, matrices, count);
    c.boneMatrices.Clear();
    c.bonesSkipped = 1;
    return;
  }
  c.boneMatrices.Copy(matrices, count);
  c.bonesSkipped = 0;
}

void EngineDD9::SetExtraVertexConstants(int context, const float* data, int a, int b) {
  DrawContext& c = Context(context);
  c.skinned = 0;
  // Each register is four floats, so a = 2 and b = 3 need 24 floats in data. They are only stored
  // here, not uploaded.
  const int registers = a > 0 && b > 0 ? a * b : 0;
  if (!data || registers == 0) {
    c.extraConstants.Resize(0);
    return;
  }
  c.extraConstants.Copy(data, registers * 4);
}

void EngineDD9::SetTerrainHeightGrid(int context, const float* heights, int n, int m, float cellSize) {
  DrawContext& c = Context(context);
  c.skinned = 0;
  if (!heights || n < 2 || m < 2) return;
  int cells = (n - 1) * (m - 1);
  if (cells > kTerrainCellRegisters) {
    ReportMessage("Terrain height grid %d x %d has more than %d cells", n, m, kTerrainCellRegisters);
    cells = kTerrainCellRegisters;
  }
  float block[kTerrainCellRegisters][4];
  int k = 0;
  for (int i = 0; i + 1 < m && k < cells; ++i) {
    for (int j = 0; j + 1 < n && k < cells; ++j, ++k) {
      // One register holds the four corner heights of a cell, row by row. In a 3 x 3 grid, the
      // cell i = 1, j = 1 is k = 3 and takes heights 4, 5, 7 and 8.
      block[k][0] = heights[i * n + j];
      block[k][1] = heights[i * n + j + 1];
      block[k][2] = heights[(i + 1) * n + j];
      block[k][3] = heights[(i + 1) * n + j + 1];
    }
  }
  SetVertexShaderConstantsF(context, 47, block[0], cells);
  // A cell size of zero cannot scale positions into the grid: the grid then reads as cells of 1.
  const float scale = cellSize > 0.0f ? 0.9999f / cellSize : 0.9999f;
  // The factor 0.9999 keeps the far edge inside the last cell: with n = 3 and cells of 10,
  // position 20 scales to 1.9998, not 2.
  const float parameters[4] = {scale, static_cast<float>(n - 1), 1.0f, static_cast<float>(n - 1) * 0.5f + 0.0001f};
  SetVertexShaderConstantsF(context, 46, parameters, 1);
}

void EngineDD9::ForgetRenderStates() {
  // Emptied arrays are refilled with the unset value by GrowStates, so the next cached set of a
  // state reaches the device again.
  for (AutoArray<uint32_t>& states : Context(-1).renderStates) states.Clear();
}

void EngineDD9::ApplySceneColors() {
  if (!device_ || deviceState_ < 0) return;
  Color color;
  if (IsThermalActive()) {
    color = ThermalBackgroundColor();
  } else {
    color = GetSceneColorA() * GetColorScale();
  }
  color.r = std::min(color.r, 1.0f);
  color.g = std::min(color.g, 1.0f);
  color.b = std::min(color.b, 1.0f);
  color.a = std::clamp(color.a, 0.0f, 1.0f);
  // The colour is computed now and recorded as a value, so later changes to the scale or thermal
  // mode do not alter this command.
  if (recordingMode_ == 2) {
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    Context(-1).commandBuffer.WriteWithData(draw_ops::kSceneColor, nullptr, 0, rgba, sizeof rgba);
    return;
  }
  SetSceneColorConstant(color);
}

void EngineDD9::SetSceneColorConstant(const Color& color) {
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  SetPixelShaderConstantsF(-1, 12, rgba, 1);
}

bool EngineDD9::UsesSpecialPixelShader(TexMaterial* material) const {
  if (!material) return false;
  // The shader ID is read only after loading, so this query can trigger a material load.
  if (!material->IsLoaded()) material->Load();
  const int ps = material->GetPixelShaderID(0);
  return ps == PSWhiteAlpha || ps == PSNormalMapSpecularMap || ps == PSNormalMapDetailSpecularMap ||
         ps == PSNormalMapMacroASSpecularMap;
}
