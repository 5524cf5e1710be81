// The viewer's edit cursor against an editor at the other end of a real link (a local stream
// socket): what the editor sends reaches the landscape, bad records are refused, and what the
// user does is reported back with the records the editor expects.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/viewer/plv_viewer_exchange.hpp"
#include "support/temp_dir.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "terrain/landscape.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/viewer/edit_cursor.hpp"
#include "render/scene.hpp"
#include "world/world_fixture.hpp"

namespace {

// What the viewer sent, as the editor received it.
struct EditorRecorder : PlvViewerReceiver {
  std::vector<int32_t> kinds;
  std::vector<SObjectPosMessData> selections;
  std::vector<std::vector<SMoveObjectPosMessData>> blocks;  // ObjectMoveBlock, SelectionSetBlock
  std::vector<STexturePosMessData> heights;
  std::vector<SLandSelPosMessData> landAdds;
  std::vector<std::vector<SLandSelPosMessData>> landBlocks;
  std::vector<SMoveObjectPosMessData> cursorMoves;
  std::vector<SMoveObjectPosMessData> objectMoves;

  void SelectionClear() override { kinds.push_back(PMSelectionClear); }
  void SelectionSet(const SObjectPosMessData& d) override {
    kinds.push_back(PMSelectionSet);
    selections.push_back(d);
  }
  void CursorMove(const SMoveObjectPosMessData& d) override {
    kinds.push_back(PMCursorMove);
    cursorMoves.push_back(d);
  }
  void HeightSet(const STexturePosMessData& d) override {
    kinds.push_back(PMHeightSet);
    heights.push_back(d);
  }
  void HeightSetBlock(const STexturePosMessData* items, int32_t n) override {
    kinds.push_back(PMHeightSetBlock);
    heights.assign(items, items + n);
  }
  void ObjectMove(const SMoveObjectPosMessData& d) override {
    kinds.push_back(PMObjectMove);
    objectMoves.push_back(d);
  }
  void ObjectMoveBlock(const SMoveObjectPosMessData* items, int32_t n) override {
    kinds.push_back(PMObjectMoveBlock);
    blocks.emplace_back(items, items + n);
  }
  void SelectionSetBlock(const SMoveObjectPosMessData* items, int32_t n) override {
    kinds.push_back(PMSelectionSetBlock);
    blocks.emplace_back(items, items + n);
  }
  void LandSelectionClear() override { kinds.push_back(PMLandSelectionClear); }
  void LandSelectionAdd(const SLandSelPosMessData& d) override {
    kinds.push_back(PMLandSelectionAdd);
    landAdds.push_back(d);
  }
  void LandSelectionAddBlock(const SLandSelPosMessData* items, int32_t n) override {
    kinds.push_back(PMLandSelectionAddBlock);
    landBlocks.emplace_back(items, items + n);
  }
  void LinkVersion(int32_t v) override { kinds.push_back(PMLinkVersion); }
  // The kinds other than the cursor's own position reports.
  std::vector<int32_t> Edits() const {
    std::vector<int32_t> r;
    for (int32_t k : kinds)
      if (k != PMCursorMove && k != PMLinkVersion) r.push_back(k);
    return r;
  }
  void Clear() { *this = EditorRecorder(); }
};

SMoveObjectPosMessData Placed(int32_t id, float x, float y, float z) {
  SMoveObjectPosMessData r;
  r.nID = id;
  r.transform[0][0] = r.transform[1][1] = r.transform[2][2] = 1.0f;
  r.transform[0][3] = x;
  r.transform[1][3] = y;
  r.transform[2][3] = z;
  return r;
}

STexturePosMessData Height(int x, int z, float h) {
  STexturePosMessData r;
  r.nX = x;
  r.nZ = z;
  r.SetHeight(h);
  return r;
}

class EditCursorTest : public world_test::WorldTest {
protected:
  bool ViewerMode() const override { return true; }
  void SetUp() override {
    WorldTest::SetUp();
    active_ = AppActive;
    quit_ = QuitRequested.load();
    // 16 x 16 land cells of 10 m, 16 x 16 height points.
    ASSERT_TRUE(landscape_->Init(16, 16, 16, 16, 10.0f));
    landscape_->ResetAfterInit();
    world_->LinkLandscape(landscape_.get());
    const std::string path = (dir_.Path() / "editor.sock").string();
    ASSERT_TRUE(listener_.ListenLocal(path));
    recorder_ = new EditorRecorder;
    cursor_ = new EditCursor(nullptr, "pipe\\" + path);
    ASSERT_TRUE(cursor_->IsConnected());
    editor_ = listener_.Accept(recorder_.GetRef(), 5000);
    ASSERT_TRUE(editor_.NotNull());
    cursor_->SetPosition(Vector3(80.0f, 0.0f, 80.0f));
    Receive();
    recorder_->Clear();
  }
  void TearDown() override {
    editor_ = Ref<IPlvViewerExchange>();
    cursor_ = Ref<EditCursor>();
    AppActive = active_;
    QuitRequested = quit_;
    WorldTest::TearDown();
  }
  // What the viewer has sent so far (written before its call returned) reaches the recorder.
  void Receive() { editor_->ProcessIncoming(); }
  // The cursor's frame with the given input; then the editor reads what it sent.
  void Frame(const EditCursorInput& in = EditCursorInput()) {
    cursor_->Step(in, 0.025f);
    Receive();
  }
  Object* MakeObject(int32_t id, float x, float z) {
    const Matrix4P t(M3Identity, Vector3(x, landscape_->SurfaceY(x, z), z));
    return landscape_->CreateEditorObject(id, RStringCT(), t, false);
  }

  test_support::TempDir dir_;
  PlvViewerListener listener_;
  Ref<EditorRecorder> recorder_;
  Ref<EditCursor> cursor_;
  Ref<IPlvViewerExchange> editor_;
  bool active_ = false;
  bool quit_ = false;
};

TEST_F(EditCursorTest, EditorMessagesChangeTheLandscapeAndBadRecordsAreRefused) {
  editor_->HeightSet(Height(3, 4, 12.5f));
  const STexturePosMessData block[2] = {Height(5, 5, 2.0f), Height(6, 5, -1.0f)};
  editor_->HeightSetBlock(block, 2);
  // Outside the grid, and not finite: refused, nothing written.
  editor_->HeightSet(Height(16, 0, 1.0f));
  editor_->HeightSet(Height(-1, 0, 1.0f));
  editor_->HeightSet(Height(0, 0, std::numeric_limits<float>::quiet_NaN()));
  STexturePosMessData texture;
  texture.nX = 99;
  texture.value2 = 1;
  editor_->TextureSet(texture);
  editor_->LandSelectionAdd({10.0f, 20.0f, 30.0f, 40.0f});
  editor_->LandSelectionAdd({50.0f, 0.0f, 60.0f, 5.0f});
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_EQ(landscape_->VertexHeight(4, 3), 12.5f);
  EXPECT_EQ(landscape_->VertexHeight(5, 5), 2.0f);
  EXPECT_EQ(landscape_->VertexHeight(5, 6), -1.0f);
  EXPECT_EQ(landscape_->VertexHeight(0, 0), -5.0f);
  EXPECT_EQ(landscape_->VertexHeight(0, 15), -5.0f);
  EXPECT_TRUE(log_.AnyContains("height point (16,0) outside the 16x16 grid"));
  EXPECT_TRUE(log_.AnyContains("height point (-1,0) outside"));
  EXPECT_TRUE(log_.AnyContains("height point (0,0) outside the 16x16 grid or not finite"));
  EXPECT_TRUE(log_.AnyContains("texture cell (99,0) outside"));
  ASSERT_EQ(cursor_->LandSelection().size(), 2u);
  EXPECT_EQ(cursor_->LandBox().xMin, 10.0f);
  EXPECT_EQ(cursor_->LandBox().zMin, 0.0f);
  EXPECT_EQ(cursor_->LandBox().xMax, 60.0f);
  EXPECT_EQ(cursor_->LandBox().zMax, 40.0f);
  editor_->LandSelectionClear();
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(cursor_->LandSelection().empty());
  EXPECT_GT(cursor_->LandBox().xMin, cursor_->LandBox().xMax);
  // Nothing waiting: no work, the link stays.
  EXPECT_FALSE(cursor_->PollLink());
  EXPECT_TRUE(cursor_->IsConnected());
}

// The editor's save writes the terrain it built as a world file below the data folder (the
// current folder); a failed save reports and keeps the link and the landscape.
TEST_F(EditCursorTest, TheEditorsSaveWritesAWorldThatLoadsBack) {
  struct InFolder {
    explicit InFolder(const std::filesystem::path& p) : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(p);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
  } data(dir_.Path());
  editor_->HeightSet(Height(3, 4, 12.5f));
  editor_->SaveWorld("edited.wvk");
  editor_->SaveWorld("no such folder\\edited.wvk");
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(cursor_->IsConnected());
  EXPECT_TRUE(log_.AnyContains("Cannot save world 'no such folder\\edited.wvk'"));
  EXPECT_EQ(landscape_->VertexHeight(4, 3), 12.5f);
  // Changed afterwards, the landscape reads the saved terrain back.
  landscape_->SetHeight(3, 4, 0.0f);
  ASSERT_EQ(landscape_->LoadWorld((dir_.Path() / "edited.wvk").string().c_str(), ParamEntryPtr()), 0);
  EXPECT_EQ(landscape_->GetTerrainRange(), 16);
  EXPECT_EQ(landscape_->VertexHeight(4, 3), 12.5f);
  EXPECT_EQ(landscape_->VertexHeight(0, 0), -5.0f);
}

TEST_F(EditCursorTest, SelectionMessagesSelectOnceUnselectAndNeverEcho) {
  SObjectPosMessData s;
  static_cast<SMoveObjectPosMessData&>(s) = Placed(7, 1.0f, 2.0f, 3.0f);
  s.nSelected = 1;
  editor_->SelectionSet(s);
  editor_->SelectionSet(s);  // already selected: nothing changes
  EXPECT_TRUE(cursor_->PollLink());
  ASSERT_EQ(cursor_->Selection().size(), 1u);
  EXPECT_EQ(cursor_->Selection()[0].id, 7);
  EXPECT_EQ(cursor_->Selection()[0].position.z, 3.0f);
  s.nSelected = 0;
  editor_->SelectionSet(s);
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(cursor_->Selection().empty());
  const SMoveObjectPosMessData block[2] = {Placed(1, 0, 0, 0), Placed(2, 0, 0, 0)};
  editor_->SelectionSetBlock(block, 2);
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_EQ(cursor_->Selection().size(), 2u);
  editor_->SelectionClear();
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(cursor_->Selection().empty());
  Receive();
  EXPECT_TRUE(recorder_->Edits().empty());
}

// The scripts see the selection in "qxs_brakkor_selection": the objects the landscape holds.
TEST_F(EditCursorTest, TheSelectionReachesTheScriptsWithTheObjectsFound) {
  Object* object = MakeObject(41, 25.0f, 35.0f);
  ASSERT_NE(object, nullptr);
  SObjectPosMessData s;
  static_cast<SMoveObjectPosMessData&>(s) = Placed(41, 25.0f, 0.0f, 35.0f);
  s.nSelected = 1;
  // The scene's selection arrow turns down and stands above the selected object.
  Ref<Object> arrow = new Object();
  world_->GetScene().SetSelectionArrow(arrow.GetRef());
  editor_->SelectionSet(s);
  s.nID = 99;  // no such object: nothing is added for it
  editor_->SelectionSet(s);
  Frame();
  world_->GetScene().SetSelectionArrow(nullptr);
  EXPECT_FLOAT_EQ(arrow->Position().x, 25.0f);
  EXPECT_FLOAT_EQ(arrow->Position().z, 35.0f);
  EXPECT_GE(arrow->Position().y, object->Position().y);
  EXPECT_NEAR(arrow->Orientation().Direction().y, -1.0f, 1e-5f);
  GameValue value;
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_selection", value));
  ASSERT_EQ(value.GetArray().Size(), 1);
  EXPECT_TRUE(value.GetArray()[0].IsEqualTo(ObjectScriptValue(object)));
  editor_->SelectionClear();
  Frame();
  ASSERT_TRUE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_selection", value));
  EXPECT_EQ(value.GetArray().Size(), 0);
}

TEST_F(EditCursorTest, ObjectsAreCreatedMovedAndDestroyedByTheEditorsId) {
  SObjectPosMessData create;
  static_cast<SMoveObjectPosMessData&>(create) = Placed(41, 25.0f, 0.0f, 35.0f);
  editor_->ObjectCreate(create, "");
  SObjectPosMessData bad = create;
  bad.nID = 42;
  bad.transform[1][3] = std::numeric_limits<float>::infinity();
  editor_->ObjectCreate(bad, "");
  EXPECT_TRUE(cursor_->PollLink());
  Object* object = landscape_->FindObjectNear(41, Vector3(25.0f, 0.0f, 35.0f));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(landscape_->FindObjectNear(42, Vector3(25.0f, 0.0f, 35.0f)), nullptr);
  EXPECT_TRUE(log_.AnyContains("object 42 with a bad transform not created"));

  AppActive = true;
  editor_->ObjectMove(Placed(41, 28.0f, 1.0f, 36.0f));
  EXPECT_TRUE(cursor_->PollLink());
  object = landscape_->FindObjectNear(41, Vector3(28.0f, 0.0f, 36.0f));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Position().x, 28.0f);
  // The program's window in front: the cursor stays where the user left it.
  EXPECT_EQ(cursor_->Position().x, 80.0f);

  cursor_->AddToSelection(41, object->Position(), false);
  editor_->ObjectDestroy(Placed(41, 28.0f, 1.0f, 36.0f));
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_EQ(landscape_->FindObjectNear(41, Vector3(28.0f, 0.0f, 36.0f)), nullptr);
  EXPECT_TRUE(cursor_->Selection().empty());
}

TEST_F(EditCursorTest, LandscapeResetResizesAndFallsBackToTheDefaultWorld) {
  SLandscapePosMessData d;
  d.textureRangeX = d.textureRangeZ = 32;
  d.landRangeX = d.landRangeZ = 64;
  d.landGridSize = 20.0f;
  editor_->LandscapeReset(d, "");
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_EQ(landscape_->GetLandRange(), 32);
  EXPECT_EQ(landscape_->GetTerrainGridSize(), 64);
  EXPECT_FALSE(log_.AnyContains("not found"));
  editor_->LandscapeReset(d, "NoSuchIsland");
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(log_.AnyContains("Config for island NoSuchIsland not found. Using DefaultWorld instead"));
  // Sizes that are not square powers of two are refused (fatally) and change nothing.
  d.landRangeZ = 32;
  editor_->LandscapeReset(d, "");
  cursor_->PollLink();
  EXPECT_TRUE(log_.AnyContains("Terrain dimensions 64x32 not rectangular"));
  EXPECT_EQ(landscape_->GetTerrainGridSize(), 64);
}

TEST_F(EditCursorTest, AnImportStreamsTheGridsAndStopsAtTheirEnds) {
  STexturePosMessData begin;
  begin.nZ = 0;      // objects expected
  begin.value2 = 0;  // surface registrations expected
  editor_->ImportBegin(begin);
  // One row and a half more than the grid holds: the rest is ignored.
  std::vector<float> heights(16 * 16 + 24);
  for (size_t i = 0; i < heights.size(); i++) heights[i] = static_cast<float>(i);
  editor_->HeightGrid(heights.data(), static_cast<int32_t>(heights.size()));
  editor_->HeightGrid(heights.data(), 0);
  // The water grid's sizes come first; a grid larger than allowed is refused.
  const float water[7] = {2.0f, 2.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
  editor_->WaterGrid(water, 7);
  editor_->ImportEnd();
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_FALSE(cursor_->Importing());
  EXPECT_EQ(landscape_->VertexHeight(0, 0), 0.0f);
  EXPECT_EQ(landscape_->VertexHeight(0, 15), 15.0f);
  EXPECT_EQ(landscape_->VertexHeight(15, 15), 255.0f);
  ASSERT_EQ(cursor_->WaterWidth(), 2);
  EXPECT_EQ(cursor_->WaterCells(), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));

  editor_->ImportBegin(begin);
  const float huge[3] = {1e9f, 1e9f, 0.0f};
  editor_->WaterGrid(huge, 3);
  editor_->ImportEnd();
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(log_.AnyContains("water grid of 1e+09 x 1e+09 refused"));
  // Grids outside an import change nothing.
  editor_->HeightGrid(heights.data(), 4);
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_EQ(landscape_->VertexHeight(0, 1), 1.0f);
  EXPECT_TRUE(log_.AnyContains("height grid outside an import ignored"));
}

TEST_F(EditCursorTest, TerrainStepsRaiseThePointOrTheLandSelectionAndReportIt) {
  // The nearest point to the cursor at (80, 80): (8, 8); the cursor keeps its height above it.
  const float above = cursor_->Position().y - landscape_->SurfaceY(80.0f, 80.0f);
  EditCursorInput in;
  in.terrain[0] = true;  // +1 m
  Frame(in);
  EXPECT_EQ(landscape_->VertexHeight(8, 8), -4.0f);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMHeightSet});
  EXPECT_EQ(recorder_->heights[0].nX, 8);
  EXPECT_EQ(recorder_->heights[0].Height(), -4.0f);
  EXPECT_NEAR(cursor_->Position().y - landscape_->SurfaceY(80.0f, 80.0f), above, 1e-4f);

  // With a land selection every point inside it moves, reported in one block.
  recorder_->Clear();
  editor_->LandSelectionAdd({0.0f, 0.0f, 10.0f, 10.0f});
  cursor_->PollLink();
  in = EditCursorInput();
  in.terrain[7] = true;  // -0.5 m
  Frame(in);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMHeightSetBlock});
  EXPECT_EQ(recorder_->heights.size(), 4u);
  for (int z = 0; z <= 1; z++)
    for (int x = 0; x <= 1; x++) EXPECT_EQ(landscape_->VertexHeight(z, x), -5.5f) << x << "," << z;
  EXPECT_EQ(landscape_->VertexHeight(2, 2), -5.0f);

  // Without a link the local landscape still changes.
  cursor_->DropLink();
  cursor_->RaiseTerrain(cursor_->Position(), 5.0f);
  EXPECT_EQ(landscape_->VertexHeight(0, 0), -0.5f);
}

TEST_F(EditCursorTest, SelectToggleAndNudgesReportTheSelectionAndTheMoves) {
  ASSERT_NE(MakeObject(5, 82.0f, 81.0f), nullptr);
  EditCursorInput in;
  in.select = true;
  Frame(in);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMSelectionSet});
  EXPECT_EQ(recorder_->selections[0].nID, 5);
  EXPECT_EQ(recorder_->selections[0].nSelected, 1);
  EXPECT_TRUE(cursor_->IsSelected(5));
  EXPECT_NE(cursor_->StatusText(false, false).find("Mode=Normal x 1 SelMode=Objects"), std::string::npos)
      << cursor_->StatusText(false, false);

  // Forward by 0.1 m along the cursor's heading (0: along +z), on the ground.
  recorder_->Clear();
  in = EditCursorInput();
  in.forward = true;
  Frame(in);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMObjectMoveBlock});
  ASSERT_EQ(recorder_->blocks[0].size(), 1u);
  EXPECT_EQ(recorder_->blocks[0][0].nID, 5);
  EXPECT_NEAR(recorder_->blocks[0][0].transform[2][3], 81.1f, 1e-4f);
  EXPECT_NEAR(recorder_->blocks[0][0].transform[0][3], 82.0f, 1e-4f);

  recorder_->Clear();
  in = EditCursorInput();
  in.select = true;
  Frame(in);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMSelectionSet});
  EXPECT_EQ(recorder_->selections[0].nSelected, 0);
  EXPECT_FALSE(cursor_->IsSelected(5));
}

TEST_F(EditCursorTest, DraggingARectangleSelectsTheObjectsInsideIt) {
  MakeObject(1, 81.0f, 81.0f);
  MakeObject(2, 84.0f, 83.0f);
  MakeObject(3, 120.0f, 120.0f);
  // Start away from every object, drag to (90, 90), release.
  cursor_->SetPosition(Vector3(60.0f, 0.0f, 60.0f));
  EditCursorInput in;
  in.leftButton = true;
  Frame(in);
  EXPECT_EQ(cursor_->GetMode() & 0xFF, EditCursor::kSelect);
  cursor_->SetPosition(Vector3(90.0f, 0.0f, 90.0f));
  Frame(in);
  EXPECT_EQ(cursor_->Preview().size(), 2u);
  in.leftButton = false;
  Frame(in);
  EXPECT_EQ(cursor_->GetMode() & 0xFF, EditCursor::kNormal);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMSelectionSetBlock});
  ASSERT_EQ(recorder_->blocks[0].size(), 2u);
  EXPECT_EQ(recorder_->blocks[0][0].nID + recorder_->blocks[0][1].nID, 3);
  EXPECT_EQ(cursor_->Selection().size(), 2u);
}

// The right button turns the selection about the cursor while the mouse moves sideways; the
// release reports the new transforms.
TEST_F(EditCursorTest, TheRightButtonTurnsTheSelectionAboutTheCursor) {
  Object* object = MakeObject(9, 90.0f, 80.0f);
  ASSERT_NE(object, nullptr);
  cursor_->AddToSelection(9, object->Position(), false);
  EditCursorInput in;
  in.rightButton = true;
  Frame(in);
  EXPECT_EQ(cursor_->GetMode() & 0xFF, EditCursor::kRotate);
  in.moveRight = 1.0f;
  Frame(in);
  in = EditCursorInput();
  Frame(in);
  EXPECT_EQ(cursor_->GetMode() & 0xFF, EditCursor::kNormal);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMObjectMoveBlock});
  const SMoveObjectPosMessData& moved = recorder_->blocks[0][0];
  const float dx = moved.transform[0][3] - 80.0f, dz = moved.transform[2][3] - 80.0f;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10.0f, 1e-3f);
  EXPECT_NEAR(std::atan2(dz, dx), 0.03f, 1e-4f);
  // The cursor itself stayed where it was while turning.
  EXPECT_EQ(cursor_->Position().x, 80.0f);
}

// A land drag: without modifiers it replaces the land selection (a drag of 0.1 m or less only
// clears it); with Ctrl it adds; with Shift it cuts the rectangle out of every rectangle.
TEST_F(EditCursorTest, LandDragsClearAddAndSubtract) {
  EditCursorInput toggle;
  toggle.selectionType = true;
  Frame(toggle);
  ASSERT_EQ(cursor_->GetSelectionType(), EditCursor::kSelectLand);
  auto drag = [&](Vector3 from, Vector3 to, bool ctrl, bool shift) {
    recorder_->Clear();
    cursor_->SetPosition(from);
    EditCursorInput in;
    in.leftButton = true;
    in.ctrl = ctrl;
    in.shift = shift;
    Frame(in);
    cursor_->SetPosition(to);
    Frame(in);
    in.leftButton = false;
    Frame(in);
  };
  drag(Vector3(10, 0, 10), Vector3(10.05f, 0, 30), false, false);
  EXPECT_EQ(recorder_->Edits(), std::vector<int32_t>{PMLandSelectionClear});
  EXPECT_TRUE(cursor_->LandSelection().empty());
  drag(Vector3(10, 0, 10), Vector3(40, 0, 40), false, false);
  EXPECT_EQ(recorder_->Edits(), (std::vector<int32_t>{PMLandSelectionClear, PMLandSelectionAdd}));
  drag(Vector3(50, 0, 50), Vector3(60, 0, 60), true, false);
  EXPECT_EQ(recorder_->Edits(), std::vector<int32_t>{PMLandSelectionAdd});
  EXPECT_EQ(cursor_->LandSelection().size(), 2u);
  // Cut the middle of the first rectangle: four parts of it remain, the second stays whole.
  drag(Vector3(20, 0, 20), Vector3(30, 0, 30), false, true);
  ASSERT_EQ(recorder_->Edits(), std::vector<int32_t>{PMLandSelectionAddBlock});
  ASSERT_EQ(recorder_->landBlocks[0].size(), 5u);
  float area = 0.0f;
  for (const SLandSelPosMessData& r : recorder_->landBlocks[0]) area += (r.xMax - r.xMin) * (r.zMax - r.zMin);
  EXPECT_NEAR(area, 30 * 30 - 10 * 10 + 10 * 10, 1e-3f);
}

// An engine that keeps the 3-D line strips it is asked to draw.
class StripEngine : public EngineDummy {
public:
  void DrawLineStrip3D(const Vector3* strip, int first, int end, int flags) override {
    strips.emplace_back(strip + first, strip + end);
  }
  std::vector<std::vector<Vector3>> strips;
};

// The land selection is drawn as outlines on the terrain, each side cut where it crosses a
// grid line of the 10 m terrain grid; a rectangle thinner than 1 cm is left out, and the one
// being dragged is drawn while the button is held.
TEST_F(EditCursorTest, TheLandSelectionIsOutlinedOnTheTerrain) {
  editor_->HeightSet(Height(1, 1, 5.0f));
  editor_->LandSelectionAdd(SLandSelPosMessData{5.0f, 5.0f, 25.0f, 15.0f});
  editor_->LandSelectionAdd(SLandSelPosMessData{30.0f, 30.0f, 30.005f, 40.0f});
  Frame();
  ASSERT_EQ(cursor_->LandSelection().size(), 2u);
  const auto outlines = cursor_->LandSelectionOutlines();
  ASSERT_EQ(outlines.size(), 1u);
  const std::vector<std::pair<float, float>> corners = {{5, 5},   {10, 5},  {20, 5},  {25, 5},  {25, 10}, {25, 15},
                                                        {20, 15}, {10, 15}, {5, 15},  {5, 10},  {5, 5}};
  ASSERT_EQ(outlines[0].size(), corners.size());
  for (size_t i = 0; i < corners.size(); i++) {
    const Vector3& p = outlines[0][i];
    EXPECT_FLOAT_EQ(p.x, corners[i].first) << i;
    EXPECT_FLOAT_EQ(p.z, corners[i].second) << i;
    EXPECT_FLOAT_EQ(p.y, landscape_->SurfaceY(p.x, p.z)) << i;
  }
  EXPECT_NE(outlines[0][4].y, 0.0f);  // (25, 10) is on the slope of the changed point
  // Drawn through the engine as they are.
  StripEngine engine;
  Engine* before = TheEngine;
  TheEngine = &engine;
  cursor_->DrawExtra();
  TheEngine = before;
  ASSERT_EQ(engine.strips.size(), 1u);
  EXPECT_EQ(engine.strips[0].size(), corners.size());
  // A drag in land selection shows its rectangle while the button is held.
  EditCursorInput toggle;
  toggle.selectionType = true;
  Frame(toggle);
  EditCursorInput press;
  press.leftButton = true;
  cursor_->SetPosition(Vector3(60, 0, 60));
  Frame(press);
  cursor_->SetPosition(Vector3(70, 0, 75));
  Frame(press);
  const auto dragging = cursor_->LandSelectionOutlines();
  ASSERT_EQ(dragging.size(), 2u);
  EXPECT_FLOAT_EQ(dragging[1].front().x, 60.0f);
  EXPECT_FLOAT_EQ(dragging[1][2].z, 70.0f);  // the first side ends at x = 70; its next cut is z = 70
}

TEST_F(EditCursorTest, TheCursorReportsItsMovesOnceAndZoomAndHeightStayInTheirRanges) {
  Frame();
  ASSERT_EQ(recorder_->cursorMoves.size(), 1u);
  Frame();
  EXPECT_EQ(recorder_->cursorMoves.size(), 1u);  // not moved: nothing sent
  EditCursorInput in;
  in.moveForward = 1.0f;
  Frame(in);
  ASSERT_EQ(recorder_->cursorMoves.size(), 2u);
  // Camera distance 50 x 0.03 per unit of movement along +z.
  EXPECT_NEAR(recorder_->cursorMoves[1].transform[2][3], 80.0f + 1.5f, 1e-4f);
  in = EditCursorInput();
  in.zoomOut = 1.0f;
  in.up = 1.0f;
  for (int i = 0; i < 2000; i++) Frame(in);
  EXPECT_EQ(cursor_->CameraDistance(), 500.0f);
  EXPECT_EQ(cursor_->GetCursorHeight(), 500.0f);
  in = EditCursorInput();
  in.resetCamera = true;
  cursor_->Step(in, 0.025f);
  EXPECT_EQ(cursor_->CameraDistance(), 50.0f);
  EXPECT_EQ(cursor_->GetCursorHeight(), 1.0f);
  EXPECT_EQ(cursor_->GetPitch(), 0.5f);
  // The camera stands behind the cursor at the camera distance.
  const Matrix4P camera = cursor_->CameraTransform();
  EXPECT_NEAR((camera.Position() - cursor_->Position()).Size(), 50.0f, 1e-3f);
}

TEST_F(EditCursorTest, AClosedLinkIsDroppedAndRetriedOnItsSchedule) {
  EXPECT_NE(cursor_->StatusText(false, false).find("CONN Pos="), std::string::npos);
  editor_ = Ref<IPlvViewerExchange>();  // the editor closes its end
  EXPECT_FALSE(cursor_->PollLink());
  EXPECT_FALSE(cursor_->IsConnected());
  EXPECT_EQ(cursor_->StatusText(false, false).substr(0, 5), "DISC ");
  // The listener still listens: the first retry comes at once (the counter stands at 200).
  EXPECT_EQ(cursor_->ReconnectCounter(), 200);
  cursor_->PollLink();
  EXPECT_TRUE(cursor_->IsConnected());
  EXPECT_EQ(cursor_->ReconnectCounter(), 101);
}

TEST_F(EditCursorTest, QuitFromTheEditorEndsTheProgram) {
  QuitRequested = false;
  editor_->Quit();
  EXPECT_TRUE(cursor_->PollLink());
  EXPECT_TRUE(QuitRequested);
  QuitRequested = false;
}

}  // namespace
