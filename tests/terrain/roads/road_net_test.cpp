// The road network's links read from the world file's road block, their joins and the ways
// over them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "terrain/road.hpp"

namespace {

constexpr float kGrid = 50.0f;

// The road block of a 2 x 2 grid laid out by hand: per square (x outer, z inner) an int32 count,
// then per link a uint16 point count, the points (three floats each), one type byte per point
// from version 24, the object id, and from version 16 the model name (zero-terminated) and 12
// floats of transform.
struct Block {
  std::string bytes;
  void I32(int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
  void U16(uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
  void F32(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
};

std::string RoadBlock(int version, uint16_t points) {
  Block b;
  for (int square = 0; square < 4; square++) {
    if (square != 0) {
      b.I32(0);
      continue;
    }
    b.I32(1);
    b.U16(points);
    for (int p = 0; p < points; p++) {
      b.F32(10.0f + 5.0f * float(p));
      b.F32(1.0f);
      b.F32(20.0f);
    }
    if (version > 23) {
      for (int p = 0; p < points; p++) b.bytes.push_back(char(p));
    }
    b.I32(77);
    if (version >= 16) {
      b.bytes += "data3d\\road.t3d";
      b.bytes.push_back('\0');
      const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 12, 1, 20};
      for (float f : m) b.F32(f);
    }
  }
  return b.bytes;
}

struct Loaded {
  LSError error;
  int64_t consumed;
};

Loaded LoadInto(RoadNet& net, const std::string& bytes, int version) {
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  const LSError error = net.Load(f);
  return Loaded{error, f.TellG()};
}

TEST(RoadNetLoad, EachVersionReadsItsOwnLayout) {
  struct Case {
    int version;
    bool types;
    bool placed;
  } cases[] = {{15, false, false}, {16, false, true}, {23, false, true}, {24, true, true}};
  for (const Case& c : cases) {
    RoadNet net(2);
    const std::string bytes = RoadBlock(c.version, 2);
    const Loaded r = LoadInto(net, bytes, c.version);
    ASSERT_EQ(r.error, LSOK) << c.version;
    EXPECT_EQ(r.consumed, static_cast<int64_t>(bytes.size())) << c.version;
    ASSERT_EQ(net.Links(0, 0).Size(), 1) << c.version;
    const RoadLink& link = net.Links(0, 0)[0];
    EXPECT_EQ(link.objectId, 77);
    ASSERT_EQ(link.PointCount(), 2);
    EXPECT_FLOAT_EQ(link.points[1].x, 15.0f);
    EXPECT_EQ(link.pointTypes[0], c.types ? 0 : -1) << c.version;
    EXPECT_EQ(link.pointTypes[1], c.types ? 1 : -1) << c.version;
    // Without types a two-point link is of no known shape.
    EXPECT_EQ(link.GetShapeType(), c.types ? 4 : 0) << c.version;
    EXPECT_EQ(link.model.IsEmpty(), !c.placed) << c.version;
    // Older files place the link at the mean of its points.
    EXPECT_FLOAT_EQ(link.transform.Position().x, c.placed ? 12.0f : 12.5f) << c.version;
  }
}

TEST(RoadNetLoad, AFifthPointAndTruncatedBlocksAreRefused) {
  {
    RoadNet net(2);
    test_support::RecordingFrameFunctions record;
    EXPECT_EQ(LoadInto(net, RoadBlock(24, 5), 24).error, LSUnsupportedFormat);
    EXPECT_EQ(net.LinkCount(), 0);
  }
  // Four points are the most a link holds.
  {
    RoadNet net(2);
    EXPECT_EQ(LoadInto(net, RoadBlock(24, 4), 24).error, LSOK);
    EXPECT_EQ(net.Links(0, 0)[0].GetShapeType(), 7);
  }
  // Every cut of the block fails without reading past it.
  const std::string whole = RoadBlock(24, 3);
  for (size_t n = 0; n < whole.size(); n++) {
    RoadNet net(2);
    test_support::RecordingFrameFunctions record;
    const Loaded r = LoadInto(net, whole.substr(0, n), 24);
    EXPECT_NE(r.error, LSOK) << n;
    EXPECT_LE(r.consumed, static_cast<int64_t>(n));
  }
}

// A link of the given points and types, its object at `at`.
RoadLink LinkOf(std::vector<Vector3> points, std::vector<int8_t> types, Vector3 at) {
  RoadLink link;
  for (const Vector3& p : points) link.points.Add(p);
  for (int8_t t : types) link.pointTypes.Add(t);
  link.transform = Matrix4P(M3Identity, at);
  return link;
}

class RoadNetJoins : public ::testing::Test {
protected:
  RoadNet net_{8};
  void SetUp() override { net_.SetLandGrid(kGrid); }
  void Add(const RoadLink& link) {
    const Vector3 p = link.transform.Position();
    net_.Add(net_.SquareOf(p.x, kGrid), net_.SquareOf(p.z, kGrid), link);
  }
  RoadLink& At(int x, int z, int i = 0) { return const_cast<RoadLink&>(net_.Links(x, z)[i]); }
};

TEST_F(RoadNetJoins, PiecesHalfAMetreApartJoinExactlyAndFiveMetresApartMeetHalfway) {
  // Along x at z = 60: a piece 10 - 40 and one from 40.5 (exact), then one from 95 (near join).
  Add(LinkOf({{10, 0, 60}, {40, 0, 60}}, {0, 1}, {25, 0, 60}));
  Add(LinkOf({{40.5f, 0, 60}, {90, 0, 60}}, {0, 1}, {65, 0, 60}));
  Add(LinkOf({{95, 0, 60}, {140, 0, 60}}, {0, 1}, {117, 0, 60}));
  net_.Connect(false);
  RoadLink& a = At(0, 1);
  RoadLink& b = At(1, 1);
  RoadLink& c = At(2, 1);
  EXPECT_EQ(a.connections[1], &b);
  EXPECT_EQ(b.connections[0], &a);
  EXPECT_FLOAT_EQ(a.points[1].x, 40.0f);
  EXPECT_FLOAT_EQ(b.points[0].x, 40.5f);
  EXPECT_EQ(b.connections[1], &c);
  EXPECT_EQ(c.connections[0], &b);
  EXPECT_FLOAT_EQ(b.points[1].x, 92.5f);
  EXPECT_FLOAT_EQ(c.points[0].x, 92.5f);
  EXPECT_EQ(a.connections[0], nullptr);
}

TEST_F(RoadNetJoins, LoadedNetworksJoinOnlyExactly) {
  Add(LinkOf({{10, 0, 60}, {40, 0, 60}}, {0, 1}, {25, 0, 60}));
  Add(LinkOf({{45, 0, 60}, {90, 0, 60}}, {0, 1}, {65, 0, 60}));
  net_.Connect(true);
  EXPECT_EQ(At(0, 1).connections[1], nullptr);
  EXPECT_FLOAT_EQ(At(0, 1).points[1].x, 40.0f);
}

TEST_F(RoadNetJoins, AnOpenEndThreeMetresFromAStraightPieceMakesAJunction) {
  // A straight piece along z whose ends are joined on, and a piece whose end points at its side.
  Add(LinkOf({{60, 0, 10}, {60, 0, 40}}, {0, 1}, {60, 0, 25}));
  Add(LinkOf({{60, 0, 40.2f}, {60, 0, 90}}, {0, 1}, {60, 0, 65}));
  Add(LinkOf({{60, 0, 9.8f}, {60, 0, -30}}, {0, 1}, {60, 0, -10}));
  Add(LinkOf({{30, 0, 25}, {57, 0, 25}}, {0, 1}, {43, 0, 25}));
  net_.Connect(false);
  RoadLink& straight = At(1, 0);
  RoadLink& branch = At(0, 0);
  ASSERT_EQ(straight.PointCount(), 3);
  EXPECT_EQ(branch.connections[1], &straight);
  EXPECT_EQ(straight.connections[2], &branch);
  // (end - start) = (0, 30) along z, the branch lies to -x: 30 x (43 - 60) < 0 gives side 2.
  EXPECT_EQ(straight.pointTypes[2], 2);
  EXPECT_EQ(straight.GetShapeType(), 6);
  EXPECT_FLOAT_EQ(straight.points[2].x, 57.0f);
}

TEST_F(RoadNetJoins, AddConnectionKeepsStartEndAndSidesInTheirSlots) {
  RoadLink other = LinkOf({}, {}, {100, 0, 0});
  RoadLink link = LinkOf({}, {}, {0, 0, 0});
  link.AddConnection({1, 0, 0}, &other);
  EXPECT_EQ(link.GetShapeType(), 2);
  // A first point that is an end moves to slot 1 for the new start.
  RoadLink end = LinkOf({{5, 0, 0}}, {1}, {0, 0, 0});
  end.AddConnection({-5, 0, 0}, &other);
  EXPECT_EQ(end.GetShapeType(), 4);
  EXPECT_FLOAT_EQ(end.points[0].x, -5.0f);
  EXPECT_FLOAT_EQ(end.points[1].x, 5.0f);
  // A side 3 moves to slot 3 when a side 2 comes.
  RoadLink three = LinkOf({{0, 0, -5}, {0, 0, 5}, {5, 0, 0}}, {0, 1, 3}, {0, 0, 0});
  three.AddConnection({-5, 0, 0}, &other);
  EXPECT_EQ(three.GetShapeType(), 7);
  EXPECT_EQ(three.pointTypes[2], 2);
  EXPECT_EQ(three.pointTypes[3], 3);
  EXPECT_FLOAT_EQ(three.points[3].x, 5.0f);
  // A fifth is refused with a report line.
  test_support::RecordingFrameFunctions record;
  three.AddConnection({9, 0, 9}, &other);
  EXPECT_EQ(three.PointCount(), 4);
  ASSERT_EQ(record.Reports().size(), 1u);
  EXPECT_EQ(record.Reports()[0].rfind("No more slot to add connection at ", 0), 0u) << record.Reports()[0];
  EXPECT_NE(record.Reports()[0].find("(0.0,0.0)"), std::string::npos) << record.Reports()[0];
}

TEST_F(RoadNetJoins, AVehicleAtACrossroadsIsOfferedArmThreeThenOneThenTwo) {
  // A crossroads at (60, 60) with four arms, each joined to a piece.
  Add(LinkOf({{60, 0, 50}, {60, 0, 70}, {50, 0, 60}, {70, 0, 60}}, {0, 1, 2, 3}, {60, 0, 60}));
  Add(LinkOf({{60, 0, 20}, {60, 0, 50}}, {0, 1}, {60, 0, 35}));   // at arm 0
  Add(LinkOf({{60, 0, 70}, {60, 0, 95}}, {0, 1}, {60, 0, 82}));   // at arm 1
  Add(LinkOf({{20, 0, 60}, {50, 0, 60}}, {0, 1}, {35, 0, 60}));   // at arm 2
  Add(LinkOf({{70, 0, 60}, {95, 0, 60}}, {0, 1}, {82, 0, 60}));   // at arm 3
  net_.Connect(true);
  const RoadLink& cross = net_.Links(1, 1)[0];
  ASSERT_EQ(cross.GetShapeType(), 7);
  const RoadLink* arms[4] = {cross.connections[0], cross.connections[1], cross.connections[2], cross.connections[3]};
  for (const RoadLink* a : arms) ASSERT_NE(a, nullptr);
  // Coming from arm 0: each way stays on to the next and offers one arm to leave by.
  int way = cross.EnterFrom(arms[0], false);
  std::vector<int> offered;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(cross.GetStepCount(way, false), 2);
    const RoadWay leave = cross.GetNextWay(way, false, 1);
    for (int k = 0; k < 4; k++) {
      if (leave.link == arms[k]) offered.push_back(k);
    }
    const RoadWay stay = cross.GetNextWay(way, false, 0);
    ASSERT_EQ(stay.link, &cross);
    way = stay.way;
  }
  EXPECT_EQ(offered, (std::vector<int>{3, 1, 2, 0}));
  // The piece at arm 1 has no neighbour at its end: its way 0 has no step, its way 1 leads into
  // the crossroads at the way of arm 1.
  EXPECT_EQ(arms[1]->GetStepCount(0, false), 0);
  const RoadWay back = arms[1]->GetNextWay(1, false, 0);
  EXPECT_EQ(back.link, &cross);
  EXPECT_EQ(back.way, 3);
}

TEST(RoadLane, OffsetsFollowTheRoadAndVehicleWidths) {
  struct Case {
    float road, vehicle;
    bool pedestrian;
    float offset;
  } cases[] = {{6, 2.5f, false, 1.45f}, {3, 2.5f, false, -0.05f}, {3, 3, false, 0}, {3, 4, false, 0},
               {4, 0, true, 2.1f},      {12, 2, false, 3.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(RoadLaneOffset(c.road, c.vehicle, c.pedestrian), c.offset, 1e-5f) << c.road << " " << c.vehicle;
  }
}

}  // namespace
