// The sample launcher truck as the content ships it: its commander raises the missile rail, the
// missile's nozzle follows the rail and then the missile up it, the launch runs its effect, and
// the truck draws the plain missile, the burning one and then none, while its model's own pass
// never draws the missile proxy.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entity/drawing/draw_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/world/init/sample_mission_fixture.hpp"

namespace world_init_test {
namespace {

// The launcher truck's model: the rail turns about its hinge at (0, 2.85, -3.6) by 70 degrees,
// nose up; the missile's proxy sits at (0, 3.4, -3.3), its nozzle 0.2 m behind, and slides 40 m
// up the rail as the launcher goes from 3 to 4.
const Vector3 kHinge(0.0f, 2.85f, -3.6f);
const Vector3 kNozzleAtRest(0.0f, 3.4f, -3.5f);
constexpr float kRaised = 70.0f * 3.14159265f / 180.0f;

// A point of the rail turned up about the hinge.
Vector3 Raised(const Vector3& p) {
  const Vector3 d = p - kHinge;
  return kHinge + Vector3(d.x, d.y * std::cos(kRaised) + d.z * std::sin(kRaised),
                          -d.y * std::sin(kRaised) + d.z * std::cos(kRaised));
}

// The sample content's classes with the missile proxy's class as the content ships it (the
// non-AI classes above the vehicles are read from the file as they stand).
class SampleLauncher : public SampleMission {
protected:
  std::string ExtraConfig() const override {
    std::ifstream in((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string config = text.str();
    const size_t at = config.find("class ProxyScud");
    const size_t end = at == std::string::npos ? at : config.find("\n\t};", at);
    if (end == std::string::npos) return std::string();
    const std::string proxy = config.substr(at, end + 4 - at);
    std::string classes = SampleMission::ExtraConfig();
    const std::string triggers = "class CfgNonAIVehicles {";
    const size_t into = classes.find(triggers);
    if (into == std::string::npos) return std::string();
    return classes.insert(into + triggers.size(), " " + proxy + "\n");
  }
};

// Draw services that give every model its first level and record the launcher's missiles queued.
class MissileRecorder : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape*, float, float) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int, Object*) override {
    const LODShape* shape = proxy ? proxy->GetShape() : nullptr;
    if (!shape || std::string(shape->GetName().CStr()).find("scud") == std::string::npos) return;
    queued.push_back(shape);
    directions.push_back(transform.Direction());
  }
  std::vector<const LODShape*> queued;
  std::vector<Vector3> directions;
};

TEST_F(SampleLauncher, TheCommanderRaisesAndLaunchesTheMissileWhichTheTruckDrawsByTheLaunchersState) {
  ShapeBank::Global().ReleaseAll();
  SampleModelsMounted models;
  ASSERT_TRUE(models.mounted);
  // The sample truck first, as a mission with both has it: the launcher's skeleton is its own.
  const Ref<LODShapeWithShadow> truck = ShapeBank::Global().New("samples\\truck.t3d", ShapeBank::kShadow);
  const Ref<LODShapeWithShadow> launcherTruck = ShapeBank::Global().New("samples\\launchertruck.t3d", ShapeBank::kShadow);
  ASSERT_TRUE(truck && launcherTruck);
  EXPECT_EQ(launcherTruck->NLevels() + 1, truck->NLevels()) << "all but the passengers' view";
  test_support::TempDir dir;
  ASSERT_TRUE(StartMission(dir, R"(version=11;
class Mission {
  addOns[]={};
  class Intel {};
  class Groups { items=1;
    class Item0 { side="WEST"; class Vehicles { items=1;
      class Item0 { position[]={500,0,500}; azimut=0; id=0; side="WEST"; vehicle="SampleLauncherTruck"; leader=1;
        text="launcher1"; }; }; };
  };
  class Markers { items=0; };
  class Sensors { items=0; };
};
)"));
  world_->CreateMainDisplay();
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("launcher1", value));
  auto* car = DynCast<Car>(GetObjectFromValue(value));
  ASSERT_NE(car, nullptr);
  const auto* type = DynCast<const CarType>(car->GetEntityType());
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(type->scudModel && type->scudFireModel);
  EXPECT_NE(std::string(type->scudModel->GetName().CStr()).find("scud.t3d"), std::string::npos);
  EXPECT_NE(std::string(type->scudFireModel->GetName().CStr()).find("scud_fire.t3d"), std::string::npos);
  ASSERT_EQ(type->ScudProxies(0).Size(), 1) << "one missile on the rail";
  // The launcher's state (the visual states change as the world steps).
  const auto launcher = [&] { return static_cast<const CarVisualState&>(car->CurrentState()).scudState; };
  AIBrain* commander = car->EffectiveCommanderBrain();
  ASSERT_NE(commander, nullptr) << "the mission seats the driver";

  const auto step = [&] {
    bool draw = true, ui = true;
    world_->Simulate(0.05f, draw, ui);
  };
  const auto offered = [&] {
    UIActions actions;
    car->GetActions(actions, commander, true);
    std::multiset<int> out;
    for (int i = 0; i < actions.Size(); i++) {
      const int t = actions[i].action->GetType();
      if (t == ATScudLaunch || t == ATScudStart || t == ATScudCancel) out.insert(t);
    }
    return out;
  };
  const auto runUntil = [&](float until) {
    for (int i = 0; i < 400 && launcher() < until; i++) step();
    return launcher() >= until;
  };
  // What the truck draws of the missile at its finest level, with the scene's proxy pass.
  const auto drawn = [&] {
    MissileRecorder recorder;
    ObjectDrawServices* previous = SetObjectDrawServices(&recorder);
    DrawParameters dp;
    car->PrepareProxiesForDrawing(nullptr, car->GetShape(), car->GetShape(), car->RenderVisualState().Transform(), 0,
                                  0, dp);
    SetObjectDrawServices(previous);
    return recorder;
  };
  const auto expectNear = [](const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_LT((a - b).Size(), 0.02f) << what << ": " << a.x << ", " << a.y << ", " << a.z << " against " << b.x << ", "
                                     << b.y << ", " << b.z;
  };

  // At rest the missile lies on the rail, drawn once: the truck's own plain missile.
  for (int i = 0; i < 10; i++) step();
  expectNear(car->scudPos, kNozzleAtRest, "nozzle at rest");
  {
    const MissileRecorder r = drawn();
    ASSERT_EQ(r.queued.size(), 1u) << "the model's own pass leaves the missile proxy to the truck";
    EXPECT_EQ(r.queued[0], type->scudModel.GetRef());
    EXPECT_NEAR(r.directions[0].y, 0.0f, 0.01f) << "lying flat";
  }
  EXPECT_EQ(offered(), std::multiset<int>{ATScudLaunch});

  // "ScudLaunch" raises the rail over 10 s: the nozzle swings about the hinge.
  car->PerformAction(ActionBasic(ATScudLaunch, car), commander);
  ASSERT_TRUE(runUntil(2.0f)) << launcher();
  step();
  expectNear(car->scudPos, Raised(kNozzleAtRest), "nozzle raised");
  {
    const MissileRecorder r = drawn();
    ASSERT_EQ(r.queued.size(), 1u);
    EXPECT_EQ(r.queued[0], type->scudModel.GetRef());
    EXPECT_NEAR(r.directions[0].y, std::sin(kRaised), 0.01f) << "nose up";
  }
  EXPECT_EQ(offered(), (std::multiset<int>{ATScudStart, ATScudCancel}));

  // "ScudStart": the burning missile slides up the rail, its nozzle with it, and the launch runs
  // its effect.
  car->PerformAction(ActionBasic(ATScudStart, car), commander);
  ASSERT_TRUE(runUntil(3.5f)) << launcher();
  const Vector3 along = Raised(kHinge + Vector3(0, 0, 1)) - kHinge;
  const float slid = (launcher() - 3.0f) * 40.0f;
  EXPECT_NEAR((car->scudPos - Raised(kNozzleAtRest)).DotProduct(along), slid, 1.0f);
  EXPECT_GT(car->scudSpeed.Size(), 3.0f) << "the missile leaves at 4 m/s";
  EXPECT_NE(car->ScudEffect(), nullptr);
  {
    const MissileRecorder r = drawn();
    ASSERT_EQ(r.queued.size(), 1u);
    EXPECT_EQ(r.queued[0], type->scudFireModel.GetRef());
  }
  EXPECT_TRUE(offered().empty());

  // From 4 on the missile is gone.
  ASSERT_TRUE(runUntil(4.0f)) << launcher();
  EXPECT_TRUE(drawn().queued.empty());
  // Its models and animations bound without a complaint.
  for (const auto& lines : {log_.Reports(), log_.Logs(), log_.Warnings()}) {
    for (const std::string& line : lines) {
      if (line.rfind("Mission entity ", 0) == 0) continue;
      EXPECT_EQ(line.find("launcher"), std::string::npos) << line;
      EXPECT_EQ(line.find("scud"), std::string::npos) << line;
      EXPECT_EQ(line.find("xis"), std::string::npos) << line;
    }
  }
  world_.reset();
  ShapeBank::Global().ReleaseAll();
}

}  // namespace
}  // namespace world_init_test
