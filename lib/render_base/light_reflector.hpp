#pragma once

// LightReflector: a cone light (street lamps, vehicle head lamps, the weapon-mounted torch). It
// lights what lies inside its cone along the frame's direction; between the outer and the inner
// cone the light rises linearly in cos^2.
//
// Main thread only. The owner holds it counted; the scene links to it.

#include "render_base/light.hpp"

class LightReflector : public LightPositionedColored {
public:
  // White colours, no cone, range 0 until the creator sets the brightness.
  LightReflector() { UpdateCone(); }
  // Street lamps and vehicle reflectors: range 200, no flare drawn.
  LightReflector(const Color& diffuse, const Color& ambient, float angleDegrees, float flareSize,
                 Ref<RefCount> flareShape = Ref<RefCount>());
  // The weapon-mounted torch: range 80, flare size 1.
  LightReflector(Ref<RefCount> flareShape, const Color& diffuse, const Color& ambient, float angleDegrees,
                 const Vector3& flareOffset, bool flareVisible);

  using LightPositionedColored::GetColor;
  float GetIntensity(const Vector3& position, const Vector3& normal) const override;
  void GetPreparedColor(Color& result, const Vector3& position, const Vector3& direction) const override;
  void GetColor(Color& result, const Vector3& position, const Vector3& direction) const override;
  void DrawFlare(uint32_t clipMask, uint8_t skip) override;
  void GetDescription(LightDescription& result, const Color& factor) const override;
  bool IsOutsideCone(const Vector3& centre, float radius) const override;

  // The configured brightness: range = value x 50, read back as range x 0.02. (The light's
  // significance is GetBrightness, range^2 x luminance.)
  void SetBrightness(float value) { range_ = value * 50.0f; }
  float GetBrightnessValue() const { return range_ * 0.02f; }

  void SetAngle(float degrees) {
    angle_ = degrees;
    UpdateCone();
  }
  // tan(a/2), cos(0.333 a) and cos(0.222 a) of the angle a in radians.
  void UpdateCone();
  float GetAngle() const { return angle_; }
  float GetConeTan() const { return coneTan_; }
  float GetOuterCos() const { return outerCos_; }
  float GetInnerCos() const { return innerCos_; }
  float GetSize() const { return flareSize_; }
  bool IsFlareVisible() const { return flareVisible_; }
  const Vector3& GetFlareOffset() const { return flareOffset_; }

private:
  // The cone factor s of a point at offset v (squared length d2) from the light along beam D;
  // false when the point lies outside the cone.
  bool ConeFactor(const Vector3& beam, const Vector3& v, float d2, float& s) const;

  float angle_ = 0.0f;
  float coneTan_ = 0.0f;
  float outerCos_ = 1.0f;
  float innerCos_ = 1.0f;
  Ref<RefCount> flareShape_;
  float flareSize_ = 1.0f;
  bool flareVisible_ = false;
  Vector3 flareOffset_;
};
