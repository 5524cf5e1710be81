#include "sim/ai/paths/path.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

// An L-shaped path: 10 m east reached at cost 5, then 20 m north reached at cost 15.
Path LPath() {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 0, 0), 5.0f);
  path.Add(Vector3(10, 0, 20), 15.0f);
  return path;
}

TEST(Path, DistanceAlongAtACost) {
  const Path path = LPath();
  struct Case {
    float cost;
    float distance;
  };
  const Case cases[] = {
      {-3.0f, 0.0f},  {0.0f, 0.0f},   {2.5f, 5.0f},   {5.0f, 10.0f},
      {10.0f, 20.0f}, {15.0f, 30.0f}, {40.0f, 30.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(path.DistanceAlong(c.cost), c.distance, 1e-4f) << c.cost;
  EXPECT_EQ(path.PosAtCost(10.0f), Vector3(10, 0, 10));
  // Fewer than two points: no distance.
  Path one;
  one.Add(Vector3(3, 0, 4), 1.0f);
  EXPECT_EQ(one.DistanceAlong(5.0f), 0.0f);
  EXPECT_EQ(Path().DistanceAlong(5.0f), 0.0f);
  EXPECT_EQ(Path().PosAtCost(1.0f), Vector3(0, 0, 0));
}

// Two points of one cost: at that cost the path is at the first of them.
TEST(Path, PointsOfEqualCost) {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(4, 0, 0), 2.0f);
  path.Add(Vector3(4, 0, 3), 2.0f);
  EXPECT_NEAR(path.DistanceAlong(2.0f), 4.0f, 1e-5f);
  EXPECT_NEAR(path.DistanceAlong(3.0f), 7.0f, 1e-5f);
}

}  // namespace

namespace {

// The cost where a position projects onto the path's nearest segment: the soldier's progress
// along his way.
TEST(Path, CostAtAPositionIsInterpolatedOnTheNearestSegment) {
  const Path path = LPath();
  struct Case {
    Vector3 at;
    float cost;
  };
  const Case cases[] = {
      {Vector3(4, 0, 1), 2.0f},     // beside the first segment
      {Vector3(10, 0, 5), 7.5f},    // on the second
      {Vector3(12, 0, 10), 10.0f},  // beside the second
      {Vector3(-5, 0, 0), 0.0f},    // before the start
      {Vector3(10, 0, 40), 15.0f},  // beyond the end
  };
  for (const Case& c : cases) EXPECT_NEAR(path.CostAt(c.at), c.cost, 1e-4f) << c.at.x << "," << c.at.z;
  Path one;
  one.Add(Vector3(3, 0, 4), 1.0f);
  EXPECT_EQ(one.CostAt(Vector3(0, 0, 0)), 1.0f);
  EXPECT_EQ(Path().CostAt(Vector3(1, 0, 1)), 0.0f);
}

}  // namespace

#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/paths/path_message.hpp"
#include "model/named_selection.hpp"
#include "model/special_levels.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Two parallel segments (x from 0 to 10 at z = 0, then back at z = 2) and a third leading off.
Path HairpinPath() {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 0, 0), 10.0f);
  path.Add(Vector3(10, 0, 2), 12.0f);
  path.Add(Vector3(0, 0, 2), 22.0f);
  return path;
}

// Of nearly equally near segments the later one wins: exactly as near, or up to 0.1 m² farther.
TEST(Path, NearlyEquidistantSegmentsPickTheLaterOne) {
  const Path path = HairpinPath();
  // Midway between the two long segments: both 1 m (1 m²) away.
  EXPECT_EQ(path.FindNextIndex(Vector3(5, 0, 1)), 3);
  // 0.05 m² farther from the later segment: it still wins (d1² = 0.975², d3² = 1.025²; the
  // difference is 0.1 exactly; the position is moved a little to keep it within).
  const float z = 1.0f - 0.0245f;  // d3² - d1² = (1 + 0.0245)² - (1 - 0.0245)² = 0.098
  EXPECT_EQ(path.FindNextIndex(Vector3(5, 0, z)), 3);
  // Past the tolerance the nearer, earlier segment wins.
  EXPECT_EQ(path.FindNextIndex(Vector3(5, 0, 0.9f)), 1);
  // A segment that ends below the progress is skipped when asked; all skipped gives 1.
  Path passed = HairpinPath();
  passed.SetProgressCost(11.0f);
  EXPECT_EQ(passed.FindNextIndex(Vector3(5, 0, 0.1f), true), 3);
  passed.SetProgressCost(30.0f);
  EXPECT_EQ(passed.FindNextIndex(Vector3(5, 0, 0.1f), true), 1);
}

TEST(Path, PositionAtCostHitsEachPointAndExtrapolatesPastTheEnd) {
  const Path path = LPath();
  for (int k = 0; k < path.Size(); k++) EXPECT_EQ(path.PositionAtCost(path[k].cost), path[k].pos) << k;
  EXPECT_EQ(path.PositionAtCost(10.0f), Vector3(10, 0, 10));
  // 5 past the last cost: another 10 m north along the last segment.
  EXPECT_EQ(path.PositionAtCost(20.0f), Vector3(10, 0, 30));
  // Before the start: back along the first segment.
  EXPECT_EQ(path.PositionAtCost(-5.0f), Vector3(-10, 0, 0));
  EXPECT_EQ(path.FindIndexByCost(100.0f), 2);
  Path one;
  one.Add(Vector3(3, 0, 4), 1.0f);
  EXPECT_EQ(one.PositionAtCost(7.0f), Vector3(3, 0, 4));
}

TEST(Path, CostAtPositionClampsToTheProgress) {
  Path path = HairpinPath();
  // Beside the first segment, 4 m in.
  EXPECT_NEAR(path.CostAtPosition(Vector3(4, 0, 0.2f), false), 4.0f, 1e-4f);
  path.SetProgressCost(15.0f);
  // The passed segments are skipped: the point projects onto the last one (cost 22 - 4 = 18
  // at x = 4)...
  EXPECT_NEAR(path.CostAtPosition(Vector3(4, 0, 0.2f), true), 18.0f, 1e-4f);
  // ...and a cost below the progress is raised to it.
  EXPECT_NEAR(path.CostAtPosition(Vector3(11, 0, 2), true), 15.0f, 1e-4f);
  EXPECT_NEAR(path.CostAtPosition(Vector3(11, 0, 2), false), 12.0f, 1e-4f);
  // Two coinciding points: the end point's cost.
  Path same;
  same.Add(Vector3(1, 0, 1), 2.0f);
  same.Add(Vector3(1, 0, 1), 3.0f);
  EXPECT_EQ(same.CostAtPosition(Vector3(5, 0, 5), false), 3.0f);
  EXPECT_EQ(same.DistanceToSegment2(0, Vector3(1, 0, 4)), 9.0f);
}

TEST(Path, NearestPositionsProjectOnTheNearestSegment) {
  Path path;
  path.Add(Vector3(0, 0, 0), 0.0f);
  path.Add(Vector3(10, 4, 0), 10.0f);
  EXPECT_EQ(path.NearestPositionXZ(Vector3(5, 0, 3)), Vector3(5, 4, 0));
  const Vector3 nearest = path.NearestPosition(Vector3(20, 8, 0));
  EXPECT_EQ(nearest, Vector3(10, 4, 0));
  Path vertical;
  vertical.Add(Vector3(2, 0, 2), 0.0f);
  vertical.Add(Vector3(2, 5, 2), 1.0f);
  EXPECT_EQ(vertical.NearestPositionXZ(Vector3(0, 0, 0)), Vector3(2, 5, 2));
}

LSError LoadPath(const std::string& text, Path& path) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad ar;
  if (!ar.LoadStream(in)) return LSStructure;
  if (LSError e = path.Serialize(ar)) return e;
  ar.SetPass(ParamArchive::PassSecond);
  return path.Serialize(ar);
}

// An archive of version 20 keeps one "maxIndex": both marks take the cost of the point before
// it, or 0 when it names no point.
TEST(Path, OldArchivesSetBothMarksFromMaxIndex) {
  const char* points =
      "class Path { items = 3;"
      " class Item0 { pos[] = {0, 0, 0}; cost = 0; type = \"Road\"; };"
      " class Item1 { pos[] = {10, 0, 0}; cost = 5; clearance = 3; };"
      " class Item2 { pos[] = {10, 0, 20}; cost = 15; }; };"
      " searchTime = -2;";
  struct Case {
    int maxIndex;
    float mark;
  };
  const Case cases[] = {{0, 0.0f}, {2, 5.0f}, {3, 15.0f}, {4, 0.0f}, {-1, 0.0f}};
  for (const Case& c : cases) {
    const std::string text = "version = 20; maxIndex = " + std::to_string(c.maxIndex) + "; " + points;
    Path path;
    ASSERT_EQ(LoadPath(text, path), LSOK) << c.maxIndex;
    ASSERT_EQ(path.Size(), 3);
    EXPECT_EQ(path.GetReplanCost(), c.mark) << c.maxIndex;
    EXPECT_EQ(path.GetForceReplanCost(), c.mark) << c.maxIndex;
    EXPECT_EQ(path[0].type, OITRoad);
    EXPECT_EQ(path[1].type, OITGrid);
    EXPECT_EQ(path[1].clearance, 3);
    EXPECT_EQ(path[2].clearance, 1);
    EXPECT_EQ(path[2].pos, Vector3(10, 0, 20));
    EXPECT_TRUE(path.IsCompleted());
    EXPECT_EQ(path.GetCover().heading, std::numeric_limits<float>::max());
  }
}

TEST(Path, SavesAndLoadsItsPointsMarksAndCover) {
  Path path = LPath();
  path.Point(1).type = OITBridge;
  path.SetReplanCost(6.5f);
  path.SetForceReplanCost(13.0f);
  path.SetProgressCost(4.0f);
  CoverInfo cover;
  cover.pos = Vector3(1, 2, 3);
  cover.heading = 0.5f;
  cover.operX = -7;
  cover.operZ = 9;
  path.SetCover(cover, true);
  ParamArchiveSave save(25);
  ASSERT_EQ(path.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("type=\"Bridge\""), std::string::npos) << text;
  Path back;
  ASSERT_EQ(LoadPath(text, back), LSOK) << text;
  ASSERT_EQ(back.Size(), 3);
  EXPECT_EQ(back[1].type, OITBridge);
  EXPECT_EQ(back[2].pos, Vector3(10, 0, 20));
  EXPECT_EQ(back.GetReplanCost(), 6.5f);
  EXPECT_EQ(back.GetForceReplanCost(), 13.0f);
  EXPECT_EQ(back.GetProgressCost(), 0.0f) << "progress is not saved";
  EXPECT_EQ(back.GetCover().pos, Vector3(1, 2, 3));
  EXPECT_EQ(back.GetCover().operX, -7);
  EXPECT_EQ(back.GetCover().operZ, 9);
  EXPECT_TRUE(back.IsOpenCover());
  EXPECT_FALSE(back.IsCompleted());
  back.Clear();
  EXPECT_TRUE(back.IsCompleted());
  EXPECT_FALSE(back.IsOpenCover());
  EXPECT_EQ(back.GetCover().heading, std::numeric_limits<float>::max());
}

// A landscape of 8 x 8 squares of 50 m with two straight road pieces of 20 m, one in square
// (2, 2) and one in square (5, 5), made into its road network; the current landscape while it
// lives.
class PathRoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(8, 50.0f);
    Ref<Shape> memory = landscape_test::PointsLevel({{-3, 0, -10}, {3, 0, -10}, {-3, 0, 10}, {3, 0, 10}});
    const char* names[4] = {"LB", "PB", "LE", "PE"};
    for (int16_t v = 0; v < 4; v++) {
      memory->AddNamedSel(NamedSelection(names[v], IndexSelection(&v, 1), IndexSelection()));
    }
    Ref<LODShape> piece = landscape_test::ModelOf("data3d\\straight.t3d",
                                                  {{landscape_test::RoadwayQuad(-3, 3, -10, 10, 0), 1.0f},
                                                   {landscape_test::RoadwayQuad(-3, 3, -10, 10, 0), Resolution::kRoadway},
                                                   {memory, Resolution::kMemory}});
    for (int i = 0; i < 2; i++) {
      const float at = i == 0 ? 110.0f : 280.0f;
      const int cell = static_cast<int>(at / 50.0f);
      Ref<Object> road(new Object(piece.GetRef(), i + 1, ObjectId::Static(cell, cell, 0), true));
      Matrix4P t = M4Identity;
      t.SetPosition(Vector3(at, 0, at));
      road->SetTransform(t);
      road->SetKind(KindRoad);
      land.AddObject(road);
      roads.push_back(road);
    }
    land.AnalyseLandscape();
    previous = TheLandscape;
    TheLandscape = &land;
  }
  void TearDown() override {
    TheLandscape = previous;
    for (const Ref<Object>& road : roads) land.RemoveObject(road);
  }
  const RoadLink* LinkOf(int road) const {
    const int square = road == 0 ? 2 : 5;
    const AutoArray<RoadLink>& links = land.GetRoadNet()->Links(square, square);
    return links.Size() == 1 ? &links[0] : nullptr;
  }

  test_support::RecordingFrameFunctions quiet;
  Landscape land{nullptr, nullptr};
  Landscape* previous = nullptr;
  std::vector<Ref<Object>> roads;
};

// A road point names its road object; loading finds the link of that object again. One whose
// object has left the landscape, or whose link is not within the squares around it, loads
// without a road; so does a point of a saved road object the landscape never had.
TEST_F(PathRoadTest, ARoadPointFindsItsRoadLinkAgainByItsRoadObject) {
  ASSERT_NE(land.GetRoadNet(), nullptr);
  ASSERT_NE(LinkOf(0), nullptr);
  ASSERT_NE(LinkOf(1), nullptr);
  ASSERT_EQ(LinkOf(0)->objectId, roads[0]->GetObjectId().Value());
  Path path;
  path.Add(Vector3(110, 0, 100), 0.0f);
  path.Add(Vector3(110, 0, 120), 2.0f);
  path.Add(Vector3(280, 0, 280), 20.0f);
  path.Point(0).road = LinkOf(0);
  path.Point(0).type = OITRoad;
  path.Point(2).road = LinkOf(1);
  path.Point(2).type = OITRoad;
  ParamArchiveSave save(25);
  ASSERT_EQ(path.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("class road"), std::string::npos) << text;

  Path back;
  ASSERT_EQ(LoadPath(text, back), LSOK) << text;
  ASSERT_EQ(back.Size(), 3);
  EXPECT_EQ(back[0].road, LinkOf(0));
  EXPECT_EQ(back[1].road, nullptr);
  EXPECT_EQ(back[2].road, LinkOf(1));

  // The second road object gone: its point loads without a road.
  land.RemoveObject(roads[1]);
  Path gone;
  ASSERT_EQ(LoadPath(text, gone), LSOK) << text;
  EXPECT_EQ(gone[0].road, LinkOf(0));
  EXPECT_EQ(gone[2].road, nullptr);
  land.AddObject(roads[1]);

  // An id no object of the landscape has.
  const std::string unknown =
      "version = 25; class Path { items = 1; class Item0 { pos[] = {0, 0, 0}; cost = 0; type = \"Road\";"
      " class road { oid = " + std::to_string(ObjectId::Static(7, 7, 3).Value()) + "; }; }; }; searchTime = 0;";
  Path none;
  ASSERT_EQ(LoadPath(unknown, none), LSOK);
  ASSERT_EQ(none.Size(), 1);
  EXPECT_EQ(none[0].road, nullptr);
  EXPECT_EQ(none[0].type, OITRoad);
}

// Message 114's bytes, written from its description: type and time, then "pos" (three floats)
// and "cost" (a float), little-endian.
std::vector<uint8_t> PathPointBytes(int32_t time, float x, float y, float z, float cost) {
  std::vector<uint8_t> bytes;
  auto put = [&bytes](const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + 4);
  };
  const int32_t type = 114;
  put(&type);
  put(&time);
  put(&x);
  put(&y);
  put(&z);
  put(&cost);
  return bytes;
}

TEST(PathPointMessage, TravelsAsPosThenCostWithTheirDefaults) {
  const NetworkMessageFormatBase& format = PathPointMessageFormat();
  ASSERT_EQ(format.NItems(), 2);
  EXPECT_STREQ(format.GetItem(0).name.CStr(), "pos");
  EXPECT_EQ(format.GetItem(0).spec.type, NDTVector);
  EXPECT_EQ(format.GetItem(0).spec.defaultVector, Vector3(0, 0, 0));
  EXPECT_STREQ(format.GetItem(1).name.CStr(), "cost");
  EXPECT_EQ(format.GetItem(1).spec.type, NDTFloat);
  EXPECT_EQ(format.GetItem(1).spec.defaultFloat, 0.0f);
  NetworkMessagePathPoint fresh;
  EXPECT_EQ(fresh.pos, Vector3(0, 0, 0));
  EXPECT_EQ(fresh.cost, 0.0f);

  OperInfoResult point;
  point.pos = Vector3(1.5f, -2, 300);
  point.cost = 42.25f;
  NetworkMessagePathPoint sent;
  sent.time = 7;
  ASSERT_EQ(TransferPathPoint(MessageTransferContext(&sent, NMCCreate, true), point), TMOK);
  const std::vector<uint8_t> bytes = EncodeMessage(sent, format);
  EXPECT_EQ(bytes, PathPointBytes(7, 1.5f, -2, 300, 42.25f));
  NetworkMessagePathPoint received;
  ASSERT_TRUE(DecodeMessage(bytes.data(), bytes.size(), format, received));
  OperInfoResult back;
  ASSERT_EQ(TransferPathPoint(MessageTransferContext(&received, NMCCreate, false), back), TMOK);
  EXPECT_EQ(back.pos, point.pos);
  EXPECT_EQ(back.cost, point.cost);
  // A message short of its cost does not read.
  const std::vector<uint8_t> shortBytes(bytes.begin(), bytes.end() - 1);
  NetworkMessagePathPoint cut;
  EXPECT_FALSE(DecodeMessage(shortBytes.data(), shortBytes.size(), format, cut));
  // The AI library's registration knows it as a nested kind.
  RegisterAIMessages();
  EXPECT_EQ(NestedMessageFormat(114), &format);
  // A record of another type is refused.
  NetworkMessage other;
  EXPECT_EQ(TransferPathPoint(MessageTransferContext(&other, NMCCreate, true), point), TMGeneric);
}

}  // namespace
