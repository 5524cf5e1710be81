// The armour that weighs a hit, by kind of object: a landscape object takes its model's ("armor"
// property, 200 when the model names none), an entity of a vehicle type its type's ("armor").
// One hit of fixed strength shows the damage each is left with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "world_fixture.hpp"

namespace {

constexpr float kHit = 6.0f;
constexpr float kBlastRange = 10.0f;

const char* const kConfig =
    "class CfgVehicles {\n"
    " class All { scope = 0; model = \"\"; simulation = \"\"; };\n"
    " class ArmouredCar : All { scope = 2; simulation = \"car\"; armor = 40; };\n"
    " class Rifleman : All { scope = 2; simulation = \"soldier\"; armor = 3; };\n"
    "};\n";

// A landscape object of radius 2 whose geometry level names the given armour (none for null).
Ref<Object> LandscapeObject(const char* armour, int index) {
  Ref<LODShape> model(new LODShape);
  model->ClearForLoad();
  model->SetName("data\\wall.p3d");
  model->AddShape(new Shape, Resolution::kGeometry);
  model->ScanSpecialLevels();
  if (armour) model->GeometryLevel()->SetProperty("armor", armour);
  model->ReadArmour();
  model->SetBoundingSphere(2.0f);
  Ref<Object> o(new Object(model.GetRef(), 3, ObjectId::Static(2, 2, index), true));
  EXPECT_EQ(o->GetKind(), KindPrimary);
  o->SetDestructionKind(DestructBuilding);
  o->SetPosition(Vector3(100, 0, 100));
  return o;
}

class DamageByArmour : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kConfig), 0);
  }
  void TearDown() override {
    for (Ref<EntityType>& t : types_) t->ReleaseShapeRef();
    types_.clear();
    VehicleTypes().Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  // An entity of a configured class, made by its type as the mission makes it.
  Ref<Object> Vehicle(const char* className) {
    Ref<EntityType> type = VehicleTypes().New(className);
    EXPECT_NE(type.GetRef(), nullptr) << className;
    if (!type) return Ref<Object>();
    type->AddShapeRef();
    types_.push_back(type);
    Ref<Object> made(type->CreateEntity(0));
    EXPECT_NE(made.GetRef(), nullptr) << className;
    if (!made) return made;
    // Without a model to name it, the entity is given its kind of destruction.
    made->SetDestructionKind(DestructEngine);
    made->SetPosition(Vector3(200, 0, 200));
    return made;
  }
  std::vector<Ref<EntityType>> types_;
};

TEST_F(DamageByArmour, AFixedHitDoesTheDamageOfEachObjectsArmour) {
  struct Case {
    const char* what;
    Ref<Object> object;
    float armour;
    // What share of the hit the object takes by its extent: a blast at the centre of an object
    // of radius 2 whose range takes it all in hits its near edge, centre and far edge, 3 x 0.33;
    // an entity without a model has no extent to weigh the hit by and takes it whole.
    float share;
  };
  Case cases[] = {
      {"landscape object naming no armour", LandscapeObject(nullptr, 1), 200.0f, 0.99f},
      {"landscape object naming armour 50", LandscapeObject("50", 2), 50.0f, 0.99f},
      {"vehicle of armour 40", Vehicle("ArmouredCar"), 40.0f, 1.0f},
      {"soldier of armour 3", Vehicle("Rifleman"), 3.0f, 1.0f},
  };
  for (Case& c : cases) {
    ASSERT_NE(c.object.GetRef(), nullptr) << c.what;
    EXPECT_FLOAT_EQ(c.object->GetInvArmor(), 1.0f / c.armour) << c.what;
    c.object->DamageAtWorldPosition(nullptr, nullptr, nullptr, c.object->Position(), kHit, kBlastRange);
  }
  world_->ProcessPostponedEvents();
  for (const Case& c : cases) {
    EXPECT_NEAR(c.object->GetTotalDamage(), kHit / c.armour * c.share, 1e-5f) << c.what;
  }
  // The same hit kills the soldier and only scratches the rest.
  EXPECT_TRUE(cases[3].object->IsDead());
  EXPECT_FALSE(cases[2].object->IsDead());
}

}  // namespace
