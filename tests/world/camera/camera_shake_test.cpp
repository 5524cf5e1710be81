/*
 * Checks the camera shake manager by feeding it sources or requests, stepping it with Simulate and
 * comparing its sources and its transform with values worked out by hand. The manager reaches the
 * rest of the game through global pointers, a global configuration and a global switch. The
 * fixture points the two function globals at its own fakes before a test and puts everything back
 * afterwards. Tests change the fakes or the configuration first and then send the request, because
 * a request is judged by the state it finds. Random motion comes from the global generator, which
 * starts from a fixed seed.
 */
#include "world/camera/camera_shake.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "world/world_fixture.hpp"

namespace {

// The session's difficulty flags, with CameraShake on or off.
class ShakeDifficulty : public DifficultyFunctions {
public:
  // Hands out the array itself, so a test can flip flags[DTCameraShake] at any moment and the next
  // call sees the change.
  const bool* SessionMissionFlags() const override { return flags; }
  bool flags[kDifficultyFlagCount] = {};
};

// The listener stands at the origin in a vehicle of attenuation `attenuation`.
class ShakeNeighbours : public CameraShakeFunctions {
public:
  bool GetListener(Vector3& position, float& att) const override {
    // Returning false leaves both outputs unwritten, which stands for having no listener at all.
    if (!hasBrain) return false;
    position = VZero;
    att = attenuation;
    return true;
  }
  const CameraShakeAmmo* FindAmmo(const char* name) const override {
    // Compares the text, not the pointer, and returns null for any name but "Shell". The result
    // points at the member, so edits to shell affect the next request.
    return std::string(name) == "Shell" ? &shell : nullptr;
  }
  float PlayerFireFactor() const override { return fireFactor; }
  // Gives the same facts for whichever object is asked about; only null is refused.
  bool GetVehicle(const Object* object, CameraShakeVehicle& out) const override {
    if (!object) return false;
    out = vehicle;
    return true;
  }
  bool hasBrain = true;
  float attenuation = 1.0f;
  float fireFactor = 1.0f;
  CameraShakeAmmo shell;
  CameraShakeVehicle vehicle;
};

class CameraShakeTest : public world_test::WorldTest {
public:
  void SetUp() override {
    WorldTest::SetUp();
    // Tests edit these globals in place, so their values are copied here for TearDown.
    config_ = GCameraShakeConfig;
    switch_ = GCameraShakeSwitch;
    // The flags start out false, so without this line requests would add no source.
    difficulty_.flags[DTCameraShake] = true;
    previousDifficulty_ = GDifficultyFunctions;
    GDifficultyFunctions = &difficulty_;
    previousNeighbours_ = GCameraShakeFunctions;
    GCameraShakeFunctions = &neighbours_;
    neighbours_.shell.whistleDist = 50.0f;  // an explosive shell without its own shake entry
    GRandGen.SetSeed(12345);
  }
  void TearDown() override {
    // The globals point into this fixture's members, so they must be redirected before the fixture
    // is destroyed.
    GCameraShakeFunctions = previousNeighbours_;
    GDifficultyFunctions = previousDifficulty_;
    GCameraShakeConfig = config_;
    GCameraShakeSwitch = switch_;
    // The configuration is read only once, so the loaded mark has to be cleared or a later test's
    // load would be ignored.
    ResetCameraShakeConfigLoaded();
    WorldTest::TearDown();
  }
  // With the listener at the origin, x is the distance. The shell is given by name, so the request
  // has to find it through FindAmmo.
  CameraShakeRequest Explosion(float x) {
    CameraShakeRequest r;
    r.kind = kShakeExplosion;
    r.position = Vector3(x, 0, 0);
    r.ammoName = RStringCT("Shell");
    return r;
  }

  // These members are public because the case tables reach them through a CameraShakeTest
  // reference, which the classes generated by TEST_F could not do with protected members.
  CameraShakeManager shake_;
  ShakeDifficulty difficulty_;
  ShakeNeighbours neighbours_;

private:
  CameraShakeConfig config_;
  bool switch_ = true;
  DifficultyFunctions* previousDifficulty_ = nullptr;
  CameraShakeFunctions* previousNeighbours_ = nullptr;
};

TEST_F(CameraShakeTest, PowerFadesWithTheSquareOfTheElapsedShare) {
  // The arguments are kind, power, duration, frequency and the object that causes the shake.
  shake_.AddSource(kShakeExplosion, 12.0f, 1.0f, 20.0f, nullptr);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  EXPECT_FLOAT_EQ(shake_.Sources()[0].currentPower, 12.0f);
  shake_.Simulate(0.5f);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  // Half of the duration has passed: 12 x (1 - 0.5^2) = 9.
  EXPECT_FLOAT_EQ(shake_.Sources()[0].currentPower, 9.0f);
  EXPECT_EQ(shake_.Strongest(), 0);
  // The elapsed time reaches the duration of 1 s, which removes the source. With none left the
  // strongest index is -1 and the transform is exactly the identity.
  shake_.Simulate(0.5f);
  EXPECT_TRUE(shake_.Sources().empty());
  EXPECT_EQ(shake_.Strongest(), -1);
  EXPECT_EQ(shake_.ShakeTransform(), M4Identity);
  // A passing vehicle keeps its power to the end.
  CameraShakeSource vehicle;
  vehicle.kind = kShakePassingVehicle;
  vehicle.power = 2.0f;
  vehicle.duration = 1.0f;
  vehicle.elapsed = 0.9f;
  // The fading rule would leave 2 x (1 - 0.9^2) = 0.38 here.
  EXPECT_EQ(vehicle.ComputeCurrentPower(), 2.0f);
  vehicle.duration = 0.0f;
  // A zero duration gives no power, even for the kind that does not fade.
  EXPECT_EQ(vehicle.ComputeCurrentPower(), 0.0f);
}

TEST_F(CameraShakeTest, StrongestSourceIsTheOneWithTheLargestCurrentPower) {
  shake_.AddSource(kShakeExplosion, 4.0f, 10.0f, 20.0f, nullptr);   // fades slowly
  shake_.AddSource(kShakeWeaponFire, 10.0f, 1.0f, 20.0f, nullptr);  // strong but short
  shake_.Simulate(0.1f);
  // Strongest is an index into Sources. After 0.1 s the powers are 4 x 0.9999 and 10 x 0.99 = 9.9.
  EXPECT_EQ(shake_.Strongest(), 1);
  // At 0.8 s the short one has 10 x 0.36 = 3.6 left against 4 x 0.9936.
  shake_.Simulate(0.7f);
  EXPECT_EQ(shake_.Strongest(), 0);
  // At 1.1 s the short source has expired, and the slow one keeps index 0.
  shake_.Simulate(0.3f);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  EXPECT_EQ(shake_.Strongest(), 0);
}

TEST_F(CameraShakeTest, PassingVehicleRequestsRestartOneSource) {
  Ref<world_test::TestEntity> tank = Make(7);
  shake_.AddSource(kShakePassingVehicle, 1.0f, 1.0f, 20.0f, tank);
  shake_.Simulate(0.5f);
  // Same kind and same object, so the existing source is overwritten and its time starts again
  // from 0 instead of 0.5. Otherwise a vehicle that keeps sending requests would pile up sources.
  shake_.AddSource(kShakePassingVehicle, 3.0f, 2.0f, 10.0f, tank);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  EXPECT_EQ(shake_.Sources()[0].power, 3.0f);
  EXPECT_EQ(shake_.Sources()[0].elapsed, 0.0f);
  // Other kinds always add.
  shake_.AddSource(kShakeExplosion, 3.0f, 2.0f, 10.0f, tank);
  shake_.AddSource(kShakeExplosion, 3.0f, 2.0f, 10.0f, tank);
  EXPECT_EQ(shake_.Sources().size(), 3u);
}

// The expected values follow one factor, (1 - distance/120)^2 but at least 0.05: power is 12 times
// the factor and duration is 1 s times it. Beyond 120 nothing is added, so the lower limit does
// not stretch the range.
TEST_F(CameraShakeTest, ExplosionPowerAndDurationFallWithDistance) {
  struct Case {
    float distance;
    bool added;
    float power, duration;
  } cases[] = {
      {0, true, 12, 1},
      {60, true, 3, 0.25f},  // (1 - 60/120)^2 = 0.25
      {119, true, 0.6f, 0.05f},  // the factor is held at 0.05
      {120.5f, false, 0, 0},
  };
  for (const Case& c : cases) {
    shake_.Reset();
    shake_.Request(Explosion(c.distance));
    ASSERT_EQ(shake_.Sources().size(), c.added ? 1u : 0u) << c.distance;
    if (!c.added) continue;
    EXPECT_NEAR(shake_.Sources()[0].power, c.power, 1e-4f) << c.distance;
    EXPECT_NEAR(shake_.Sources()[0].duration, c.duration, 1e-5f) << c.distance;
    EXPECT_EQ(shake_.Sources()[0].frequency, 20.0f);
  }
  // The vehicle's attenuation scales both.
  neighbours_.attenuation = 0.2f;
  shake_.Reset();
  shake_.Request(Explosion(60));
  ASSERT_EQ(shake_.Sources().size(), 1u);
  // The distance factor 0.25 times 0.2 is 0.05, and 12 x 0.05 = 0.6.
  EXPECT_NEAR(shake_.Sources()[0].power, 0.6f, 1e-5f);
  EXPECT_NEAR(shake_.Sources()[0].duration, 0.05f, 1e-6f);
}

// Each case spoils one condition of an explosion at distance 10, which would otherwise add a
// source.
TEST_F(CameraShakeTest, RequestsThatAddNothing) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so the fixture is passed in
    // as an argument.
    void (*prepare)(CameraShakeTest&, CameraShakeRequest&);
  } cases[] = {
      {"no acting brain", [](CameraShakeTest& t, CameraShakeRequest&) { t.neighbours_.hasBrain = false; }},
      {"unknown ammunition", [](CameraShakeTest&, CameraShakeRequest& r) { r.ammoName = RStringCT("Nothing"); }},
      {"shell that whistles on fire", [](CameraShakeTest& t, CameraShakeRequest&) { t.neighbours_.shell.whistleOnFire = 1; }},
      {"no whistle distance", [](CameraShakeTest& t, CameraShakeRequest&) { t.neighbours_.shell.whistleDist = 0; }},
      {"defaults off", [](CameraShakeTest&, CameraShakeRequest&) { GCameraShakeConfig.useDefaultValues = false; }},
      {"own entry too weak",
       [](CameraShakeTest& t, CameraShakeRequest&) {
         // A defined entry takes the place of the defaults, so the tiny power counts although the
         // defaults are still on.
         t.neighbours_.shell.shake[kShakeExplosion] = CameraShakeParams{true, 0.00005f, 1, 20, 100, 0};
       }},
      {"switch off", [](CameraShakeTest&, CameraShakeRequest&) { GCameraShakeSwitch = false; }},
      {"difficulty off", [](CameraShakeTest& t, CameraShakeRequest&) { t.difficulty_.flags[DTCameraShake] = false; }},
  };
  for (const Case& c : cases) {
    const CameraShakeAmmo shell = neighbours_.shell;
    CameraShakeRequest r = Explosion(10);
    c.prepare(*this, r);
    shake_.Reset();
    shake_.Request(r);
    EXPECT_TRUE(shake_.Sources().empty()) << c.what;
    // Undoes whatever the case changed, so that the next one differs from the working request in a
    // single condition.
    neighbours_.shell = shell;
    neighbours_.hasBrain = true;
    GCameraShakeConfig.useDefaultValues = true;
    GCameraShakeSwitch = true;
    difficulty_.flags[DTCameraShake] = true;
  }
}

TEST_F(CameraShakeTest, OwnFireScalesByCaliberAndIgnoresDistance) {
  neighbours_.shell.simulation = RStringCT("shotBullet");
  neighbours_.shell.caliber = 2.0f;  // 2 x 0.2 = 0.4
  neighbours_.fireFactor = 0.5f;
  CameraShakeRequest r;
  r.kind = kShakePlayerFire;
  // Far beyond the 120 at which an explosion stops adding a source.
  r.position = Vector3(5000, 0, 0);
  r.ammo = &neighbours_.shell;
  shake_.Request(r);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  // Caliber factor 0.4 and fire factor 0.5 scale both values: the power is 2.4 and the duration
  // 0.2.
  EXPECT_NEAR(shake_.Sources()[0].power, 12.0f * 0.4f * 0.5f, 1e-5f);
  EXPECT_NEAR(shake_.Sources()[0].duration, 0.4f * 0.5f, 1e-6f);
  // A hit uses its own caliber coefficient (2 x 0.5, limited to 1) and no move factor.
  shake_.Reset();
  // The request is reused with its position 5000 away, so this shows that a hit ignores distance
  // too.
  r.kind = kShakePlayerHit;
  shake_.Request(r);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  EXPECT_NEAR(shake_.Sources()[0].power, 12.0f, 1e-5f);
  // Only bullets and spread shots shake by default.
  shake_.Reset();
  neighbours_.shell.simulation = RStringCT("shotMissile");
  shake_.Request(r);
  EXPECT_TRUE(shake_.Sources().empty());
}

TEST_F(CameraShakeTest, PassingVehiclePowerGrowsWithSpeed) {
  Ref<world_test::TestEntity> truck = Make(9);
  neighbours_.vehicle.transport = true;
  neighbours_.vehicle.mass = 20000.0f;
  neighbours_.vehicle.maxSpeedKmh = 72.0f;  // 20 m/s
  neighbours_.vehicle.velocity = Vector3(10, 0, 0);
  CameraShakeRequest r;
  r.kind = kShakePassingVehicle;
  r.object = truck.GetRef();
  // At the listener, so distance takes nothing off the expected power.
  r.position = VZero;
  shake_.Request(r);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  // 0.05 x 12 = 0.6, times 1 - (1 - 10/20)^2 = 0.75; the duration is the update time.
  EXPECT_NEAR(shake_.Sources()[0].power, 0.45f, 1e-5f);
  EXPECT_FLOAT_EQ(shake_.Sources()[0].duration, 1.0f);
  // Too light for the defaults.
  shake_.Reset();
  neighbours_.vehicle.mass = 5000.0f;
  shake_.Request(r);
  EXPECT_TRUE(shake_.Sources().empty());
}

// The shipped neighbours know crewed vehicles: a transport's engine request (kind 4) shakes by
// its type's "CamShake" at its speed, and nothing else counts as a vehicle.
TEST_F(CameraShakeTest, TheShippedNeighboursAnswerForACrewedVehicle) {
  // Overrides the listener alone, so that GetVehicle runs the base class implementation under test
  // instead of the fixture's fake.
  class ListenerOnly : public CameraShakeFunctions {
  public:
    bool GetListener(Vector3& position, float& att) const override {
      position = VZero;
      att = 1.0f;
      return true;
    }
  } shipped;
  // Points at a local of this test; TearDown replaces the pointer once the body has ended.
  GCameraShakeFunctions = &shipped;
  Ref<TransportType> type(new TransportType("tank"));
  // In km/h, like maxSpeedKmh in the facts: 72 is 20 m/s, so the speed of 10 set below is half of
  // the maximum.
  type->maxSpeed = 72.0f;
  type->camShake.present = true;
  type->camShake.power = 2.0f;
  type->camShake.frequency = 15.0f;
  type->camShake.distance = 100.0f;
  type->camShake.minSpeed = 0.0f;
  Ref<Transport> tank(new Transport(type.GetRef()));
  tank->SetSpeed(Vector3(0, 0, 10));
  CameraShakeVehicle facts;
  ASSERT_TRUE(shipped.GetVehicle(tank.GetRef(), facts));
  EXPECT_TRUE(facts.transport);
  EXPECT_TRUE(facts.shake.defined);
  EXPECT_FLOAT_EQ(facts.maxSpeedKmh, 72.0f);
  EXPECT_FLOAT_EQ(facts.velocity.z, 10.0f);
  EXPECT_FLOAT_EQ(facts.shake.frequency, 15.0f);
  Ref<world_test::TestEntity> crate = Make(9);
  EXPECT_FALSE(shipped.GetVehicle(crate.GetRef(), facts));
  EXPECT_FALSE(shipped.GetVehicle(nullptr, facts));

  CameraShakeRequest r;
  r.kind = kShakePassingVehicle;
  r.object = tank.GetRef();
  r.position = VZero;
  shake_.Request(r);
  ASSERT_EQ(shake_.Sources().size(), 1u);
  // 2 x (1 - (1 - 10/20)^2) = 1.5.
  EXPECT_NEAR(shake_.Sources()[0].power, 1.5f, 1e-5f);
  shake_.Reset();
  r.object = crate.GetRef();
  shake_.Request(r);
  EXPECT_TRUE(shake_.Sources().empty());
}

TEST_F(CameraShakeTest, ShakeTransformIsASmallRandomMotionThatApplyMultipliesIn) {
  GCameraShakeConfig.performLERP = false;
  shake_.AddSource(kShakeExplosion, 12.0f, 1.0f, 20.0f, nullptr);
  shake_.Simulate(0.01f);
  const Matrix4P shake = shake_.ShakeTransform();
  EXPECT_NE(shake, M4Identity);
  // Offsets within +-L/2 with L = 0.005 x current power; the rotation stays a rotation.
  const float half = 0.005f * shake_.Sources()[0].currentPower * 0.5f;
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(shake.Position()[i]), half);
  EXPECT_NEAR(shake.Orientation().Determinant(), 1.0f, 1e-5f);
  EXPECT_NEAR(shake.Direction().z, 1.0f, 0.01f);
  // Without performLERP the transform is the next state.
  EXPECT_EQ(shake.Position(), shake_.NextState().offset);
  // A frequency of 20 gives a period of 1/20 = 0.05 s, of which the step used 0.01.
  EXPECT_FLOAT_EQ(shake_.TimeToNextState(), 0.05f - 0.01f);

  Matrix4P view(M3Identity, Vector3(1, 2, 3));
  shake_.Apply(view);
  // The shake is the right-hand factor, so it acts in the camera's own frame. With the factors
  // swapped, the shake's rotation would also turn the view's position about the origin.
  EXPECT_EQ(view, Matrix4P(M3Identity, Vector3(1, 2, 3)) * shake);
  // With the difficulty option off Apply leaves the transform alone.
  difficulty_.flags[DTCameraShake] = false;
  Matrix4P untouched(M3Identity, Vector3(1, 2, 3));
  shake_.Apply(untouched);
  EXPECT_EQ(untouched, Matrix4P(M3Identity, Vector3(1, 2, 3)));
  difficulty_.flags[DTCameraShake] = true;
  // The same seed draws the same states.
  CameraShakeManager again;
  // Seeding comes before the first step, and the calls repeat those made on shake_, since a
  // different sequence of draws would give other states.
  GRandGen.SetSeed(12345);
  again.AddSource(kShakeExplosion, 12.0f, 1.0f, 20.0f, nullptr);
  again.Simulate(0.01f);
  EXPECT_EQ(again.ShakeTransform(), shake);
  shake_.Reset();
  EXPECT_EQ(shake_.Strongest(), -1);
  EXPECT_EQ(shake_.ShakeTransform(), M4Identity);
  EXPECT_EQ(shake_.NextState().rotation[3], 1.0f);
}

TEST_F(CameraShakeTest, LerpEasesFromThePreviousToTheNextState) {
  shake_.AddSource(kShakeExplosion, 12.0f, 10.0f, 10.0f, nullptr);  // a period of 0.1 s
  shake_.Simulate(0.05f);  // draws the first state; eased share at (0.1 - 0.05) / 0.1 = 0.5
  const Vector3 next = shake_.NextState().offset;
  // The previous state starts without motion, so the blended offset is just the next offset times
  // the eased share.
  EXPECT_EQ(shake_.PreviousState().offset, VZero);
  // s = 0.5 gives s' = 1 - (cos(pi/2) + 1)/2 = 0.5.
  EXPECT_NEAR(shake_.ShakeTransform().Position().x, next.x * 0.5f, 1e-6f);
  EXPECT_NEAR(shake_.ShakeTransform().Position().z, next.z * 0.5f, 1e-6f);
  shake_.Simulate(0.05f);  // end of the period: s' = 1
  // The time left is now zero, but the transform still arrives at the offset saved above, so no
  // new state has replaced it within this step.
  EXPECT_NEAR(shake_.ShakeTransform().Position().y, next.y, 1e-6f);
}

TEST_F(CameraShakeTest, ConfigurationIsReadOnce) {
  ParamFile file;
  const std::string text = "class CfgCameraShake { defaultPower = 6; performLERP = 0; };";
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  ASSERT_EQ(file.ParseStream(in), 0);
  LoadCameraShakeConfig(file);
  EXPECT_EQ(GCameraShakeConfig.defaultPower, 6.0f);
  EXPECT_FALSE(GCameraShakeConfig.performLERP);
  EXPECT_EQ(GCameraShakeConfig.defaultMaxDistance, 120.0f);  // missing keys keep their values
  // Differs from the 6 in the file, so a second reading would show.
  GCameraShakeConfig.defaultPower = 12.0f;
  LoadCameraShakeConfig(file);
  EXPECT_EQ(GCameraShakeConfig.defaultPower, 12.0f);
}

}  // namespace
