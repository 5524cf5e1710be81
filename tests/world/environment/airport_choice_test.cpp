#include <gtest/gtest.h>

#include <vector>

#include "environment_fixture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "world/environment/airport.hpp"

namespace {

using environment_test::EnvironmentTest;

// An airport at the ILS position, approached along +z, whose runway runs `length` metres south.
Airport MakeAirport(float x, float length, int side = Airport::kSideUnknown) {
  Airport a;
  a.ilsPosition = Vector3(x, 0, 0);
  a.ilsDirection = Vector3(0, 0, 1);
  a.runwayStart = a.ilsPosition;
  a.runwayEnd = Vector3(x, 0, -length);
  a.side = side;
  return a;
}

TEST(AirportLandingCost, ConeHeadingShortRunwayTable) {
  const Airport longRunway = MakeAirport(0, 1000);
  const Airport shortRunway = MakeAirport(0, 499);
  const Vector3 towards(0, 0, -1);
  struct Case {
    const char* what;
    const Airport* airport;
    Vector3 position;
    Vector3 heading;
    bool allowShort;
    float cost;
  };
  const Case cases[] = {
      {"on the approach, flying in", &longRunway, {0, 0, 1000}, towards, false, 1000},
      {"on the approach, flying away", &longRunway, {0, 0, 1000}, {0, 0, 1}, false, 5000},
      {"on the approach, flying across", &longRunway, {0, 0, 1000}, {1, 0, 0}, false, 3000},
      {"no heading counts as across", &longRunway, {0, 0, 1000}, {0, 0, 0}, false, 3000},
      // cos 0.6: inside the cone, 4 u + heading + v.
      {"inside the cone, off the line", &longRunway, {800, 0, 600}, towards, false, 4 * 800 + 1000},
      // cos 0.406: outside, 4 max(u, v) + 4000 + v.
      {"outside the cone", &longRunway, {900, 0, 400}, towards, false, 5 * 984.8858f + 4000},
      {"behind the airport", &longRunway, {0, 0, -2000}, towards, false, 4 * 2000 + 4000 + 2000},
      {"short runway when allowed", &shortRunway, {0, 0, 1000}, towards, true, 1000 + 2000},
      {"short runway when not allowed", &shortRunway, {0, 0, 1000}, towards, false, -1},
      // Right over the ILS position the aircraft is on the approach path, not outside the cone.
      {"at the ILS position, flying in", &longRunway, {0, 0, 0}, towards, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(AirportLandingCost(*c.airport, c.position, c.heading, c.allowShort), c.cost, 0.05f) << c.what;
  }
}

TEST(SelectAirport, CheapestFirstOfEqualAndFiltered) {
  const Vector3 at(0, 0, 1000);
  const Vector3 towards(0, 0, -1);
  const auto notWest = [](int owner) { return owner != 1; };
  struct Case {
    const char* what;
    std::vector<Airport> airports;
    AirportSideFilter filter;
    bool allowShort;
    int expected;
  };
  const Case cases[] = {
      {"equal costs: the lower index", {MakeAirport(0, 1000), MakeAirport(0, 1000)}, nullptr, false, 0},
      {"a later one strictly cheaper", {MakeAirport(10, 1000), MakeAirport(0, 1000)}, nullptr, false, 1},
      {"the cheaper one filtered out", {MakeAirport(0, 1000, 1), MakeAirport(10, 1000)}, notWest, false, 1},
      {"every one filtered out", {MakeAirport(0, 1000, 1)}, notWest, false, -1},
      {"only a short runway, not allowed", {MakeAirport(0, 100)}, nullptr, false, -1},
      {"a short runway costs more", {MakeAirport(0, 100), MakeAirport(300, 1000)}, nullptr, true, 1},
      {"no airports", {}, nullptr, true, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectAirport(c.airports, at, towards, c.filter, c.allowShort), c.expected) << c.what;
  }
}

TEST(NearestAirport, ReportsBeingAtAnAirportWithin200m) {
  const std::vector<Airport> airports = {MakeAirport(0, 1000), MakeAirport(5000, 1000)};
  int at = -7;
  EXPECT_EQ(NearestAirport(airports, Vector3(5150, 0, -500), &at), 1);
  EXPECT_EQ(at, 1);
  at = -7;
  EXPECT_EQ(NearestAirport(airports, Vector3(250, 0, -500), &at), 0);
  EXPECT_EQ(at, -7);
  EXPECT_EQ(NearestAirport({}, Vector3(0, 0, 0), &at), 0);
  EXPECT_EQ(at, -7);
}

class AirportChoiceTest : public EnvironmentTest {
protected:
  // Two long runways side by side; the aircraft at (0, 0, 1000) flying south prefers airport 0.
  void SetUp() override {
    EnvironmentTest::SetUp();
    Config(
        "class Island { ilsPosition[] = {0, 0}; ilsDirection[] = {0, 0, 1}; ilsTaxiOff[] = {20, -1000};"
        "  class SecondaryAirports { class Second { ilsPosition[] = {300, 0}; ilsDirection[] = {0, 0, 1};"
        "    ilsTaxiIn[] = {300, -1000, 304, -600}; }; }; };");
    ParamEntryPtr island = Class("Island");
    world_->AddAirport(*island);
    world_->AddAirport(*island->FindEntry("SecondaryAirports")->GetEntry(0));
    world_->CreateCenter(0)->SetFriendship(World::kSideWest, 0.0f);  // EAST, enemy of WEST as a mission sets it
  }
  int Choose(int side, int preferred = -1) const {
    return world_->FindAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), side, false, preferred);
  }
};

TEST_F(AirportChoiceTest, TaxiPointsGiveTheTaxiwayOffsets) {
  const Airport* first = world_->GetAirport(0);
  // The direction is normalised through the processor's inverse square root estimate, whose
  // last bits differ between processors.
  EXPECT_FLOAT_EQ(first->taxiwayOuterOffset, 16.0f);  // 20 m across the axis
  EXPECT_FLOAT_EQ(first->taxiwayInnerOffset, 4.0f);
  // Taxi points within 5 m of the axis: no taxiway, offsets below 4 m and 1 m.
  const Airport* second = world_->GetAirport(1);
  EXPECT_FLOAT_EQ(second->taxiwayOuterOffset, 3.2f);
  EXPECT_FLOAT_EQ(second->taxiwayInnerOffset, 0.8f);
  EXPECT_EQ(second->taxiwayStart, Vector3(0, 0, 0));
  EXPECT_EQ(second->taxiwayEnd, Vector3(0, 0, 0));
}

TEST_F(AirportChoiceTest, SideFilterWithItsFallbacks) {
  struct Case {
    const char* what;
    int owner0, owner1;
    int side, preferred;
    int expected;
  };
  const Case cases[] = {
      {"nobody owns them: the cheaper", 4, 4, 0, -1, 0},
      {"the cheaper held by an enemy", 1, 4, 0, -1, 1},
      {"an enemy's and a civilian's", 1, 3, 0, -1, 1},
      {"both held by enemies: any owner", 1, 1, 0, -1, 0},
      {"own side", 0, 4, 0, -1, 0},
      {"a side without a centre may use all", 0, 4, 1, -1, 0},
      {"side UNKNOWN ignores owners", 1, 4, 4, -1, 0},
      {"side UNKNOWN ignores the preference", 4, 4, 4, 1, 0},
      {"a valid preference", 4, 4, 0, 1, 1},
      {"a preference outside the table", 1, 4, 0, 2, 1},
  };
  for (const Case& c : cases) {
    world_->SetAirportSide(0, c.owner0);
    world_->SetAirportSide(1, c.owner1);
    EXPECT_EQ(Choose(c.side, c.preferred), c.expected) << c.what;
  }
}

// The chosen airport's landing aids: the first runway runs 1,000 m to its taxi-off point, the
// second 600 m to its last taxi-in point; moved in to 400 m it counts as short.
TEST_F(AirportChoiceTest, TheChoiceComesWithItsLandingAids) {
  Vector3 position, direction;
  bool shortRunway = true;
  EXPECT_EQ(world_->FindAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), 0, false, 1, position, direction, shortRunway), 1);
  EXPECT_EQ(position, world_->GetAirport(1)->ilsPosition);
  EXPECT_EQ(direction, world_->GetAirport(1)->ilsDirection);
  EXPECT_FALSE(shortRunway);
  Config("class Short { ilsPosition[] = {600, 0}; ilsDirection[] = {0, 0, 1}; ilsTaxiOff[] = {600, -400}; };");
  world_->AddAirport(*Class("Short"));
  EXPECT_EQ(world_->FindAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), 0, true, 2, position, direction, shortRunway), 2);
  EXPECT_EQ(position.x, 600.0f);
  EXPECT_TRUE(shortRunway);
  // The aircraft's choice is the same search with its landing aids.
  shortRunway = false;
  EXPECT_EQ(world_->ChooseAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), 0, true, 2, position, direction, shortRunway),
            2);
  EXPECT_TRUE(shortRunway);
  EXPECT_EQ(world_->ChooseAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), 4, false, 2, position, direction, shortRunway),
            world_->FindAirport(Vector3(0, 0, 1000), Vector3(0, 0, -1), 4, false, 2));
}

TEST_F(EnvironmentTest, AirportPointsStandOnTheGroundOrTheWaterOverIt) {
  // Vertex row z = 0 at 12 m, the rest 5 m below a sea at level 0.
  land_->InitTerrainGrid(4, 50.0f);
  for (int z = 0; z < 4; z++) {
    for (int x = 0; x < 4; x++) land_->SetHeight(x, z, z == 0 ? 12.0f : -5.0f);
  }
  land_->SetSeaLevel(0.0f);
  Config(
      "class OnLand { ilsPosition[] = {50, 0}; ilsDirection[] = {0, 0, 2}; ilsTaxiIn[] = {0, 0, 100, 100, 7}; };"
      "class AtSea { ilsPosition[] = {50, 100}; ilsDirection[] = {0, 0, 1}; ilsTaxiOff[] = {10}; };");
  world_->AddAirport(*Class("OnLand"));
  world_->AddAirport(*Class("AtSea"));
  const Airport* land = world_->GetAirport(0);
  EXPECT_EQ(land->ilsPosition, Vector3(50, 12, 0));
  EXPECT_NEAR(land->ilsDirection.z, 1.0f, 1e-6f);
  // The trailing odd item is ignored; the point at sea stands on the water.
  ASSERT_EQ(land->taxiIn.Size(), 2);
  EXPECT_EQ(land->taxiIn[0], Vector3(0, 12, 0));
  EXPECT_EQ(land->taxiIn[1], Vector3(100, 0, 100));
  const Airport* sea = world_->GetAirport(1);
  EXPECT_EQ(sea->ilsPosition, Vector3(50, 0, 100));
  EXPECT_EQ(sea->taxiOff.Size(), 0);
  // No taxi points: the runway ends where it starts.
  EXPECT_EQ(sea->runwayEnd, sea->runwayStart);
}

TEST_F(AirportChoiceTest, NoPassingAirportGivesAirportZero) {
  world_->ClearAirports();
  EXPECT_EQ(Choose(0), 0);
  EXPECT_EQ(Choose(4), 0);
}

}  // namespace
