#pragma once

// Light: every artificial light of the world (lamps, flares, effect lights, lightning, torches,
// the light entity). The owner holds it counted; the scene only links to it (LLink), so the
// scene never keeps a light alive and its links read null once the owner let it go. A light
// answers how strongly it lights a point (a scalar for visibility, a colour for shading), how
// significant it is (to choose and sort the few lights an object is drawn with), how it is
// described to the renderer, and how its flare is drawn.
//
// The classes here are the lights as models and the renderer see them; the flare shape and the
// glow object are opaque counted handles that the scene's flare drawing (LightDrawServices)
// makes and reads, since the model and entity classes sit above this library.
//
// Main thread only; drawing jobs read prepared lights while the main thread waits.

#include <cstdint>

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "render_base/material_lighting.hpp"

class Light;
class LightPointVisible;
class LightReflector;

// What the renderer is told of a light.
struct LightDescription {
  enum Kind : int32_t { kPoint = 1, kReflector = 2 };
  Vector3 position;
  Vector3 direction;
  Color diffuse;
  Color ambient;
  int32_t kind = kPoint;
  float range = 0.0f;
  // Radians; all three are 0 for point lights.
  float innerAngle = 0.0f;
  float outerAngle = 0.0f;
  float tanHalfAngle = 0.0f;
};

// What a light's flare drawing asks of the scene; the scene installs its own while it lives.
// Without one no flare is drawn and no glow object is made.
class LightDrawServices {
public:
  virtual ~LightDrawServices() = default;
  // The sun and moon light's light-visibility factor (1 at night, 0 by full day).
  virtual float LightVisibility() const = 0;
  virtual Vector3 CameraPosition() const = 0;
  // A new glow object for a visible point light, on the landscape's light-halo shape (null when
  // there is none).
  virtual Ref<RefCount> CreateGlowObject() = 0;
  // Places the glow object (transform, colour, size) and queues it for drawing.
  virtual void QueueGlow(RefCount* glow, const Matrix4P& frame, const Color& color, float size) = 0;
  virtual void DrawFlareSprite(RefCount* flareShape, const Color& color, const Matrix4P& frame, float size) = 0;
  virtual void DrawReflectorFlare(RefCount* flareShape, const Vector3& position, const Vector3& direction,
                                  const Color& color, const Vector3& offset) = 0;
  // The landscape's point flare of a point light at a world position, of the size and colour
  // (nothing by default).
  virtual void DrawPointFlare(const Vector3& position, float size, const Color& color) {}
};

// The services in place (null when none); setting returns the previous ones.
LightDrawServices* GLightDrawServices();
LightDrawServices* SetLightDrawServices(LightDrawServices* services);

// Black (0, 0, 0, 1) and white (1, 1, 1, 1).
extern const Color kLightBlack;
extern const Color kLightWhite;

// 0.299 r + 0.587 g + 0.114 b.
inline float Luminance(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class Light : public RemoveLLinks {
public:
  Light() = default;
  ~Light() override = default;
  Light(const Light&) = delete;
  Light& operator=(const Light&) = delete;

  // How strongly the light lights a surface at a world position with an outward normal.
  virtual float GetIntensity(const Vector3& position, const Vector3& normal) const { return 0.0f; }
  // Prepared copies of position and direction in the space of transform.
  virtual void Prepare(const Matrix4P& transform) = 0;
  virtual void PrepareMaterial(const MaterialLighting& material, const Color& factor) = 0;
  virtual void GetPreparedColor(Color& result, const Vector3& position, const Vector3& direction) const = 0;
  virtual void GetColor(Color& result, const Vector3& position, const Vector3& direction) const = 0;
  virtual float GetBrightnessFor(const Color& weight) const = 0;
  virtual float GetBrightness() const = 0;
  virtual float GetSortWeight() const { return GetBrightness(); }
  virtual void GetDiffuse(Color& result) const = 0;
  virtual void DrawFlare(uint32_t clipMask, uint8_t skip) = 0;
  // Whether the light is bright enough for a view at that camera position.
  virtual bool IsSignificantFor(const Vector3& cameraPosition) const;
  virtual void GetDescription(LightDescription& result, const Color& factor) const = 0;
  virtual bool IsOutsideCone(const Vector3& centre, float radius) const = 0;

  bool IsOn() const { return on_; }
  void SetOn(bool on) { on_ = on; }
  const Matrix4P& GetFrame() const { return frame_; }
  void SetFrame(const Matrix4P& frame) { frame_ = frame; }
  const Vector3& GetPosition() const { return frame_.Position(); }
  void SetPosition(const Vector3& position) { frame_.SetPosition(position); }
  const Vector3& GetDirection() const { return frame_.Direction(); }
  // Sets the direction column (the beam) as given.
  void SetDirection(const Vector3& direction);

protected:
  bool on_ = true;
  Matrix4P frame_ = Matrix4P(M3Identity, VZero);
};

class LightPositioned : public Light {
public:
  void Prepare(const Matrix4P& transform) override;
  const Vector3& PreparedPosition() const { return preparedPosition_; }
  const Vector3& PreparedDirection() const { return preparedDirection_; }

protected:
  Vector3 preparedPosition_;
  Vector3 preparedDirection_;
};

class LightPositionedColored : public LightPositioned {
public:
  LightPositionedColored() = default;
  LightPositionedColored(const Color& diffuse, const Color& ambient) : diffuse_(diffuse), ambient_(ambient) {}

  void PrepareMaterial(const MaterialLighting& material, const Color& factor) override;
  void GetDiffuse(Color& result) const override { result = diffuse_; }
  float GetBrightnessFor(const Color& weight) const override;
  float GetBrightness() const override;

  // The raw colours.
  using Light::GetColor;
  const Color& GetColor() const { return diffuse_; }
  const Color& GetAmbient() const { return ambient_; }
  void SetDiffuse(const Color& diffuse) { diffuse_ = diffuse; }
  void SetAmbient(const Color& ambient) { ambient_ = ambient; }
  void SetColors(const Color& diffuse, const Color& ambient) {
    diffuse_ = diffuse;
    ambient_ = ambient;
  }
  const Color& PreparedAmbient() const { return preparedAmbient_; }
  const Color& PreparedDiffuse() const { return preparedDiffuse_; }
  float GetRange() const { return range_; }

protected:
  // Shared by the point and the reflector formulas: the range R (brightness x 50).
  float range_ = 0.0f;
  Color preparedAmbient_;
  Color preparedDiffuse_;
  Color diffuse_{1.0f, 1.0f, 1.0f, 1.0f};
  Color ambient_{1.0f, 1.0f, 1.0f, 1.0f};
};

class LightPoint : public LightPositionedColored {
public:
  // White colours; the creator sets the brightness before use.
  LightPoint() = default;
  // Brightness 1 (range 50).
  LightPoint(const Color& diffuse, const Color& ambient) : LightPositionedColored(diffuse, ambient) { range_ = 50.0f; }

  using LightPositionedColored::GetColor;
  float GetIntensity(const Vector3& position, const Vector3& normal) const override;
  void GetPreparedColor(Color& result, const Vector3& position, const Vector3& direction) const override;
  void GetColor(Color& result, const Vector3& position, const Vector3& direction) const override;
  float GetSortWeight() const override { return 5.0f * GetBrightness(); }
  void DrawFlare(uint32_t clipMask, uint8_t skip) override {}
  void GetDescription(LightDescription& result, const Color& factor) const override;
  bool IsOutsideCone(const Vector3& centre, float radius) const override { return false; }

  void SetBrightness(float value) { range_ = value * 50.0f; }
};

class LightPointVisible : public LightPoint {
public:
  // The glow object is made through the light services (the landscape's light-halo shape).
  LightPointVisible(Ref<RefCount> flareShape, const Color& diffuse, const Color& ambient, float flareSize);

  void DrawFlare(uint32_t clipMask, uint8_t skip) override;

  RefCount* GetFlareShape() const { return flareShape_.GetRef(); }
  RefCount* GetGlowObject() const { return glowObject_.GetRef(); }
  float GetFlareSize() const { return flareSize_; }
  bool UsesGlowObject() const { return glowObjectFlag_; }
  void SetUsesGlowObject(bool on) { glowObjectFlag_ = on; }

protected:
  Ref<RefCount> flareShape_;
  float flareSize_ = 1.0f;
  bool glowObjectFlag_ = false;
  Ref<RefCount> glowObject_;
};

// Is the light visible enough for flares (night), with services in place?
bool LightFlaresVisible();
