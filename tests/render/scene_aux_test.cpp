// The scene's auxiliary objects of a frame: diagnostic labels placed over the view (at most 99
// without links), infrared laser beams cut by the ground and by objects, light cones and
// flares, and the limit of the diagnostic objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "entity/object.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "render/scene_aux.hpp"
#include "render/sun_moon_light.hpp"
#include "render/draw_lists.hpp"
#include "render_base/light.hpp"
#include "render_base/light_reflector.hpp"
#include "scene_fixture.hpp"
#include "terrain/landscape.hpp"

namespace scene_test {
namespace {

// A 1920 x 1080 screen.
class ScreenEngine : public QualityEngine {
public:
  int GetWidth() const override { return 1920; }
  int GetHeight() const override { return 1080; }
  void Flush() override { flushes.push_back("Flush"); }
  void FlushPrimitives() override { flushes.push_back("FlushPrimitives"); }
  std::vector<std::string> flushes;
};

class SceneAux : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    TheEngine = &screen_;
    scene_ = std::make_unique<Scene>(&screen_);
    scene_->SetLandscape(&land_);
    // At the origin looking along +z with the default projection (tangents 1, near plane 1 m):
    // screen x = 960 (x / z) + 960, y = -540 (y / z) + 540.
    scene_->GetCamera()->SetPosition(Vector3(0, 0, 0));
  }
  void TearDown() override {
    scene_.reset();
    SceneTest::TearDown();
  }
  // The beams queued this frame, in order.
  std::vector<Object*> Queued() const {
    std::vector<Object*> objects;
    for (int i = 0; i < scene_->FrameObjects().Size(); i++) objects.push_back(scene_->FrameObjects()[i].GetRef());
    return objects;
  }
  void Laser(const Object* owner, const Vector3& origin, const Vector3& direction) {
    scene_->SetIRLaser(owner, true, origin, direction);
  }

  ScreenEngine screen_;
  // Flat ground at 0 and the sea at 0; no terrain grid.
  Landscape land_{nullptr, nullptr};
  std::unique_ptr<Scene> scene_;
};

float Length(const Vector3& v) { return std::sqrt(v.DotProduct(v)); }

TEST_F(SceneAux, AtMost99LabelsArePlacedNearestFirst) {
  // Added farthest first: the walk sorts them nearest first.
  for (int i = 119; i >= 0; i--) {
    scene_->AddDiagnosticText(std::to_string(i).c_str(), Vector3(0, 0, 10.0f + i), Color(1, 1, 1, 1), 1.0f);
  }
  AutoArray<Scene::PlacedLabel> placed;
  const float s = scene_->PlaceDiagnosticLabels(placed);
  // min(debug font size 0.021, 16 / 1080).
  EXPECT_FLOAT_EQ(s, 16.0f / 1080.0f);
  ASSERT_EQ(placed.Size(), 99);
  for (int i = 0; i < placed.Size(); i++) {
    EXPECT_EQ(scene_->DiagnosticTexts()[placed[i].record].text, RStringCT(std::to_string(i).c_str()));
    EXPECT_EQ(placed[i].factor, 1.0f);
    EXPECT_FLOAT_EQ(placed[i].x, 960.0f);
    EXPECT_FLOAT_EQ(placed[i].y, 540.0f);
  }
  // Drawing flushes the engine before and its pending primitives after, and empties the
  // records; with none, nothing is flushed.
  screen_.flushes.clear();
  scene_->DrawDiagnosticTexts();
  EXPECT_EQ(scene_->DiagnosticTexts().Size(), 0);
  ASSERT_FALSE(screen_.flushes.empty());
  EXPECT_EQ(screen_.flushes.front(), "Flush");
  EXPECT_EQ(screen_.flushes.back(), "FlushPrimitives");
  screen_.flushes.clear();
  scene_->DrawDiagnosticTexts();
  EXPECT_TRUE(screen_.flushes.empty());
}

TEST_F(SceneAux, LabelsBehindOffScreenOrTooSmallAreSkipped) {
  const Color white(1, 1, 1, 1);
  struct Case {
    Vector3 position;
    bool placed;
  } cases[] = {
      {Vector3(0, 0, 0.5f), false},      // nearer than min(1, 2.5 x near plane)
      {Vector3(0, 0, -5), false},        // behind
      {Vector3(30, 0, 10), false},       // right of the screen: x = 3840
      {Vector3(-10.5f, 0, 10), true},    // x = -48, inside the tenth of a width allowed left
      {Vector3(-13, 0, 10), false},      // x = -288
      {Vector3(0, -5.6f, 10), true},     // y = 842.4
      {Vector3(0, -11, 10), false},      // below the screen: y = 1134
  };
  for (const Case& c : cases) {
    scene_->AddDiagnosticText("x", c.position, white, 1.0f);
    AutoArray<Scene::PlacedLabel> placed;
    scene_->PlaceDiagnosticLabels(placed);
    EXPECT_EQ(placed.Size(), c.placed ? 1 : 0) << c.position.x << "," << c.position.y << "," << c.position.z;
    scene_->DrawDiagnosticTexts();
  }
}

TEST_F(SceneAux, ALabelLinkedToOneAtHalfItsDepthIsPlacedAtHalfSize) {
  const Color white(1, 1, 1, 1);
  // Label 0 at 10 m; a label linked to it at 20 m gets the factor 10 / 20, and 1080 x 0.5 x
  // 16 / 1080 = 8 pixels passes the two-pixel limit. Taken literally, the rule "skip a linked
  // label when 4 x link < the count of unlinked labels" would skip it (4 x 0 < 1).
  scene_->AddDiagnosticText("anchor", Vector3(0, 0, 10), white, 1.0f);
  scene_->AddDiagnosticText("child", Vector3(1, 0, 20), white, 1.0f, 0);
  // Linked at 1000 m: 1080 x 0.01 x 0.0148 is under two pixels.
  scene_->AddDiagnosticText("tiny", Vector3(0, 1, 1000), white, 1.0f, 0);
  // Linked to a label that is not placed: it is placed as a label of its own (full size), and
  // becomes the second label that later ones link to.
  scene_->AddDiagnosticText("orphan", Vector3(0, 2, 30), white, 1.0f, 5);
  scene_->AddDiagnosticText("orphan's child", Vector3(0, 3, 60), white, 1.0f, 1);
  // A negative link names no label: skipped.
  scene_->AddDiagnosticText("negative", Vector3(0, 4, 40), white, 1.0f, -1);
  AutoArray<Scene::PlacedLabel> placed;
  scene_->PlaceDiagnosticLabels(placed);
  ASSERT_EQ(placed.Size(), 4);
  const auto text = [&](int i) { return scene_->DiagnosticTexts()[placed[i].record].text; };
  EXPECT_EQ(text(0), RStringCT("anchor"));
  EXPECT_EQ(placed[0].factor, 1.0f);
  EXPECT_EQ(text(1), RStringCT("child"));
  EXPECT_FLOAT_EQ(placed[1].factor, 0.5f);
  EXPECT_FLOAT_EQ(placed[1].x, 960.0f + 960.0f / 20.0f);
  EXPECT_EQ(text(2), RStringCT("orphan"));
  EXPECT_EQ(placed[2].factor, 1.0f);
  EXPECT_EQ(text(3), RStringCT("orphan's child"));
  EXPECT_FLOAT_EQ(placed[3].factor, 0.5f);
}

TEST_F(SceneAux, DiagnosticObjectsStopAfterTheLimit) {
  Ref<Object> marker = new Object(nullptr, 1, ObjectId(), true);
  // The array takes objects while it holds at most 100000: the 100001st still goes in.
  for (int i = 0; i <= Scene::kMaxDiagnosticObjects; i++) ASSERT_TRUE(scene_->AddDiagnosticObject(marker.GetRef()));
  EXPECT_FALSE(log_.AnyContains("Too many diagnostics objects"));
  EXPECT_FALSE(scene_->AddDiagnosticObject(marker.GetRef()));
  EXPECT_TRUE(log_.AnyContains("Too many diagnostics objects"));
  EXPECT_EQ(scene_->DiagnosticObjects().Size(), Scene::kMaxDiagnosticObjects + 1);
  EXPECT_EQ(scene_->NewDiagnosticArrow(), nullptr);
}

TEST_F(SceneAux, ADiagnosticArrowIsTurnedAQuarterAboutXAndKeptForTheFrame) {
  scene_->AddDiagnosticArrow(Vector3(1, 2, 3));
  ASSERT_EQ(scene_->DiagnosticObjects().Size(), 1);
  Object* arrow = scene_->DiagnosticObjects()[0].GetRef();
  ASSERT_NE(DynCast<SelArrow>(arrow), nullptr);
  EXPECT_EQ(arrow->GetObjectId(), ObjectId(-1));
  // The model's z axis now points down; without a model nothing lifts it.
  const Matrix4P t = arrow->Transform();
  EXPECT_NEAR(t.Direction().y, -1.0f, 1e-6f);
  EXPECT_NEAR(t.Orientation().Up().z, 1.0f, 1e-6f);
  EXPECT_EQ(t.Position().x, 1.0f);
  EXPECT_EQ(t.Position().y, 2.0f);
  EXPECT_EQ(t.Position().z, 3.0f);
  // Not at once: it joins the frame's diagnostic objects.
  Ref<SelArrow> other(scene_->NewDiagnosticArrow());
  ASSERT_NE(other, nullptr);
  scene_->DrawDiagnosticArrow(other.GetRef(), false);
  EXPECT_EQ(scene_->DiagnosticObjects().Size(), 2);
}

TEST_F(SceneAux, DiagnosticObjectsAreDrawnThisFrameOnly) {
  Ref<Object> marker = new Object(nullptr, 1, ObjectId(), true);
  ASSERT_TRUE(scene_->AddDiagnosticObject(marker.GetRef()));
  scene_->DrawObjects();
  EXPECT_EQ(scene_->DiagnosticObjects().Size(), 0);
  ASSERT_EQ(scene_->FrameObjects().Size(), 1);
  EXPECT_EQ(scene_->DrawQueue()[0].level, 0);
  EXPECT_EQ(scene_->DrawQueue()[0].clip, 63);
  scene_->ReleaseCameraLists();
  EXPECT_EQ(scene_->FrameObjects().Size(), 0);
}

TEST_F(SceneAux, LaserBeamsReachAHundredMetresOrTheFirstObstacle) {
  // The camera at the beams' height: a beam's weight is 0.01 x its line's distance from it.
  scene_->GetCamera()->SetPosition(Vector3(0, 10, 0));
  Ref<Object> owner = new Object(nullptr, 1, ObjectId(), true);
  // Beams are seen only through night vision.
  Laser(owner.GetRef(), Vector3(2, 10, 5), Vector3(0, 0, 1));
  scene_->DrawIRLasersIfVisible();
  EXPECT_TRUE(Queued().empty());
  screen_.SetVisionMode(true, false, 1.0f, 0);
  scene_->DrawIRLasersIfVisible();
  ASSERT_EQ(Queued().size(), 1u);
  const Matrix4P full = Queued()[0]->Transform();
  EXPECT_NEAR(Length(full.Direction()), 100.0f, 1e-3f);
  EXPECT_NEAR(full.Position().z, 5.0f + 50.0f, 1e-3f);
  // Weight: 0.01 x the camera's 2 m from the beam's line; across 0.02 x 2.85 + 0.15.
  EXPECT_NEAR(Length(full.Orientation().Aside()), 0.02f * 2.85f + 0.15f, 1e-5f);
  scene_->ReleaseCameraLists();

  // A wall 30 m along the beam (its centre half a metre further: the beam is 0.5 m thick).
  Ref<Object> wall = new Object(nullptr, 1, ObjectId(), true);
  wall->SetPosition(Vector3(2, 10, 35.5f));
  land_.AddObject(wall.GetRef());
  scene_->DrawIRLasersIfVisible();
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_NEAR(Length(Queued()[0]->Transform().Direction()), 30.0f, 1e-3f);
  EXPECT_NEAR(scene_->IRLasers()[0].end.z, 35.0f, 1e-3f);
  scene_->ReleaseCameraLists();
  land_.RemoveObject(wall.GetRef());

  // The owner's own model does not stop its beam; the ground does: 10 m down at 45 degrees.
  land_.AddObject(owner.GetRef());
  Laser(owner.GetRef(), Vector3(2, 10, 5), Vector3(0, -1, 1).Normalized());
  scene_->DrawIRLasersIfVisible();
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_NEAR(Length(Queued()[0]->Transform().Direction()), 10.0f * std::sqrt(2.0f), 0.01f);
  scene_->ReleaseCameraLists();
  land_.RemoveObject(owner.GetRef());

  // Switched off, the record goes; a laser farther than sqrt(50000) m is not drawn.
  scene_->SetIRLaser(owner.GetRef(), false, Vector3(), Vector3());
  EXPECT_EQ(scene_->IRLasers().Size(), 0);
  Laser(owner.GetRef(), Vector3(0, 10, 230), Vector3(1, 0, 0));
  scene_->DrawIRLasersIfVisible();
  EXPECT_TRUE(Queued().empty());
}

// The frame's list preparation draws the registered beams, seen only through night vision.
TEST_F(SceneAux, TheFramesListsTakeTheLaserBeamsThroughNightVision) {
  scene_->GetCamera()->SetPosition(Vector3(0, 10, 0));
  Ref<Object> owner = new Object(nullptr, 1, ObjectId(), true);
  Laser(owner.GetRef(), Vector3(2, 10, 5), Vector3(0, 0, 1));
  SceneDrawLists lists;
  scene_->PrepareDrawLists(lists);
  EXPECT_TRUE(Queued().empty());
  screen_.SetVisionMode(true, false, 1.0f, 0);
  scene_->PrepareDrawLists(lists);
  EXPECT_EQ(Queued().size(), 1u);
  scene_->ClearDrawLists(lists);
  scene_->ClearFrameData();
}

TEST_F(SceneAux, OfTwentyLasersTheSixteenPassingFarthestFromTheCameraAreDrawn) {
  screen_.SetVisionMode(true, false, 1.0f, 0);
  scene_->GetCamera()->SetPosition(Vector3(0, 10, 0));
  std::vector<Ref<Object>> owners;
  // Beams parallel to the view, 1 to 20 m to the side: weights 0.01 to 0.2.
  for (int d = 1; d <= 20; d++) {
    owners.push_back(new Object(nullptr, 1, ObjectId(), true));
    Laser(owners.back().GetRef(), Vector3(static_cast<float>(d), 10, 5), Vector3(0, 0, 1));
  }
  scene_->DrawIRLasersIfVisible();
  std::vector<float> sides;
  for (Object* beam : Queued()) {
    EXPECT_NEAR(Length(beam->Transform().Orientation().Aside()), 0.01f * beam->Transform().Position().x * 2.85f + 0.15f,
                1e-4f);
    sides.push_back(beam->Transform().Position().x);
  }
  std::sort(sides.begin(), sides.end());
  ASSERT_EQ(sides.size(), 16u);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(sides[i], 5.0f + i, 1e-4f);
  // Thermal vision alone shows them when asked directly, not through the night-vision entry.
  scene_->ReleaseCameraLists();
  screen_.SetVisionMode(false, true, 1.0f, 0);
  scene_->DrawIRLasersIfVisible();
  EXPECT_TRUE(Queued().empty());
  scene_->DrawIRLasers(*scene_->GetCamera(), scene_->IRLasers());
  EXPECT_EQ(Queued().size(), 16u);
}

TEST_F(SceneAux, LightConesTakeTheLightVisibilityAsAlphaAndTheSizeAsScale) {
  scene_->SetSunMoonLight(new SunMoonLight());
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
  const float visibility = scene_->GetLightVisibility();
  ASSERT_GT(visibility, 0.0f);
  scene_->DrawLightCone(nullptr, Vector3(1, 2, 3), Vector3(0, 0, 2), Color(0.2f, 0.4f, 0.6f, 0.9f), Vector3(2, 3, 4));
  ASSERT_EQ(Queued().size(), 1u);
  Object* cone = Queued()[0];
  ASSERT_NE(DynCast<ObjectLight>(cone), nullptr);
  const Color c = cone->GetConstantColor();
  EXPECT_EQ(c.r, 0.2f);
  EXPECT_EQ(c.g, 0.4f);
  EXPECT_EQ(c.b, 0.6f);
  EXPECT_EQ(c.a, visibility);
  const Matrix4P t = cone->Transform();
  EXPECT_NEAR(Length(t.Orientation().Aside()), 2.0f, 1e-5f);
  EXPECT_NEAR(Length(t.Orientation().Up()), 3.0f, 1e-5f);
  EXPECT_NEAR(t.Direction().z, 4.0f, 1e-5f);
  EXPECT_NEAR(t.Position().x, 1.0f, 1e-5f);
  EXPECT_NEAR(t.Position().z, 3.0f, 1e-5f);
  EXPECT_EQ(scene_->DrawQueue()[0].level, 0);
}

// The lights' own flare drawing reaches the scene through the light services it installs: a
// point light's flare sprite becomes a light flare and a torch's flare a light cone; by day
// neither draws.
TEST_F(SceneAux, ALightsFlareIsDrawnByTheSceneAtNight) {
  scene_->SetSunMoonLight(new SunMoonLight());
  Ref<LODShape> flare = new LODShape("flare.p3d", 1000.0f);
  Ref<LightPointVisible> lamp = new LightPointVisible(Ref<RefCount>(flare.GetRef()), Color(1, 1, 1, 1), Color(0, 0, 0, 1), 2.0f);
  lamp->SetFrame(Matrix4P(M3Identity, Vector3(0, 0, 20)));
  Ref<LightReflector> torch = new LightReflector(Ref<RefCount>(flare.GetRef()), Color(1, 1, 1, 1), Color(0, 0, 0, 1),
                                                 30.0f, Vector3(1, 1, 2), true);
  torch->SetFrame(Matrix4P(M3Identity, Vector3(0, 0, 10)));
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.5f);
  lamp->DrawFlare(63, 0);
  torch->DrawFlare(63, 0);
  EXPECT_TRUE(Queued().empty());
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.0f);
  lamp->DrawFlare(63, 0);
  torch->DrawFlare(63, 0);
  ASSERT_EQ(Queued().size(), 2u);
  for (Object* o : Queued()) {
    ASSERT_NE(DynCast<ObjectLight>(o), nullptr);
    EXPECT_EQ(o->GetShape(), flare.GetRef());
  }
  EXPECT_NEAR(Queued()[1]->Transform().Direction().z, 2.0f, 1e-5f);
}

TEST_F(SceneAux, FlaresTakeAnEightBitColourAndFaceTheCameraButNotInThermalVision) {
  screen_.SetVisionMode(false, true, 1.0f, 0);
  Matrix4P at = M4Identity;
  at.SetPosition(Vector3(0, 0, 10));
  scene_->DrawLightFlare(nullptr, Color(0.5f, 0.25f, 0.1f, 1.0f), at, 2.0f, true);
  EXPECT_TRUE(Queued().empty());
  screen_.SetVisionMode(false, false, 1.0f, 0);
  at.SetPosition(Vector3(10, 0, 10));
  scene_->DrawLightFlare(nullptr, Color(0.5f, 0.25f, 0.1f, 1.0f), at, 2.0f, true);
  ASSERT_EQ(Queued().size(), 1u);
  const Color c = Queued()[0]->GetConstantColor();
  EXPECT_FLOAT_EQ(c.r, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 26.0f / 255.0f);
  EXPECT_EQ(c.a, scene_->GetLightVisibility());
  const Matrix4P t = Queued()[0]->Transform();
  EXPECT_NEAR(Length(t.Direction()), 2.0f, 1e-3f);
  EXPECT_NEAR(t.Direction().x, t.Direction().z, 1e-3f);
  EXPECT_GT(t.Direction().x, 0.0f);
}

TEST_F(SceneAux, ALightTintsItsModelsEmissiveColourOnlyWhileItIsDrawn) {
  // One level whose first section's material glows (0.5, 0.4, 0.2).
  Ref<TexMaterial> glow = new TexMaterial("glow");
  const Color ambient = glow->GetAmbient();
  glow->SetColors(Color(0.5f, 0.4f, 0.2f, 1.0f), ambient, glow->GetDiffuse(), glow->GetForcedDiffuse(),
                  glow->GetSpecular(), glow->GetSpecularPower());
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  ShapeSection section;
  section.material = glow;
  level->Sections().Add(section);
  Ref<LODShape> model = new LODShape;
  model->AddShape(level.GetRef(), 1.0f);
  Ref<ObjectLight> light = new ObjectLight(model.GetRef());
  light->SetConstantColor(Color(0.5f, 1.0f, 2.0f, 0.5f));
  AnimationContext context;
  light->Animate(context, 0, false, nullptr, 0.0f);
  const Color tinted = glow->GetEmissive();
  EXPECT_FLOAT_EQ(tinted.r, 0.25f);
  EXPECT_FLOAT_EQ(tinted.g, 0.4f);
  EXPECT_FLOAT_EQ(tinted.b, 0.4f);
  EXPECT_FLOAT_EQ(tinted.a, 0.5f);
  // Put back afterwards: the material is shared by every light of the model.
  light->Deanimate(0, false);
  const Color back = glow->GetEmissive();
  EXPECT_EQ(back.r, 0.5f);
  EXPECT_EQ(back.g, 0.4f);
  EXPECT_EQ(back.b, 0.2f);
  EXPECT_EQ(back.a, 1.0f);
  EXPECT_EQ(glow->GetAmbient().r, ambient.r);
  // Lights keep their detail: the level-of-detail factor halved, at most 1.
  const Object& asObject = *light;
  EXPECT_EQ(asObject.AdjustLodFactor(1.0f), 0.5f);
  EXPECT_EQ(asObject.AdjustLodFactor(5.0f), 1.0f);
}

}  // namespace
}  // namespace scene_test
