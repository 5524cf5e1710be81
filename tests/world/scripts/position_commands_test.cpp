// The position commands on the sample island: a soldier and a car moved onto a hill and into the
// bay by setPos stand on the surface (the waves over water), heights above 0.1 m lift them off
// the ground, the three height conventions read the terrain and the water as they should, a
// seated driver moved is out of his car, and a remote object is not moved but its owner asked.

#include <cmath>

#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/scripts/object_commands_fixture.hpp"

namespace object_commands_test {
namespace {

// What a command without a result gives.
constexpr const char* kNothing = "<null>";

struct Spot {
  float x = 0.0f, z = 0.0f;
};

// The highest terrain point of the island, and the deepest point under the sea.
void FindHillAndBay(Spot& hill, Spot& bay) {
  const float size = static_cast<float>(TheLandscape->GetLandRange()) * TheLandscape->GetLandGrid();
  float high = -1e9f, low = 1e9f;
  for (float x = 25.0f; x < size; x += 25.0f) {
    for (float z = 25.0f; z < size; z += 25.0f) {
      const float y = TheLandscape->SurfaceY(x, z, nullptr, nullptr);
      if (y > high) high = y, hill = {x, z};
      if (y < low) low = y, bay = {x, z};
    }
  }
}

std::string At(const char* who, const Spot& s, const char* height = nullptr) {
  std::string text = std::string(who) + " setPos [" + std::to_string(s.x) + ", " + std::to_string(s.z);
  if (height) text += std::string(", ") + height;
  return text + "]";
}

using PositionCommands = ObjectCommandsTest;

TEST_F(PositionCommands, SetPosStandsSoldierAndCarOnTheHillAndOnTheWaves) {
  Spot hill, bay;
  FindHillAndBay(hill, bay);
  const float hillY = TheLandscape->SurfaceY(hill.x, hill.z, nullptr, nullptr);
  const float bayBottom = TheLandscape->SurfaceY(bay.x, bay.z, nullptr, nullptr);
  ASSERT_GT(hillY, TheLandscape->SeaLevel() + 5.0f);
  ASSERT_LT(bayBottom, TheLandscape->SeaLevel() - 2.0f);
  for (const char* who : {"w1", "car2"}) {
    SCOPED_TRACE(who);
    ASSERT_EQ(Run(At(who, hill)), kNothing);
    std::vector<float> p = Numbers(std::string("getPos ") + who);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0], hill.x, 1e-3f);
    EXPECT_NEAR(p[1], hill.z, 1e-3f);
    EXPECT_NEAR(p[2], 0.0f, 0.05f);
    // On land the terrain is the surface: above the terrain is above the ground.
    EXPECT_NEAR(Numbers(std::string("getPosATL ") + who)[2], 0.0f, 0.3f);
    EXPECT_NEAR(Numbers(std::string("getPosASL ") + who)[2], hillY, 0.3f);

    ASSERT_EQ(Run(At(who, bay)), kNothing);
    p = Numbers(std::string("getPos ") + who);
    EXPECT_NEAR(p[2], 0.0f, 0.05f) << "measured from the waves";
    const std::vector<float> asl = Numbers(std::string("getPosASL ") + who);
    const std::vector<float> atl = Numbers(std::string("getPosATL ") + who);
    EXPECT_GT(atl[2], 1.5f) << "measured from the sea bottom";
    EXPECT_NEAR(asl[2] - atl[2], bayBottom, 1e-2f);
  }
}

// Above 0.1 m the car loses its ground contact and its rest; at 0.05 m it keeps both.
TEST_F(PositionCommands, AHeightAboveATenthOfAMetreLiftsTheCarOffTheGround) {
  auto* car = dynamic_cast<EntityAI*>(Named("car2"));
  ASSERT_NE(car, nullptr);
  const Spot flat{1540.0f, 2170.0f};
  struct Case {
    const char* height;
    bool grounded;
  };
  for (const Case& c : {Case{"0.05", true}, Case{"0.2", false}}) {
    SCOPED_TRACE(c.height);
    car->SetLandContact(1);
    car->SetResting(true);
    ASSERT_EQ(Run(At("car2", flat, c.height)), kNothing);
    EXPECT_EQ(car->GetLandContact() != 0, c.grounded);
    EXPECT_EQ(car->IsResting(), c.grounded);
    EXPECT_NEAR(Numbers("getPos car2")[2], std::stof(c.height), 0.02f);
  }
}

// The driver moved by setPos is out of his car at the place; the car stays.
TEST_F(PositionCommands, ASeatedDriverMovedBySetPosIsOutOfTheCar) {
  auto* car = dynamic_cast<Transport*>(Named("car1"));
  ASSERT_NE(car, nullptr);
  Entity* driver = car->GetDriver();
  ASSERT_NE(driver, nullptr);
  Name("driver1", driver);
  const Vector3 carAt = car->Position();
  ASSERT_EQ(Run("driver1 setPos [1580, 2260]"), kNothing);
  EXPECT_FALSE(car->ContainsPerson(driver));
  EXPECT_EQ(car->GetDriver(), nullptr);
  EXPECT_NEAR(driver->Position().x, 1580.0f, 1e-2f);
  EXPECT_NEAR(driver->Position().z, 2260.0f, 1e-2f);
  EXPECT_EQ(car->Position(), carAt);
}

// A remote object is not moved here: its owner is asked once, to the placed transform.
TEST_F(PositionCommands, ARemoteObjectsSetPosAsksItsOwnerAndLeavesTheCopy) {
  Entity* east = Named("east1");
  ASSERT_NE(east, nullptr);
  east->SetLocal(false);
  const Vector3 before = east->Position();
  ASSERT_EQ(Run("east1 setPos [1600, 2350]"), kNothing);
  EXPECT_EQ(east->Position(), before);
  EXPECT_EQ(session_.moveAsks, 1);
  EXPECT_NEAR(session_.askedTo.x, 1600.0f, 1e-3f);
  EXPECT_NEAR(session_.askedTo.z, 2350.0f, 1e-3f);
  east->SetLocal(true);
}

// setPosASL and setPosATL put the land contact at the height; getPosASL reads it back.
TEST_F(PositionCommands, TheASLAndATLSettersPutTheLandContactAtTheHeight) {
  const float ground = TheLandscape->SurfaceY(1530.0f, 2190.0f, nullptr, nullptr);
  ASSERT_EQ(Run("w1 setPosASL [1530, 2190, " + std::to_string(ground + 3.0f) + "]"), kNothing);
  EXPECT_NEAR(Numbers("getPosASL w1")[2], ground + 3.0f, 1e-3f);
  EXPECT_NEAR(Numbers("getPosATL w1")[2], 3.0f, 1e-3f);
  ASSERT_EQ(Run("w1 setPosATL [1530, 2190, 1]"), kNothing);
  EXPECT_NEAR(Numbers("getPosASL w1")[2], ground + 1.0f, 1e-3f);
  // setPosASL2 does nothing.
  EXPECT_EQ(Run("w1 setPosASL2 [0, 0, 0]"), kNothing);
  EXPECT_NEAR(Numbers("getPosATL w1")[2], 1.0f, 1e-3f);
}

TEST_F(PositionCommands, DistanceAndTheNullObject) {
  EXPECT_EQ(Value("objNull distance [0, 0]").GetScalar(), 1e10f);
  EXPECT_EQ(Value("w1 distance objNull").GetScalar(), 1e10f);
  EXPECT_EQ(Run("getPos objNull"), "[0,0,0]");
  EXPECT_EQ(Run("objNull setPos [1, 2]"), kNothing);
  ASSERT_EQ(Run("w1 setPosATL [1530, 2190, 0]; car2 setPosATL [1530, 2230, 0]"), kNothing);
  EXPECT_NEAR(Value("w1 distance car2").GetScalar(), 40.0f, 0.5f);
  EXPECT_NEAR(Value("[1530, 2190] distance [1530, 2200]").GetScalar(), 10.0f, 1e-3f);
}

// Malformed positions report DIM (22) or TYPE (20) and move nothing.
TEST_F(PositionCommands, MalformedPositionsReportAndMoveNothing) {
  const Vector3 before = Named("w1")->Position();
  struct Case {
    const char* text;
    const char* result;
  };
  for (const Case& c : {Case{"w1 setPos [1]", "error 22"}, Case{"w1 setPos [1, 2, 3, 4]", "error 22"},
                        Case{"w1 setPos [1, \"a\"]", "error 20"}, Case{"w1 setPosASL [1, 2]", "error 22"},
                        Case{"w1 setVehiclePosition [[1, 2]]", "error 22"},
                        Case{"w1 setVehiclePosition [[1, 2], [], 0, 5]", "error 20"}}) {
    EXPECT_EQ(Run(c.text), c.result) << c.text;
  }
  EXPECT_EQ(Named("w1")->Position(), before);
}

// setVehiclePosition at a marker among the names: the marker's x and z (radius 0).
TEST_F(PositionCommands, SetVehiclePositionPlacesAtTheNamedMarkerOrThePosition) {
  int atMarker = 0, atPosition = 0;
  for (int i = 0; i < 30; i++) {
    ASSERT_EQ(Run("car2 setVehiclePosition [[1540, 2170], [\"M_A\"], 0]"), kNothing);
    const Vector3 p = Named("car2")->Position();
    if (std::fabs(p.x - 1500.0f) < 1e-3f && std::fabs(p.z - 2100.0f) < 1e-3f) atMarker++;
    if (std::fabs(p.x - 1540.0f) < 1e-3f && std::fabs(p.z - 2170.0f) < 1e-3f) atPosition++;
  }
  EXPECT_EQ(atMarker + atPosition, 30);
  EXPECT_GT(atMarker, 3);
  EXPECT_GT(atPosition, 3);
}

}  // namespace
}  // namespace object_commands_test
