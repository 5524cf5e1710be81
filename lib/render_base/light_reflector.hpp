#pragma once

// LightReflector: a cone light of the scene (a headlight, a search light): colour and ambient
// colour, where it stands and where it points, its cone, size and brightness, and whether it is
// on. Least form: the values the scene will light with; the render front grows it with its part
// in the lighting of objects.
//
// Main thread only. The scene holds its lights counted.

#include <cmath>

#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"

class LightReflector : public RefCount {
public:
  LightReflector() = default;
  LightReflector(const Color& color, const Color& ambient, float angleDegrees, float size)
      : color_(color), ambient_(ambient), size_(size) {
    SetAngle(angleDegrees);
  }
  ~LightReflector() override = default;

  const Color& GetColor() const { return color_; }
  const Color& GetAmbient() const { return ambient_; }
  void SetColors(const Color& color, const Color& ambient) {
    color_ = color;
    ambient_ = ambient;
  }
  const Vector3& GetPosition() const { return position_; }
  const Vector3& GetDirection() const { return direction_; }
  void SetPosition(const Vector3& position) { position_ = position; }
  void SetDirection(const Vector3& direction) { direction_ = direction; }
  // The cone from its full angle a (degrees): tan(a/2), and the inner and outer cosines
  // cos(0.333 a) and cos(0.222 a) of a in radians.
  void SetAngle(float degrees) {
    angle_ = degrees;
    const float a = degrees * 0.017453292f;
    coneTan_ = std::tan(a * 0.5f);
    coneCos1_ = std::cos(0.333f * a);
    coneCos2_ = std::cos(0.222f * a);
  }
  float GetAngle() const { return angle_; }
  float GetConeTan() const { return coneTan_; }
  float GetConeCos1() const { return coneCos1_; }
  float GetConeCos2() const { return coneCos2_; }
  float GetSize() const { return size_; }
  float GetBrightness() const { return brightness_; }
  void SetBrightness(float brightness) { brightness_ = brightness; }
  bool IsOn() const { return on_; }
  void SetOn(bool on) { on_ = on; }

private:
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Vector3 direction_{0.0f, 0.0f, 1.0f};
  float angle_ = 0.0f;
  float coneTan_ = 0.0f;
  float coneCos1_ = 1.0f;
  float coneCos2_ = 1.0f;
  float size_ = 1.0f;
  float brightness_ = 1.0f;
  bool on_ = true;
};
