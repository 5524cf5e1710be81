// The scene as the landscape's drawing sees it through the services a scene installs: its
// camera, its drawing pool and the sky's state, and the sky pass run through them on the
// recording engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/matrix3.hpp"
#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "render/draw_jobs.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_scene_services.hpp"

namespace {

// Compares what GLandscapeSceneServices() returns with the getters of a Scene built on a recording
// engine, or with values the test has just set. Most service calls take the scene as an argument,
// so a test changes the scene and asks again through the same reference. Threaded drawing, the job
// pool and TheEngine are global state, which the fixture puts in place and resets around each
// test. The last test goes the other way: it lets a Landscape draw its sky for the scene and reads
// the engine's call log.
class SceneLandscapeServicesTest : public ::testing::Test {
protected:
  SceneLandscapeServicesTest() : previousEngine_(TheEngine), previousThreaded_(ThreadedDrawing) { TheEngine = &engine; }
  ~SceneLandscapeServicesTest() override {
    // A failed ASSERT only returns from the test body, so resetting here covers that case too. The
    // pool goes back to null, not to an earlier value.
    ThreadedDrawing = previousThreaded_;
    SetDrawJobPool(nullptr);
    TheEngine = previousEngine_;
  }
  EngineRecording engine;

private:
  Engine* previousEngine_;
  bool previousThreaded_;
};

TEST_F(SceneLandscapeServicesTest, AnswersWithTheScenesCameraPoolAndSky) {
  Scene scene(&engine);
  const LandscapeSceneServices& view = GLandscapeSceneServices();
  EXPECT_EQ(view.GetCamera(scene), scene.GetCamera());
  EXPECT_FLOAT_EQ(view.ViewDistance(scene), scene.GetViewDistance());
  EXPECT_FLOAT_EQ(view.SceneComplexity(scene), scene.GetSceneComplexity());
  {
    scene.SetSunMoonLight(new SunMoonLight);
    SunMoonLight* light = scene.GetSunMoonLight();
    light->Recalculate(2010, 0.3f, 0.9f, 0.7f);
    // A phase above zero keeps the moonPhase comparison below from passing on a zero that was
    // never filled in.
    ASSERT_GT(light->GetMoonPhase(), 0.0f);
    const LandscapeSkyState sky = view.SkyState(scene);
    EXPECT_EQ(sky.sunDirection, light->SkySunDirection());
    EXPECT_EQ(sky.moonDirection, light->MoonDirection());
    EXPECT_EQ(sky.moonPhase, light->GetMoonPhase());
  }
  // Jobs go to the drawing pool only with threaded drawing and threads in the pool.
  ThreadedDrawing = true;
  MicroJobManager pool;
  SetDrawJobPool(&pool);
  EXPECT_FALSE(view.DrawJobsOnWorkers());
  pool.CreateThreads(1);
  EXPECT_TRUE(view.DrawJobsOnWorkers());
  EXPECT_EQ(view.DrawJobPool(), &pool);
  // The pool is a local variable: it is withdrawn before its threads stop, so the global pointer
  // never outlives it.
  SetDrawJobPool(nullptr);
  pool.Stop();
}

TEST_F(SceneLandscapeServicesTest, AnswersTheClutterFromTheScenesCameraSunAndFrustum) {
  Scene scene(&engine);
  Camera& camera = *scene.GetCamera();
  camera.SetPosition(Vector3(120.0f, 15.0f, 340.0f));
  Matrix3 forward;
  forward.SetIdentity();
  camera.SetOrientation(forward);
  camera.SetSpeed(Vector3(4.0f, 0.0f, -2.0f));
  camera.SetPerspective(0.1f, 500.0f, 0.7f, 0.5f, 0.0f, 0.0f, 0.0f);
  camera.UpdateProjection(nullptr);
  const LandscapeSceneServices& view = GLandscapeSceneServices();
  float strength = 0.0f;
  Vector3 towards;
  scene.SetSunMoonLight(nullptr);
  EXPECT_FALSE(view.MainLight(scene, strength, towards));
  scene.SetSunMoonLight(new SunMoonLight());
  scene.GetSunMoonLight()->Recalculate(1985, 0.5f, 0.5f);  // noon of a summer day

  EXPECT_EQ(view.CameraPosition(scene).x, 120.0f);
  EXPECT_EQ(view.CameraPosition(scene).z, 340.0f);
  EXPECT_EQ(view.CameraDirection(scene).z, 1.0f);
  EXPECT_EQ(view.CameraSpeed(scene).x, 4.0f);
  float p = 0.0f, q = 0.0f;
  view.ProjectionValues(scene, p, q);
  // These are the third and fourth arguments of SetPerspective, unequal so that a swap would show.
  EXPECT_FLOAT_EQ(p, 0.7f);
  EXPECT_FLOAT_EQ(q, 0.5f);
  // Towards the sun, which stands high at noon.
  ASSERT_TRUE(view.MainLight(scene, strength, towards));
  EXPECT_GT(towards.y, 0.5f);
  EXPECT_GT(strength, 0.0f);
  // Ahead inside, behind outside, across the near plane partly.
  EXPECT_EQ(view.SphereClip(scene, Vector3(120.0f, 15.0f, 400.0f), 1.0f), 0);
  // Depth here is z - 340, with the near plane at 0.1. The sphere at z = 400 spans 59 to 61 and is
  // inside, this one spans -41 to -39, and the one at the eye spans -1 to 1 and crosses the plane.
  EXPECT_EQ(view.SphereClip(scene, Vector3(120.0f, 15.0f, 300.0f), 1.0f), 2);
  EXPECT_EQ(view.SphereClip(scene, Vector3(120.0f, 15.0f, 340.0f), 1.0f), 1);
  EXPECT_EQ(view.TerrainGrid(scene), scene.GetTerrainGrid());
  EXPECT_EQ(view.LodFactor(scene), scene.GetLODFactor());
}

TEST_F(SceneLandscapeServicesTest, SkyPassPutsTheScenesCameraBack) {
  Scene scene(&engine);
  Camera& camera = *scene.GetCamera();
  camera.SetPerspective(0.5f, 3000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
  camera.UpdateProjection(&engine);
  Landscape land(&engine, nullptr);
  // Drops what the setup recorded, leaving only the sky pass in the log.
  engine.ClearCalls();
  land.DrawSky(scene);
  std::vector<std::string> depth;
  for (const std::string& c : engine.Calls())
    if (c.rfind("depthRange", 0) == 0 || c == "flushPrimitives") depth.push_back(c);
  // The order matters: the flush sends out queued sky primitives while depth is still pinned to 1,
  // before the range for the rest of the scene returns.
  EXPECT_EQ(depth, (std::vector<std::string>{"depthRange 1 1", "flushPrimitives", "depthRange 0.011 0.999"}));
  EXPECT_FLOAT_EQ(camera.Near(), 0.5f);
  EXPECT_FLOAT_EQ(camera.Far(), 3000.0f);
}

}  // namespace
