/*
 * Loads an island's geography and airports from configuration text into the world and checks what
 * the world then answers. LoadGeography handles the position on the globe, the map grid levels and
 * the lighting, while AddAirport is called once for each airport, whose index follows the order of
 * the calls. The remaining tests query this stored data for the nearest airport, taxi paths, sides
 * and outlines, including the answers for indices out of range and for a world without airports.
 */
#include <gtest/gtest.h>

#include "environment_fixture.hpp"
#include "render/sun_moon_light.hpp"

namespace {

using environment_test::EnvironmentTest;

class GeographyTest : public EnvironmentTest {};

TEST_F(GeographyTest, ReadsThePlaceOnTheGlobeAndTheGridSortedByZoom) {
  // The levels are listed as Mid, Fine, Coarse on purpose out of order, so the ascending order
  // checked below must come from sorting.
  Config(
      "class Island { latitude = -40.5; longitude = 20; elevationOffset = 12;"
      "  class Grid { offsetX = 100; offsetY = 200; plain = 1;"
      "    class Mid { zoomMax = 0.1; format = \"XY\"; formatX = \"000\"; formatY = \"000\"; stepX = 100; stepY = 100; };"
      "    class Fine { zoomMax = 0.02; format = \"X-Y\"; formatX = \"0000\"; formatY = \"0000\"; stepX = 10; stepY = 0; };"
      "    class Coarse { zoomMax = 0.5; format = \"X\"; formatX = \"Aa\"; formatY = \"00\"; stepX = 1000; stepY = 1000; };"
      "  }; };");
  world_->LoadGeography(*Class("Island"));
  // The configuration gives degrees and the world keeps radians: -40.5 * 0.0174533 = -0.706858.
  EXPECT_NEAR(world_->GetLatitude(), -0.706858f, 1e-6f);
  EXPECT_NEAR(world_->GetLongitude(), 20.0f * 0.017453292f, 1e-7f);
  EXPECT_EQ(world_->GetElevationOffset(), 12.0f);
  EXPECT_EQ(world_->GetGridOffsetX(), 100.0f);
  EXPECT_EQ(world_->GetGridOffsetY(), 200.0f);
  const AutoArray<GridLevel>& levels = world_->GetGridLevels();
  ASSERT_EQ(levels.Size(), 3);  // the plain entry is no level
  EXPECT_EQ(levels[0].zoomMax, 0.02f);
  EXPECT_EQ(levels[1].zoomMax, 0.1f);
  EXPECT_EQ(levels[2].zoomMax, 0.5f);
  EXPECT_STREQ(levels[0].format.CStr(), "X-Y");
  EXPECT_EQ(levels[0].invStepX, 0.1f);
  EXPECT_EQ(levels[0].invStepY, 0.0f);  // step 0 gives 0
  EXPECT_STREQ(levels[2].formatX.CStr(), "Aa");

  // The search returns the first level whose zoomMax is not below the zoom. A zoom of exactly 0.1
  // still belongs to the level ending at 0.1, 0.3 falls to the one ending at 0.5, and 0.6 is
  // beyond them all. The results point into the world's own array.
  EXPECT_EQ(world_->FindMapGrid(0.01f), &levels[0]);
  EXPECT_EQ(world_->FindMapGrid(0.1f), &levels[1]);
  EXPECT_EQ(world_->FindMapGrid(0.3f), &levels[2]);
  EXPECT_EQ(world_->FindMapGrid(0.6f), nullptr);
  EXPECT_FALSE(log_.AnyContains("No grid info"));
}

TEST_F(GeographyTest, MissingValuesTakeTheirDefaultsAndAMissingGridIsReported) {
  // Two ways to lack a grid: Island has a Grid class without levels, Bare has no Grid class. The
  // reported path differs accordingly.
  Config("class Island { class Grid { offsetX = 1; }; }; class Bare {};");
  world_->LoadGeography(*Class("Island"));
  EXPECT_NEAR(world_->GetLatitude(), -40.0f * 0.017453292f, 1e-7f);
  EXPECT_NEAR(world_->GetLongitude(), 15.0f * 0.017453292f, 1e-7f);
  EXPECT_EQ(world_->GetElevationOffset(), 0.0f);
  EXPECT_EQ(world_->GetGridLevels().Size(), 0);
  EXPECT_EQ(world_->FindMapGrid(0.0f), nullptr);
  EXPECT_TRUE(log_.AnyContains("No grid info given in test.cpp/Island/Grid/"));
  world_->LoadGeography(*Class("Bare"));
  EXPECT_TRUE(log_.AnyContains("No grid info given in test.cpp/Bare"));
}

TEST_F(GeographyTest, TheIslandsLightingTablesReachTheSunAndMoon) {
  Config(
      "class Island { class Grid { class Only { zoomMax = 1; stepX = 100; stepY = 100; }; };"
      "  class Lighting { groundReflection[] = {0.1, 0.2, 0.3}; moonsetObjectColor[] = {0.5, 0.4, 0.3, 0.2}; }; };");
  world_->LoadGeography(*Class("Island"));
  const SunMoonLight& light = world_->GetSunMoonLight();
  EXPECT_EQ(light.GetGroundReflection().r, 0.1f);
  EXPECT_EQ(light.GetGroundReflection().b, 0.3f);
  // The configured colour has three numbers; the alpha is filled in as 1.
  EXPECT_EQ(light.GetGroundReflection().a, 1.0f);
}

class AirportTest : public EnvironmentTest {
protected:
  // The primary airport at (1000, 1000), approached from the north: the runway runs south.
  // A second one at (5000, 0), approached from the west.
  void SetUp() override {
    EnvironmentTest::SetUp();
    // Positions and taxi points are pairs of x and z. The direction points from the runway back
    // towards the approaching aircraft, so a z of 1 means a runway towards smaller z.
    Config(
        "class Island { ilsPosition[] = {1000, 1000}; ilsDirection[] = {0, 0.1, 1};"
        "  ilsTaxiIn[] = {1000, 800, 1030, 800, 1030, 900, 7}; ilsTaxiOff[] = {1030, 950, 1000, 980};"
        "  class SecondaryAirports { class East { ilsPosition[] = {5000, 0}; ilsDirection[] = {-1, 0, 0};"
        "    ilsTaxiIn[] = {5400, 0}; drawTaxiway = 0; }; plain = 3; }; };");
    ParamEntryPtr island = Class("Island");
    // The island class itself describes the primary airport. It is added first, so it gets index
    // 0, which the tests rely on.
    world_->AddAirport(*island);
    ParamEntryPtr secondary = island->FindEntry("SecondaryAirports");
    for (int i = 0; i < secondary->GetEntryCount(); i++) {
      ParamEntryPtr e = secondary->GetEntry(i);
      // Plain values such as plain = 3 may stand among the classes and are passed over.
      if (e->IsClass()) world_->AddAirport(*e);
    }
  }
};

TEST_F(AirportTest, NearestAirportTaxiPathsAndSides) {
  ASSERT_EQ(world_->GetAirportCount(), 2);
  const Airport* a = world_->GetAirport(0);
  EXPECT_STREQ(a->className.CStr(), "Island");
  EXPECT_STREQ(world_->GetAirport(1)->className.CStr(), "East");
  ASSERT_EQ(a->taxiIn.Size(), 3);  // the odd trailing item is ignored
  EXPECT_TRUE(a->taxiIn[1] == Vector3(1030, 0, 800));
  // The taxi points at z 800 lie 200 m down the axis from the start at z 1000. The end is placed
  // on the axis, at x 1000, although one of those points is at x 1030.
  EXPECT_TRUE(a->runwayEnd == Vector3(1000, 0, 800));  // the farthest taxi point along the runway
  EXPECT_EQ(world_->FindNearestAirport(Vector3(1010, 0, 850)), 0);
  EXPECT_EQ(world_->FindNearestAirport(Vector3(5300, 50, 10)), 1);
  // The position only selects the airport; the whole path of that airport is returned, here the
  // single point of East.
  EXPECT_EQ(world_->GetTaxiInPath(Vector3(5300, 0, 0)).Size(), 1);
  EXPECT_EQ(world_->GetTaxiOffPath(Vector3(900, 0, 900)).Size(), 2);

  // An airport whose side was not set answers 4, the same as an index out of range, so the answer
  // does not tell the two apart.
  EXPECT_EQ(world_->GetAirportSide(0), 4);
  EXPECT_EQ(world_->GetAirportSide(-1), 4);
  EXPECT_EQ(world_->GetAirportSide(2), 4);
  world_->SetAirportSide(1, 0);
  world_->SetAirportSide(7, 1);  // outside: ignored
  EXPECT_EQ(world_->GetAirportSide(1), 0);
}

TEST_F(AirportTest, OutlinesOfRunwayAndTaxiway) {
  Vector3 runway[4], taxiway[4];
  ASSERT_TRUE(world_->GetAirportOutlines(0, runway, taxiway));
  // The runway from z 1015 (15 m before its start) to z 770 (30 m past its end), 40 m wide.
  const Vector3 expected[4] = {Vector3(1020, 0, 1015), Vector3(980, 0, 1015), Vector3(980, 0, 770),
                               Vector3(1020, 0, 770)};
  // The order of the corners counts: east and west at the start, then west and east at the end.
  // Heights are not compared.
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(runway[i].x, expected[i].x, 1e-2f) << i;
    EXPECT_NEAR(runway[i].z, expected[i].z, 1e-2f) << i;
  }
  // The taxiway 30 m east of the axis, from the first taxi point off the axis to the end.
  EXPECT_NEAR(taxiway[0].z, 950.0f, 1e-2f);
  // The axis points (1000, 980) and (1000, 800) do not shape the taxiway; it spans the points at x
  // 1030, from z 950 to z 800.
  EXPECT_NEAR(taxiway[2].z, 800.0f, 1e-2f);
  EXPECT_NEAR((taxiway[0].x + taxiway[1].x) * 0.5f, 1030.0f, 1e-2f);
  // The second airport does not draw its taxiway: all corners zero.
  ASSERT_TRUE(world_->GetAirportOutlines(1, runway, taxiway));
  // The array still holds the first airport's corners from the call above, so the zeros must have
  // been written by this call.
  for (const Vector3& c : taxiway) EXPECT_TRUE(c == Vector3(0, 0, 0));
  EXPECT_FALSE(world_->GetAirportOutlines(2, runway, taxiway));
}

TEST_F(GeographyTest, AnIslandWithoutAirports) {
  EXPECT_EQ(world_->GetAirportCount(), 0);
  // The result is 0 even though there is no airport 0, so a caller has to check the count before
  // using the index.
  EXPECT_EQ(world_->FindNearestAirport(Vector3(1, 2, 3)), 0);
  EXPECT_EQ(world_->GetTaxiInPath(Vector3()).Size(), 0);
  EXPECT_EQ(world_->GetTaxiOffPath(Vector3()).Size(), 0);
  Vector3 runway[4], taxiway[4];
  EXPECT_FALSE(world_->GetAirportOutlines(0, runway, taxiway));
  // An aircraft finds no airport to land at, whatever it prefers.
  Vector3 position(7, 7, 7), direction(7, 7, 7);
  bool shortRunway = true;
  // On failure the result is -1 and the position passed in keeps its value; the sevens make an
  // unwanted write visible.
  EXPECT_EQ(world_->ChooseAirport(Vector3(), Vector3(0, 0, 1), 4, true, 0, position, direction, shortRunway), -1);
  EXPECT_EQ(position, Vector3(7, 7, 7));
}

}  // namespace
