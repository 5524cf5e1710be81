// Point lights and reflectors: the cut-off, distance and cone factors, colours, brightness and
// significance, the renderer's description and the flares by day and night.

#include "render_base/light.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render_base/light_list.hpp"
#include "render_base/light_reflector.hpp"

namespace {

// Flare drawing seen from the scene's side.
class FlareServices : public LightDrawServices {
public:
  FlareServices() : previous_(SetLightDrawServices(this)) {}
  ~FlareServices() override { SetLightDrawServices(previous_); }
  float LightVisibility() const override { return visibility; }
  Vector3 CameraPosition() const override { return camera; }
  Ref<RefCount> CreateGlowObject() override { return Ref<RefCount>(new RefCount()); }
  void QueueGlow(RefCount* glow, const Matrix4P& frame, const Color& color, float size) override {
    glows++;
    glowSize = size;
  }
  void DrawFlareSprite(RefCount*, const Color&, const Matrix4P&, float) override { sprites++; }
  void DrawReflectorFlare(RefCount*, const Vector3&, const Vector3&, const Color&, const Vector3&) override {
    reflectorFlares++;
  }
  float visibility = 1.0f;
  Vector3 camera;
  int glows = 0, sprites = 0, reflectorFlares = 0;
  float glowSize = 0.0f;

private:
  LightDrawServices* previous_;
};

// A point light of range 10 m (brightness 0.2) at (0, 0, 0) + offset, white on black ambient.
Ref<LightPoint> PointAt(const Vector3& position) {
  Ref<LightPoint> light(new LightPoint(Color(1, 1, 1, 1), Color(0, 0, 0, 1)));
  light->SetBrightness(0.2f);
  light->SetPosition(position);
  return light;
}

TEST(Light, PointIntensityCutsOffAtTenRangesAndFallsWithTheSquare) {
  Ref<LightPoint> light = PointAt(Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(light->GetRange(), 10.0f);
  const Vector3 up(0, 1, 0), down(0, -1, 0);
  // A floor below the light, facing it: full inside the range, R^2/d2 beyond.
  EXPECT_NEAR(light->GetIntensity(Vector3(0, -5, 0), up), 1.0f, 1e-3f);
  EXPECT_NEAR(light->GetIntensity(Vector3(0, -20, 0), up), 0.25f, 1e-3f);
  EXPECT_NEAR(light->GetIntensity(Vector3(0, -99.9f, 0), up), 100.0f / (99.9f * 99.9f), 1e-4f);
  // Ten ranges away is cut off; a surface facing away gets a negative value.
  EXPECT_EQ(light->GetIntensity(Vector3(0, -100, 0), up), 0.0f);
  EXPECT_LT(light->GetIntensity(Vector3(0, -5, 0), down), 0.0f);
  // Brightness 0: range 0, nothing lit.
  light->SetBrightness(0.0f);
  EXPECT_EQ(light->GetIntensity(Vector3(0, -5, 0), up), 0.0f);
}

TEST(Light, ColourFactorIsThreeTenthsInsideTheRangeAndOffLightsAreBlack) {
  Ref<LightPoint> light = PointAt(Vector3(0, 10, 0));
  const Vector3 away(0, -1, 0);
  Color c;
  // Inside the range and out to sqrt(1/0.3) ranges the factor is 0.3.
  for (float d : {5.0f, 18.0f}) {
    light->GetColor(c, Vector3(0, 10 - d, 0), away);
    EXPECT_NEAR(c.r, 0.3f, 1e-3f) << d;
  }
  light->GetColor(c, Vector3(0, -30, 0), away);
  EXPECT_NEAR(c.r, 100.0f / 1600.0f, 1e-4f);
  // A direction towards the light gets the ambient alone (black here).
  light->GetColor(c, Vector3(0, 5, 0), Vector3(0, 1, 0));
  EXPECT_EQ(c.r, 0.0f);
  // Off, or exactly at the origin: black colour, but the intensity still answers.
  light->SetOn(false);
  light->GetColor(c, Vector3(0, 5, 0), away);
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.a, 1.0f);
  light->SetOn(true);
  Ref<LightPoint> origin = PointAt(Vector3(0, 0, 0));
  origin->GetColor(c, Vector3(0, -5, 0), away);
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_GT(origin->GetIntensity(Vector3(0, -5, 0), Vector3(0, 1, 0)), 0.9f);
}

TEST(Light, PreparedColourUsesMaterialAndTransform) {
  Ref<LightPoint> light(new LightPoint(Color(1, 0.5f, 0.25f, 1), Color(0.1f, 0.1f, 0.1f, 1)));
  light->SetPosition(Vector3(0, 10, 0));
  // Model space 100 m along x from the world.
  light->Prepare(Matrix4P(M3Identity, Vector3(100, 0, 0)));
  EXPECT_EQ(light->PreparedPosition(), Vector3(100, 10, 0));
  MaterialLighting m;
  m.ambient = Color(1, 1, 1, 1);
  m.diffuse = Color(0.5f, 1, 1, 1);
  m.forcedDiffuse = Color(0, 0, 0, 1);
  light->PrepareMaterial(m, Color(2, 2, 2, 1));
  EXPECT_FLOAT_EQ(light->PreparedDiffuse().r, 1.0f);
  EXPECT_FLOAT_EQ(light->PreparedAmbient().r, 0.2f);
  Color c;
  light->GetPreparedColor(c, Vector3(100, 5, 0), Vector3(0, -1, 0));
  EXPECT_NEAR(c.r, (0.2f + 1.0f) * 0.3f, 1e-3f);
  EXPECT_NEAR(c.g, (0.2f + 1.0f) * 0.3f, 1e-3f);
}

TEST(Light, ReflectorConeFactors) {
  Ref<LightReflector> r(new LightReflector(Color(1, 1, 1, 1), Color(0, 0, 0, 1), 90.0f, 1.0f));
  EXPECT_FLOAT_EQ(r->GetRange(), 200.0f);
  EXPECT_FLOAT_EQ(r->GetBrightnessValue(), 4.0f);
  r->SetPosition(Vector3(0, 0, 1));
  r->SetDirection(Vector3(0, 0, 1));
  const float outer = std::cos(90.0f * 0.017453292f * 0.333f);
  const float inner = std::cos(90.0f * 0.017453292f * 0.222f);
  EXPECT_FLOAT_EQ(r->GetOuterCos(), outer);
  EXPECT_FLOAT_EQ(r->GetInnerCos(), inner);
  struct Case {
    float angleDegrees;  // off the beam axis, 10 m away
    float expected;
  };
  const float a1 = std::acos(inner) * 57.29578f, a2 = std::acos(outer) * 57.29578f;
  const float mid = (a1 + a2) * 0.5f;
  const float c2 = std::cos(mid / 57.29578f) * std::cos(mid / 57.29578f);
  const float midFactor = (c2 - outer * outer) / (inner * inner - outer * outer);
  for (const Case& c : {Case{0.0f, 1.0f}, Case{a1 - 1.0f, 1.0f}, Case{mid, midFactor}, Case{a2 + 1.0f, 0.0f},
                        Case{120.0f, 0.0f}, Case{180.0f, 0.0f}}) {
    const float t = c.angleDegrees / 57.29578f;
    const Vector3 p(10 * std::sin(t), 0, 1 + 10 * std::cos(t));
    // Inside the range the distance factor is 1; the surface faces the light.
    const Vector3 n = (Vector3(0, 0, 1) - p).Normalized();
    EXPECT_NEAR(r->GetIntensity(p, n), c.expected, 2e-3f) << c.angleDegrees;
  }
  // Behind the reflector's plane nothing is lit; a surface facing away gets 0, not a negative.
  EXPECT_EQ(r->GetIntensity(Vector3(0, 0, -5), Vector3(0, 0, 1)), 0.0f);
  EXPECT_EQ(r->GetIntensity(Vector3(0, 0, 11), Vector3(0, 0, 1)), 0.0f);
}

TEST(Light, ReflectorOutsideConeAndDescription) {
  Ref<LightReflector> r(new LightReflector(Ref<RefCount>(), Color(1, 0, 0, 1), Color(0, 0, 0, 1), 60.0f,
                                           Vector3(0, 0, 0.5f), true));
  EXPECT_FLOAT_EQ(r->GetRange(), 80.0f);
  EXPECT_FLOAT_EQ(r->GetSize(), 1.0f);
  r->SetPosition(Vector3(0, 0, 0));
  r->SetDirection(Vector3(0, 0, 1));
  // Anything closer than its radius plus 10 m is never outside.
  EXPECT_FALSE(r->IsOutsideCone(Vector3(0, 0, -10.5f), 1.0f));
  EXPECT_FALSE(r->IsOutsideCone(Vector3(5, 0, 100), 1.0f));
  EXPECT_TRUE(r->IsOutsideCone(Vector3(0, 0, -100), 1.0f));
  EXPECT_TRUE(r->IsOutsideCone(Vector3(100, 0, 10), 1.0f));
  EXPECT_FALSE(PointAt(Vector3(0, 0, 0))->IsOutsideCone(Vector3(0, 0, -100), 1.0f));

  LightDescription d;
  r->GetDescription(d, Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(d.kind, LightDescription::kReflector);
  EXPECT_FLOAT_EQ(d.diffuse.r, 0.5f);
  EXPECT_FLOAT_EQ(d.innerAngle, 60.0f * 0.010471975f);
  EXPECT_FLOAT_EQ(d.outerAngle, 60.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(d.tanHalfAngle, std::tan(30.0f * 0.017453292f));
  PointAt(Vector3(1, 2, 3))->GetDescription(d, Color(1, 1, 1, 1));
  EXPECT_EQ(d.kind, LightDescription::kPoint);
  EXPECT_EQ(d.outerAngle, 0.0f);
  EXPECT_EQ(d.position, Vector3(1, 2, 3));
}

TEST(Light, BrightnessSortWeightAndSignificance) {
  Ref<LightPoint> p(new LightPoint(Color(1, 0, 0, 1), Color(0, 0, 0, 1)));
  // Range 50: 2500 x 0.299.
  EXPECT_FLOAT_EQ(p->GetBrightness(), 2500.0f * 0.299f);
  EXPECT_FLOAT_EQ(p->GetBrightnessFor(Color(0.5f, 1, 1, 1)), 2500.0f * 0.299f * 0.5f);
  EXPECT_FLOAT_EQ(p->GetSortWeight(), 5.0f * p->GetBrightness());
  Ref<LightReflector> r(new LightReflector(Color(1, 0, 0, 1), Color(0, 0, 0, 1), 90.0f, 1.0f));
  EXPECT_FLOAT_EQ(r->GetSortWeight(), r->GetBrightness());
  // Significant while brightness > 0.1 x d2.
  const float b = p->GetBrightness();
  EXPECT_TRUE(p->IsSignificantFor(Vector3(std::sqrt(b * 9.9f), 0, 0)));
  EXPECT_FALSE(p->IsSignificantFor(Vector3(std::sqrt(b * 10.1f), 0, 0)));
}

TEST(Light, FlaresAndGlowOnlyAtNight) {
  FlareServices services;
  Ref<LightPointVisible> glow(new LightPointVisible(Ref<RefCount>(), Color(1, 1, 1, 1), Color(0, 0, 0, 1), 2.0f));
  ASSERT_NE(glow->GetGlowObject(), nullptr);
  glow->SetUsesGlowObject(true);
  glow->SetPosition(Vector3(0, 0, 10));
  Ref<LightPointVisible> sprite(new LightPointVisible(Ref<RefCount>(), Color(1, 1, 1, 1), Color(0, 0, 0, 1), 1.0f));
  Ref<LightReflector> torch(new LightReflector(Ref<RefCount>(), Color(1, 1, 1, 1), Color(0, 0, 0, 1), 60.0f,
                                               Vector3(), true));
  Ref<LightReflector> lamp(new LightReflector(Color(1, 1, 1, 1), Color(0, 0, 0, 1), 150.0f, 1.0f));
  // By full day nothing is drawn.
  services.visibility = 0.009f;
  for (Light* l : {static_cast<Light*>(glow.GetRef()), static_cast<Light*>(sprite.GetRef()),
                   static_cast<Light*>(torch.GetRef()), static_cast<Light*>(lamp.GetRef())}) {
    l->DrawFlare(63, 0);
  }
  EXPECT_EQ(services.glows + services.sprites + services.reflectorFlares, 0);
  services.visibility = 1.0f;
  for (Light* l : {static_cast<Light*>(glow.GetRef()), static_cast<Light*>(sprite.GetRef()),
                   static_cast<Light*>(torch.GetRef()), static_cast<Light*>(lamp.GetRef())}) {
    l->DrawFlare(63, 0);
    l->DrawFlare(63, 1);  // skipped
  }
  EXPECT_EQ(services.glows, 1);
  EXPECT_EQ(services.sprites, 1);
  // The street lamp has no visible flare.
  EXPECT_EQ(services.reflectorFlares, 1);
  // The glow's size shrinks with the square of the camera distance.
  EXPECT_FLOAT_EQ(services.glowSize, 2.0f / 100.0f * 40.0f);
  services.camera = Vector3(0, 0, -10);
  glow->DrawFlare(63, 0);
  EXPECT_FLOAT_EQ(services.glowSize, 2.0f / 400.0f * 40.0f);
}

TEST(LightList, HoldsItsLightsCounted) {
  LightList list;
  LLink<Light> link;
  {
    Ref<LightPoint> light = PointAt(Vector3(1, 2, 3));
    link = light.GetRef();
    list.Add(light.GetRef());
  }
  ASSERT_NE(link.GetLink(), nullptr);
  EXPECT_EQ(list.Position(0), Vector3(1, 2, 3));
  list.Clear();
  EXPECT_EQ(link.GetLink(), nullptr);
}

}  // namespace
