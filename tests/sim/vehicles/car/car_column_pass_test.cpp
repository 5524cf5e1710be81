// A column follower past a car parked on its leader's trail, as its AI step steers it: the
// step's wish (TankOrCar::AISteering, the column pilot and the collision avoidance) moves the
// follower at even and uneven steps, and the two bodies must not touch. The follower's own path
// runs from where it stands to the column's target and is planned anew every half a second, or
// it has none and heads for the target itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/time_values.hpp"
#include "sim/ai/paths/landscape_ai_caches.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_ai_caches.hpp"
#include "tests/sim/vehicles/car/car_pass_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace car_column_pass_test {

using car_pass_fixture::Body;
using car_pass_fixture::Clearance;

float DistanceToSegmentXZ(const Vector3& p, const Vector3& a, const Vector3& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float length2 = dx * dx + dz * dz;
  const float t = length2 > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / length2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(p.x - (a.x + t * dx), p.z - (a.z + t * dz));
}

class CarColumnPass : public car_pass_fixture::CarColumnTest {
protected:
  void SetUp() override { SetUpCars("columncar.t3d"); }
  void TearDown() override {
    Clear();
    center_ = nullptr;
    TearDownCars();
  }
  void Clear() {
    ClearColumn();
    drivers_.clear();
    if (parked_) parked_->ReleasePositionLock();
    for (Car* car : {leader_.GetRef(), follower_.GetRef(), parked_.GetRef()}) {
      if (car) land_.UnregisterEntity(car);
    }
    group_ = nullptr;
  }

  Ref<Car> leader_;
  Ref<Car> follower_;
  Ref<Car> parked_;
};

TEST_F(CarColumnPass, AFollowerPassesACarParkedOnItsLeadersTrailWithoutTouchingItAtEvenAndUnevenSteps) {
  // The leader drives north along x = 300 at 7.5 m/s, right through where an empty car stands
  // (on his trail, or half a metre to its right) at z = 400; his follower starts 39 m behind
  // him at his speed. The test moves the leader and lays his trail behind him; it moves the
  // follower by his AI step's wish: the speed taken at up to 4 m/s per second (8 braking), the
  // heading turned towards the wished one at 2 per second, at most 0.6 rad/s.
  struct Case {
    const char* what;
    float parkedX;
    bool ownPath;  // a two-point path to the column's target, planned anew every 0.5 s ...
    float search;  // ... after this long without one (the planner searching)
    std::vector<float> steps;  // repeated
    bool locks = false;        // the parked car holds its place's lock every step
  };
  const Case cases[] = {
      {"no own path, steps of the AI period", 300.0f, false, 0.0f, {1.0f / 15.0f}},
      {"no own path, uneven steps up to the step cap", 300.0f, false, 0.0f, {0.1f, 0.02f, 0.1f, 0.067f, 0.1f, 0.04f, 0.1f}},
      {"own path, steps of the AI period", 300.0f, true, 0.0f, {1.0f / 15.0f}},
      {"own path, uneven steps", 300.0f, true, 0.0f, {0.1f, 0.02f, 0.1f, 0.067f, 0.1f, 0.04f, 0.1f}},
      {"own path, every step at the cap", 300.0f, true, 0.0f, {0.1f}},
      {"own path after 0.2 s searching, uneven steps", 300.0f, true, 0.2f, {0.1f, 0.02f, 0.1f, 0.067f, 0.1f, 0.04f, 0.1f}},
      {"own path, half a metre right of the trail, uneven steps", 300.5f, true, 0.0f, {0.1f, 0.03f, 0.1f, 0.1f, 0.05f}},
      {"own path, the parked car locking its place, steps of the AI period", 300.0f, true, 0.0f, {1.0f / 15.0f}, true},
      {"own path, the parked car locking its place, uneven steps", 300.0f, true, 0.0f, {0.1f, 0.02f, 0.1f, 0.067f, 0.1f, 0.04f, 0.1f}, true},
  };
  constexpr float kLeaderSpeed = 7.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now = now + 60.0f;
    Clear();
    parked_ = Place(Vector3(c.parkedX, 0, 400), 0.0f, 0.0f);
    leader_ = Place(Vector3(300, 0, 370), 0.0f, kLeaderSpeed);
    follower_ = Place(Vector3(300, 0, 331), 0.0f, kLeaderSpeed);
    AIUnit* follow = FormColumn(*leader_, *follower_);
    ASSERT_TRUE(follower_->DrivesInColumn());

    float heading = 0.0f, speed = kLeaderSpeed;
    float closest = 1e9f, widest = 0.0f, clearance = 1e9f;
    float wentRound = 0.0f, strayed = 0.0f;
    Time planned = now - 1.0f;
    for (size_t step = 0; step < 4000 && follower_->Position().z < 470.0f; step++) {
      const float dt = c.steps[step % c.steps.size()];
      now = now + dt;
      if (c.locks) parked_->HoldPositionLock();
      Vector3 l = leader_->Position();
      l.z += kLeaderSpeed * dt;
      Set(*leader_, l, 0.0f, kLeaderSpeed);
      leader_->ResetTrail(leader_->Transform());
      Path& path = follow->GetPath();
      if (c.ownPath && c.search > 0.0f && now - planned >= 0.5f - c.search) path.Clear();
      if (c.ownPath && now - planned >= 0.5f) {
        // His planner's way: from where he stands to the point behind his leader he aims at.
        path.Clear();
        const Vector3 from = follower_->Position();
        const Vector3 to = leader_->TrailPoint(1.5f * follower_->GetRadius() + 2.5f);
        path.Add(from, 0.0f);
        path.Add(to, from.Distance(to) / kLeaderSpeed);
        path.SetSearchTime(now);
        follow->SetPlanningState(AIBrain::kPlanBusy);
        planned = now;
      }
      const CarSteering wish = follower_->AISteering(dt);
      // How far he strays from his way round while he drives it alongside the parked car (he
      // turns onto it from a stand, which takes him a few metres off its first ramp).
      if (const auto& way = follower_->DriveState().detour; !way.empty() && std::fabs(follower_->Position().z - 400.0f) < 5.0f) {
        wentRound = std::max(wentRound, std::fabs(follower_->Position().x - 300.0f));
        float off = 1e9f;
        for (size_t i = 0; i + 1 < way.size(); i++) off = std::min(off, DistanceToSegmentXZ(follower_->Position(), way[i], way[i + 1]));
        if (way.size() == 1) off = (follower_->Position() - way[0]).SizeXZ();
        strayed = std::max(strayed, off);
      }
      const float accel = wish.speed >= speed ? 4.0f : 8.0f;
      speed += std::clamp(wish.speed - speed, -accel * dt, accel * dt);
      heading += std::clamp(2.0f * wish.heading, -0.6f, 0.6f) * dt;
      Vector3 p = follower_->Position();
      p.x += std::sin(heading) * speed * dt;
      p.z += std::cos(heading) * speed * dt;
      Set(*follower_, p, heading, speed);
      clearance = std::min(clearance, Clearance(BodyOf(*follower_), BodyOf(*parked_)));
      closest = std::min(closest, std::hypot(p.x - c.parkedX, p.z - 400.0f));
      widest = std::max(widest, std::fabs(p.x - 300.0f));
    }
    // Past it, a quarter of a metre clear of its body all the way, and back behind his leader.
    EXPECT_GE(follower_->Position().z, 470.0f);
    EXPECT_GT(clearance, 0.25f) << "closest centres " << closest << " m, widest off the trail " << widest << " m";
    // His way round a locked place keeps the lock's radius and his own off it.
    EXPECT_LT(widest, c.locks ? 12.0f : 6.0f);
    EXPECT_LT(std::fabs(follower_->Position().x - 300.0f), 1.5f) << "not back on the trail";
    if (c.locks) {
      EXPECT_GT(wentRound, 1.0f) << "never went round the lock";
      EXPECT_LT(strayed, 1.5f) << "pulled off his way round";
    }
  }
}

}  // namespace car_column_pass_test
