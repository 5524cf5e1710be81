// The animation sources a vehicle type adds: unnamed sources reading values from the entity's
// visual state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../../model/animation/animation_fixture.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/shape_bank.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

TEST(VehicleAnimationSources, TransportSourcesReadSpeedDirectionAndAcceleration) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file,
                "class Truck { simulation=\"car\";"
                "  class Animations {"
                "    class wheel { type=\"translationX\"; selection=\"root\"; source=\"wheelSpeed\"; maxValue=100; };"
                "    class needle { type=\"translationY\"; selection=\"arm\"; source=\"up\"; maxValue=10; };"
                "    class compass { type=\"translationZ\"; selection=\"lid\"; source=\"heading\"; };"
                "    class other { type=\"translationZ\"; selection=\"hand\"; source=\"odd\"; };"
                "    class again { type=\"translationZ\"; selection=\"hand\"; source=\"wheelSpeed\"; };"
                "    class bare { type=\"translationZ\"; selection=\"hand\"; source=\"Speed\"; };"
                "  };"
                "  class AnimationSources { class wheelSpeed { source=\"Speed\"; }; class up { source=\"gmetery\"; };"
                "    class heading { source=\"direction\"; }; class odd { source=\"rotor\"; }; };"
                "};"),
            0);
  Ref<TransportType> type = new TransportType(file >> "Truck");
  type->Load(file >> "Truck");
  // The type's model data is built with its first shape reference; the sources are bound to a
  // model built here.
  type->AddShapeRef();
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  type->InitShapeAnimations(model);
  ASSERT_EQ(type->NAnimationSources(), 6);
  // Vehicle sources have no name: a second animation of the same class gets a source of its
  // own, and an animation naming the value itself is answered by the vehicle as well.
  EXPECT_STREQ(type->GetAnimationSource(0)->GetName().CStr(), "");
  EXPECT_STREQ(type->GetAnimationSource(1)->GetName().CStr(), "");
  EXPECT_NE(type->GetAnimationSource(4), type->GetAnimationSource(0));
  EXPECT_EQ(type->GetAnimationSource(4)->GetUserIndex(), -1);
  EXPECT_STREQ(type->GetAnimationSource(5)->GetName().CStr(), "");
  EXPECT_EQ(type->GetAnimationSource(5)->GetUserIndex(), -1);
  EXPECT_FALSE(log.AnyContains("unknown animation source Speed"));
  // A value the vehicle does not know falls back to the base: a direct source of that name.
  EXPECT_EQ(type->GetAnimationSource(3)->GetUserIndex(), 0);
  EXPECT_TRUE(log.AnyContains("unknown animation source rotor (defined in AnimationSources::odd)"));

  Ref<Transport> truck = new Transport(type.GetRef());
  EntityVisualState& state = truck->CurrentState();
  // Facing +x and driving backwards at 12 m/s, pulled up by two g.
  state.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  state.SetSpeed(Vector3(-12, 0, 0));
  state.SetAcceleration(Vector3(0, 2 * 9.80665f, 0));
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(truck, state); };
  EXPECT_NEAR(phase(0), 12.0f, 1e-4f);
  EXPECT_NEAR(phase(1), 2.0f, 1e-4f);
  EXPECT_NEAR(phase(2), 1.5707964f, 1e-5f);
  EXPECT_NEAR(phase(4), 12.0f, 1e-4f);
  EXPECT_NEAR(phase(5), 12.0f, 1e-4f);
  truck.Free();
  type->ReleaseShapeRef();
}

// Binds one animation per source value of a type and reads each source's phase.
struct BoundSources {
  ParamFile file;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();

  ~BoundSources() {
    model.Free();
    ShapeBank::Global().ReleaseAll();
  }

  // With a model path the type takes the bank's model of that path, built here in place of a
  // model file, with its first shape reference; else the sources are bound to a model built here.
  void Bind(EntityType& type, const char* typeClass, const std::vector<std::string>& sources,
            const char* modelPath = nullptr) {
    std::string text = std::string("class ") + typeClass + " {";
    if (modelPath) text += std::string(" model=\"") + modelPath + "\";";
    text += " class Animations {";
    for (size_t i = 0; i < sources.size(); i++) {
      text += " class a" + std::to_string(i) + " { type=\"translationX\"; selection=\"root\"; source=\"s" +
              std::to_string(i) + "\"; };";
    }
    text += " }; class AnimationSources {";
    for (size_t i = 0; i < sources.size(); i++) {
      text += " class s" + std::to_string(i) + " { source=\"" + sources[i] + "\"; };";
    }
    text += " }; };";
    ASSERT_EQ(config_test::ParseText(file, text), 0);
    type.Load(file >> typeClass);
    if (modelPath) {
      model = ShapeBank::Global().New(type.GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
      anim_test::FillSkinnedModel(*model);
    }
    // The caller releases the shape reference.
    type.AddShapeRef();
    if (!modelPath) type.InitShapeAnimations(model);
    ASSERT_EQ(type.NAnimationSources(), static_cast<int>(sources.size()));
  }
};

TEST(VehicleAnimationSources, AirplaneSourcesReadGearRotorControlsAndFlow) {
  test_support::RecordingFrameFunctions log;
  BoundSources bound;
  Ref<AirplaneType> type = new AirplaneType("Plane");
  bound.Bind(*type, "Plane", {"gear", "rotor", "aileronT", "aileronB", "aoa", "noseWheelTurn", "speed"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  Ref<Transport> plane = new AirplaneAuto(type.GetRef(), nullptr, 1);
  Ref<ObjectVisualState> made = type->CreateVisualState();
  auto& state = static_cast<AirplaneVisualState&>(*made);
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(plane, state); };

  state.gearsUp = 0.5f;
  state.rotorPosition = 2.5f * 6.2831855f;
  state.aileron = 0.4f;
  state.brake = 0.2f;
  state.rudder = 0.5f;
  state.SetDirectionAndUp(Vector3(0, 0, 1), Vector3(0, 1, 0));
  state.SetSpeed(Vector3(0, 3, 4));
  // A fixed gear shows no phase; a retracting one its own.
  EXPECT_EQ(phase(0), 0.0f);
  type->retractableGear = true;
  EXPECT_EQ(phase(0), 0.5f);
  EXPECT_NEAR(phase(1), 0.5f, 1e-4f);
  EXPECT_NEAR(phase(2), 0.5f, 1e-6f);
  EXPECT_NEAR(phase(3), -0.1f, 1e-6f);
  EXPECT_NEAR(phase(4), 0.05235988f - 0.6f, 1e-6f);
  EXPECT_NEAR(phase(5), 0.5f * (1 - 0.16f), 1e-6f);
  // The ailerons stop at 1.4 either way; the nose wheel is still above 25 m/s; no flow, no angle.
  state.aileron = 2.0f;
  state.brake = -2.0f;
  EXPECT_EQ(phase(2), -2.0f);
  EXPECT_EQ(phase(3), 4.0f);
  state.brake = 2.0f;
  EXPECT_EQ(phase(2), 1.4f);
  EXPECT_EQ(phase(3), -1.4f);
  state.brake = 1.0f;
  state.aileron = 0.0f;
  EXPECT_EQ(phase(2), 1.4f) << "1.5 held to 1.4";
  EXPECT_EQ(phase(3), -1.4f) << "-1.5 held to -1.4";
  state.SetSpeed(Vector3(0, 0, 26));
  EXPECT_EQ(phase(5), 0.0f);
  state.SetSpeed(Vector3(0, 0, 0));
  EXPECT_EQ(phase(4), 0.0f);
  // The transport's own sources stay.
  EXPECT_EQ(type->GetAnimationSource(6)->GetUserIndex(), -1);
  EXPECT_NEAR(phase(6), 0.0f, 1e-6f);
  plane.Free();
  type->ReleaseShapeRef();
}

// A surface whose terrain lies at 1 m and whose roadways at 3 m.
class TwoHeights : public LandscapeSurface {
public:
  float SurfaceY(float, float, float*, float*) const override { return 1.0f; }
  float RoadSurfaceY(const Vector3&, float*, float*) const override { return 3.0f; }
};

TEST(VehicleAnimationSources, RadarAltitudeAndPedals) {
  test_support::RecordingFrameFunctions log;
  const TwoHeights heights;
  const LandscapeSurface* previous = SetLandscapeSurface(&heights);
  BoundSources bound;
  Ref<MotorcycleType> type = new MotorcycleType("Bike");
  bound.Bind(*type, "Bike", {"altRadar", "pedals"}, "test\\\\bike");
  Ref<Transport> bike = new Motorcycle(type.GetRef(), 0, 1);
  ASSERT_EQ(bike->GetShape(), bound.model.GetRef());
  Ref<ObjectVisualState> made = type->CreateVisualState();
  auto& state = static_cast<MotorcycleVisualState&>(*made);
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(bike, state); };

  // The bike's model has neither land contact nor geometry: its own bottom is at y = -0.5. It
  // stands at 10 m.
  bound.model->SetBox(Vector3(-1, -0.5f, -1), Vector3(1, 1, 1));
  state.SetPosition(Vector3(0, 10, 0));
  // Slow: the roadways count; fast: the terrain alone.
  EXPECT_NEAR(phase(0), 6.5f, 1e-5f);
  state.SetSpeed(Vector3(0, 0, 50));
  EXPECT_NEAR(phase(0), 8.5f, 1e-5f);
  // Nobody drives: the wheel's phase; a driver's own pedalling otherwise.
  state.wheelPhase = 0.25f;
  EXPECT_EQ(phase(1), 0.25f);
  Ref<Person> rider = new Person;
  rider->SetPedalling(0.75f);
  bike->SetDriver(rider);
  EXPECT_EQ(phase(1), 0.75f);
  bike->SetDriver(nullptr);
  bike.Free();
  type->ReleaseShapeRef();
  SetLandscapeSurface(previous);
}

TEST(VehicleAnimationSources, CarAndTankWheelsShowTheirPhaseWithinOneTurn) {
  test_support::RecordingFrameFunctions log;
  BoundSources bound;
  Ref<TankType> type = new TankType("Tank");
  bound.Bind(*type, "Tank", {"wheelL", "wheelR", "speed"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  Ref<Transport> tank = new TankWithAI(type.GetRef(), 0, 1);
  Ref<ObjectVisualState> made = type->CreateVisualState();
  auto& state = static_cast<TankVisualState&>(*made);
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(tank, state); };
  state.wheelPhaseLeft = 2.25f;
  state.wheelPhaseRight = -0.25f;
  EXPECT_FLOAT_EQ(phase(0), 0.25f);
  EXPECT_FLOAT_EQ(phase(1), -0.25f);
  // Member-function sources of vehicles carry no name of their own.
  ASSERT_NE(type->GetAnimationSource(2), nullptr);
  EXPECT_STREQ(type->GetAnimationSource(2)->GetName().CStr(), "");
  tank.Free();
  type->ReleaseShapeRef();
}

TEST(VehicleAnimationSources, CarWheelDamperAndLauncher) {
  test_support::RecordingFrameFunctions log;
  BoundSources bound;
  Ref<CarType> type = new CarType("Car");
  bound.Bind(*type, "Car", {"WHEEL", "damper", "scudLaunch", "damper", "wheelR"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  ASSERT_EQ(type->dampers.Count(), 2);
  Ref<Transport> car = new Car(type.GetRef(), 0, 1);
  Ref<ObjectVisualState> made = type->CreateVisualState();
  auto& state = static_cast<CarVisualState&>(*made);
  const auto phase = [&](int i) { return type->GetAnimationSource(i)->GetPhase(car, state); };
  state.wheelPhase = 0.3f;
  state.wheelPhaseRight = 1.5f;
  ASSERT_EQ(state.damperPositions.Size(), 2);
  state.damperPositions[1] = 0.07f;
  EXPECT_FLOAT_EQ(phase(0), 0.3f);
  EXPECT_FLOAT_EQ(phase(1), 0.0f);
  EXPECT_FLOAT_EQ(phase(3), 0.07f);
  EXPECT_FLOAT_EQ(phase(4), 0.5f);
  const std::pair<float, float> launch[] = {{0.5f, 0}, {1.5f, 0.5f}, {2.5f, 1}, {3.5f, 1.5f}};
  for (const auto& [s, p] : launch) {
    state.scudState = s;
    EXPECT_FLOAT_EQ(phase(2), p) << s;
  }
  car.Free();
  type->ReleaseShapeRef();
}

TEST(VehicleAnimationSources, AirplaneControlSurfacesAndCabin) {
  test_support::RecordingFrameFunctions log;
  BoundSources bound;
  Ref<AirplaneType> type = new AirplaneType("Plane");
  bound.Bind(*type, "Plane", {"flap", "elevator", "rudder", "aileron", "speedBrake", "wheel", "cabin", "thrustVector"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  Ref<Transport> plane = new AirplaneAuto(type.GetRef(), nullptr, 1);
  Ref<ObjectVisualState> made = type->CreateVisualState();
  auto& state = static_cast<AirplaneVisualState&>(*made);
  state.flaps = 0.1f;
  state.elevator = 0.2f;
  state.rudder = 0.3f;
  state.aileron = 0.4f;
  state.brake = 0.5f;
  state.wheelPhase = 0.6f;
  state.cabinPos = 0.8f;
  state.thrustVector = 0.7f;
  const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 15.0f * 0.2f, 0.7f};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(type->GetAnimationSource(i)->GetPhase(plane, state), expected[i], 1e-5f) << i;
  plane.Free();
  type->ReleaseShapeRef();
}

TEST(VehicleAnimationSources, HelicopterRotorsAnyCaseAndShipPropellers) {
  test_support::RecordingFrameFunctions log;
  BoundSources heliBound;
  Ref<HelicopterType> heliType = new HelicopterType("Heli");
  heliBound.Bind(*heliType, "Heli", {"ROTORH", "rotorV", "rotorHDive", "rotorVDive", "gear", "cyclicForward", "CyclicAside"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  heliType->mainRotorSpeed = 2.0f;
  heliType->backRotorSpeed = 1.0f;  // the class gives none (read as 0)
  heliType->neutralMainRotorDive = 0.1f;
  heliType->neutralBackRotorDive = -0.2f;
  Ref<Transport> heli = new HelicopterAuto(heliType.GetRef(), nullptr, 1);
  Ref<ObjectVisualState> made = heliType->CreateVisualState();
  auto& state = static_cast<HelicopterVisualState&>(*made);
  const auto phase = [&](int i) { return heliType->GetAnimationSource(i)->GetPhase(heli, state); };
  // Two turns per radian: 1.25 turns of the main rotor show as a quarter; an exact odd whole
  // number of turns shows as a full one.
  state.rotorPosition = 1.25f / (2.0f * 0.15915494f);
  state.backRotorPosition = 3.0f / 0.15915494f;
  state.rotorDive = 0.05f;
  state.gearsUp = 0.4f;
  state.cyclicForward = 0.3f;
  state.cyclicAside = -0.6f;
  EXPECT_NEAR(phase(0), 0.25f, 1e-4f);
  EXPECT_NEAR(phase(1), 1.0f, 1e-4f);
  EXPECT_NEAR(phase(2), -0.15f, 1e-6f);
  EXPECT_NEAR(phase(3), 0.15f, 1e-6f);
  EXPECT_EQ(phase(4), 0.0f);  // a fixed gear
  heliType->retractableGear = true;
  EXPECT_EQ(phase(4), 0.4f);
  EXPECT_EQ(phase(5), 0.3f);
  EXPECT_EQ(phase(6), -0.6f);
  heli.Free();
  heliType->ReleaseShapeRef();

  BoundSources shipBound;
  Ref<ShipType> shipType = new ShipType("Boat");
  shipBound.Bind(*shipType, "Boat", {"rotor", "rotorR", "rotorL", "wheelL", "rpm"});
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  Ref<Transport> boat = new ShipWithAI(shipType.GetRef(), 0, 1);
  Ref<ObjectVisualState> shipMade = shipType->CreateVisualState();
  auto& ship = static_cast<ShipVisualState&>(*shipMade);
  ship.rotorPosition = 0.5f;
  ship.rotorPositionR = 1.5f;
  ship.rotorPositionL = 2.5f;
  ship.wheelPhaseLeft = 1.25f;
  ship.thrustL = 1.0f;
  const float expected[] = {0.5f, 1.5f, 2.5f, 0.25f, 0.5f};
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(shipType->GetAnimationSource(i)->GetPhase(boat, ship), expected[i]) << i;
  boat.Free();
  shipType->ReleaseShapeRef();
}

// Animations that name the vehicle's values themselves, without a source class: each damper
// animation gets a damper of its own, the motorcycle its stand and wheel.
TEST(VehicleAnimationSources, NamedDirectlyByTheAnimations) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file,
                "class Car { class Animations {"
                "  class a0 { type=\"translationY\"; selection=\"root\"; source=\"damper\"; };"
                "  class a1 { type=\"translationY\"; selection=\"root\"; source=\"Damper\"; };"
                "  class a2 { type=\"rotationX\"; selection=\"root\"; source=\"wheel\"; };"
                "  class a3 { type=\"rotationX\"; selection=\"root\"; source=\"wheelL\"; }; }; };"
                "class Bike { class Animations {"
                "  class a0 { type=\"rotationX\"; selection=\"root\"; source=\"support\"; };"
                "  class a1 { type=\"rotationX\"; selection=\"root\"; source=\"wheel\"; }; }; };"),
            0);
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  Ref<CarType> carType = new CarType(file >> "Car");
  carType->Load(file >> "Car");
  carType->AddShapeRef();
  carType->InitShapeAnimations(model);
  ASSERT_EQ(carType->NAnimationSources(), 4);
  EXPECT_EQ(carType->dampers.Count(), 2);
  EXPECT_NE(carType->GetAnimationSource(0), carType->GetAnimationSource(1));
  Ref<Transport> car = new Car(carType.GetRef(), 0, 1);
  Ref<ObjectVisualState> carMade = carType->CreateVisualState();
  auto& carState = static_cast<CarVisualState&>(*carMade);
  ASSERT_EQ(carState.damperPositions.Size(), 2);
  carState.damperPositions[1] = 0.04f;
  carState.wheelPhase = 0.3f;
  carState.wheelPhaseLeft = 0.6f;
  const float carExpected[] = {carType->dampers.RestPosition(), 0.04f, 0.3f, 0.6f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(carType->GetAnimationSource(i)->GetPhase(car, carState), carExpected[i]) << i;

  Ref<MotorcycleType> bikeType = new MotorcycleType(file >> "Bike");
  bikeType->Load(file >> "Bike");
  bikeType->AddShapeRef();
  bikeType->InitShapeAnimations(model);
  Ref<Transport> bike = new Motorcycle(bikeType.GetRef(), 0, 1);
  Ref<ObjectVisualState> bikeMade = bikeType->CreateVisualState();
  auto& bikeState = static_cast<MotorcycleVisualState&>(*bikeMade);
  bikeState.supportPhase = 0.9f;
  bikeState.wheelPhase = 0.2f;
  EXPECT_FLOAT_EQ(bikeType->GetAnimationSource(0)->GetPhase(bike, bikeState), 0.9f);
  EXPECT_FLOAT_EQ(bikeType->GetAnimationSource(1)->GetPhase(bike, bikeState), 0.2f);
  EXPECT_FALSE(log.AnyContains("unknown animation source"));
  car.Free();
  bike.Free();
  carType->ReleaseShapeRef();
  bikeType->ReleaseShapeRef();
  model.Free();
}

// A car model without a land-contact level: reported once, when its geometry level binds, and
// its dampers carry no land-contact point; the binding lists the car's ids.
TEST(CarTypeModel, ALandContactLevelMissingIsReportedOnce) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Car { model=\"test\\\\nolc\"; class Animations {"
                                         " class d { type=\"translationY\"; selection=\"arm\"; source=\"damper\"; }; }; };"),
            0);
  Ref<CarType> type = new CarType(file >> "Car");
  type->Load(file >> "Car");
  Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
  anim_test::FillSkinnedModel(*model);
  model->AddShape(anim_test::MakeBodyLevel(false), Resolution::kGeometry);
  model->ScanSpecialLevels();
  type->AddShapeRef();
  ASSERT_EQ(type->GetShape(), model.GetRef());
  ASSERT_LT(model->FindLandContactLevel(), 0);
  int reports = 0;
  for (const std::string& line : log.Reports()) reports += line == "Landcontact missing in Car:" + std::string(model->GetName().CStr());
  EXPECT_EQ(reports, 1) << ::testing::PrintToString(log.Reports());
  // The car's ids, once each, in order.
  std::vector<int> ids;
  for (int k = 0; k < type->ModelIds().Size(); k++) ids.push_back(type->ModelIds()[k]);
  EXPECT_EQ(ids, (std::vector<int>{14, 15, 16, 17}));
  EXPECT_EQ(type->dampers.Count(), 1);
  EXPECT_EQ(type->dampers.pointDamper.Size(), 0);
  // The geometry level is mapped through the skeleton, but a damper gets its bone from the
  // land-contact level: none carries a point.
  ASSERT_EQ(type->dampers.pointDamperOther.Size(), 4);
  for (int k = 0; k < 4; k++) EXPECT_EQ(type->dampers.pointDamperOther[k], -1) << k;
  type->ReleaseShapeRef();
  model.Free();
  ShapeBank::Global().ReleaseAll();
}

// Binds a car class over the test model; the model's first level carries proxies of these
// names.
Ref<CarType> BindCar(ParamFile& file, const char* classText, std::initializer_list<const char*> proxyNames,
                     Ref<LODShape>& model) {
  EXPECT_EQ(config_test::ParseText(file, classText), 0);
  Ref<CarType> type = new CarType(file >> "Car");
  type->Load(file >> "Car");
  model = ShapeBank::Global().New(type->GetModelPath().CStr(), ShapeBank::kShadow).GetRef();
  anim_test::FillSkinnedModel(*model);
  for (const char* name : proxyNames) model->GetLevelLocked(0)->Proxies().Add(Ref<ProxyObject>(new ProxyObject(name)));
  type->AddShapeRef();
  EXPECT_EQ(type->GetShape(), model.GetRef());
  return type;
}

std::vector<int> Listed(const AutoArray<int>& list) {
  std::vector<int> out;
  for (int k = 0; k < list.Size(); k++) out.push_back(list[k]);
  return out;
}

// A launcher car binds its missile models and sounds with the model and lists, per level, the
// proxies whose model file is exactly "scud"; all of it goes with the model.
TEST(CarTypeModel, ALauncherBindsItsMissilesSoundsAndProxies) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  Ref<LODShape> missile = ShapeBank::Global().New(NormalizeShapeName(RStringCT("test\\missile")).CStr(), ShapeBank::kShadow).GetRef();
  Ref<LODShape> burning =
      ShapeBank::Global().New(NormalizeShapeName(RStringCT("test\\missile_fire")).CStr(), ShapeBank::kShadow).GetRef();
  missile->AddShape(anim_test::MakeBodyLevel(false), 1.0f);
  burning->AddShape(anim_test::MakeBodyLevel(false), 1.0f);
  Ref<LODShape> model;
  Ref<CarType> type = BindCar(file,
                              "class Car { model=\"test\\\\launcher\"; scudModel=\"test\\missile\";"
                              " scudModelFire=\"test\\missile_fire\";"
                              " scudSound[]={\"launch\",1,1.2,800}; scudSoundElevate[]={\"raise\",0.5,1}; };",
                              {"\\proxy\\scud", "\\proxy\\Scud", "scud", "\\proxy\\scud2", "\\proxy\\scud"}, model);
  EXPECT_EQ(type->scudModel.GetRef(), missile.GetRef());
  EXPECT_EQ(type->scudFireModel.GetRef(), burning.GetRef());
  EXPECT_NE(std::string(type->scudSound.name.CStr()).find("launch"), std::string::npos);
  EXPECT_FLOAT_EQ(type->scudSound.distance, 800.0f);
  EXPECT_NE(std::string(type->scudSoundElevate.name.CStr()).find("raise"), std::string::npos);
  EXPECT_FLOAT_EQ(type->scudSoundElevate.vol, 0.5f);
  EXPECT_EQ(Listed(type->ScudProxies(0)), (std::vector<int>{0, 2, 4}));
  EXPECT_TRUE(type->ScudProxies(1).Size() == 0);
  EXPECT_TRUE(type->ScudProxies(99).Size() == 0);
  // The class holds every launcher key (it lacks others the test does not need).
  for (const auto& [severity, line] : log.Severities()) {
    EXPECT_FALSE(line.find("No entry") != std::string::npos && line.find("scud") != std::string::npos) << line;
  }
  // A level going out drops its list; the model going drops the missiles.
  type->DeinitShapeLevel(0);
  EXPECT_TRUE(type->ScudProxies(0).Size() == 0);
  type->InitShapeLevel(0);
  EXPECT_EQ(Listed(type->ScudProxies(0)), (std::vector<int>{0, 2, 4}));
  type->ReleaseShapeRef();
  EXPECT_TRUE(type->scudModel.IsNull());
  EXPECT_TRUE(type->scudFireModel.IsNull());
  EXPECT_TRUE(type->ScudProxies(0).Size() == 0);
  model.Free();
  missile.Free();
  burning.Free();
  ShapeBank::Global().ReleaseAll();
}

// An empty "scudModel" is a car without a launcher (its fire model is not loaded either); a
// class without the key is a configuration error and binds no launcher.
TEST(CarTypeModel, AnEmptyOrMissingScudModelMeansNoLauncher) {
  const struct {
    const char* text;
    bool reported;
  } cases[] = {
      {"class Car { model=\"test\\\\plain\"; scudModel=\"\"; scudModelFire=\"test\\missile_fire\"; };", false},
      {"class Car { model=\"test\\\\plain\"; };", true},
  };
  for (const auto& c : cases) {
    test_support::RecordingFrameFunctions log;
    ParamFile file;
    Ref<LODShape> model;
    Ref<CarType> type = BindCar(file, c.text, {"\\proxy\\scud"}, model);
    EXPECT_TRUE(type->scudModel.IsNull()) << c.text;
    EXPECT_TRUE(type->scudFireModel.IsNull()) << c.text;
    EXPECT_TRUE(type->scudSound.name.IsEmpty()) << c.text;
    EXPECT_EQ(ShapeBank::Global().Find(NormalizeShapeName(RStringCT("test\\missile_fire")).CStr(), ShapeBank::kShadow),
              nullptr)
        << c.text;
    int missing = 0;
    for (const auto& [severity, line] : log.Severities()) missing += line.find("No entry '") != std::string::npos &&
                                                                      line.find("scudModel'") != std::string::npos;
    EXPECT_EQ(missing, c.reported ? 1 : 0) << c.text << ::testing::PrintToString(log.Severities());
    type->ReleaseShapeRef();
    model.Free();
    ShapeBank::Global().ReleaseAll();
  }
}

}  // namespace
