#pragma once

// CStaticMap: the map control. Least form: the drawing calls that map items (locations) make,
// each doing nothing; the map control of the in-game displays grows them into drawing in its
// own view, where it resolves texture and font names. Positions are world positions (x,
// height, z); directions are radians. Texts are drawn as given, never used as a format.
//
// Main thread only.

#include <cstdint>

#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class GameValue;

class CStaticMap {
public:
  CStaticMap() = default;
  virtual ~CStaticMap() = default;
  CStaticMap(const CStaticMap&) = delete;
  CStaticMap& operator=(const CStaticMap&) = delete;

  // A texture as an icon of `size`, turned by `direction`, with a text beside it.
  virtual void DrawIcon(const RStringCT& texture, uint32_t color, const Vector3& position, float size, float direction,
                        const RStringCT& text, const RStringCT& font, float textSize, int shadow) {}
  // A rectangle or an ellipse with half sizes a and b, turned by `direction`, filled with the
  // texture in the colour.
  virtual void DrawArea(bool rectangular, const Vector3& position, float a, float b, float direction, uint32_t color,
                        const RStringCT& texture) {}
  // A text at the position.
  virtual void DrawText(const Vector3& position, const RStringCT& text, const RStringCT& font, float textSize,
                        uint32_t color, int shadow) {}

  // The mini-map mode: the control follows the player and draws without its map furniture.
  void SetMiniMap(bool on) { miniMap_ = on; }
  bool IsMiniMap() const { return miniMap_; }

private:
  bool miniMap_ = false;
};

// The map control of a script CONTROL value. No script value carries a control yet, so there
// is none for any value.
inline CStaticMap* GetMapControlFromValue(const GameValue&) { return nullptr; }
