// The rules of the soldier's step around his movement: an AI soldier keeps to the path his
// brain planned; a copy of another machine's soldier whose updates stopped stays put.

#include <cmath>

#include "ai/path.hpp"
#include "core/math/matrix3.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

using SoldierStepRules = SoldierFixture;

class FlatGround : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 0.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p[0], p[2], dX, dZ); }
};

// His brain's path runs north along x = 0. He walks 1 s at 2 m/s from x = `startX`, facing
// `heading` degrees east of north.
TEST_F(SoldierStepRules, AnAISoldierWalkingHisPlannedPathEndsHisStepOnItsLine) {
  struct Case {
    const char* what;
    float startX, heading;
    int pathPoints;
    float xAtLeast, xAtMost;
  };
  const Case cases[] = {
      {"on the path, 20 degrees off it", 0.0f, 20.0f, 2, -0.01f, 0.01f},
      {"10 degrees off it the other way, on a 3-point path", 0.0f, -10.0f, 3, -0.01f, 0.01f},
      {"without a path he walks where he faces", 0.0f, 20.0f, 0, 0.5f, 1.0f},
      {"facing 60 degrees off, he follows something else", 0.0f, 60.0f, 2, 1.5f, 2.0f},
      {"1 m off it and facing away, he closes in", 1.0f, 20.0f, 2, 0.0f, 0.5f},
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path& path = man_->GetBrain()->GetPath();
    path.Clear();
    if (c.pathPoints >= 2) path.Add(Vector3(0.0f, 0.0f, -5.0f), 0.0f);
    if (c.pathPoints >= 3) path.Add(Vector3(0.0f, 0.0f, 10.0f), 15.0f);
    if (c.pathPoints >= 2) path.Add(Vector3(0.0f, 0.0f, 40.0f), 45.0f);
    man_->SwitchMove(RStringCT("Stand"));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    const float angle = c.heading * 3.14159265f / 180.0f;
    man_->SetTransform(Matrix4P(Matrix3::RotationY(-angle), Vector3(c.startX, 0.0f, 0.0f)));
    ASSERT_GT(man_->Transform().Orientation().Direction()[0] * c.heading, -1e-6f);
    for (int i = 0; i < 3; i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
    ASSERT_TRUE(man_->landed);
    man_->SwitchMove(RStringCT("Walk"));
    man_->walkSpeedWanted = 2.0f;
    const Vector3 start = man_->Position();
    for (int i = 0; i < 10; i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
    const Vector3 end = man_->Position();
    EXPECT_GE(end[0], c.xAtLeast) << end[0] << " " << end[2] - start[2];
    EXPECT_LE(end[0], c.xAtMost) << end[0] << " " << end[2] - start[2];
    EXPECT_GT(end[2] - start[2], 0.5f) << "he walks on";
  }
  man_->GetBrain()->GetPath().Clear();
  SetLandscapeSurface(previous);
}

// A remote soldier walking at 2 m/s, updated until game time 10 s: before it his copy moves
// on by his speed; once the game time reaches it, nothing moves him, his speed and the pushes
// given him are dropped and his drawing interpolates over 0.2 s.
TEST_F(SoldierStepRules, ARemoteSoldierWhoseUpdatesStoppedStaysWithoutPhysics) {
  class Clock : public EntityServices {
  public:
    Clock() : previous_(SetEntityServices(this)) {}
    ~Clock() override { SetEntityServices(previous_); }
    int64_t SimulationTimeMs() const override { return ms; }
    int64_t ms = 0;

  private:
    EntityServices* previous_;
  };
  struct Case {
    const char* what;
    int64_t ms;
    bool local;
    bool stays;
  };
  const Case cases[] = {
      {"a copy before its time stamp", 9000, false, false},
      {"a copy at its time stamp", 10000, false, true},
      {"his own soldier is never out of date", 20000, true, false},
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.ms = c.ms;
    man_->SetLocal(c.local);
    man_->SetNetworkTimeStamp(10000);
    man_->SwitchMove(RStringCT("Walk"));
    man_->walkSpeedWanted = 2.0f;
    man_->SetInterpolationTimes(0.0f, 0.0f);
    const Vector3 start(0.0f, 0.0f, 0.0f);
    man_->SetTransform(Matrix4P(M3Identity, start));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 2.0f));
    man_->AddPendingImpulse(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    man_->Simulate(0.1f, 0);
    now += 0.1f;
    const float moved = (man_->Position() - start).SizeXZ();
    if (c.stays) {
      EXPECT_EQ(moved, 0.0f);
      EXPECT_EQ(man_->Speed().SquareSize(), 0.0f);
      EXPECT_FLOAT_EQ(man_->GetInterpolationSpanA(), 0.2f);
      EXPECT_FLOAT_EQ(man_->GetInterpolationSpanB(), 0.2f);
    } else {
      EXPECT_GT(moved, 0.1f);
    }
    EXPECT_EQ(man_->PendingImpulse().SquareSize(), 0.0f);
  }
  man_->SetLocal(true);
  man_->SetNetworkTimeStamp(0);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test
