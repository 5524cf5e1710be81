// The vehicle's multi-function displays: read from the class's "MFD", bound to the model's
// memory points, queued by the level draw of the interior views only, and drawn by the render
// task from the values of the moment they were queued.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/camera.hpp"
#include "sim/vehicles/transport/mfd.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/render_base/font_fixture.hpp"
#include "tests/sim/armed/armed_model_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace mfd_test {

// Level 0 (resolution 1), the pilot's view (1100), the memory level with the panel's two
// named corners, the geometry.
Ref<LODShape> PanelModel() {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("samples\\mfd_test.t3d");
  model->AddShape(geometry_test::BoxLevel({{{-1, -1, -1}, {1, 1, 1}}}), 1.0f);
  model->AddShape(geometry_test::BoxLevel({{{-1, -1, -1}, {1, 1, 1}}}), TransportType::kPilotView);
  model->AddShape(armed_test::MemoryLevel({{"mfd_tl", {Vector3(-1, 1, 0)}}, {"mfd_bl", {Vector3(-1, -1, 0)}}}),
                  Resolution::kMemory);
  model->AddShape(geometry_test::BoxLevel({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(2.0f);
  return model;
}

// A 2 x 2 panel facing -z at the origin: a bar along its bottom edge that grows with the
// speed up to 100 km/h, a line naming a bone the display lacks, a readout whose format asks
// for a string, and a second display without corners.
constexpr const char* kDisplays =
    "class CfgVehicles { class Carrier {"
    " class MFD {"
    "  class Speed {"
    "   topLeft = \"mfd_tl\"; topRight[] = {1, 1, 0}; bottomLeft = \"mfd_bl\";"
    "   color[] = {1, 0, 0, 1};"
    "   class Bones {"
    "    class Base { type = \"fixed\"; pos[] = {0, 1}; };"
    "    class Bar { type = \"linear\"; source = \"speed\"; min = 0; max = 100; minPos[] = {0, 1}; maxPos[] = {1, 1}; };"
    "   };"
    "   class Draw {"
    "    class Bar { type = \"line\"; points[] = {\"Base\", \"Bar\"}; };"
    "    class Lost { type = \"line\"; points[] = {\"Base\", \"Nowhere\"}; };"
    "    class Value { type = \"text\"; source = \"speed\"; pos = \"Base\"; format = \"%s\"; };"
    "   };"
    "  };"
    "  class Flat { class Draw { class Edge { type = \"line\"; points[] = {\"A\", \"B\"}; }; }; };"
    " };"
    "}; };";

class ForwardCamera : public ObjectDrawServices {
public:
  ForwardCamera() : previous_(SetObjectDrawServices(this)) {
    camera.SetPerspective(0.5f, 1000.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
    camera.UpdateProjection();
    Matrix4P t;
    t.SetIdentity();
    t.SetPosition(Vector3(0, 0, -10));
    camera.SetTransform(t);
  }
  ~ForwardCamera() override { SetObjectDrawServices(previous_); }
  Vector3 CameraPosition() const override { return camera.Position(); }
  const Camera* GetCamera() const override { return &camera; }
  Camera camera;

private:
  ObjectDrawServices* previous_;
};

class MultiFunctionDisplays : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(classes_, kDisplays), 0);
    const ParamEntryPtr cls = classes_.FindEntry("CfgVehicles")->FindEntry("Carrier");
    type_ = new TransportType(cls);
    type_->Load(cls);
    model_ = PanelModel();
    type_->SetViewerShape(model_);
    vehicle_ = new Transport(type_.GetRef(), model_.GetRef());
    vehicle_->SetTransform(M4Identity);
  }
  void TearDown() override {
    vehicle_ = nullptr;
    if (model_->HasLoadHandler(type_.GetRef())) model_->RemoveLoadHandler(type_.GetRef());
    TheEngine = previousEngine_;
    MainConfig().Clear();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& c : engine_.Calls()) {
      if (c.rfind("line2D", 0) == 0) lines.push_back(c);
    }
    return lines;
  }
  void DrawLevel(int level, bool shadowPass) {
    DrawParameters dp;
    dp.shadowMapPass = shadowPass;
    vehicle_->DrawLevel(-1, level, 0, 0, dp, 1.0f, 100.0f, M4Identity, nullptr);
  }

  test_support::RecordingFrameFunctions log_;
  ParamFile classes_;
  EngineRecording engine_;
  Engine* previousEngine_ = nullptr;
  Ref<TransportType> type_;
  Ref<LODShape> model_;
  Ref<Transport> vehicle_;
};

TEST_F(MultiFunctionDisplays, TheClassesAreReadInOrderAndBoundToTheModel) {
  ASSERT_TRUE(type_->mfds);
  const std::vector<MFDDescription>& displays = type_->mfds->displays;
  ASSERT_EQ(displays.size(), 2u);
  const MFDDescription& speed = displays[0];
  EXPECT_STREQ(speed.name.CStr(), "Speed");
  EXPECT_EQ(speed.color, PackedColor(0xFFFF0000u));
  // Named corners come from the memory level, the other one stands as given.
  EXPECT_EQ(speed.corners[0], Vector3(-1, 1, 0));
  EXPECT_EQ(speed.corners[1], Vector3(1, 1, 0));
  EXPECT_EQ(speed.corners[2], Vector3(-1, -1, 0));
  EXPECT_TRUE(speed.HasArea());
  ASSERT_EQ(speed.bones.size(), 2u);
  EXPECT_TRUE(speed.bones[1].linear);
  EXPECT_EQ(speed.bones[1].source, MFDSource::Speed);
  // The line to a missing bone keeps too few points and goes; the readout stays with its
  // default format, a string conversion being refused.
  ASSERT_EQ(speed.elements.size(), 2u);
  EXPECT_EQ(speed.elements[0].kind, MFDElement::Line);
  EXPECT_EQ(speed.elements[1].kind, MFDElement::Text);
  EXPECT_TRUE(speed.elements[1].format.IsEmpty());
  EXPECT_TRUE(log_.AnyContains("no bone Nowhere"));
  EXPECT_TRUE(log_.AnyContains("bad format"));
  // No font in the class nor the main configuration: the readout would draw nothing.
  EXPECT_TRUE(log_.AnyContains("MFD Speed: no font for its readouts"));
  EXPECT_FALSE(displays[1].HasArea());
  // Unbinding the model drops the bound list.
  model_->RemoveLoadHandler(type_.GetRef());
  EXPECT_FALSE(type_->mfds);
}

// The task draws the bar as it was when the level draw queued it: the vehicle may go on
// changing meanwhile, and stays alive while the task is pending.
TEST_F(MultiFunctionDisplays, ThePilotViewQueuesATaskThatDrawsTheQueuedValues) {
  ForwardCamera camera;
  vehicle_->SetSpeed(Vector3(0, 0, 50.0f / 3.6f));
  const int holders = vehicle_->RefCounter();

  // Outside levels and shadow passes queue nothing.
  DrawLevel(0, false);
  DrawLevel(1, true);
  EXPECT_EQ(engine_.PendingMainThreadTasks(), 0);
  DrawLevel(1, false);
  EXPECT_EQ(engine_.PendingMainThreadTasks(), 1);
  EXPECT_EQ(vehicle_->RefCounter(), holders + 1);

  vehicle_->SetSpeed(Vector3(0, 0, 100.0f / 3.6f));
  engine_.ClearCalls();
  EXPECT_EQ(engine_.RunMainThreadTasks(), 1);
  EXPECT_EQ(vehicle_->RefCounter(), holders);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // From the panel's bottom left corner (-1, -1, 0) to its middle (0, -1, 0), 10 m ahead on an
  // 800 x 600 screen whose half width spans 1:1 and half height 0.75:1: x from 360 to 400,
  // y 340, in red.
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned from = 0, to = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "line2D %g,%g %g,%g %x %x", &x1, &y1, &x2, &y2, &from, &to), 6) << lines[0];
  EXPECT_NEAR(x1, 360.0f, 0.01f);
  EXPECT_NEAR(x2, 400.0f, 0.01f);
  EXPECT_NEAR(y1, 340.0f, 0.01f);
  EXPECT_NEAR(y2, 340.0f, 0.01f);
  EXPECT_EQ(from, 0xFFFF0000u);
  EXPECT_EQ(to, 0xFFFF0000u);
}

TEST_F(MultiFunctionDisplays, BonesFollowTheirSourceWithinTheirRange) {
  MFDBone bar;
  bar.linear = true;
  bar.source = MFDSource::Fuel;
  bar.min = 0.2f, bar.max = 0.6f;
  bar.pos[0] = 0.0f, bar.pos[1] = 1.0f;
  bar.maxPos[0] = 1.0f, bar.maxPos[1] = 0.0f;
  const struct {
    float fuel, u, v;
  } cases[] = {{0.0f, 0.0f, 1.0f}, {0.2f, 0.0f, 1.0f}, {0.4f, 0.5f, 0.5f}, {0.6f, 1.0f, 0.0f}, {5.0f, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    MFDValues values;
    values.Set(MFDSource::Fuel, c.fuel);
    float u = -1, v = -1;
    bar.Position(values, u, v);
    EXPECT_NEAR(u, c.u, 1e-6f) << c.fuel;
    EXPECT_NEAR(v, c.v, 1e-6f) << c.fuel;
  }
  // Without a camera in the snapshot nothing is drawn.
  MFDValues none;
  EXPECT_EQ(DrawMFD(engine_, type_->mfds->displays[0], none), 0);
}

// A readout stands upright on the panel: its glyphs' tops at its bone, hanging down the panel
// (the panel's down is -y here), one panel height times its scale tall, in the display's colour.
TEST(MultiFunctionDisplayText, TheReadoutHangsFromItsBoneDownThePanel) {
  font_fixture::PageTextures pages;
  EngineRecording engine;
  engine.SetScreenSize(800, 600);
  MFDDescription display;
  display.corners[0] = Vector3(-1, 1, 0);
  display.corners[1] = Vector3(1, 1, 0);
  display.corners[2] = Vector3(-1, -1, 0);
  display.color = PackedColor(0xFF00FF00u);
  MFDBone at;
  at.pos[0] = 0.5f, at.pos[1] = 0.0f;
  display.bones.push_back(at);
  MFDElement readout;
  readout.kind = MFDElement::Text;
  readout.source = MFDSource::Speed;
  readout.bones.push_back(0);
  readout.scale = 0.25f;
  display.elements.push_back(readout);
  Ref<Font> font(new Font());
  font->AddSize(font_fixture::ReadFont(font_fixture::File(0x101, font_fixture::Alphabet(16)), "t16"));
  display.font = font;
  MFDValues values;
  values.camera = true;
  values.Set(MFDSource::Speed, 7.0f);
  DrawMFD(engine, display, values);
  std::vector<std::string> glyphs;
  for (const std::string& c : engine.Calls()) {
    if (c.rfind("text3D", 0) == 0) glyphs.push_back(c);
  }
  ASSERT_EQ(glyphs.size(), 1u) << "the speed reads \"7\"";
  float r = 0, g = 0, b = 0, a = 0, x[4] = {}, y[4] = {}, z[4] = {}, u[4] = {}, v[4] = {};
  const int read = std::sscanf(
      glyphs[0].c_str(),
      "text3D -1 %*s rgba=%g,%g,%g,%g flags=%*x (%g,%g,%g uv=%g,%g) (%g,%g,%g uv=%g,%g) (%g,%g,%g uv=%g,%g) "
      "(%g,%g,%g uv=%g,%g)",
      &r, &g, &b, &a, &x[0], &y[0], &z[0], &u[0], &v[0], &x[1], &y[1], &z[1], &u[1], &v[1], &x[2], &y[2], &z[2], &u[2],
      &v[2], &x[3], &y[3], &z[3], &u[3], &v[3]);
  ASSERT_EQ(read, 24) << glyphs[0];
  EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({0, 1, 0, 1}));
  // The glyph's top edge (its texture's top) at the bone, (0, 1, 0) ...
  EXPECT_NEAR(x[0], 0.0f, 1e-5f);
  EXPECT_NEAR(y[0], 1.0f, 1e-5f);
  EXPECT_NEAR(y[1], 1.0f, 1e-5f);
  EXPECT_LT(v[0], v[3]);
  // ... its foot half a unit lower (a quarter of the panel's height of 2), its width along +x.
  EXPECT_NEAR(y[2], 0.5f, 1e-5f);
  EXPECT_NEAR(y[3], 0.5f, 1e-5f);
  EXPECT_GT(x[1], x[0]);
  for (float depth : z) EXPECT_NEAR(depth, 0.0f, 1e-6f);
}

}  // namespace mfd_test
