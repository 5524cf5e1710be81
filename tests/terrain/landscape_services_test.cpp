// Small services of the landscape: the index of a clutter type, whether a file's data is
// ready, the bounds of every cell, the engine's resource check and the static entities handed
// to the world for simulation.

#include <gtest/gtest.h>

#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/entity_type.hpp"
#include "support/temp_dir.hpp"
#include "tests/terrain/clutter_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

class LandscapeServicesTest : public clutter_test::ClutterWorld {};

TEST_F(LandscapeServicesTest, AClutterTypeIsFoundByItselfNotByAnEqualCopy) {
  MakeWorld();
  const AutoArray<ClutterType>& types = land_->GetClutterTypes();
  ASSERT_GE(types.Size(), 2);
  EXPECT_EQ(land_->ClutterTypeIndex(&types[0]), 0);
  EXPECT_EQ(land_->ClutterTypeIndex(&types[1]), 1);
  const ClutterType copy = types[1];
  EXPECT_EQ(land_->ClutterTypeIndex(&copy), -1);
}

TEST_F(LandscapeServicesTest, ANameWithoutExtensionIsReadyAndAMissingFileIsNot) {
  MakeWorld();
  test_support::TempDir dir;
  const std::string present = dir.WriteFile("ready.txt", "some data").string();
  EXPECT_TRUE(land_->CheckFileReady("noextension"));
  EXPECT_TRUE(land_->CheckFileReady(present.c_str()));
  EXPECT_FALSE(land_->CheckFileReady((dir.Str() + "/missing.txt").c_str()));
}

class GridServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(16, 10.0f);
    box = landscape_test::ModelOf("box.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}),
                                                Resolution::kGeometry}});
  }
  Object* Add(Ref<Object> object) {
    land.AddObject(object);
    return object.GetRef();
  }
  // An entity standing in the landscape, of a type called `name` with that simulation.
  Entity* AddEntity(const char* name, const char* simulation, float step, const Vector3& at,
                    ObjectKind kind = KindPrimary) {
    Ref<EntityType> type = new EntityPlainType(name);
    type->SetSimulationName(simulation);
    types.push_back(type);
    Ref<Entity> e = new Entity(type, box);
    e->SetTransform(Matrix4P(M3Identity, at));
    e->SetKind(kind);
    e->SetSimulationStep(step);
    e->SetObjectId(ObjectId(-static_cast<int>(types.size()) - 10));
    Add(e.GetRef());
    return e.GetRef();
  }
  Landscape land{nullptr, nullptr};
  Ref<LODShape> box;
  std::vector<Ref<EntityType>> types;
};

// Objects moved behind the grid's back: every cell takes its bounds from its objects again.
TEST_F(GridServicesTest, AllBoundsAreRecalculatedFromTheObjects) {
  Object* a = Add(landscape_test::StaticAt(box, Vector3(15, 0, 15), 1));
  Object* b = Add(landscape_test::StaticAt(box, Vector3(45, 0, 45), 2));
  land.RecalculateAllBounds();
  int ax, az, bx, bz;
  land.ObjectCellOf(a->Position(), ax, az);
  land.ObjectCellOf(b->Position(), bx, bz);
  ASSERT_FALSE(ax == bx && az == bz);
  Matrix4P raised = a->Transform();
  raised.SetPosition(Vector3(15, 30, 15));
  a->SetTransform(raised);
  b->SetTransform(Matrix4P(M3Identity * 3.0f, b->Position()));
  EXPECT_LT(land.GetObjectCell(ax, az)->GetBBoxMax().y, 30.0f);
  land.RecalculateAllBounds();
  EXPECT_FLOAT_EQ(land.GetObjectCell(ax, az)->GetBBoxMax().y, 31.0f);
  EXPECT_FLOAT_EQ(land.GetObjectCell(bx, bz)->GetBBoxMax().y, 3.0f);
}

struct CountingEngine : EngineRecording {
  int checks = 0;
  void CheckResourceBudget() override { checks++; }
};

TEST_F(GridServicesTest, TheEngineIsNotifiedWhenThereIsOne) {
  Engine* previous = TheEngine;
  TheEngine = nullptr;
  land.NotifyEngine();  // nothing to notify
  CountingEngine engine;
  TheEngine = &engine;
  land.NotifyEngine();
  TheEngine = previous;
  EXPECT_EQ(engine.checks, 1);
}

struct SimulatedEntities : LandscapeWorldLink {
  mutable std::vector<Entity*> added;
  void AddSimulatedEntity(Entity* entity) const override { added.push_back(entity); }
};

// Only primary objects that are entities of a named type with a simulation are handed on.
TEST_F(GridServicesTest, StaticEntitiesWithASimulationGoToTheWorld) {
  SimulatedEntities world;
  land.SetWorldLink(&world);
  Entity* church = AddEntity("Church", "church", 20.0f, Vector3(15, 0, 15));
  Entity* fountain = AddEntity("Fountain", "fountain", 1.0f, Vector3(95, 0, 95));
  AddEntity("Shed", "", 1.0f, Vector3(25, 0, 15));                    // no simulation
  AddEntity("", "church", 1.0f, Vector3(35, 0, 15));                  // no class name
  AddEntity("Car", "car", 1.0f, Vector3(45, 0, 15), KindRoad);        // not of kind 1
  Add(landscape_test::StaticAt(box, Vector3(55, 0, 15), 1));         // not an entity
  land.RegisterStaticEntities();
  land.SetWorldLink(nullptr);
  EXPECT_EQ(world.added, (std::vector<Entity*>{church, fountain}));
}

}  // namespace
