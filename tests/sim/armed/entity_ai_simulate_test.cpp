// The armed entity's per-frame step: marker lights built and merged down to four, their
// blinking, the position lock, the smoothed control value and the ring of past positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>
#include <string>

#include "core/math/time_values.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The simulation clock, set by a test and restored after it.
class ClockScope {
public:
  ClockScope() : saved_(now) {}
  ~ClockScope() { now = saved_; }
  void Set(float seconds) { now = Time(static_cast<int32_t>(std::lrint(seconds * 1000.0f))); }

private:
  Time saved_;
};

// An entity that flies: airborne at a given height above the surface.
class Flyer : public EntityAIFull {
public:
  Flyer(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  bool IsAirborne() const override { return true; }
  float HeightAboveSurface() const override { return height; }
  float height = 0.0f;
};

Ref<LODShape> Model(float radius) {
  Ref<LODShape> model = new LODShape;
  model->SetBoundingSphere(radius);
  return model;
}

MarkerLight Marker(float x, float brightness = 1.0f, int blinking = 0, bool nvg = false,
                   const Color& color = Color(1, 1, 1, 1)) {
  MarkerLight m;
  m.position = Vector3(x, 1.0f, 0.0f);
  m.brightness = brightness;
  m.blinking = blinking;
  m.nvgMarker = nvg;
  m.color = color;
  m.ambient = Color(0, 0, 0, 1);
  return m;
}

class ArmedStep : public ::testing::Test {
protected:
  ArmedStep() : type_(new EntityAIType("TestTruck")), model_(Model(2.0f)) {}
  Ref<EntityAIFull> Make() { return Ref<EntityAIFull>(new EntityAIFull(type_, model_)); }
  // The marker lights' model x positions, ascending, each with its brightness when not 1.
  static std::string Positions(const EntityAI& e) {
    std::vector<std::pair<float, float>> lights;
    for (int l = 0; l < EntityAI::kMarkerLists; l++) {
      for (int i = 0; i < e.MarkerLights(l).Size(); i++) {
        lights.emplace_back(e.MarkerLights(l)[i]->GetAttachedPosition().x, e.MarkerLights(l)[i]->GetRange() / 50.0f);
      }
    }
    std::sort(lights.begin(), lights.end());
    std::string out;
    for (const auto& [x, b] : lights) {
      char text[48];
      if (std::fabs(b - 1.0f) < 1e-5f) {
        std::snprintf(text, sizeof(text), "%s%g", out.empty() ? "" : " ", x);
      } else {
        std::snprintf(text, sizeof(text), "%s%g:%.4f", out.empty() ? "" : " ", x, b);
      }
      out += text;
    }
    return out;
  }
  Ref<EntityAIType> type_;
  Ref<LODShape> model_;
  ClockScope clock_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(ArmedStep, SevenMarkerLightsMergeToFourFirstPairWinningTies) {
  // Pairs at distance 1 tie; the first pair found merges first, weighted by brightness squared.
  for (float x : {0.0f, 1.0f, 2.0f, 10.0f, 11.0f, 30.0f, 31.0f}) type_->_markerLights.Add(Marker(x, x == 0.0f ? 2.0f : 1.0f));
  Ref<EntityAIFull> e = Make();
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  EXPECT_EQ(e->MarkerLightCount(), 4);
  // Brightness sqrt(w i + w j): sqrt(4 + 1) and sqrt(2).
  EXPECT_EQ(Positions(*e), "0.2:2.2361 2 10.5:1.4142 30.5:1.4142");
  // Switching the pilot light off drops them at the next step; on again builds them anew.
  e->SetPilotLight(false);
  e->Simulate(0.01f, 0);
  EXPECT_EQ(e->MarkerLightCount(), 0);
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  EXPECT_EQ(e->MarkerLightCount(), 4);
}

TEST_F(ArmedStep, MergeCostUsesTheSignedLuminanceAndKeepsKindsApart) {
  // {A white, B black} and {C black, D white} lie 1 m apart: the signed difference makes C-D the
  // cheaper pair (an absolute one would tie and merge A-B first).
  const Color black(0, 0, 0, 1);
  type_->_markerLights.Add(Marker(0.0f));
  type_->_markerLights.Add(Marker(1.0f, 1.0f, 0, false, black));
  type_->_markerLights.Add(Marker(10.0f, 1.0f, 0, false, black));
  type_->_markerLights.Add(Marker(11.0f));
  type_->_markerLights.Add(Marker(50.0f));
  Ref<EntityAIFull> e = Make();
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  EXPECT_EQ(Positions(*e), "0 1 10.5:1.4142 50");

  // Lights that differ only in the night-vision flag never merge: the first of the steady pairs
  // 20 m apart does.
  type_->_markerLights.Clear();
  for (float x : {0.0f, 0.1f}) type_->_markerLights.Add(Marker(x));
  type_->_markerLights[1].nvgMarker = true;
  for (float x : {20.0f, 40.0f, 60.0f}) type_->_markerLights.Add(Marker(x));
  Ref<EntityAIFull> f = Make();
  f->SetPilotLight(true);
  f->Simulate(0.01f, 0);
  EXPECT_EQ(f->MarkerLights(EntityAI::kSteadyNVLights).Size(), 1);
  EXPECT_EQ(Positions(*f), "0.1 10:1.4142 40 60");
}

TEST_F(ArmedStep, BlinkingFollowsTheClockAndABadKindIsReported) {
  type_->_markerLights.Add(Marker(0.0f, 1.0f, 1));
  type_->_markerLights.Add(Marker(5.0f, 1.0f, 2));
  clock_.Set(100.0f);
  Ref<EntityAIFull> e = Make();
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  const std::string bad = "Bad light type 2 in TestTruck";
  int reports = 0;
  for (const std::string& line : log_.Logs()) reports += line == bad;
  EXPECT_EQ(reports, 1);
  ASSERT_EQ(e->MarkerLights(EntityAI::kBlinkingLights).Size(), 1);
  EXPECT_EQ(e->MarkerLightCount(), 1);
  const float start = e->GetBlinkStart();
  EXPECT_GT(start, 99.0f);
  EXPECT_LE(start, 100.0f);
  // On while round(2 (t - start)) is odd: half a second on, half off.
  for (float dt : {0.1f, 0.3f, 0.55f, 0.8f, 1.05f, 1.6f}) {
    clock_.Set(start + dt);
    e->Simulate(0.01f, 0);
    const bool on = (std::lrint(2.0f * (static_cast<float>(now.Ms()) * 0.001f - start)) & 1) != 0;
    EXPECT_EQ(e->MarkerLights(EntityAI::kBlinkingLights)[0]->IsOn(), on) << dt;
  }
}

TEST_F(ArmedStep, PositionLockWhileStandingAndLowEnough) {
  struct Case {
    float radius, speed, height;
    bool airborne, locked;
    float lockRadius;
  };
  const Case cases[] = {
      {2.0f, 0.9f, 0.0f, false, true, 5.5f},  // 1.5 r + 2.5
      {0.5f, 0.0f, 0.0f, false, true, 4.0f},  // never below 4 m
      {2.0f, 1.1f, 0.0f, false, false, 0.0f},
      {2.0f, 0.0f, 14.0f, true, true, 5.5f},
      {2.0f, 0.0f, 20.0f, true, false, 0.0f},  // hovering high releases the lock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.radius << " " << c.speed << " " << c.height);
    Ref<LODShape> model = Model(c.radius);
    Ref<Flyer> flyer = new Flyer(type_, model);
    Ref<EntityAIFull> e = c.airborne ? Ref<EntityAIFull>(flyer.GetRef()) : Ref<EntityAIFull>(new EntityAIFull(type_, model));
    flyer->height = c.height;
    e->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    e->Simulate(0.01f, 0);
    EXPECT_EQ(e->HoldsPositionLock(), c.locked);
    EXPECT_FLOAT_EQ(e->PositionLockHeldRadius(), c.lockRadius);
  }
  // Held while slower than 1 m/s, released once faster.
  Ref<EntityAIFull> e = Make();
  e->SetSpeed(Vector3(0.5f, 0.0f, 0.0f));
  e->Simulate(0.01f, 0);
  EXPECT_TRUE(e->HoldsPositionLock());
  e->SetSpeed(Vector3(3.0f, 0.0f, 0.0f));
  e->Simulate(0.01f, 0);
  EXPECT_FALSE(e->HoldsPositionLock());
}

TEST_F(ArmedStep, SmoothedControlValueClamp) {
  struct Case {
    float current, wanted, dt, expected;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.01f, 0.2f},     // growing: 20 dt
      {1.0f, 0.0f, 0.01f, 0.998f},   // falling back: 0.2 dt
      {0.5f, -1.0f, 0.01f, 0.3f},    // changing sign: 20 dt
      {0.5f, 0.501f, 0.1f, 0.501f},  // within the step
  };
  for (const Case& c : cases) {
    Ref<EntityAIFull> e = Make();
    e->SetSmoothedControl(c.current);
    e->SetWantedControl(c.wanted);
    e->Simulate(c.dt, 0);
    EXPECT_FLOAT_EQ(e->GetSmoothedControl(), c.expected) << c.current << " -> " << c.wanted;
  }
}

TEST_F(ArmedStep, RingOfPastPositions) {
  type_->formationZ = 5.0f;
  clock_.Set(10.0f);
  Ref<EntityAIFull> e = Make();
  auto moveTo = [&](float z, float t) {
    clock_.Set(t);
    e->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, z)));
    e->Simulate(0.01f, 0);
  };
  // The first look falls within the first period after creation.
  EXPECT_LT(e->NextTrackCheck(), 10.2f);
  moveTo(1.0f, 10.2f);  // the first step lays the ring out behind the entity, 0.5 m apart
  EXPECT_EQ(e->TrackWriteIndex(), 0);
  EXPECT_FLOAT_EQ(e->TrackPosition(9).z, 1.0f);
  EXPECT_FLOAT_EQ(e->TrackPosition(8).z, 0.5f);
  EXPECT_FLOAT_EQ(e->TrackPosition(0).z, -3.5f);
  moveTo(1.4f, 10.45f);  // within 0.1 x spacing of the last: not stored
  EXPECT_EQ(e->TrackWriteIndex(), 0);
  moveTo(3.0f, 10.5f);  // checked at most every 0.2 s
  EXPECT_EQ(e->TrackWriteIndex(), 0);
  moveTo(3.0f, 10.7f);
  EXPECT_EQ(e->TrackWriteIndex(), 1);
  EXPECT_FLOAT_EQ(e->TrackPosition(0).z, 3.0f);
  EXPECT_FLOAT_EQ(e->LastTrackTime(), 10.7f);
  for (int i = 0; i < 9; i++) moveTo(4.0f + static_cast<float>(i), 11.0f + static_cast<float>(i));
  EXPECT_EQ(e->TrackWriteIndex(), 0);  // ten slots, written round
  EXPECT_FLOAT_EQ(e->TrackPosition(9).z, 12.0f);
  // Placed again: the ring starts over behind the new place.
  e->ResetTrail(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 50.0f)));
  EXPECT_EQ(e->TrackWriteIndex(), 0);
  EXPECT_FLOAT_EQ(e->TrailPoint(1.2f).z, 48.5f);
}

}  // namespace

namespace {

// A vehicle with one turret of its own weapons state besides the entity's.
class OneTurret : public EntityAIFull {
public:
  OneTurret(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  bool ForEachTurret(ITurretFunc& func) override {
    if (EntityAIFull::ForEachTurret(func)) return true;
    TurretContext context;
    context.weapons = &turretWeapons;
    return func(*this, context);
  }
  WeaponsState turretWeapons;
};

}  // namespace

// Without marker records the lists stay empty while the pilot light is on; they are not built
// again each frame with a new blink phase.
TEST_F(ArmedStep, ATypeWithoutMarkersBuildsItsEmptyListsOnce) {
  clock_.Set(50.0f);
  Ref<EntityAIFull> e = Make();
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  const float start = e->GetBlinkStart();
  for (float t : {51.0f, 52.5f, 60.0f}) {
    clock_.Set(t);
    e->Simulate(0.01f, 0);
    EXPECT_EQ(e->MarkerLightCount(), 0);
    EXPECT_EQ(e->GetBlinkStart(), start) << t;
  }
  // Switched off and on again, the lights are built anew with a new phase.
  e->SetPilotLight(false);
  e->Simulate(0.01f, 0);
  e->SetPilotLight(true);
  e->Simulate(0.01f, 0);
  EXPECT_GT(e->GetBlinkStart(), start + 5.0f);
}

// The step cools the entity's own weapons state; a turret's is left alone.
TEST_F(ArmedStep, TheStepCoolsOnlyTheEntitysOwnWeapons) {
  Ref<OneTurret> e(new OneTurret(type_, model_));
  e->GetWeapons().primaryHeatFactor = 0.5f;
  e->turretWeapons.primaryHeatFactor = 0.5f;
  e->Simulate(24.0f, 0);
  EXPECT_NEAR(e->GetWeapons().primaryHeatFactor, 0.4f, 1e-5f);
  EXPECT_EQ(e->turretWeapons.primaryHeatFactor, 0.5f);
}

// A smoothed value that already holds the wanted one, and weapons that are cold, are left as the
// full step would leave them, bit for bit: -0 becomes +0, a negative step still moves them and a
// value that is not finite is still worked through.
TEST_F(ArmedStep, ValuesAtRestEndAsTheFullStepWouldLeaveThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The smoothing rule itself: toward the wanted value by at most 20 dt moving away from zero
  // or across it, else 0.2 dt.
  auto smoothed = [](float current, float wanted, float dt) {
    float d = wanted - current;
    const bool faster = std::fabs(wanted) > std::fabs(current) || wanted * current < 0.0f;
    const float limit = (faster ? 20.0f : 0.2f) * dt;
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    return current + d;
  };
  const struct {
    float value, dt;
  } cases[] = {{0.25f, 0.01f}, {0.0f, 0.01f}, {-0.0f, 0.01f}, {0.25f, -0.01f}, {0.0f, -0.01f}, {0.25f, 0.0f},
               {inf, 0.01f},   {nan, 0.01f}, {1e-40f, 0.01f}, {0.25f, nan}};
  for (const auto& c : cases) {
    Ref<EntityAIFull> e = Make();
    e->SetSmoothedControl(c.value);
    e->SetWantedControl(c.value);
    e->Simulate(c.dt, 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(e->GetSmoothedControl()), std::bit_cast<uint32_t>(smoothed(c.value, c.value, c.dt)))
        << c.value << " dt " << c.dt;
  }
  // Cooling: each factor falls by dt / 240 and stays at least +0.
  const struct {
    float heat, dt, expected;
  } heats[] = {{0.0f, 24.0f, 0.0f}, {-0.0f, 24.0f, 0.0f}, {0.0f, -24.0f, 0.1f}, {0.0f, 0.0f, 0.0f}, {0.5f, 24.0f, 0.4f}};
  for (const auto& h : heats) {
    Ref<EntityAIFull> e = Make();
    e->GetWeapons().secondaryHeatFactor = h.heat;
    e->Simulate(h.dt, 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(e->GetWeapons().secondaryHeatFactor),
              std::bit_cast<uint32_t>(std::max(0.0f, h.heat - h.dt / 240.0f)))
        << h.heat << " dt " << h.dt;
    EXPECT_NEAR(e->GetWeapons().secondaryHeatFactor, h.expected, 1e-6f);
  }
}
