// Static ids and the creation, moves and removal of filed objects: the id layout, the probing
// of a cell's taken indices, the search that finds an object outside its cell, run-time objects
// following their position and the terrain editor's moves and deletions.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_world_link.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

using test_support::RecordingFrameFunctions;

constexpr float kCell = 50.0f;

// The centre of land cell (x, z) of 50 m cells.
Vector3 CellCentre(int x, int z) { return Vector3((x + 0.5f) * kCell, 0.0f, (z + 0.5f) * kCell); }

Matrix4P At(const Vector3& position) {
  Matrix3 identity;
  identity.SetIdentity();
  return Matrix4P(identity, position);
}

// The editor side of the world: what the landscape asked of it.
struct RecordingEditorLink : LandscapeWorldLink {
  void ClearEditorSelection() const override { selectionCleared++; }
  void RemoveFromScene(Object* object) const override { removedFromScene.push_back(object); }
  mutable int selectionCleared = 0;
  mutable std::vector<const Object*> removedFromScene;
};

class ObjectMoves : public ::testing::Test {
protected:
  ObjectMoves() {
    land_.InitTerrainGrid(8, kCell);
    land_.SetWorldLink(&link_);
    // What the landscape's making reported is not these tests' concern.
    log_.Clear();
  }
  ~ObjectMoves() override { land_.SetWorldLink(nullptr); }
  int CellSize(int x, int z) const {
    const ObjectListFull* list = land_.GetObjectCell(x, z);
    return list ? list->Size() : 0;
  }

  RecordingFrameFunctions log_;
  RecordingEditorLink link_;
  Landscape land_{nullptr, nullptr};
};

TEST_F(ObjectMoves, StaticIdsCodeTheirCellAndIndexBitForBit) {
  struct Case {
    int seed, x, z;
    int32_t id;
  };
  const Case cases[] = {
      {3, 5, 7, INT_MIN + (7 << 21) + (5 << 11) + 3},
      // Only the seed's low 11 bits are the index.
      {2048 + 3, 5, 7, INT_MIN + (7 << 21) + (5 << 11) + 3},
      {0, 0, 0, INT_MIN},
      {2047, 1023, 1023, -1},
  };
  for (const Case& c : cases) {
    const ObjectId id = land_.MakeStaticId(c.seed, c.x, c.z);
    EXPECT_EQ(id.Value(), c.id) << c.seed << " in " << c.x << "," << c.z;
    EXPECT_EQ(id.CellColumn(), c.x);
    EXPECT_EQ(id.CellRow(), c.z);
    EXPECT_EQ(id.IndexInCell(), c.id & 0x7FF);
  }
}

TEST_F(ObjectMoves, ObjectsOfOneCellStepBy211PastTheTakenIndices) {
  struct Case {
    int seed;
    std::vector<int> taken;
    int index;
  };
  const Case cases[] = {
      {2000, {}, 2000},
      {2000, {2000}, (2000 + 211) & 0x7FF},
      {2000, {2000, 163}, 374},
      // A taken index off the probe's path changes nothing.
      {5, {216 + 1}, 5},
      {5, {5, 216}, 427},
  };
  // One cell of row 0 per case.
  int x = 0;
  for (const Case& c : cases) {
    for (int i : c.taken) land_.AddObjectToCell(new Object(nullptr, i, ObjectId::Static(x, 0, i), true), x, 0, true);
    EXPECT_EQ(land_.MakeStaticId(c.seed, x, 0), ObjectId::Static(x, 0, c.index)) << c.seed;
    x++;
  }
  // Made one after the other in one cell with one seed.
  std::vector<int> indices;
  for (int i = 0; i < 3; i++) {
    Object* o = land_.CreateStaticObject(7, RStringCT(), 2, At(CellCentre(3, 4)), 3, 4);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetObjectNumber(), 7);
    indices.push_back(o->GetObjectId().IndexInCell());
  }
  EXPECT_EQ(indices, (std::vector<int>{7, 218, 429}));
  EXPECT_EQ(CellSize(3, 4), 3);
}

TEST_F(ObjectMoves, RunTimeObjectsGetCounterIdsAndStandOnTheirModelsCentre) {
  Ref<LODShape> model = new LODShape;
  model->SetCenters(Vector3(0.0f, 1.0f, 2.0f), Vector3(), Vector3(), Vector3());
  const int before = land_.NextObjectId();
  Object* turned = land_.CreateObject(CellCentre(2, 2), 90.0f, model.GetRef());
  EXPECT_EQ(turned->GetObjectNumber(), before + 1);
  EXPECT_EQ(turned->GetObjectId(), ObjectId(before + 2));
  EXPECT_EQ(land_.NextObjectId(), before + 1);
  // A quarter turn about the vertical axis takes the centre's z offset onto -x.
  const Vector3 p = turned->Position();
  EXPECT_NEAR(p.x, CellCentre(2, 2).x - 2.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, CellCentre(2, 2).z, 1e-4f);
  Object* straight = land_.CreateObject(CellCentre(2, 2), 0.0f, model.GetRef());
  EXPECT_NEAR(straight->Position().z, CellCentre(2, 2).z + 2.0f, 1e-4f);
  EXPECT_EQ(straight->GetObjectNumber(), before + 2);
  EXPECT_EQ(CellSize(2, 2), 2);
}

TEST_F(ObjectMoves, RunTimeObjectsFollowTheirPositionAndEmptiedListsGo) {
  Object* o = land_.CreateObject(CellCentre(1, 1), 0.0f, nullptr);
  const ObjectListFull* list = land_.GetObjectCell(1, 1);
  ASSERT_NE(list, nullptr);
  land_.MoveObject(o, At(CellCentre(1, 1) + Vector3(10.0f, 0.0f, -10.0f)));
  EXPECT_EQ(land_.GetObjectCell(1, 1), list);
  EXPECT_EQ(list->Size(), 1);

  land_.MoveObjectPosition(o, CellCentre(5, 6));
  EXPECT_EQ(land_.GetObjectCell(1, 1), nullptr);
  EXPECT_EQ(CellSize(5, 6), 1);
  EXPECT_EQ(land_.GetObjectCell(5, 6)->Get(0), o);

  // Filed far from its position: found by the whole-grid search and moved all the same.
  Ref<Object> stray = new Object(nullptr, 40, ObjectId(41), true);
  stray->SetTransform(At(CellCentre(0, 0)));
  land_.AddObjectToCell(stray.GetRef(), 7, 7, false);
  land_.MoveObject(stray.GetRef(), At(CellCentre(0, 1)));
  EXPECT_EQ(land_.GetObjectCell(7, 7), nullptr);
  EXPECT_EQ(CellSize(0, 1), 1);
  EXPECT_EQ(log_.Logs(), (std::vector<std::string>{"  found in (7,7)."}));
  // An object no list holds is left alone.
  Ref<Object> loose = new Object(nullptr, 50, ObjectId(51), true);
  land_.MoveObject(loose.GetRef(), At(CellCentre(3, 3)));
  EXPECT_EQ(land_.GetObjectCell(3, 3), nullptr);
  EXPECT_FALSE(land_.RemoveObject(loose.GetRef()));
}

TEST_F(ObjectMoves, StaticObjectsKeepTheirCellAndAreRemovedFromIt) {
  Object* a = land_.CreateStaticObject(1, RStringCT(), 2, At(CellCentre(2, 3)), 2, 3);
  Ref<Object> b(land_.CreateStaticObject(2, RStringCT(), 2, At(CellCentre(2, 3)), 2, 3));
  // A run-time move of a static object leaves it where its id says.
  land_.MoveObject(a, At(CellCentre(6, 6)));
  EXPECT_EQ(CellSize(2, 3), 2);
  EXPECT_EQ(land_.GetObjectCell(6, 6), nullptr);
  EXPECT_NEAR(a->Position().x, CellCentre(6, 6).x, 1e-4f);

  EXPECT_TRUE(land_.RemoveObject(b.GetRef()));
  EXPECT_EQ(CellSize(2, 3), 1);
  EXPECT_TRUE(log_.Logs().empty());
  // Filed outside the cell its id names: the message, then the search.
  land_.AddObjectToCell(b.GetRef(), 4, 4, false);
  EXPECT_TRUE(land_.RemoveObject(b.GetRef()));
  EXPECT_EQ(land_.GetObjectCell(4, 4), nullptr);
  EXPECT_EQ(log_.Logs(), (std::vector<std::string>{"ObjId object was moved"}));
  EXPECT_TRUE(land_.DeleteObjectById(a->GetObjectId()));
  EXPECT_EQ(land_.GetObjectCell(2, 3), nullptr);
  EXPECT_FALSE(land_.DeleteObjectById(ObjectId::Static(2, 3, 1)));
}

TEST_F(ObjectMoves, EditorObjectsOfKeepHeightModelsLeaveTheModelKindOut) {
  struct Case {
    const char* name;
    uint32_t orHint, andHint;
    int flags;
  };
  const Case cases[] = {{"editor\\keep.p3d", 0x800, 0x800, 18},
                        {"editor\\partly.p3d", 0x900, 0x100, 2},
                        {"editor\\surface.p3d", 0x100, 0x100, 2}};
  for (const Case& c : cases) {
    {
      Ref<LODShapeWithShadow> model = ShapeBank::Global().New(c.name, 2);
      Ref<Shape> level = new Shape;
      level->SetHints(c.orHint, c.andHint);
      model->AddShape(level.GetRef(), 0.0f);
      model->CalculateFlagsAndColour();
    }
    Ref<Object> object(land_.CreateEditorObject(5, RStringCT(c.name), At(CellCentre(2, 3)), false));
    ASSERT_TRUE(object.NotNull()) << c.name;
    ASSERT_NE(object->GetShape(), nullptr) << c.name;
    EXPECT_EQ(object->GetShape()->OptionFlags(), c.flags) << c.name;
    land_.DeleteStaticObject(object.GetRef());
  }
  ShapeBank::Global().ReleaseAll();
}

TEST_F(ObjectMoves, TheEditorsMoveIntoAnotherCellMakesTheObjectAgainThere) {
  Ref<Object> old(land_.CreateStaticObject(9, RStringCT(), 2, At(CellCentre(1, 2)), 1, 2));
  const ObjectId oldId = old->GetObjectId();
  // Inside its cell the object stays itself.
  ASSERT_TRUE(land_.MoveObjectById(oldId, At(CellCentre(1, 2) + Vector3(5.0f, 0.0f, 5.0f))));
  EXPECT_EQ(land_.GetObjectCell(1, 2)->Get(0), old.GetRef());
  EXPECT_NEAR(old->Position().x, CellCentre(1, 2).x + 5.0f, 1e-4f);
  EXPECT_EQ(link_.selectionCleared, 0);

  ASSERT_TRUE(land_.MoveObjectById(oldId, At(CellCentre(6, 5))));
  EXPECT_EQ(land_.GetObjectCell(1, 2), nullptr);
  ASSERT_EQ(CellSize(6, 5), 1);
  const Object* moved = land_.GetObjectCell(6, 5)->Get(0);
  EXPECT_NE(moved, old.GetRef());
  EXPECT_EQ(moved->GetObjectId(), ObjectId::Static(6, 5, 9));
  EXPECT_EQ(moved->GetObjectNumber(), 9);
  EXPECT_NEAR(moved->Position().x, CellCentre(6, 5).x, 1e-4f);
  EXPECT_EQ(link_.selectionCleared, 1);
  EXPECT_EQ(link_.removedFromScene, (std::vector<const Object*>{old.GetRef()}));
  EXPECT_FALSE(land_.MoveObjectById(oldId, At(CellCentre(0, 0))));

  // A run-time object moved by the editor simply follows its position.
  Object* runTime = land_.CreateObject(CellCentre(0, 0), 0.0f, nullptr);
  land_.MoveStaticObject(runTime, At(CellCentre(0, 7)));
  EXPECT_EQ(land_.GetObjectCell(0, 0), nullptr);
  EXPECT_EQ(CellSize(0, 7), 1);
}

}  // namespace

namespace {

// The world's entity lists as the landscape sees them: the first entity of each.
struct ListedEntitiesLink : LandscapeWorldLink {
  Entity* FirstListedEntity() const override { return first; }
  void FirstEntitiesOfGroup(Entity* (&firsts)[4]) const override {
    for (int i = 0; i < 4; i++) firsts[i] = group[i];
  }
  Entity* first = nullptr;
  Entity* group[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A cell's registered entities.
int MovingIn(const Landscape& land, int x, int z) {
  const ObjectListFull* list = land.GetObjectCell(x, z);
  return list ? list->Moving().Size() : 0;
}

TEST(EnterFirstEntity, FilesTheFirstEntityOfTheFirstNonEmptyListOnce) {
  RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, kCell);
  ListedEntitiesLink link;
  land.SetWorldLink(&link);
  Ref<Entity> a = landscape_test::EntityAt(nullptr, CellCentre(2, 3));
  Ref<Entity> b = landscape_test::EntityAt(nullptr, CellCentre(5, 1));
  Ref<Entity> lead = landscape_test::EntityAt(nullptr, CellCentre(6, 6));
  EXPECT_EQ(land.EnterFirstEntity({nullptr, nullptr, nullptr, nullptr}), nullptr);
  EXPECT_EQ(land.RegisteredEntities(), 0);

  // Taking a world class files the first of the group's lists that has entities, and the
  // first entity of the first list; again, nothing is listed twice.
  link.first = lead.GetRef();
  link.group[1] = a.GetRef();
  link.group[2] = b.GetRef();
  for (int pass = 0; pass < 2; pass++) {
    land.LoadWorldConfig(nullptr);
    EXPECT_EQ(land.RegisteredEntities(), 2) << pass;
    EXPECT_EQ(MovingIn(land, 2, 3), 1) << pass;
    EXPECT_EQ(MovingIn(land, 6, 6), 1) << pass;
    EXPECT_EQ(MovingIn(land, 5, 1), 0) << pass;
  }
  EXPECT_EQ(land.EnterFirstEntity({nullptr, b.GetRef()}), b.GetRef());
  EXPECT_EQ(MovingIn(land, 5, 1), 1);
  land.SetWorldLink(nullptr);
}

}  // namespace
