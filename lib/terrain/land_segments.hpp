#pragma once

// The shapes the terrain's drawing segments are measured in: rectangles of land cells, boxes
// of terrain, and the per-segment height table (Landscape::BuildSegmentHeightBounds fills it)
// that lets culling take a segment's vertical extent without scanning its heights.

#include <vector>

// A rectangle of land cells {x min, z min, x max, z max}.
struct LandCellRect {
  int xMin = 0, zMin = 0, xMax = 0, zMax = 0;
};

// A box of terrain in metres.
struct HeightBox {
  float xMin = 0.0f, yMin = 0.0f, zMin = 0.0f, xMax = 0.0f, yMax = 0.0f, zMax = 0.0f;
};

// One (minimum, maximum) height per segment; columns along x, rows along z.
class SegmentHeightTable {
public:
  struct Entry {
    float minimum, maximum;
  };
  void Resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    entries_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Entry{0.0f, 0.0f});
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Inside(int column, int row) const { return column >= 0 && row >= 0 && column < width_ && row < height_; }
  const Entry& At(int column, int row) const { return entries_[static_cast<size_t>(row) * width_ + column]; }
  Entry& At(int column, int row) { return entries_[static_cast<size_t>(row) * width_ + column]; }

private:
  int width_ = 0, height_ = 0;
  std::vector<Entry> entries_;
};

// Water cells per water segment side (the terrain cache's default).
inline constexpr int kWaterSegmentSize = 8;
