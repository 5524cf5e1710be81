/*
 * Tests the scripted camera: values are set or prepared first, and a commit with a time span then
 * carries them into the view. The tests give such orders, move the global clock, and compare the
 * camera's position, target, zoom and flags with hand-worked numbers. They also cover preloading,
 * text commands, the script that reproduces a view, and the archive. Simulation steps and the
 * clock are moved separately, so the order of the two matters and the fixture offers both.
 */
#include "world/camera/camera_vehicle.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "world/camera/camera_construct.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/world_fixture.hpp"

namespace {

class CameraHolderTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    now_ = now;
    // Commits and preloads are timed against this global clock, so every test starts it at zero,
    // and TearDown puts the earlier time back.
    now = Time(0);
    type_ = new CameraVehicleType("Camera");
    camera_ = static_cast<CameraVehicle*>(type_->CreateEntity(0));
    camera_->PlaceAt(Vector3(0, 10, 0));
  }
  void TearDown() override {
    camera_ = nullptr;
    type_ = nullptr;
    now = now_;
    WorldTest::TearDown();
  }
  // Advances the simulation time and steps the camera at the new time.
  void Run(float seconds, float dt = 0.1f) {
    // As the steps are summed in floating point, the margin keeps Run(2.5f) at 25 steps instead of
    // letting rounding add another.
    for (float t = 0; t < seconds - 1e-4f; t += dt) {
      now += dt;
      camera_->Simulate(dt, 0);
    }
  }
  // Steps the camera, then advances the time, as the world's step does.
  void RunWorldOrder(float seconds, float dt = 0.1f) {
    for (float t = 0; t < seconds - 1e-4f; t += dt) {
      camera_->Simulate(dt, 0);
      now += dt;
    }
  }

  Ref<EntityType> type_;
  Ref<CameraVehicle> camera_;

private:
  Time now_;
};

TEST_F(CameraHolderTest, InertiaCommitAcceleratesHalfTheTimeAndBrakesTheOtherHalf) {
  // Inertia has to be on before the commit, because that is where the acceleration and its
  // duration are worked out.
  camera_->Command("INERTIA ON");
  camera_->SetPosition(Vector3(100, 10, 0));
  camera_->Commit(10.0f);
  // d = 100 m over T = 10 s: a = 4 d / T^2 = 4 and f = T^2 - 4 d / a = 0, so ta = T / 2.
  EXPECT_FLOAT_EQ(camera_->Acceleration(), 4.0f);
  EXPECT_FLOAT_EQ(camera_->AccelerationTime(), 5.0f);
  EXPECT_FALSE(camera_->IsCommitted());
  Run(2.5f);  // accelerating: a t^2 / 2 = 12.5 m
  EXPECT_NEAR(camera_->Position().x, 12.5f, 1e-3f);
  Run(2.5f);  // half way
  EXPECT_NEAR(camera_->Position().x, 50.0f, 1e-3f);
  // At 7.5 s the time left is 2.5 s, so by symmetry the distance left is 4 x 2.5^2 / 2 = 12.5 m.
  Run(2.5f);  // braking: 12.5 m left
  EXPECT_NEAR(camera_->Position().x, 87.5f, 1e-3f);
  Run(2.5f);
  EXPECT_TRUE(camera_->IsCommitted());
  // The commit is over at 10 s, and one more step puts the camera exactly on its goal and stops
  // it. That is why the checks after it can compare without a tolerance.
  Run(0.1f);
  EXPECT_EQ(camera_->Position(), Vector3(100, 10, 0));
  EXPECT_EQ(camera_->Velocity(), VZero);
}

TEST_F(CameraHolderTest, CommitWithoutInertiaMovesAtEvenSpeed) {
  camera_->SetPosition(Vector3(0, 10, 20));
  camera_->Commit(2.0f);
  // An acceleration time of 0 marks even motion: 20 m in 2 s gives 10 m/s from the first step on.
  EXPECT_EQ(camera_->AccelerationTime(), 0.0f);
  RunWorldOrder(1.0f);
  EXPECT_NEAR(camera_->Position().z, 10.0f, 1e-3f);
  EXPECT_NEAR(camera_->Velocity().z, 10.0f, 1e-3f);
  // Eleven steps, one more than the second that is left. The last of them starts with the clock at
  // 2.0 s, the end of the commit, and sets the exact goal.
  RunWorldOrder(1.1f);
  EXPECT_EQ(camera_->Position(), Vector3(0, 10, 20));
}

TEST_F(CameraHolderTest, CommitZeroAppliesEverythingAtOnce) {
  Ref<world_test::TestEntity> target = Make(5);
  target->SetPosition(Vector3(0, 10, 50));
  camera_->SetPosition(Vector3(0, 10, 30));
  camera_->SetTargetObject(target.GetRef());
  camera_->SetFov(0.3f);
  camera_->SetFocus(12.0f, 0.5f);
  camera_->Commit(0.0f);
  EXPECT_EQ(camera_->Position(), Vector3(0, 10, 30));
  EXPECT_EQ(camera_->GetTargetObject(), target.GetRef());
  // SetFov closes the range to a single value, so both bounds become 0.3. This is what holds the
  // automatic zoom below.
  EXPECT_EQ(camera_->CurrentFovMin(), 0.3f);
  EXPECT_EQ(camera_->CurrentFovMax(), 0.3f);
  float distance = 0, blur = 0;
  camera_->GetFocus(distance, blur);
  EXPECT_EQ(distance, 12.0f);
  EXPECT_EQ(blur, 0.5f);
  EXPECT_TRUE(camera_->IsCommitted());
  // A commit uses up the pending values: their flags are cleared, so a later commit does not apply
  // them a second time.
  EXPECT_FALSE(camera_->SetFlags().position || camera_->SetFlags().target || camera_->SetFlags().fovRange ||
               camera_->SetFlags().focus);
  // The automatic zoom (10 / 20 m = 0.5) is held by the committed bounds at 0.3, and the
  // camera turns to its target.
  EXPECT_FLOAT_EQ(camera_->GetCameraFov(), 0.3f);
  EXPECT_NEAR(camera_->Orientation().Direction().z, 1.0f, 1e-5f);
}

TEST_F(CameraHolderTest, FovWithoutATargetStaysAndAutomaticZoomWithOne) {
  EXPECT_FLOAT_EQ(camera_->GetCameraFov(), 0.7f);
  // The range is wide enough to let 10 / 40 = 0.25 through unchanged; a narrower one would clamp
  // it.
  camera_->SetFovRange(0.1f, 1.0f);
  camera_->SetTargetPosition(Vector3(0, 10, 40));
  camera_->Commit(0.0f);
  EXPECT_FLOAT_EQ(camera_->GetCameraFov(), 0.25f);  // 10 / 40 m
}

TEST_F(CameraHolderTest, TargetChangeBlendsDirectionAndDistance) {
  camera_->PlaceAt(VZero);
  camera_->SetTargetPosition(Vector3(10, 0, 0));
  // The zero commit makes (10, 0, 0) the current target, which the next commit then uses as the
  // start of its blend.
  camera_->Commit(0.0f);
  camera_->SetTargetPosition(Vector3(0, 0, 20));
  camera_->Commit(2.0f);
  // The clock is moved without a simulation step, so the blended target has to be computed from
  // the time at each request. The mean distance is (10 + 20) / 2 = 15.
  now += 1.0f;
  Vector3 p;
  ASSERT_TRUE(camera_->GetTargetPosition(p));
  // Half way: direction (0.5, 0, 0.5) times the mean distance 15.
  EXPECT_NEAR(p.x, 7.5f, 1e-4f);
  EXPECT_NEAR(p.z, 7.5f, 1e-4f);
  // This is 2.5 s into a blend of 2 s, so the result is the new target itself, with no blending
  // error left.
  now += 1.5f;
  ASSERT_TRUE(camera_->GetTargetPosition(p));
  EXPECT_EQ(p, Vector3(0, 0, 20));
}

TEST_F(CameraHolderTest, PreparedEntriesAreTakenOnce) {
  camera_->PrepareTargetPosition(Vector3(5, 10, 5));
  camera_->PrepareFov(0.5f);
  camera_->CommitPrepared(0.0f);
  EXPECT_EQ(camera_->CurrentTarget().position, Vector3(5, 10, 5));
  EXPECT_EQ(camera_->CurrentFovMin(), 0.5f);
  // The commit takes the prepared values and clears their flags, including fovRange, which
  // PrepareFov had set along with fov.
  EXPECT_FALSE(camera_->PreparedFlags().target || camera_->PreparedFlags().fov || camera_->PreparedFlags().fovRange);
  camera_->SetTargetPosition(Vector3(9, 10, 9));
  camera_->CommitPrepared(0.0f);  // nothing prepared: the set target is committed
  EXPECT_EQ(camera_->CurrentTarget().position, Vector3(9, 10, 9));
}

TEST_F(CameraHolderTest, PreloadLastsAtMost30Seconds) {
  // Zero, a span above the limit and a negative span all lead to the same 30 s.
  for (float t : {0.0f, 45.0f, -3.0f}) {
    camera_->Preload(t);
    EXPECT_EQ(camera_->PreloadEnd(), now + 30.0f) << t;
    EXPECT_FALSE(camera_->IsPreloaded());
  }
  camera_->Preload(5.0f);
  EXPECT_EQ(camera_->PreloadEnd(), now + 5.0f);
  Run(0.1f);
  // The time given is an upper limit, not a wait: the preload can finish at the first step, long
  // before the 5 s are over.
  EXPECT_TRUE(camera_->IsPreloaded());
  // A commit-prepared shortens the preload to its own span.
  camera_->Preload(20.0f);
  camera_->CommitPrepared(3.0f);
  // The earlier end at 20 s gives way to the 3 s of the commit.
  EXPECT_EQ(camera_->PreloadEnd(), now + 3.0f);
}

TEST_F(CameraHolderTest, CommandsAndRelativePositions) {
  struct Case {
    const char* command;
    bool manual, inertia;
  } cases[] = {{"manual on", true, false}, {"Inertia On", true, true}, {"whatever", true, true},
               {"MANUAL OFF", false, true}, {"inertia off", false, false}};
  for (const Case& c : cases) {
    camera_->Command(c.command);
    EXPECT_EQ(camera_->GetManual(), c.manual) << c.command;
    EXPECT_EQ(camera_->Inertia(), c.inertia) << c.command;
  }
  // Relative to an object facing +x at (10, 0, 0): the offset (0, 2, -5) is 5 m behind it.
  Ref<world_test::TestEntity> target = Make(6);
  target->SetPosition(Vector3(10, 0, 0));
  Matrix3 facing;
  facing.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  target->SetOrientation(facing);
  // No commit follows, so the conversion below has to work from the target that is set but not yet
  // committed.
  camera_->SetTargetObject(target.GetRef());
  const Vector3 world = camera_->RelativeToWorld(Vector3(0, 2, -5));
  EXPECT_NEAR(world.x, 5.0f, 1e-5f);
  EXPECT_NEAR(world.y, 2.0f, 1e-5f);
  EXPECT_NEAR(world.z, 0.0f, 1e-5f);
  const Vector3 back = camera_->WorldToRelative(world);
  EXPECT_NEAR(back.z, -5.0f, 1e-5f);
  EXPECT_NEAR(back.y, 2.0f, 1e-5f);
  camera_->SetTargetPosition(Vector3(1, 2, 3));
  // A plain target position has no orientation, so the offset is just added: (1, 2, 3) + (1, 1,
  // 1).
  EXPECT_EQ(camera_->RelativeToWorld(Vector3(1, 1, 1)), Vector3(2, 3, 4));
}

TEST_F(CameraHolderTest, StateScriptReplaysTheView) {
  camera_->PlaceAt(Vector3(1, 12, 2));
  camera_->SetTargetPosition(Vector3(5, 1.5f, 6));
  camera_->Commit(0.0f);
  // The comment carries the clock's time of day as h:mm:ss.
  const std::string script = camera_->StateScript(false).CStr();
  const size_t body = script.find("\";\r\n");
  ASSERT_NE(body, std::string::npos);
  // The text before the time, ;comment ", is 10 characters long, so the time runs from index 10 up
  // to the closing quote at body.
  const std::string time = script.substr(10, body - 10);
  EXPECT_EQ(script.substr(0, 10), ";comment \"");
  // The shortest form, such as 0:00:00, has 7 characters. Counting the colons from the end works
  // for one or two digits of the hour.
  ASSERT_GE(time.size(), 7u) << time;
  EXPECT_EQ(time[time.size() - 3], ':');
  EXPECT_EQ(time[time.size() - 6], ':');
  // Skips the quote, semicolon and line break, four characters. In the script the height comes
  // last, so the target (5, 1.5, 6) is written as [5.00,6.00,1.50].
  EXPECT_EQ(script.substr(body + 4),
            "_camera camPrepareTarget [5.00,6.00,1.50];\r\n"
            "_camera camPreparePos [1.00,2.00,12.00];\r\n"
            "_camera camPrepareFOV 0.700;\r\n"
            "_camera camCommitPrepared 0\r\n");
  // A target object is found again by its place; the position may be relative to it.
  Ref<world_test::TestEntity> target = Make(77);
  target->SetPosition(Vector3(1, 0, 7));
  camera_->SetTargetObject(target.GetRef());
  camera_->Commit(0.0f);
  const std::string text = camera_->StateScript(true).CStr();
  EXPECT_NE(text.find("_camera camPrepareTarget ([1.0,7.0] nearestObject 77);\r\n"), std::string::npos) << text;
  // The camera at (1, 12, 2) minus the target at (1, 0, 7) is (0, 12, -5), which becomes
  // [0.00,-5.00,12.00] with the height last.
  EXPECT_NE(text.find("_camera camPrepareRelPos [0.00,-5.00,12.00];\r\n"), std::string::npos) << text;
}

// Works on the common base class, so the scripted camera and the construction camera go through
// the same wrapper. It does not own the camera.
struct SavedHolder : SerializeClass {
  explicit SavedHolder(CameraHolder* h) : holder(h) {}
  LSError Serialize(ParamArchive& ar) override { return holder->Serialize(ar); }
  CameraHolder* holder;
};

TEST_F(CameraHolderTest, ArchiveKeepsParametersAndFlags) {
  camera_->Command("manual on");
  // Nothing is committed in this test: the set and prepared values are still pending, and the
  // archive has to keep them together with their flags.
  camera_->SetPosition(Vector3(1, 2, 3));
  camera_->SetFocus(7.0f, 0.25f);
  camera_->PrepareFov(0.4f);
  ParamArchiveSave save(1);
  SavedHolder saved(camera_.GetRef());
  ASSERT_EQ(save.Serialize("Camera", saved, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(out.str(), out.pcount())), 0);
  // Written with the names of the format, defaults left out.
  EXPECT_EQ((file >> "Camera" >> "manual")->GetInt(), 1);
  EXPECT_EQ((file >> "Camera" >> "setPars" >> "camFocusBlur")->GetFloat(), 0.25f);
  EXPECT_EQ((file >> "Camera" >> "set" >> "camFocus")->GetInt(), 1);
  // This flag was not set, so it equals its default and is left out of the text. Loading then has
  // to bring it back as false.
  EXPECT_TRUE((file >> "Camera" >> "set").GetClass()->FindEntry("camFov").IsNull());

  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Camera"));
  ar.SetArVersion(1);
  Ref<CameraVehicle> loaded(static_cast<CameraVehicle*>(type_->CreateEntity(0)));
  SavedHolder target(loaded.GetRef());
  ASSERT_EQ(target.Serialize(ar), LSOK);
  EXPECT_TRUE(loaded->GetManual());
  EXPECT_EQ(loaded->SetPars().position, Vector3(1, 2, 3));
  EXPECT_EQ(loaded->SetPars().focusDistance, 7.0f);
  EXPECT_TRUE(loaded->SetFlags().position && loaded->SetFlags().focus);
  EXPECT_FALSE(loaded->SetFlags().fov);
  EXPECT_EQ(loaded->PreparedPars().fov, 0.4f);
  // A single prepared zoom also fills the range, so the upper bound and the fovRange flag return
  // with it.
  EXPECT_EQ(loaded->PreparedPars().fovMax, 0.4f);
  EXPECT_TRUE(loaded->PreparedFlags().fov && loaded->PreparedFlags().fovRange);

  // The construction camera adds its own entries (and clears the cinema border, put back here).
  const bool border = GShowCinemaBorder;
  Ref<EntityType> constructType(new CameraConstructType("CamConstruct", 30.0f, 8.0f));
  Ref<CameraHolder> construct(static_cast<CameraHolder*>(constructType->CreateEntity(0)));
  GShowCinemaBorder = border;
  ParamArchiveSave save2(1);
  SavedHolder saved2(construct.GetRef());
  ASSERT_EQ(save2.Serialize("Construct", saved2, 1), LSOK);
  QOStrStream out2;
  ASSERT_TRUE(save2.SaveToStream(out2));
  ParamFile file2;
  ASSERT_EQ(config_test::ParseText(file2, std::string(out2.str(), out2.pcount())), 0);
  // Radius and ceiling come from the type's constructor arguments, 30 and 8, and are written with
  // the camera itself. Manual is 1 without any command, as this camera starts that way.
  EXPECT_EQ((file2 >> "Construct" >> "radiusConstr")->GetFloat(), 30.0f);
  EXPECT_EQ((file2 >> "Construct" >> "maxhalConstr")->GetFloat(), 8.0f);
  EXPECT_EQ((file2 >> "Construct" >> "manual")->GetInt(), 1);
}

}  // namespace
