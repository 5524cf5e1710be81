/*
 * Drives the construction camera with simulated keys and commits, then checks where it and the
 * object it carries end up. The fixture makes the camera from a type with a 50 m circle and a 20 m
 * ceiling, and Run moves the global clock and the camera forward together. Key states, key
 * bindings, the clock and the cinema border flag are global, so HeldKey and the fixture put them
 * back for the tests that follow.
 */
#include "world/camera/camera_construct.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "app/input/input.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/world_fixture.hpp"

namespace {

// Binds an action to one keyboard key for the test and puts both back afterwards.
class HeldKey {
public:
  HeldKey(const char* action, int key) : action_(FindUserAction(action)), key_(key) {
    // The old keys must be copied before the next line replaces the list. With a single key left,
    // no other binding of the action can add to its value.
    saved_ = GInput().UserBinding(action_).keys;
    GInput().UserBinding(action_).keys = {MakeInputCode(0, kDeviceKeyboard, static_cast<uint32_t>(key))};
  }
  // The key goes back to 0, not to an earlier reading, so a key still held at the end of a test,
  // or when an ASSERT leaves it early, does not leak into the next one.
  ~HeldKey() {
    GInput().UserBinding(action_).keys = saved_;
    GInput().state.keys[key_].value = 0.0f;
  }
  void Hold(bool down) { GInput().state.keys[key_].value = down ? 1.0f : 0.0f; }

private:
  UserAction action_;
  int key_;
  std::vector<InputCode> saved_;
};

class CameraConstructTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    now_ = now;
    // Read before the camera is created, because creating a construction camera clears this flag.
    border_ = GShowCinemaBorder;
    type_ = new CameraConstructType("CamConstruct", 50.0f, 20.0f);
    camera_ = static_cast<CameraConstruct*>(type_->CreateEntity(0));
    camera_->PlaceAt(Vector3(0, 5, 0));
  }
  void TearDown() override {
    camera_ = nullptr;
    type_ = nullptr;
    now = now_;
    GShowCinemaBorder = border_;
    WorldTest::TearDown();
  }
  void Run(float seconds, float dt = 0.1f) {
    // The margin of 1e-4 absorbs the rounding of the summed steps, so Run(0.5f) takes five steps
    // of 0.1 and not a sixth.
    for (float t = 0; t < seconds - 1e-4f; t += dt) {
      now += dt;
      camera_->Simulate(dt, 0);
    }
  }

  Ref<EntityType> type_;
  Ref<CameraConstruct> camera_;

private:
  Time now_;
  bool border_ = true;
};

TEST_F(CameraConstructTest, StartsManualWithoutCinemaBorder) {
  EXPECT_TRUE(camera_->GetManual());
  EXPECT_TRUE(camera_->IsManualCamera());
  EXPECT_FALSE(GShowCinemaBorder);
  // PlaceAt in SetUp does not set the centre. It stays at this marker until the first simulation
  // step takes over the camera's position.
  EXPECT_EQ(camera_->Centre(), Vector3(-1, -1, -1));
  Run(0.1f);
  EXPECT_EQ(camera_->Centre(), Vector3(0, 5, 0));
}

TEST_F(CameraConstructTest, StaysInsideTheCircleAndTheHeightBand) {
  HeldKey forward("MoveForward", 0x11);
  HeldKey up("BrakUp", 0x12);
  HeldKey down("BrakDown", 0x13);
  forward.Hold(true);
  up.Hold(true);
  Run(10.0f);
  EXPECT_LE(camera_->Position().SizeXZ(), 50.0f + 1e-3f);
  EXPECT_NEAR(camera_->Position().z, 50.0f, 1e-3f);
  EXPECT_LE(camera_->Position().y, 20.0f + 1e-4f);
  EXPECT_NEAR(camera_->Position().y, 20.0f, 1e-4f);
  up.Hold(false);
  down.Hold(true);
  Run(10.0f);
  // The band ends 0.2 m above the ground at height 0, so the camera cannot sink to the ground
  // itself.
  EXPECT_NEAR(camera_->Position().y, 0.2f, 1e-4f);
}

TEST_F(CameraConstructTest, TurboMovesAtTwoFifthsOfTheSpeed) {
  HeldKey forward("MoveForward", 0x11);
  HeldKey turbo("BrakTurbo", 0x14);
  forward.Hold(true);
  Run(0.5f);
  const float normal = camera_->Position().z;  // 3 x 5 x 2 per second
  EXPECT_NEAR(normal, 15.0f, 1e-3f);
  // Both runs start from the same point, so the z values compare directly: 15 m x 0.4 = 6 m.
  camera_->PlaceAt(Vector3(0, 5, 0));
  turbo.Hold(true);
  Run(0.5f);
  EXPECT_NEAR(camera_->Position().z, normal * 0.4f, 1e-3f);
}

TEST_F(CameraConstructTest, PlacedObjectFollowsTheViewAndACommitWithoutTargetLetsItGo) {
  Ref<world_test::TestEntity> crate = Make(8);
  Matrix3 down;
  down.SetDirectionAndUp(Vector3(0, -1, 1), Vector3(0, 1, 0));
  camera_->SetOrientation(down);
  camera_->SetTargetObject(crate.GetRef());
  camera_->Commit(0.0f);
  EXPECT_EQ(camera_->GetTargetObject(), crate.GetRef());
  // 45 degrees down from 5 m: the ground point 5 m ahead.
  EXPECT_NEAR(crate->Position().z, 5.0f, 1e-3f);
  EXPECT_NEAR(crate->Position().y, 0.0f, 1e-6f);
  // No new target was set since the last commit, so this one has nothing to pick up and releases
  // the crate where it stands.
  camera_->Commit(0.0f);
  EXPECT_EQ(camera_->GetTargetObject(), nullptr);
}

struct SavedCamera : SerializeClass {
  explicit SavedCamera(CameraConstruct& c) : camera(c) {}
  LSError Serialize(ParamArchive& ar) override { return camera.Serialize(ar); }
  CameraConstruct& camera;
};

TEST_F(CameraConstructTest, ArchiveKeepsThePlacedObjectByItsId) {
  Ref<world_test::TestEntity> crate = Make(8);
  // Loading looks the object up by its id in the world, so the crate has to be registered there
  // first.
  world_->AddVehicle(crate.GetRef());
  camera_->SetTargetObject(crate.GetRef());
  camera_->Commit(0.0f);
  ASSERT_EQ(camera_->GetTargetObject(), crate.GetRef());

  ParamArchiveSave save(1);
  SavedCamera saved(*camera_);
  ASSERT_EQ(save.Serialize("Camera", saved, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(out.str(), out.pcount())), 0);
  EXPECT_EQ((file >> "Camera" >> "target" >> "oid")->GetInt(), 8);

  Ref<CameraConstruct> loaded = static_cast<CameraConstruct*>(type_->CreateEntity(0));
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Camera"));
  ar.SetArVersion(1);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  EXPECT_EQ(loaded->GetTargetObject(), crate.GetRef());

  // Once the object is gone, the saved id loads as no object.
  world_->RemoveVehicle(crate.GetRef());
  Ref<CameraConstruct> orphan = static_cast<CameraConstruct*>(type_->CreateEntity(0));
  ParamArchiveLoadEntry again(std::make_unique<ParamClassEntry>(file >> "Camera"));
  again.SetArVersion(1);
  ASSERT_EQ(orphan->Serialize(again), LSOK);
  EXPECT_EQ(orphan->GetTargetObject(), nullptr);
}

TEST_F(CameraConstructTest, CtrlAltTurnsThePlacedObjectInSteps) {
  HeldKey left("BrakLookLeft", 0x15);
  Ref<world_test::TestEntity> crate = Make(9);
  camera_->SetTargetObject(crate.GetRef());
  camera_->Commit(0.0f);
  // Ctrl and Alt are written straight into the key state, without a HeldKey, so the end of the
  // test has to clear them by hand.
  GInput().state.keys[0x1D].value = 1.0f;
  GInput().state.keys[0x38].value = 1.0f;
  left.Hold(true);
  // 0.7 x 1 x 0.1 x 2 = 0.14 rad per step: the sixth step passes pi/4.
  Run(0.5f);
  // Five steps sum to 0.70 rad, still below pi/4 = 0.785, so the crate has not turned yet.
  EXPECT_NEAR(crate->Orientation().Direction().z, 1.0f, 1e-5f);
  // The sum is now 0.84 rad, yet the crate turns by exactly pi/4, which gives 0.7071 on both axes.
  Run(0.1f);
  EXPECT_NEAR(crate->Orientation().Direction().x, -0.70710678f, 1e-4f);  // turned left
  EXPECT_NEAR(crate->Orientation().Direction().z, 0.70710678f, 1e-4f);
  GInput().state.keys[0x1D].value = 0.0f;
  GInput().state.keys[0x38].value = 0.0f;
}

}  // namespace
