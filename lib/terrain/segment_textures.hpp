#pragma once

// The textures a terrain segment draws with and which of its landscape squares use each, so
// that every texture can be requested at the detail its nearest square needs (the near squares
// of a large segment pull their textures fine while the far ones stay coarse).
//
// Built on the main thread with the segment; read by texture requests.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "render_base/texture.hpp"

class SegmentTextureList {
public:
  struct Entry {
    Ref<Texture> texture;
    // Texels per square metre the texture is drawn at: the largest registered for it.
    float density = 0.0f;
    // The request flags of the texture (kRequestKeepLastLevel for a material stage past the first).
    uint8_t flags = 0;
  };

  // Empties the list for a rectangle of width x height squares.
  void Reset(int width, int height);
  // The texture's index, entered once with the larger of the densities registered for it.
  int Register(Texture* texture, float density, uint8_t flags = 0);
  // Adds a texture index to a square's list (row-major over the rectangle); indices past 255
  // do not fit the byte lists and are left out.
  void AddToSquare(int square, int index);
  // Trims every square's list to its length.
  void Trim();

  int Width() const { return width_; }
  const AutoArray<Entry>& Textures() const { return textures_; }
  const AutoArray<uint8_t>& Square(int square) const { return squares_[square]; }
  int SquareCount() const { return squares_.Size(); }

private:
  AutoArray<Entry> textures_;
  AutoArray<AutoArray<uint8_t>> squares_;
  int width_ = 0;
};
