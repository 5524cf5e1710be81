#include <gtest/gtest.h>

#include <cmath>

#include "entity/entity_services.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "render/scene.hpp"
#include "sim/armed/entity_ai.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The world's side of the lights: a scene and the list of entities with attached lights.
class LightServices : public EntityServices {
public:
  LightServices() : previous_(SetEntityServices(this)) {}
  ~LightServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene; }
  void AddAttachedObject(Entity* entity) override { registered++; }
  void AddVehicleAttached(AttachedOnVehicle*) override { attached++; }
  void RemoveVehicleAttached(AttachedOnVehicle*) override { attached--; }

  Scene* scene = nullptr;
  int registered = 0;
  int attached = 0;

private:
  EntityServices* previous_;
};

// A model with one level and a memory level of three points: two lamps and where they point.
Ref<LODShape> LampModel() {
  Ref<LODShape> model(new LODShape("car.t3d", 1000.0f));
  model->AddShape(new Shape(), 1.0f);
  Ref<Shape> memory(new Shape());
  memory->AddVertex(Vector3(-1, 1, 2), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(1, 1, 2), Vector3(0, 1, 0), 0, 0, 0);
  memory->AddVertex(Vector3(1, 1, 12), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(memory.GetRef(), Resolution::kMemory);
  model->ScanSpecialLevels();
  return model;
}

ReflectorEntry Entry(const Color& color, float angle, float brightness, int startState, int component = -1) {
  ReflectorEntry e;
  e.color = color;
  e.angle = angle;
  e.brightness = brightness;
  e.startState = startState;
  e.component = component;
  return e;
}

TEST(ReflectorLights, LightsAreMadeAttachedAndAveragedIntoTheAggregate) {
  Scene scene;
  LightServices services;
  services.scene = &scene;
  Ref<LODShape> model = LampModel();
  Ref<EntityAIFull> car(new EntityAIFull(static_cast<EntityType*>(nullptr)));
  car->SetPosition(Vector3(100, 0, 200));

  AutoArray<Ref<ReflectorGroupType>> groups;
  Ref<ReflectorGroupType> front(new ReflectorGroupType());
  front->entries.Add(Entry(Color(1, 0, 0, 1), 60, 2, 1));
  front->entries.Add(Entry(Color(0, 0, 1, 1), 90, 4, 1));
  front->entries.Add(Entry(Color(0, 1, 0, 1), 120, 8, 0));  // off: not averaged
  front->entries[0].positionPoint = 0;
  front->entries[1].positionPoint = 1;
  front->entries[1].directionPoint = 2;
  groups.Add(front);
  Ref<ReflectorGroupType> rear(new ReflectorGroupType());
  rear->entries.Add(Entry(Color(1, 1, 1, 1), 45, 1, 0));
  groups.Add(rear);
  car->CreateAggregatedReflectors(groups);

  // Every light is in the scene, with one aggregate light per group; the entity registered
  // once (the car is intact, so its lights without a component are attached).
  ASSERT_EQ(car->ReflectorGroups().Size(), 2);
  EXPECT_EQ(scene.FirstLightLinks().Size(), 4 + 2);
  EXPECT_EQ(scene.SecondLightLinks().Size(), 4 + 2);
  EXPECT_EQ(services.registered, 1);
  EXPECT_EQ(services.attached, 4);
  const ReflectorGroup& g = car->ReflectorGroups()[0];
  ASSERT_EQ(g.lights.Size(), 3);
  EXPECT_EQ(g.lights[0]->GetBrightnessValue(), 2.0f);
  EXPECT_TRUE(g.aggregateOn);
  const LightReflector& a = *g.aggregate;
  EXPECT_TRUE(a.IsOn());
  EXPECT_FLOAT_EQ(a.GetColor().r, 0.5f);
  EXPECT_FLOAT_EQ(a.GetColor().g, 0.0f);
  EXPECT_FLOAT_EQ(a.GetColor().b, 0.5f);
  EXPECT_FLOAT_EQ(a.GetAngle(), 75.0f);
  EXPECT_FLOAT_EQ(a.GetBrightnessValue(), 3.0f);
  const float rad = 75.0f * 0.017453292f;
  EXPECT_FLOAT_EQ(a.GetConeTan(), std::tan(rad * 0.5f));
  EXPECT_FLOAT_EQ(a.GetOuterCos(), std::cos(0.333f * rad));
  EXPECT_FLOAT_EQ(a.GetInnerCos(), std::cos(0.222f * rad));
  // A group with no light on: an aggregate that is off, every value 0.
  const ReflectorGroup& r = car->ReflectorGroups()[1];
  EXPECT_FALSE(r.aggregateOn);
  EXPECT_FALSE(r.aggregate->IsOn());
  EXPECT_EQ(r.aggregate->GetBrightnessValue(), 0.0f);
  EXPECT_EQ(r.aggregate->GetAngle(), 0.0f);
  EXPECT_EQ(r.aggregate->GetColor().r, 0.0f);

  // Without a model nothing follows memory points.
  car->UpdateReflectorPositions();
  EXPECT_EQ(g.lights[1]->GetPosition(), Vector3(0, 0, 0));
}

TEST(ReflectorLights, PositionsFollowTheMemoryPoints) {
  Scene scene;
  LightServices services;
  services.scene = &scene;
  Ref<LODShape> model = LampModel();
  Ref<EntityType> type(new EntityType("Car"));
  Ref<EntityAIFull> car(new EntityAIFull(type, model));
  car->SetPosition(Vector3(100, 0, 200));
  AutoArray<Ref<ReflectorGroupType>> groups;
  Ref<ReflectorGroupType> front(new ReflectorGroupType());
  front->entries.Add(Entry(Color(1, 1, 1, 1), 60, 1, 1));
  front->entries.Add(Entry(Color(1, 1, 1, 1), 60, 1, 1));
  front->entries[0].positionPoint = 0;
  front->entries[1].positionPoint = 1;
  front->entries[1].directionPoint = 2;
  groups.Add(front);
  car->CreateAggregatedReflectors(groups);
  car->UpdateReflectorPositions();
  const ReflectorGroup& g = car->ReflectorGroups()[0];
  // Drawn at the car's transform of the points: the first along the default direction, the
  // second towards its direction point.
  EXPECT_EQ(g.lights[0]->GetPosition(), Vector3(99, 1, 202));
  EXPECT_EQ(g.lights[0]->GetDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(g.lights[1]->GetPosition(), Vector3(101, 1, 202));
  EXPECT_EQ(g.lights[1]->GetDirection(), Vector3(0, 0, 1));
  EXPECT_EQ(g.aggregate->GetPosition(), Vector3(100, 1, 202));
}

TEST(ReflectorLights, NoSceneMakesNoLightsAndABadArrayIsReported) {
  LightServices services;
  test_support::RecordingFrameFunctions log;
  Ref<EntityAIFull> car(new EntityAIFull(static_cast<EntityType*>(nullptr)));
  AutoArray<Ref<ReflectorGroupType>> groups;
  groups.Add(Ref<ReflectorGroupType>());
  Ref<ReflectorGroupType> g(new ReflectorGroupType());
  g->entries.Add(Entry(Color(1, 1, 1, 1), 60, 1, 1));
  groups.Add(g);
  car->CreateAggregatedReflectors(groups);
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Error: Not valid _aggReflectors type array"});
  EXPECT_EQ(car->ReflectorGroups().Size(), 2);
  EXPECT_EQ(car->ReflectorGroups()[1].lights.Size(), 0);
  EXPECT_EQ(services.registered, 0);
}

// A light whose component is broken and that starts off is not attached: it is placed once,
// at the entity's transform of its memory point.
TEST(ReflectorLights, AnUnattachedLightIsPlacedOnce) {
  Scene scene;
  LightServices services;
  services.scene = &scene;
  Ref<LODShape> model = LampModel();
  Ref<EntityType> type(new EntityType("Car"));
  type->AddHitPoint("lamp", 1.0f, 0);
  AutoArray<int> hits;
  hits.Add(0);
  hits.Add(1);
  model->GetLevelLocked(0)->SetComponentHitPoints(hits);
  Ref<EntityAIFull> car(new EntityAIFull(type, model));
  car->SetPosition(Vector3(100, 0, 200));
  AutoArray<Ref<ReflectorGroupType>> groups;
  Ref<ReflectorGroupType> front(new ReflectorGroupType());
  front->entries.Add(Entry(Color(1, 1, 1, 1), 60, 1, 0, 0));  // broken component, off
  front->entries.Add(Entry(Color(1, 1, 1, 1), 60, 1, 0, 1));  // solid component
  groups.Add(front);
  car->CreateAggregatedReflectors(groups);
  EXPECT_EQ(services.attached, 1);
  EXPECT_EQ(services.registered, 1);
  const LightReflectorOnVehicle& broken = *car->ReflectorGroups()[0].lights[0];
  EXPECT_EQ(broken.GetVehicle(), nullptr);
  EXPECT_EQ(broken.GetPosition(), Vector3(100, 0, 200));  // no position point: the origin
  EXPECT_EQ(car->ReflectorGroups()[0].lights[1]->GetVehicle(), car.GetRef());
}

}  // namespace
