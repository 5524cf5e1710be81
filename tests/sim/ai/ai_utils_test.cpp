/*
 * Unit tests for AI helpers: segment and angle geometry, fine grid cells, config lookup, task and
 * record ordering, hostility between units, operative path search records, the shape bank's reset
 * pass and the loading of objects around a position. The tests build small inputs by hand and
 * compare results with numbers worked out from them, so a change of rule in a helper shows up as a
 * changed constant here. Several tests work on process-wide state, namely the three configuration
 * roots, the global shape bank, the alive callbacks and TheLandscape. They put that state back or
 * empty it at their end, so that tests running later in the same process do not see leftovers.
 */
#include "sim/ai/ai_utils.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/io/qi_stream.hpp"
#include "mission/mission_state.hpp"
#include "model/shape_bank.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/oper_search_records.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace ai_utils_test {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(AIUtils, SegmentDistancesMeasureToTheNearestPointOfTheSegment) {
  const Vector3 start(0, 0, 0), end(10, 0, 0);
  // The argument order is end, point, start. The foot of the point (5, 3) lies inside the segment,
  // so only the 3 m offset counts. For (14, 3) the nearest point is clamped to the end at x = 10,
  // which gives sqrt(4² + 3²) = 5.
  EXPECT_FLOAT_EQ(SegmentPointDistance(end, Vector3(5, 3, 0), start), 3.0f);
  EXPECT_FLOAT_EQ(SegmentPointDistance(end, Vector3(14, 3, 0), start), 5.0f);  // beyond the end
  EXPECT_FLOAT_EQ(SegmentPointDistance(start, Vector3(3, 4, 0), start), 5.0f);  // no length
  // Both points must lie closer to the segment than the limit. Here both are 1 away with a limit
  // of 1.5; in the next check the second point is exactly 1.5 away and fails, so the bound is
  // strict.
  EXPECT_TRUE(ArePointsNearSegment(Vector3(1, 1, 0), start, end, Vector3(9, -1, 0), 1.5f));
  EXPECT_FALSE(ArePointsNearSegment(Vector3(1, 1, 0), start, end, Vector3(9, -1.5f, 0), 1.5f));
}

TEST(AIUtils, AngleCoverWeightFallsOffOutsideTheInterval) {
  // The absolute value is taken because 3π lands on the seam of the range, where float rounding
  // may give either +π or -π.
  EXPECT_NEAR(std::fabs(AngleDifference(3 * kPi, 0)), kPi, 1e-5f);  // brought into [-pi, pi]
  EXPECT_FLOAT_EQ(AngleDifference(0.5f, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(AngleCoverWeight(-0.5f, 0.5f, 0.1f), 1.0f);
  // Past either edge of the interval the weight falls from 1 to 0 over π/8. Halfway, at π/16, it
  // is 0.5 on both sides.
  EXPECT_NEAR(AngleCoverWeight(-0.5f, 0.5f, 0.5f + kPi / 16), 0.5f, 1e-5f);
  EXPECT_NEAR(AngleCoverWeight(-0.5f, 0.5f, -0.5f - kPi / 16), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(AngleCoverWeight(-0.5f, 0.5f, 0.5f + kPi / 8 + 1e-4f), 0.0f);
  EXPECT_FLOAT_EQ(AngleCoverWeight(-0.5f, 0.5f, 2.0f), 0.0f);
}

TEST(AIUtils, FineCellsAndTheirBlocks) {
  // 50 m squares: 32 fine cells each, 1.5625 m wide.
  const FineCellRange r = GetFineCellBlockRange(Vector3(60, 0, 10), Vector3(10, 0, 3300), 50.0f);
  // 60 / 1.5625 = 38.4, cut to cell 38; 3300 / 1.5625 = 2112 exactly.
  EXPECT_EQ(r.ax, 38);
  EXPECT_EQ(r.bz, 2112);
  // The first point has the larger x (block 1 against block 0), yet the block bounds come out
  // ordered low to high, so a loop from blockX0 to blockX1 works whichever point is given first.
  EXPECT_EQ(r.blockX0, 0);
  EXPECT_EQ(r.blockX1, 1);
  EXPECT_EQ(r.blockZ0, 0);
  EXPECT_EQ(r.blockZ1, 66);
  int x = 0, z = 0;
  // The cell is counted from the corner of the given block: global cell 38 less the 32 cells of
  // block 0 leaves 6 in block 1. Asked about block 0, the same point is outside its cells 0 to 31
  // and the answer is false.
  EXPECT_TRUE(GetFineCellInBlock(Vector3(60, 0, 10), 1, 0, 50.0f, x, z));
  EXPECT_EQ(x, 6);
  EXPECT_FALSE(GetFineCellInBlock(Vector3(60, 0, 10), 0, 0, 50.0f, x, z));
}

struct Scored {
  float value;
  int id;
};

// An entry is taken from the mission's description first, then the campaign's, then the main
// configuration; a class that lacks the entry in one root does not hide it in the next.
TEST(AIUtils, ConfigEntriesComeFromTheMissionThenTheCampaignThenTheMainConfiguration) {
  ASSERT_EQ(config_test::ParseText(MissionDescription(), "class Radio { word=\"mission\"; };"), 0);
  ASSERT_EQ(config_test::ParseText(CampaignDescription(), "class Radio { word=\"campaign\"; call=\"campaign\"; };"
                                                          "Talk=1;"),
            0);
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class Radio { word=\"main\"; call=\"main\"; tone=\"main\"; };"
                                                 "class Talk { tone=\"main\"; };"),
            0);
  struct Case {
    const char* cls;
    const char* entry;
    const char* from;  // null: not found
  };
  // "radio" in lower case still finds "Radio", so class names match without regard to case. "call"
  // is missing in the mission's class and falls through to the campaign; "tone" falls through
  // both.
  const Case cases[] = {
      {"Radio", "word", "mission"}, {"radio", "call", "campaign"}, {"Radio", "tone", "main"},
      {"Talk", "tone", "main"},  // the campaign's "Talk" is a value, not a class
      {"Radio", "volume", nullptr}, {"Missing", "word", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh log per case, so a "not found" message from one case cannot satisfy or spoil the
    // check of another.
    test_support::RecordingFrameFunctions log;
    const ParamEntryPtr entry = FindConfigEntry(c.cls, c.entry);
    const std::string line = std::string("Class ") + c.cls + "." + c.entry + " not found";
    if (c.from) {
      ASSERT_FALSE(entry.IsNull()) << c.cls << "." << c.entry;
      EXPECT_EQ(std::string(entry->GetValue().CStr()), c.from) << c.cls << "." << c.entry;
      EXPECT_FALSE(log.AnyContains(line.c_str()));
    } else {
      EXPECT_TRUE(entry.IsNull()) << c.cls << "." << c.entry;
      EXPECT_TRUE(log.AnyContains(line.c_str())) << line;
    }
  }
  // The three roots are global and outlive the test, so they are emptied here.
  MissionDescription().Clear();
  CampaignDescription().Clear();
  MainConfig().Clear();
}

TEST(AIUtils, RecordsSortByTheirFirstValueDescending) {
  std::vector<Scored> v = {{0.5f, 1}, {2.0f, 2}, {-1.0f, 3}};
  // The compare function answers with a negative, zero or positive int, while std::sort wants a
  // strict "comes before". Testing for < 0 keeps equal records from each claiming to precede the
  // other, which std::sort does not allow.
  std::sort(v.begin(), v.end(), [](const Scored& a, const Scored& b) { return CompareByFirstValueDescending(a, b) < 0; });
  EXPECT_EQ(v[0].id, 2);
  EXPECT_EQ(v[2].id, 3);
  EXPECT_EQ(CompareByFirstValueDescending(v[0], v[0]), 0);
}

// The helicopter's level frame turns with its heading and ignores pitch and roll.
TEST(AIUtils, HelicopterLevelFrameHasNoSidewaysPartForItsOwnForwardAxis) {
  Ref<HelicopterAuto> heli(new HelicopterAuto(nullptr, nullptr, 1));
  Matrix3 heading;
  heading.SetRotationY(0.7f);
  Matrix3 pitch;
  pitch.SetRotationX(20.0f * kPi / 180.0f);
  Matrix3 roll;
  roll.SetRotationZ(0.3f);
  Matrix4P t;
  t.SetOrientation(heading * pitch * roll);
  t.SetPosition(Vector3(100, 50, 100));
  heli->SetTransform(t);
  // The forward axis keeps its 20 degree climb or dive: z is cos 20° ≈ 0.94 and the size of y is
  // sin 20° ≈ 0.34, while x vanishes because the frame shares the heading.
  const Vector3 forward = heli->ToLevelFrame(t.Direction());
  EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
  EXPECT_GT(forward.z, 0.9f);
  EXPECT_NEAR(std::fabs(forward.y), std::sin(20.0f * kPi / 180.0f), 1e-4f);
  // World up stays up although the machine is pitched and rolled. The result is 1 and not shifted
  // by the height of 50, so the vector is treated as a direction, without the position.
  const Vector3 up = heli->ToLevelFrame(Vector3(0, 1, 0));
  EXPECT_NEAR(up.y, 1.0f, 1e-5f);
}

TEST(OperSearchRecords, CoverRecordsSortRowByRowAndAnswerPerCell) {
  AutoArray<OperCoverRecord> records;
  records.Add(OperCoverRecord(Vector3(3, 0, 1), 9, 0, 0.0f, 3, 1));
  records.Add(OperCoverRecord(Vector3(0, 0, 2), 7, 0, 0.0f, 0, 2));
  records.Add(OperCoverRecord(Vector3(1, 0, 1), 8, 0, 0.0f, 1, 1));
  records.Add(OperCoverRecord(Vector3(1.5f, 0, 1), 9, 0x1FF, 0.0f, 1, 1));  // tag cut to 8 bits
  OperFieldFull field;
  field.SetCovers(records);
  const AutoArray<OperCoverRecord>& sorted = field.Covers();
  ASSERT_EQ(sorted.Size(), 4);
  // Rows go by cellZ first and cellX second, which is why (0, 2) comes last despite its smaller x.
  const int expected[][2] = {{1, 1}, {1, 1}, {3, 1}, {0, 2}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(sorted[i].cellX, expected[i][0]) << i;
    EXPECT_EQ(sorted[i].cellZ, expected[i][1]) << i;
  }
  EXPECT_EQ(sorted[1].tag, 0xFF);
  int count = -1;
  // Sorting puts the records of one cell side by side, so the answer is a pointer to the first of
  // them inside the field's own array, plus a count. The pointer is good only while that array
  // stays unchanged.
  const OperCoverRecord* cell = field.GetCellCovers(1, 1, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(cell, &sorted[0]);
  // A cell without records gives null and also resets the count, which still held 2 from the call
  // before.
  EXPECT_EQ(field.GetCellCovers(2, 1, count), nullptr);
  EXPECT_EQ(count, 0);
  OperFieldSimple simple;
  // A nonzero start value shows that the simple field, which has no cover records, writes the
  // count itself.
  count = 5;
  EXPECT_EQ(simple.GetCellCovers(1, 1, count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(OperSearchRecords, NodeKeysAndTheCellIndexTree) {
  const ASOField cell(4, 5);
  // The constructor used decides the kind: two numbers make kind 2, three make kind 3. Only the
  // form with four numbers carries an object index, taken from its second number; a plain cell
  // answers -1.
  EXPECT_EQ(cell.kind, 2);
  EXPECT_EQ(cell.GetObjectIndex(), -1);
  // The marker is compared as raw bits, so the check does not depend on how that pattern compares
  // as a float.
  EXPECT_EQ(std::bit_cast<uint32_t>(cell.cost), ASOField::kCostMarkerBits);
  EXPECT_EQ(ASOField(4, 5, 7).kind, 3);
  EXPECT_EQ(ASOField(1, -2, 9, 0).GetObjectIndex(), -2);
  CellIndexTree tree;
  tree.root = 42;
  tree.nodes.Add(7);
  // Index -1 stands for the root, which is stored apart from the array; indices from 0 up address
  // the array.
  EXPECT_EQ(tree.GetNode(-1), 42);
  EXPECT_EQ(tree.GetNode(0), 7);
}

// A task entry as the task lists keep them: its priority, its parent, a flag, a name and an id.
struct TaskEntry {
  float priority = 0.0f;
  const TaskEntry* parent = nullptr;
  bool flag = false;
  const char* name = "";
  int id = 0;
};

TEST(AIUtils, TaskEntriesOrderByTheirChainsFromTheRootThenFlagNameAndId) {
  const TaskEntry high{5.0f, nullptr, false, "root", 1};
  const TaskEntry low{2.0f, nullptr, false, "root", 2};
  // Children of the same root: their own priorities decide; a child of a higher root comes first
  // whatever its own priority.
  const TaskEntry underHighLow{1.0f, &high, false, "a", 3};
  const TaskEntry underLowHigh{9.0f, &low, false, "a", 4};
  const TaskEntry underHighHigh{3.0f, &high, false, "a", 5};
  struct Case {
    const TaskEntry* a;
    const TaskEntry* b;
    int sign;  // of CompareAITasks(a, b): negative, a first
  };
  const TaskEntry flagged{5.0f, nullptr, true, "root", 9};
  // Id 0 is below the id 1 of "high", and a case-sensitive compare would put "ROOT2" before
  // "root". The expected order therefore proves both that case is ignored and that the name
  // outranks the id.
  const TaskEntry otherName{5.0f, nullptr, false, "ROOT2", 0};
  const TaskEntry sameNameLaterId{5.0f, nullptr, false, "ROOT", 7};
  const Case cases[] = {
      {&high, &low, -1},
      {&underHighLow, &underLowHigh, -1},  // the roots compare first
      {&underHighHigh, &underHighLow, -1},
      {&underHighLow, &high, -1},  // the deeper entry before its equal-chained parent
      {&high, &underHighLow, 1},
      {&flagged, &high, -1},   // a set flag first
      {&high, &otherName, -1},  // names without case: "root" before "ROOT2"
      {&high, &sameNameLaterId, -1},  // equal names (case aside): by id
      {&sameNameLaterId, &high, 1},
      {&high, &high, 0},
  };
  for (const Case& c : cases) {
    const int answer = CompareAITasks(*c.a, *c.b);
    // Only the sign is compared, since the size of the answer differs with the rule that decided
    // it.
    EXPECT_EQ((answer > 0) - (answer < 0), c.sign) << c.a->id << " against " << c.b->id;
  }
  // When ids decide, the answer is their difference, here -6.
  EXPECT_EQ(CompareAITasks(high, sameNameLaterId), 1 - 7);
}

TEST(AIUtils, AnOccupantIsHostileToUnitsOfSidesThatHoldItsSideAsEnemyUnlessCaptive) {
  // Hostility is judged from the unit's side: unit to group to center, then the center's
  // friendship value for the occupant's side. The whole chain is built here because a missing link
  // changes the answer, as the last check shows.
  Ref<AICenter> west = new AICenter(1, 1);
  west->SetFriendship(0, 0.0f);  // EAST is the enemy
  west->SetFriendship(2, 1.0f);  // GUER a friend
  Ref<AIGroup> group = new AIGroup();
  west->AddGroup(group.GetRef());
  Ref<Person> soldier = new Person();
  Ref<AIBrain> unit = new AIBrain(soldier.GetRef());
  group->AddUnit(unit.GetRef());

  Ref<Person> eastSoldier = new Person();
  eastSoldier->SetTrueSide(0);
  Ref<Person> guerSoldier = new Person();
  guerSoldier->SetTrueSide(2);
  EXPECT_TRUE(IsHostileOccupant(eastSoldier.GetRef(), unit.GetRef()));  // no brain: hostile
  EXPECT_FALSE(IsHostileOccupant(guerSoldier.GetRef(), unit.GetRef()));
  Ref<AIBrain> eastBrain = new AIBrain(eastSoldier.GetRef());
  // Captivity is kept on the brain, so the person must lead to it before the flag can matter.
  eastSoldier->SetBrain(eastBrain.GetRef());
  EXPECT_TRUE(IsHostileOccupant(eastSoldier.GetRef(), unit.GetRef()));
  eastBrain->SetCaptive(true);
  EXPECT_FALSE(IsHostileOccupant(eastSoldier.GetRef(), unit.GetRef()));
  EXPECT_FALSE(IsHostileOccupant(nullptr, unit.GetRef()));
  Ref<AIBrain> loner = new AIBrain(soldier.GetRef());  // in no group: no side to hold enemies
  // Captivity is lifted first, so the false answer below can come only from the missing group.
  eastBrain->SetCaptive(false);
  EXPECT_FALSE(IsHostileOccupant(eastSoldier.GetRef(), loner.GetRef()));
}

TEST(OperSearchRecords, OpenAndClosedListsGiveTheirFirstEntries) {
  ASOOpenList open;
  ASOField untouched(7, 8);
  // An empty list answers false and leaves the output node as it was.
  ASSERT_FALSE(open.GetFirst(untouched));
  EXPECT_EQ(untouched.first, 7);
  EXPECT_EQ(untouched.second, 8);
  ASOField dear(1, 1);
  dear.cost = 5.0f;
  ASOField cheap(2, 2);
  cheap.cost = 1.0f;
  ASOField cheapToo(3, 3);
  cheapToo.cost = 1.0f;
  for (const ASOField& node : {dear, cheap, cheapToo}) open.Add(node);
  ASOField next;
  ASSERT_TRUE(open.GetFirst(next));
  EXPECT_EQ(next.first, 2);  // the cheapest, the first added of equal costs
  ASSERT_TRUE(open.RemoveFirst());
  ASSERT_TRUE(open.GetFirst(next));
  EXPECT_EQ(next.first, 3);

  ASOClosedList closed;
  EXPECT_EQ(ASOClosedListIterator(closed).Get(), nullptr);
  // The closed list is walked in the order of adding, not by cost: the node of cost 5 comes before
  // the one of cost 1. Past the last entry the iterator gives null.
  for (const ASOField& node : {dear, cheap}) closed.Add(node);
  ASOClosedListIterator walk(closed);
  ASSERT_NE(walk.Get(), nullptr);
  EXPECT_EQ(walk.Get()->first, 1);
  walk.Advance();
  ASSERT_NE(walk.Get(), nullptr);
  EXPECT_EQ(walk.Get()->first, 2);
  walk.Advance();
  EXPECT_EQ(walk.Get(), nullptr);
}

TEST(OperSearchRecords, TheCoverSearchStartCopiesItsValuesInOrder) {
  const CoverSearchStart start({1, 2}, {3, 4}, {5, 6, 7, 8, 9});
  EXPECT_EQ(start.first[1], 2);
  EXPECT_EQ(start.second[0], 3);
  EXPECT_EQ(start.block[0], 5);
  EXPECT_EQ(start.block[4], 9);
  // Ownership is held through the base type, so the reset below destroys the derived context
  // through a base pointer. "cover" is only a view of it and must not be used after that.
  std::unique_ptr<IAStarOperative> context(new AStarCoverContext());
  auto* cover = static_cast<AStarCoverContext*>(context.get());
  EXPECT_EQ(cover->counter, 0);
  cover->entries.Add(AStarCoverContext::Entry{ASOField(1, 1), 2.0f});
  context.reset();  // the entries go with it (the sanitizer sees a leak otherwise)
}

}  // namespace ai_utils_test

namespace ai_utils_test {

// The shape bank's reset pass with the AI module's entry function (as the world runs it): every
// model takes its state from its kind again, and the main thread reports alive per model.
TEST(AIUtils, TheShapeBankResetPassSetsEachModelsStateFromItsKind) {
  test_support::RecordingFrameFunctions log;  // the models have no files
  ShapeBank& bank = ShapeBank::Global();
  const int kinds[] = {1, 2, 0, 7};
  // Kind 1 gives state 1 and kind 2 gives state 5; kinds 0 and 7 both end at 3.
  const int states[] = {1, 5, 3, 3};
  std::vector<Ref<LODShapeWithShadow>> models;
  for (int i = 0; i < 4; i++) {
    models.push_back(bank.New(("aiutils\\kind" + std::to_string(i) + ".t3d").c_str(), 0));
    models.back()->SetModelKind(kinds[i]);
    // 0 is none of the expected states, so a model the pass skipped would be noticed.
    models.back()->SetVertexBufferKind(0);
  }
  int alive = 0;
  const AliveCallbackFunction count = [](void* n) { ++*static_cast<int*>(n); };
  RegisterAliveCallback(count, &alive);
  bank.Refresh(ResetShapeLoadState);
  // The callback holds the address of a local counter, so it has to be removed, with the same
  // function and pointer, before the test returns.
  UnregisterAliveCallback(count, &alive);
  for (int i = 0; i < 4; i++) EXPECT_EQ(models[i]->VertexBufferKind(), states[i]) << "kind " << kinds[i];
  // A lower bound only, because the bank is global and other alive reports may be counted too.
  EXPECT_GE(alive, 4);
  EXPECT_FALSE(ResetShapeLoadState(nullptr));
  EXPECT_FALSE(ResetShapeLoadState(models[0].GetRef()));
  models.clear();
  bank.ReleaseAll();
}

// An object source of one record per cell in the world file's record layout (int32 file id,
// int32 model index, 12 float32 transform, int32 shape parameter).
class CellRecordSource : public LandscapeObjectSource {
public:
  // Appends one record of 60 bytes (8 + 48 + 4) per listed cell and notes its byte range, start
  // inclusive and end exclusive: the first cell gets 0 to 60, the second 60 to 120. The start is
  // stored before writing and the end filled in after. The key x * n + z is unique while z stays
  // below n.
  CellRecordSource(int n, std::initializer_list<std::pair<int, int>> cells) : n_(n) {
    int32_t id = 1;
    for (const auto& [x, z] : cells) {
      ranges_[x * n + z] = {static_cast<int64_t>(bytes_.size()), 0};
      const int32_t head[2] = {id++, 0};
      // An identity rotation followed by the position at the middle of a 50 m cell; cell (7, 7)
      // puts its object at 375, 0, 375.
      const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 50.0f * x + 25.0f, 0, 50.0f * z + 25.0f};
      const int32_t shapeParam = 2;
      Put(head, sizeof(head));
      Put(t, sizeof(t));
      Put(&shapeParam, sizeof(shapeParam));
      ranges_[x * n + z].second = static_cast<int64_t>(bytes_.size());
    }
    // The stream is set up only after the last record, since a growing vector may move its bytes
    // and leave an earlier pointer dangling.
    stream_.Init(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    // False means outside the grid. A cell inside it without a record still answers true, with the
    // empty range 0 to 0.
    if (x < 0 || z < 0 || x >= n_ || z >= n_) return false;
    const auto it = ranges_.find(x * n_ + z);
    start = end = 0;
    if (it != ranges_.end()) std::tie(start, end) = it->second;
    return true;
  }
  int ModelCount() const override { return 1; }
  RStringCT ModelName(int) const override { return RStringCT(); }
  QIStream& Stream() override { return stream_; }
  int Version() const override { return 24; }

private:
  void Put(const void* p, size_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + size);
  }
  int n_;
  std::map<int, std::pair<int64_t, int64_t>> ranges_;
  std::vector<uint8_t> bytes_;
  QIStrStream stream_;
};

struct PathNode {
  struct Link {
    int a, b, c;
  };
  AutoArray<Link> links;
};

TEST(AIUtils, ConnectedPathNodesEachAppendTheirOwnRecord) {
  PathNode a, b;
  a.links.Add({9, 9, 9});
  // The numbers 1 to 4 differ so that each slot shows which argument filled it: the first node's
  // record holds the third, fourth and first numbers, the second node's the first, second and
  // third. The link already present in the first node stays at index 0.
  ConnectPathNodes(a, 1, b, 2, 3, 4);
  ASSERT_EQ(a.links.Size(), 2);
  ASSERT_EQ(b.links.Size(), 1);
  EXPECT_EQ(std::tie(a.links[1].a, a.links[1].b, a.links[1].c), std::make_tuple(3, 4, 1));
  EXPECT_EQ(std::tie(b.links[0].a, b.links[0].b, b.links[0].c), std::make_tuple(1, 2, 3));
}

TEST(AIUtils, AreaObjectsAroundAPositionAreLoadedAtOnce) {
  test_support::RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(16, 50.0f);  // 800 m, cells of 50 m
  Landscape* previous = TheLandscape;
  // The function under test is given only a position, so the landscape is supplied through the
  // global pointer.
  TheLandscape = &land;
  const Vector3 at(400, 0, 400);
  EXPECT_TRUE(EnsureAreaObjectsLoaded(at));  // nothing streams: everything counts as loaded
  // The position 400, 400 is the corner where cells 7 and 8 meet. Cell (7, 7) touches it and (8,
  // 6) ends 50 m away in z, while (14, 8) begins at x = 700, 300 m off.
  Ref<CellRecordSource> source(new CellRecordSource(16, {{7, 7}, {8, 6}, {1, 1}, {14, 8}}));
  land.SetObjectSource(source.GetRef());
  EXPECT_TRUE(EnsureAreaObjectsLoaded(at));
  EXPECT_NE(land.GetObjectCell(7, 7), nullptr);
  EXPECT_NE(land.GetObjectCell(8, 6), nullptr);
  // Beyond 50 m and the grid's margin nothing is loaded.
  EXPECT_EQ(land.GetObjectCell(1, 1), nullptr);
  EXPECT_EQ(land.GetObjectCell(14, 8), nullptr);
  EXPECT_TRUE(EnsureAreaObjectsLoaded(at));  // already loaded
  land.SetObjectSource(nullptr);
  // The landscape is a local object, so the global must stop pointing to it before the test ends.
  TheLandscape = previous;
}

}  // namespace ai_utils_test
