// Every vehicle kind shows the flag its crew carries: its step puts the flag entity on the
// model's flag proxy once the vehicle has moved, and drops it when no one carries a flag.

#include <gtest/gtest.h>

#include <functional>

#include "core/math/time_values.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "entity/proxy_list.hpp"
#include "model/lod_shape.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/airplane/airplane.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// The proxies of the test model are flags of this type.
EntityType* gVehicleFlagType = nullptr;
Object* MakeVehicleFlagProxy(const char*, const char*) {
  return gVehicleFlagType ? gVehicleFlagType->CreateEntity(0) : nullptr;
}

// A crew member who carries the flag the test gives him.
class FlagBearer : public Person {
public:
  Texture* GetFlagTexture() const override { return texture.GetRef(); }
  Ref<Texture> texture;
};

// No ground anywhere: the vehicles fly or fall freely.
class NoGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>&, Object*, const ObjectVisualState&, float, float, int,
                    bool) const override {
    return 0;
  }
  void ObjectCollision(AutoArray<CollisionContact>&, Object*, const ObjectVisualState&, bool,
                       bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
  }
};

class VehicleFlags : public ::testing::Test {
protected:
  void SetUp() override {
    previousMaker_ = SetProxyObjectMaker(MakeVehicleFlagProxy);
    previousSurface_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    now = Time(1000);
    flagType_ = new FlagType("VehicleFlag");
    flagType_->SetSimulationName("flag");
    gVehicleFlagType = flagType_;
  }
  void TearDown() override {
    for (const Ref<EntityType>& type : types_) {
      if (type->GetShape() && type->GetShape()->HasLoadHandler(type.GetRef())) type->GetShape()->RemoveLoadHandler(type.GetRef());
    }
    gVehicleFlagType = nullptr;
    SetProxyObjectMaker(previousMaker_);
    SetLandscapeSurface(previousSurface_);
    now = savedNow_;
  }
  // A body of 1 t whose visual level holds a "flag" proxy 3 m up.
  Ref<LODShape> FlagModel() {
    Ref<Shape> visual = landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}});
    Ref<ProxyObject> proxy = new ProxyObject("flag");
    proxy->transform = Matrix4P(M3Identity, Vector3(0, 3, 0));
    proxy->UpdateInverse();
    visual->Proxies().Add(proxy);
    Ref<LODShape> model = landscape_test::ModelOf(
        "flagged.t3d", {{visual, 1.0f}, {landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = model->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1000.0f / static_cast<float>(n));
    model->SetMassPoints(masses);
    model->CalculateMass();
    return model;
  }
  // The type bound to the flag model.
  template <class T>
  Ref<T> Bound(T* type) {
    Ref<T> ref(type);
    ref->SetViewerShape(FlagModel());
    types_.Add(Ref<EntityType>(ref.GetRef()));
    return ref;
  }

  NoGround ground_;
  ProxyObjectMaker previousMaker_ = nullptr;
  const LandscapeSurface* previousSurface_ = nullptr;
  Time savedNow_;
  Ref<FlagType> flagType_;
  RefArray<EntityType> types_;
  // The flag type reads a cloth class the test's configuration has none of.
  test_support::RecordingFrameFunctions log_;
};

TEST_F(VehicleFlags, EveryKindsStepShowsTheFlagItsDriverCarries) {
  struct Kind {
    const char* name;
    std::function<Ref<Transport>()> make;
  };
  const Kind kinds[] = {
      {"car", [&] { return Ref<Transport>(new Car(Bound(new CarType("FlagCar")).GetRef(), 0, 0)); }},
      {"helicopter", [&] { return Ref<Transport>(new HelicopterAuto(Bound(new HelicopterType("FlagHeli")).GetRef(), nullptr, 1)); }},
      {"aeroplane", [&] { return Ref<Transport>(new AirplaneAuto(Bound(new AirplaneType("FlagPlane")).GetRef(), nullptr, 1)); }},
      {"parachute", [&] { return Ref<Transport>(new ParachuteAuto(Bound(new ParachuteType("FlagChute")).GetRef(), 0)); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Ref<Transport> vehicle = kind.make();
    ASSERT_EQ(vehicle->GetEntityType()->ProxyCount(0), 1);
    vehicle->SetPosition(Vector3(10, 200, 0));
    Ref<FlagBearer> driver(new FlagBearer);
    driver->texture = LoadTextureByName("flag_blue.paa");
    vehicle->SetDriver(driver.GetRef());
    now = now + 0.05f;
    vehicle->Simulate(0.05f, 0);
    Ref<Entity> flag = vehicle->GetFlagEntity();
    ASSERT_TRUE(flag.NotNull());
    EXPECT_STREQ(flag->GetClassToken().name, "Flag");
    EXPECT_NEAR(flag->Position().y, vehicle->GetRenderTransform().Position().y + 3.0f, 1e-3f);
    // No one carries a flag any more: the flag goes at the next step.
    driver->texture = nullptr;
    now = now + 0.05f;
    vehicle->Simulate(0.05f, 0);
    EXPECT_EQ(vehicle->GetFlagEntity(), nullptr);
    vehicle->SetDriver(nullptr);
  }
}

}  // namespace
