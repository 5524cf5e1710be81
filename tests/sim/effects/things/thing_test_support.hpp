#pragma once

// Things for the tests: types read from configuration text, bodies of a known mass and size,
// and the world's wind, installed for a fixture's lifetime.

#include <string>

#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "sim/effects/things/thing_type.hpp"

namespace thing_test {

// A ThingType loaded from the class text (the body of "class <name> { ... };" in CfgVehicles)
// and drawn with the model. Release it before the main configuration is cleared.
inline Ref<ThingType> LoadType(const char* name, const std::string& body, LODShape* shape) {
  MainConfig().Clear();
  const std::string text = std::string("class CfgVehicles { class ") + name + " { model = \"\"; simulation = \"thing\";\n" + body +
                           "\n}; };\n";
  EXPECT_EQ(config_test::ParseText(MainConfig(), text), 0) << text;
  const ParamEntryPtr cls = MainConfig() >> "CfgVehicles" >> name;
  Ref<ThingType> type(new ThingType(cls));
  type->Load(cls);
  if (shape) type->SetViewerShape(shape);
  return type;
}

// A body of the mass whose model is the box of half-sizes h (or, with h zero, the sphere of the
// radius), with the inertia of a solid box of that size.
inline Ref<LODShape> Body(float mass, const Vector3& h, float radius) {
  Ref<LODShape> shape(new LODShape("", mass, "", radius));
  if (h.x > 0.0f) shape->SetBox(-h, h);
  shape->SetBoundingSphere(radius);
  const float ix = mass / 3.0f * (h.y * h.y + h.z * h.z) + 1e-3f;
  const float iy = mass / 3.0f * (h.x * h.x + h.z * h.z) + 1e-3f;
  const float iz = mass / 3.0f * (h.x * h.x + h.y * h.y) + 1e-3f;
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(ix, iy, iz);
  inverse.SetDiagonal(1.0f / ix, 1.0f / iy, 1.0f / iz);
  shape->SetInertia(inertia, inverse);
  return shape;
}

// The effect objects of the factory's tables: light effects of 5 s for the armour fragments, a
// plain Thing for the cartridge.
inline const char* const kEffectClasses =
    "class CfgVehicles { class All { scope = 2; model = \"\"; };\n"
    "class FxExploArmor1 : All { simulation = \"thingeffect\"; timetolive = 5; };\n"
    "class FxExploArmor2 : FxExploArmor1 {};\n"
    "class FxExploArmor3 : FxExploArmor1 {};\n"
    "class FxExploArmor4 : FxExploArmor1 {};\n"
    "class FxCartridge : All { simulation = \"thing\"; };\n"
    "};\n";

// The wind the world reports, installed for the object's lifetime; the game clock starts at 0.
class Weather : public EntityServices {
public:
  Weather() : previous_(SetEntityServices(this)), savedNow_(now) { now = Time(0); }
  ~Weather() override {
    SetEntityServices(previous_);
    now = savedNow_;
  }
  Vector3 WindAt(const Vector3& position) const override { return wind; }
  Vector3 wind;

private:
  EntityServices* previous_;
  Time savedNow_;
};

}  // namespace thing_test
