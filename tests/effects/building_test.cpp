#include <gtest/gtest.h>

#include <string>

#include "ai/ai_utils.hpp"
#include "effects/effect_kinds.hpp"
#include "entity/entity_kinds.hpp"
#include "model/lod_shape.hpp"
#include "model/special_levels.hpp"
#include "terrain/landscape.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

TEST(Building, AnimatesWhileSimulated) {
  Ref<EntityType> type = new EntityPlainType("church");
  Ref<Church> church = new Church(type, ObjectId());
  Ref<Fountain> fountain = new Fountain(type, ObjectId());
  EXPECT_TRUE(church->HasAnimator());
  church->SetSimulationStep(0.0f);
  EXPECT_FALSE(church->HasAnimator());
  fountain->SetSimulationStep(0.5f);
  EXPECT_TRUE(fountain->HasAnimator());
  Ref<Entity> plain = new Entity(type);
  EXPECT_FALSE(plain->HasAnimator());
}

// A house model of radius 8 m whose path level has the points "In1" (0, 0, -5), "Pos1" (2, 0, 0),
// "Pos2" (-3, 0, 3) and "Pos4" (4, 0, 4); without "Pos3" the positions end at "Pos2".
Ref<LODShape> HouseModel() {
  Ref<Shape> paths = new Shape;
  const struct {
    const char* name;
    Vector3 point;
  } points[] = {{"In1", {0, 0, -5}}, {"Pos1", {2, 0, 0}}, {"Pos2", {-3, 0, 3}}, {"Pos4", {4, 0, 4}}};
  for (const auto& p : points) {
    const int16_t index = static_cast<int16_t>(paths->NVertices());
    paths->AddVertex(p.point, Vector3(0, 1, 0), 0, 0, 0);
    paths->AddNamedSel(NamedSelection(p.name, IndexSelection(&index, 1), IndexSelection()));
  }
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("house.t3d");
  model->AddShape(new Shape, 1.0f);
  model->AddShape(paths, Resolution::kPaths);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(8.0f);
  return model;
}

// The AI finds a building by a position stored in it: the type reads the numbered points of the
// path level, the building places them, and the search walks the landscape's cells around.
TEST(Building, ItsStoredPositionsLetTheAIFindItNearAPoint) {
  test_support::RecordingFrameFunctions log;
  Ref<BuildingType> type(new BuildingType("House"));
  type->SetViewerShape(HouseModel().GetRef());
  ASSERT_EQ(type->entrances.Size(), 1);
  ASSERT_EQ(type->positions.Size(), 2);
  Ref<Building> house(new Building(type, ObjectId(), 1));
  Matrix4P at;
  at.SetIdentity();
  at.SetPosition(Vector3(400, 0, 400));
  house->SetTransform(at);
  EXPECT_EQ(house->FindPosition(Vector3(402, 0, 401), 6.25f), 0);
  EXPECT_EQ(house->FindPosition(Vector3(397, 0, 404), 6.25f), 1);
  EXPECT_EQ(house->FindPosition(Vector3(400, 0, 395), 6.25f), -1);  // an entrance, no position
  EXPECT_EQ(house->FindPosition(Vector3(404, 0, 404), 6.25f), -1);  // "Pos4" was not read

  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  land.AddObject(house.GetRef());
  EXPECT_EQ(FindBuildingNearPosition(Vector3(402, 0, 398)), house.GetRef());
  EXPECT_EQ(FindBuildingNearPosition(Vector3(400, 0, 395)), nullptr);
  EXPECT_EQ(FindBuildingNearPosition(Vector3(404, 0, 404)), nullptr);
  EXPECT_EQ(FindBuildingNearPosition(Vector3(700, 0, 700)), nullptr);
  land.RemoveObject(house.GetRef());
  TheLandscape = previous;
}

// Hours and minutes as a fraction of a day.
float ClockAt(int hour, int minute) { return (static_cast<float>(hour) * 60.0f + static_cast<float>(minute) + 0.5f) / 1440.0f; }

// The strokes a church gives over the seconds at the time of day, in the order struck: 's' for
// a small bell, 'L' for a large one, '.' for a second without one.
std::string StrikesOver(Church& church, float timeOfDay, int seconds) {
  std::string struck;
  for (int i = 0; i < seconds; i++) {
    const int small = church.SmallStrokes(), large = church.HourStrokes();
    church.StrikeBells(timeOfDay, 1.0f);
    struck += church.SmallStrokes() < small ? 's' : church.HourStrokes() < large ? 'L' : '.';
  }
  return struck;
}

TEST(Church, StrikesTheQuartersAndTheHoursOnATwelveHourDial) {
  Ref<EntityType> type = new EntityPlainType("church");
  const struct {
    int hour, minute;  // the clock while the counts are set (four minutes before the strokes)
    int small, large;
  } cases[] = {{13, 58, 4, 2}, {23, 57, 4, 12}, {11, 56, 4, 12}, {0, 30, 2, 0}, {9, 14, 1, 0}, {17, 44, 3, 0}};
  for (const auto& c : cases) {
    Ref<Church> church = new Church(type, ObjectId());
    EXPECT_GE(church->TimeOffset(), 0.0f);
    EXPECT_LT(church->TimeOffset(), 1.0f / 1440.0f);
    church->SetTimeOffset(0.0f);
    church->StrikeBells(ClockAt(c.hour, c.minute), 1.0f);
    EXPECT_EQ(church->SmallStrokes(), c.small) << c.hour << ":" << c.minute;
    EXPECT_EQ(church->HourStrokes(), c.large) << c.hour << ":" << c.minute;
  }
  // At 14:01 (counts of 13:58): four small then two large strokes, one every 2 s.
  Ref<Church> church = new Church(type, ObjectId());
  church->SetTimeOffset(0.0f);
  church->StrikeBells(ClockAt(13, 58), 1.0f);
  EXPECT_EQ(StrikesOver(*church, ClockAt(14, 1), 14), "s.s.s.s.L.L...");
}

TEST(Church, ADestroyedChurchIsSilent) {
  Ref<EntityType> type = new EntityPlainType("church");
  Ref<Church> church = new Church(type, ObjectId());
  church->SetTimeOffset(0.0f);
  church->StrikeBells(ClockAt(13, 58), 1.0f);
  church->MarkDestroyed();
  EXPECT_EQ(StrikesOver(*church, ClockAt(14, 1), 6), "......");
}

}  // namespace
