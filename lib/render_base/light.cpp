/*
 * Computes how much light a point or cone light casts on a surface, ranks lights by brightness and
 * hands their flares to the installed draw services. GetColor works from the live frame and raw
 * colours, while GetPreparedColor reads copies that Prepare and PrepareMaterial must have filled
 * first, and again after the light, material or transform changes. Both end in the same falloff
 * and ambient-plus-diffuse formula, and the cone light adds a test against cosines cached by
 * UpdateCone. The flare code shares one global services pointer, which may be null.
 */
#include "render_base/light.hpp"

#include <cmath>

#include "core/math/math_utils.hpp"
#include "render_base/light_reflector.hpp"

// The extern declarations in the header give these constants external linkage; without them a
// namespace-scope const would be local to this source file.
const Color kLightBlack(0.0f, 0.0f, 0.0f, 1.0f);
const Color kLightWhite(1.0f, 1.0f, 1.0f, 1.0f);

namespace {

LightDrawServices* gLightServices = nullptr;

// Per-channel products.
Color Mul(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// 1 / sqrt(d2) through the fast estimate and one Newton step; d2 > 0.
float InvDistance(float d2) { return InvSqrtFast(d2); }

// The colour factor: 0.3 inside the range, R^2/d2 beyond 1.826 R.
float ColourFactor(float r2, float d2) { return std::fmin(0.3f, r2 / d2); }

// The shared colour formula: ambient + (t x inv) x diffuse when the direction points away from
// the light (t > 0), else the ambient alone; both times a.
Color LitColour(const Color& ambient, const Color& diffuse, float t, float inv, float a) {
  // With a unit direction, t x inv is the cosine of the angle of incidence. Facing the light
  // squarely at twice the range, a is 0.25 and the result is (ambient + diffuse) x 0.25.
  if (t > 0.0f) return (ambient + diffuse * (t * inv)) * a;
  return ambient * a;
}

}  // namespace

LightDrawServices* GLightDrawServices() { return gLightServices; }

LightDrawServices* SetLightDrawServices(LightDrawServices* services) {
  LightDrawServices* previous = gLightServices;
  // Only the raw pointer is kept, so whoever installs services must replace them before destroying
  // them; the returned pointer lets the caller put the earlier ones back.
  gLightServices = services;
  return previous;
}

bool LightFlaresVisible() {
  const LightDrawServices* s = gLightServices;
  return s && s->LightVisibility() >= 0.01f;
}

// ---- Light

bool Light::IsSignificantFor(const Vector3& cameraPosition) const {
  // Compares squares, so no root is needed. A white light of range 50 has brightness 2500 and
  // counts up to about 158 units from the camera.
  return GetBrightness() > 0.1f * (GetPosition() - cameraPosition).SquareSize();
}

void Light::SetDirection(const Vector3& direction) {
  Matrix3 o = frame_.Orientation();
  o.SetDirection(direction);
  frame_.SetOrientation(o);
}

void LightPositioned::Prepare(const Matrix4P& transform) {
  preparedPosition_ = transform * frame_.Position();
  // The direction takes only the rotation part, and is normalized because ConeFactor compares
  // squared cosines and needs a unit beam.
  preparedDirection_ = transform.Rotate(frame_.Direction()).Normalized();
}

void LightPositionedColored::PrepareMaterial(const MaterialLighting& m, const Color& factor) {
  // The forced diffuse share joins the ambient term, so it is lit whatever way the surface faces.
  preparedAmbient_ = Mul(factor, Mul(m.ambient, ambient_) + Mul(m.forcedDiffuse, diffuse_));
  preparedDiffuse_ = Mul(factor, Mul(m.diffuse, diffuse_));
}

float LightPositionedColored::GetBrightnessFor(const Color& w) const {
  // With a white weight this equals GetBrightness.
  return range_ * range_ * (0.299f * diffuse_.r * w.r + 0.587f * diffuse_.g * w.g + 0.114f * diffuse_.b * w.b);
}

float LightPositionedColored::GetBrightness() const { return range_ * range_ * Luminance(diffuse_); }

// ---- LightPoint

float LightPoint::GetIntensity(const Vector3& position, const Vector3& normal) const {
  const Vector3 v = position - frame_.Position();
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  if (d2 >= 100.0f * r2) return 0.0f;
  // Full strength up to the range, then inverse square: range 50 at distance 100 gives 0.25. The
  // cutoff at ten ranges drops what would be at most 0.01.
  const float f = d2 >= r2 ? r2 / d2 : 1.0f;
  // A surface facing away gives a negative value here, unlike the reflector's version, which
  // returns 0.
  return (-normal).DotProduct(v) * InvDistance(d2) * f;
}

void LightPoint::GetPreparedColor(Color& result, const Vector3& position, const Vector3& direction) const {
  const Vector3 v = position - preparedPosition_;
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  if (d2 >= 100.0f * r2) {
    result = kLightBlack;
    return;
  }
  // The direction has the opposite sense to GetIntensity's normal: a positive product with v,
  // which runs from the light to the point, means lit.
  result = LitColour(preparedAmbient_, preparedDiffuse_, direction.DotProduct(v), InvDistance(d2),
                     ColourFactor(r2, d2));
}

void LightPoint::GetColor(Color& result, const Vector3& position, const Vector3& direction) const {
  const Vector3& l = frame_.Position();
  const Vector3 v = position - l;
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  // A position of exactly zero, which is also the default frame's, gives black just like a light
  // that is off.
  if (!on_ || (l.x == 0.0f && l.y == 0.0f && l.z == 0.0f) || d2 >= 100.0f * r2) {
    result = kLightBlack;
    return;
  }
  result = LitColour(ambient_, diffuse_, direction.DotProduct(v), InvDistance(d2), ColourFactor(r2, d2));
}

void LightPoint::GetDescription(LightDescription& result, const Color& factor) const {
  result.position = frame_.Position();
  result.direction = frame_.Direction();
  result.diffuse = Mul(diffuse_, factor);
  result.ambient = Mul(ambient_, factor);
  result.kind = LightDescription::kPoint;
  result.range = range_;
  result.innerAngle = 0.0f;
  result.outerAngle = 0.0f;
  result.tanHalfAngle = 0.0f;
}

LightPointVisible::LightPointVisible(Ref<RefCount> flareShape, const Color& diffuse, const Color& ambient,
                                     float flareSize)
    : LightPoint(diffuse, ambient), flareShape_(std::move(flareShape)), flareSize_(flareSize) {
  // Services installed after construction do not supply a glow object; it stays null and
  // DrawFlare's glow branch then draws nothing.
  if (LightDrawServices* s = GLightDrawServices()) glowObject_ = s->CreateGlowObject();
}

void LightPointVisible::DrawFlare(uint32_t clipMask, uint8_t skip) {
  if (skip != 0 || !LightFlaresVisible()) return;
  // LightFlaresVisible has already ruled out null services.
  LightDrawServices& s = *GLightDrawServices();
  Color diffuse;
  GetDiffuse(diffuse);
  if (glowObjectFlag_) {
    if (!glowObject_) return;
    const float d2 = (frame_.Position() - s.CameraPosition()).SquareSize();
    // The size falls with the squared camera distance: flare size 1 at distance 20 gives 0.1.
    s.QueueGlow(glowObject_.GetRef(), frame_, diffuse, flareSize_ / d2 * 40.0f);
  } else {
    s.DrawFlareSprite(flareShape_.GetRef(), diffuse, frame_, flareSize_);
  }
}

// ---- LightReflector

LightReflector::LightReflector(const Color& diffuse, const Color& ambient, float angleDegrees, float flareSize,
                               Ref<RefCount> flareShape)
    : LightPositionedColored(diffuse, ambient),
      angle_(angleDegrees),
      flareShape_(std::move(flareShape)),
      flareSize_(flareSize) {
  range_ = 200.0f;
  UpdateCone();
}

LightReflector::LightReflector(Ref<RefCount> flareShape, const Color& diffuse, const Color& ambient,
                               float angleDegrees, const Vector3& flareOffset, bool flareVisible)
    : LightPositionedColored(diffuse, ambient),
      angle_(angleDegrees),
      flareShape_(std::move(flareShape)),
      flareSize_(1.0f),
      flareVisible_(flareVisible),
      flareOffset_(flareOffset) {
  range_ = 80.0f;
  UpdateCone();
}

void LightReflector::UpdateCone() {
  const float a = angle_ * 0.017453292f;
  // An angle of 90 degrees gives a tangent of 1, while the shading cones reach only about 30
  // degrees (outer) and 20 degrees (inner) from the axis. These values must be refreshed whenever
  // angle_ changes.
  coneTan_ = std::tan(a * 0.5f);
  outerCos_ = std::cos(a * 0.333f);
  innerCos_ = std::cos(a * 0.222f);
}

bool LightReflector::ConeFactor(const Vector3& beam, const Vector3& v, float d2, float& s) const {
  const float k = beam.DotProduct(v);
  const float k2 = k * k;
  const float outer = outerCos_ * outerCos_ * d2;
  // The sign of k must be tested before relying on its square, or points behind the light would
  // pass as inside the cone.
  if (k <= 0.0f || outer > k2) return false;
  const float inner = innerCos_ * innerCos_ * d2;
  // Both sides carry the factor d2, so no root is needed. For a 90 degree light, a point 25
  // degrees off the axis gets about 0.53.
  s = k2 > inner ? 1.0f : (k2 - outer) / (inner - outer);
  return true;
}

float LightReflector::GetIntensity(const Vector3& position, const Vector3& normal) const {
  const Vector3 v = position - frame_.Position();
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  if (d2 >= 100.0f * r2) return 0.0f;
  float s = 0.0f;
  if (!ConeFactor(frame_.Direction(), v, d2, s)) return 0.0f;
  const float h = (-normal).DotProduct(v) * InvDistance(d2);
  if (h <= 0.0f) return 0.0f;
  const float f = d2 >= r2 ? r2 / d2 : 1.0f;
  return s * f * h;
}

void LightReflector::GetPreparedColor(Color& result, const Vector3& position, const Vector3& direction) const {
  const Vector3 v = position - preparedPosition_;
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  float s = 0.0f;
  if (d2 >= 100.0f * r2 || !ConeFactor(preparedDirection_, v, d2, s)) {
    result = kLightBlack;
    return;
  }
  const float t = direction.DotProduct(v);
  const float a = ColourFactor(r2, d2);
  // The cone factor scales only the result for surfaces facing the light; the ambient-only result
  // depends on distance alone.
  result = t > 0.0f ? LitColour(preparedAmbient_, preparedDiffuse_, t, InvDistance(d2), a) * s
                    : preparedAmbient_ * a;
}

void LightReflector::GetColor(Color& result, const Vector3& position, const Vector3& direction) const {
  const Vector3& l = frame_.Position();
  const Vector3 v = position - l;
  const float d2 = v.SquareSize();
  const float r2 = range_ * range_;
  float s = 0.0f;
  if (!on_ || (l.x == 0.0f && l.y == 0.0f && l.z == 0.0f) || d2 >= 100.0f * r2 ||
      !ConeFactor(frame_.Direction(), v, d2, s)) {
    result = kLightBlack;
    return;
  }
  const float t = direction.DotProduct(v);
  const float a = ColourFactor(r2, d2);
  result = t > 0.0f ? LitColour(ambient_, diffuse_, t, InvDistance(d2), a) * s : ambient_ * a;
}

void LightReflector::DrawFlare(uint32_t clipMask, uint8_t skip) {
  if (skip != 0 || !flareVisible_ || !LightFlaresVisible()) return;
  GLightDrawServices()->DrawReflectorFlare(flareShape_.GetRef(), frame_.Position(), frame_.Direction(), diffuse_,
                                           flareOffset_);
}

void LightReflector::GetDescription(LightDescription& result, const Color& factor) const {
  result.position = frame_.Position();
  result.direction = frame_.Direction();
  result.diffuse = Mul(diffuse_, factor);
  result.ambient = Mul(ambient_, factor);
  result.kind = LightDescription::kReflector;
  result.range = range_;
  // The inner angle is 0.6 of the full angle, so 90 degrees gives about 0.942 and 1.571 radians.
  // Neither comes from the cosines used for shading.
  result.innerAngle = angle_ * 0.010471975f;
  result.outerAngle = angle_ * 0.017453292f;
  result.tanHalfAngle = coneTan_;
}

bool LightReflector::IsOutsideCone(const Vector3& centre, float radius) const {
  const Vector3& l = frame_.Position();
  const float d = (centre - l).Size();
  // A sphere that reaches within 10 units of the light is kept whatever its direction.
  if (d <= radius + 10.0f) return false;
  const Vector3 q = l + frame_.Direction() * (d - 10.0f);
  // The sphere is compared with a ball around a point on the axis. With a tangent of 1, radius 5
  // and distance 100, a sphere square to the beam lies about 134.5 from that point, beyond 105, so
  // it is outside. Range plays no part.
  return (centre - q).Size() > radius + coneTan_ * d;
}
