#pragma once

// The frame of a sprite animation: a sprite texture is a grid of n x n equal cells, and an
// animation is `frameCount` cells read row by row from the first cell of row `index`. A phase
// 0..1 picks frame f = round(frameCount x phase - 0.5) (halves up), kept within the sequence;
// the frame shows the cell in column f mod n and row index + f div n.

#include <algorithm>
#include <cmath>

// The part of the texture a sprite shows and its turn on the screen: the cell's top-left
// texture coordinates (u, v) and its size in both (step), and the angle in radians.
struct SpriteFrame {
  float u = 0.0f;
  float v = 0.0f;
  float step = 1.0f;
  float angle = 0.0f;
  // The whole texture, upright.
  bool IsWhole() const { return u == 0.0f && v == 0.0f && step == 1.0f && angle == 0.0f; }
};

// The cell of the frame a phase shows; the whole texture for a grid of no columns or an
// empty sequence.
inline SpriteFrame SpriteFrameCell(int ntieth, int index, int frameCount, float phase) {
  SpriteFrame cell;
  if (ntieth <= 0 || frameCount <= 0) return cell;
  const long nearest = std::lround(static_cast<float>(frameCount) * phase - 0.5f);
  const int frame = static_cast<int>(std::clamp(nearest, 0L, static_cast<long>(frameCount - 1)));
  const float n = static_cast<float>(ntieth);
  cell.u = static_cast<float>(frame % ntieth) / n;
  cell.v = static_cast<float>(frame / ntieth + index) / n;
  cell.step = 1.0f / n;
  return cell;
}
