// Wheel marks: a driving car lays them strip by strip and merges them into marks that fade.

#include "sim/vehicles/ground/track_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace {

// Flat terrain at 0; a bridge deck at `deckY` over x in [deckFrom, deckTo].
class FlatWorld : public TrackMarksWorld {
public:
  float Now() const override { return now; }
  float TerrainY(float, float) const override { return 0.0f; }
  float WalkableY(const Vector3& p) const override { return p.x >= deckFrom && p.x <= deckTo ? deckY : 0.0f; }
  void AddMark(TrackStep* mark) override { marks.Add(Ref<TrackStep>(mark)); }
  float now = 0.0f;
  float deckY = 0.02f, deckFrom = 1e9f, deckTo = 1e9f;
  AutoArray<Ref<TrackStep>> marks;
};

class WheelMarks : public ::testing::Test {
protected:
  void SetUp() override {
    // Wheels 0.3 m wide at x +-1, z +-1.5.
    const float x[4] = {-1, 1, -1, 1}, z[4] = {1.5f, 1.5f, -1.5f, -1.5f};
    for (int i = 0; i < 4; i++) marks_.strips[i].Init(Vector3(x[i] + 0.15f, 0, z[i]), Vector3(x[i] - 0.15f, 0, z[i]), 0.7f);
  }
  // Drives along +x by `step` metres each 0.1 s for `steps` steps, starting at `from`.
  float Drive(float from, float step, int steps, bool noLandContact = false) {
    float x = from;
    for (int i = 0; i < steps; i++, x += step) {
      Matrix4P t;
      t.SetIdentity();
      t.SetPosition(Vector3(x, 0, 0));
      marks_.Update(t, 0.1f, noLandContact, world_);
      world_.now += 0.1f;
    }
    return x;
  }
  int Quads() const {
    int n = 0;
    for (const Ref<TrackStep>& m : world_.marks) n += m->quads.Size();
    return n + (marks_.current ? marks_.current->quads.Size() : 0);
  }
  FlatWorld world_;
  TrackMarks4 marks_;
};

TEST_F(WheelMarks, AStandingCarLaysNothingAndADrivingOneLaysEveryWheel) {
  Drive(0.0f, 0.0f, 30);
  EXPECT_EQ(Quads(), 0);
  EXPECT_FALSE(marks_.current);
  // 1.5 m per step: every step closes a segment of each of the four wheels.
  Drive(0.0f, 1.5f, 5);
  EXPECT_EQ(Quads(), 16);
  ASSERT_TRUE(marks_.current);
}

TEST_F(WheelMarks, LiftingOffOrDrivingOntoABridgeEndsTheMarkAndLaysNoMore) {
  float x = Drive(0.0f, 1.5f, 4);
  ASSERT_TRUE(marks_.current);
  const int laid = Quads();
  // In the air: the mark is finished, nothing new is laid, the texture keeps counting.
  const float v = marks_.strips[0].texV;
  x = Drive(x, 1.5f, 3, true);
  EXPECT_FALSE(marks_.current);
  ASSERT_EQ(world_.marks.Size(), 1);
  EXPECT_EQ(Quads(), laid);
  EXPECT_GT(marks_.strips[0].texV, v + 8.0f);
  // A deck 2 cm above the terrain under the car: no marks either; on plain ground again, marks.
  world_.deckFrom = x - 10.0f;
  world_.deckTo = x + 10.0f;
  x = Drive(x, 1.5f, 3);
  EXPECT_EQ(Quads(), laid);
  world_.deckFrom = world_.deckTo = 1e9f;
  Drive(x, 1.5f, 3);
  EXPECT_GT(Quads(), laid);
}

TEST_F(WheelMarks, AMarkMergesUpTo20MetresAroundItsCentreAndAJumpStartsTheStripAnew) {
  Drive(0.0f, 1.5f, 40);
  ASSERT_GE(world_.marks.Size(), 1);
  EXPECT_GE(world_.marks[0]->Radius(), 20.0f);
  EXPECT_LT(world_.marks[0]->Radius(), 23.0f);
  // Measured from its middle, the mark runs about 40 m.
  float from = 1e9f, to = -1e9f;
  for (const TrackQuad& q : world_.marks[0]->quads) {
    from = std::min({from, q.a0.x, q.a1.x});
    to = std::max({to, q.a0.x, q.a1.x});
  }
  EXPECT_GT(to - from, 38.0f);
  // 30 m on in one step: no quad spans the gap.
  Drive(200.0f, 1.5f, 3);
  for (const Ref<TrackStep>& m : world_.marks) {
    for (const TrackQuad& q : m->quads) EXPECT_LT(q.a0.Distance(q.a1), 2.0f);
  }
}

// A finished mark is drawn from its own shape: one face of four vertices for every quad, laid
// round the quad (not across it), facing up as the model's faces do, in the mark's model space.
TEST_F(WheelMarks, ASlowCarsMarkIsFinishedWhenItIs6SecondsOld) {
  // 1.5 m/s: in 6 s the mark spans 9 m, far below the 20 m around its centre.
  Drive(0.0f, 0.15f, 75);
  ASSERT_GE(world_.marks.Size(), 1);
  EXPECT_LT(world_.marks[0]->Radius(), 10.0f);
  // Finished (its clock then restarts for the fading) 6 s after its first segment, laid after
  // the first metre.
  EXPECT_NEAR(world_.marks[0]->created, 6.0f + 0.7f, 0.45f);
}

TEST_F(WheelMarks, AFinishedMarkHasAFaceRoundEachQuad) {
  Drive(0.0f, 1.5f, 40);
  ASSERT_GE(world_.marks.Size(), 1);
  const TrackStep& mark = *world_.marks[0];
  const Shape* level = mark.GetShape() ? mark.GetShape()->GetLevelLocked(0) : nullptr;
  ASSERT_TRUE(level);
  ASSERT_EQ(level->NFaces(), mark.quads.Size());
  ASSERT_EQ(level->NVertices(), 4 * mark.quads.Size());
  ASSERT_EQ(level->NSections(), 1);
  EXPECT_EQ(level->Sections()[0].end, level->GetFaces()->Bytes());
  int offset = 0;
  for (int i = 0; i < mark.quads.Size(); i++, offset = level->GetFaces()->Next(offset)) {
    ASSERT_EQ(level->GetFaces()->VertexCount(offset), 4);
    const TrackQuad& q = mark.quads[i];
    const Vector3 corners[4] = {q.a0, q.b0, q.b1, q.a1};
    // Every corner once, neighbours along the quad's sides (a round, in one way or the other).
    for (int k = 0; k < 4; k++) {
      const Vector3 p = level->Pos(level->GetFaces()->Vertex(offset, k)) + mark.Position();
      const Vector3 n = level->Pos(level->GetFaces()->Vertex(offset, (k + 1) % 4)) + mark.Position();
      int at = -1;
      for (int c = 0; c < 4; c++) {
        if (p.Distance(corners[c]) < 1e-3f) at = c;
      }
      ASSERT_GE(at, 0);
      EXPECT_TRUE(n.Distance(corners[(at + 1) % 4]) < 1e-3f || n.Distance(corners[(at + 3) % 4]) < 1e-3f);
    }
    EXPECT_LE(Face::NormalNewell(*level, offset).y, 0.0f);
  }
  // Its opacity (0.7 here) is blended: the mark goes to the transparent pass, not the opaque one.
  EXPECT_EQ(mark.GetAlphaPass(0), Object::kPassTransparent);
}

TEST(TrackStep, AMarkOfOpacity07LivesAbout39Seconds) {
  Ref<TrackStep> mark(new TrackStep(0.7f, 0.0f));
  float t = 0.0f;
  while (mark->fade > 0.0f && t < 100.0f) {
    mark->Simulate(0.5f, 0);
    t += 0.5f;
    // Drawn at the opacity it has faded to.
    EXPECT_FLOAT_EQ(mark->GetConstantColor().a, mark->fade);
  }
  EXPECT_NEAR(t, 39.0f, 0.5f);
}

// The world with the scene's shadow quality at 0: marks are off.
class MarksOffWorld : public FlatWorld {
public:
  bool MarksOn() const override { return on; }
  bool on = false;
};

TEST(TrackMarks, TheTwoStripsOfATankLayTheirQuadsOnlyWhileMarksAreOn) {
  MarksOffWorld world;
  TrackMarks2 marks;
  // Tracks 0.6 m wide at x +-1.6.
  marks.strips[0].Init(Vector3(1.9f, 0, 0), Vector3(1.3f, 0, 0), 0.7f);
  marks.strips[1].Init(Vector3(-1.3f, 0, 0), Vector3(-1.9f, 0, 0), 0.7f);
  const auto drive = [&](int steps) {
    for (int i = 0; i < steps; i++) {
      Matrix4P t;
      t.SetIdentity();
      t.SetPosition(Vector3(0, 0, 1.5f * static_cast<float>(i)));
      marks.Update(t, 0.1f, false, world);
      world.now += 0.1f;
    }
  };
  drive(5);
  EXPECT_FALSE(marks.current);
  EXPECT_EQ(world.marks.Size(), 0);
  world.on = true;
  drive(5);
  ASSERT_TRUE(marks.current);
  // Both strips close a segment every step after the first.
  EXPECT_EQ(marks.current->quads.Size(), 8);
}

// A tank's strips read their opacity, memory points and texture from its class: its tracks'
// texture, or the wheels' one when "textureTrackWheel" is set.
TEST(TrackMarks, TheTwoStripsLayTheTracksTextureUnlessTheClassAsksForTheWheels) {
  Ref<LODShape> model(new LODShape("", 1000.0f));
  Ref<Shape> body(new Shape);
  body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(body, 1.0f);
  Ref<Shape> memory(new Shape);
  const char* const names[4] = {"t1l", "t1r", "t2l", "t2r"};
  const float x[4] = {1.3f, 1.9f, -1.9f, -1.3f};
  for (int i = 0; i < 4; i++) {
    memory->AddVertex(Vector3(x[i], 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    const int16_t point[] = {static_cast<int16_t>(i)};
    memory->AddNamedSel(NamedSelection(names[i], IndexSelection(point, 1), IndexSelection()));
  }
  model->AddShape(memory, Resolution::kMemory);
  model->ScanSpecialLevels();
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Keys { alphaTracks = 0.6; memoryPointTrack1L = \"t1l\";"
                                         " memoryPointTrack1R = \"t1r\"; memoryPointTrack2L = \"t2l\";"
                                         " memoryPointTrack2R = \"t2r\"; };"
                                         "class Tracks : Keys { textureTrackWheel = 0; };"
                                         "class Wheels : Keys { textureTrackWheel = 1; };"),
            0);
  const struct {
    const char* cls;
    int texture;
  } cases[] = {{"Tracks", kTrackMarkTexture}, {"Wheels", kTrackMarkTextureFour}, {"Keys", kTrackMarkTexture}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    TrackMarks2 marks;
    marks.Init(model.GetRef(), file.FindEntry(c.cls));
    ASSERT_TRUE(marks.strips[0].valid);
    ASSERT_TRUE(marks.strips[1].valid);
    EXPECT_FLOAT_EQ(marks.strips[0].alpha, 0.6f);
    EXPECT_EQ(marks.strips[0].pointA.x, 1.9f);
    EXPECT_EQ(marks.strips[0].pointB.x, 1.3f);
    EXPECT_EQ(marks.strips[1].texture, c.texture);
    // The marks it lays carry the texture into their shape.
    FlatWorld world;
    for (int i = 0; i < 4; i++) {
      Matrix4P t;
      t.SetIdentity();
      t.SetPosition(Vector3(0, 0, 1.5f * static_cast<float>(i)));
      marks.Update(t, 0.1f, false, world);
    }
    ASSERT_TRUE(marks.current);
    EXPECT_EQ(marks.current->texture, c.texture);
  }
  // A car's four strips always lay the wheels' texture.
  TrackMarks4 wheels;
  wheels.Init(model.GetRef(), file.FindEntry("Tracks"));
  EXPECT_EQ(wheels.strips[0].texture, kTrackMarkTextureFour);
}

}  // namespace
