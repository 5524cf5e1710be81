// The rules of the soldier's step around his movement: an AI soldier keeps to the path his
// brain planned; a copy of another machine's soldier whose updates stopped stays put; a
// footstep near the camera leaves a footprint; his muzzle effects follow his weapon; his laser
// goes off without a designator.

#include <cmath>
#include <string>

#include "core/math/matrix3.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "render_base/light.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/radio/radio_channel.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

// The step fixture with a move that plays once from an animation of its own (a change of
// posture, say).
class SoldierStepRules : public SoldierFixture {
protected:
  void SetUp() override {
    WriteStepAnimation(dir_.Str() + "/once.rtm", 0.0f, -0.4f);
    SoldierFixture::SetUp();
  }
  std::string Graphs() const override {
    std::string graphs = SoldierGraphs();
    const size_t dead = graphs.find("    class Dead : MoveBase {");
    graphs.insert(dead, "    class Once : MoveBase { file = \"DIR/once.rtm\"; speed = -0.5; looped = 0; connectTo[] = {\"Stand\", 1}; };\n");
    return graphs;
  }
};

class FlatGround : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 0.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p[0], p[2], dX, dZ); }
};

// His brain's path runs north along x = 0. He walks 1 s at 2 m/s from x = `startX`, facing
// `heading` degrees east of north.
TEST_F(SoldierStepRules, AnAISoldierWalkingHisPlannedPathEndsHisStepOnItsLine) {
  struct Case {
    const char* what;
    float startX, heading;
    int pathPoints;
    float xAtLeast, xAtMost;
    // 1: the player's soldier.
    bool player = false;
  };
  const Case cases[] = {
      {"on the path, 20 degrees off it", 0.0f, 20.0f, 2, -0.01f, 0.01f},
      {"10 degrees off it the other way, on a 3-point path", 0.0f, -10.0f, 3, -0.01f, 0.01f},
      {"without a path he walks where he faces", 0.0f, 20.0f, 0, 0.5f, 1.0f},
      {"facing 60 degrees off, he follows something else", 0.0f, 60.0f, 2, 1.5f, 2.0f},
      {"1 m off it and facing away, he closes in", 1.0f, 20.0f, 2, 0.0f, 0.5f},
      {"the player's soldier walks where he faces", 0.0f, 20.0f, 2, 0.5f, 1.0f, true},
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path& path = man_->GetBrain()->GetPath();
    path.Clear();
    if (c.pathPoints >= 2) path.Add(Vector3(0.0f, 0.0f, -5.0f), 0.0f);
    if (c.pathPoints >= 3) path.Add(Vector3(0.0f, 0.0f, 10.0f), 15.0f);
    if (c.pathPoints >= 2) path.Add(Vector3(0.0f, 0.0f, 40.0f), 45.0f);
    man_->SwitchMove(RStringCT("Stand"));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    const float angle = c.heading * 3.14159265f / 180.0f;
    man_->SetTransform(Matrix4P(Matrix3::RotationY(-angle), Vector3(c.startX, 0.0f, 0.0f)));
    ASSERT_GT(man_->Transform().Orientation().Direction()[0] * c.heading, -1e-6f);
    for (int i = 0; i < 3; i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
    ASSERT_TRUE(man_->landed);
    man_->GetBrain()->SetPlayer(c.player);
    man_->SwitchMove(RStringCT("Walk"));
    man_->walkSpeedWanted = 2.0f;
    const Vector3 start = man_->Position();
    for (int i = 0; i < 10; i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
    man_->GetBrain()->SetPlayer(false);
    const Vector3 end = man_->Position();
    EXPECT_GE(end[0], c.xAtLeast) << end[0] << " " << end[2] - start[2];
    EXPECT_LE(end[0], c.xAtMost) << end[0] << " " << end[2] - start[2];
    EXPECT_GT(end[2] - start[2], 0.5f) << "he walks on";
  }
  man_->GetBrain()->GetPath().Clear();
  SetLandscapeSurface(previous);
}

// A move that places him by itself keeps its own step: one played from outside, one that plays
// once, or one on a ladder; so does a copy of a soldier another machine steps, and a unit whose
// moving or animation is disabled. His step of 0.2 m, 20 degrees off the path north along x = 0,
// is asked of the correction directly.
TEST_F(SoldierStepRules, AMoveThatPlacesHimKeepsItsStepOffHisPath) {
  struct Case {
    const char* what;
    bool external;
    int ladder;
    bool remote, corrected;
    const char* move = "Walk";
    int disabled = 0;
  };
  const Case cases[] = {
      {"walking as his control asks", false, -1, false, true},
      {"on a ladder", false, 0, false, false},
      {"a remote copy", false, -1, true, false},
      {"playing a move once", false, -1, false, false, "Once"},
      {"his unit's moving disabled", false, -1, false, false, "Walk", DAMove},
      {"his unit's animation disabled", false, -1, false, false, "Walk", DAAnim},
      {"only his unit's targeting disabled", false, -1, false, true, "Walk", DATarget | DAFSM},
      {"walking a move played from outside", true, -1, false, false},
  };
  Ref<AIUnit> unit(new AIUnit(man_.GetRef()));
  man_->SetBrain(unit.GetRef());
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit->SetDisabledAI(c.disabled);
    Path& path = man_->GetBrain()->GetPath();
    path.Clear();
    path.Add(Vector3(0.0f, 0.0f, -5.0f), 0.0f);
    path.Add(Vector3(0.0f, 0.0f, 40.0f), 45.0f);
    man_->SwitchMove(RStringCT("Stand"));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    const float angle = 20.0f * 3.14159265f / 180.0f;
    man_->SetTransform(Matrix4P(Matrix3::RotationY(-angle), Vector3(0.0f, 0.0f, 0.0f)));
    for (int i = 0; i < 3; i++) {
      man_->Simulate(0.1f, 0);
      now += 0.1f;
    }
    ASSERT_TRUE(man_->landed);
    ASSERT_FALSE(man_->Moves().IsExternalMovePlaying());
    if (c.external) {
      ASSERT_TRUE(man_->PlayMoveNow(RStringCT("Walk")));
      ASSERT_TRUE(man_->Moves().IsExternalMovePlaying());
    } else {
      man_->SwitchMove(RStringCT(c.move));
      ASSERT_EQ(std::string(Current()), c.move);
    }
    man_->ladderIndex = c.ladder;
    man_->SetLocal(!c.remote);
    float side = 0.0f, forward = 0.2f;
    man_->CorrectStepToPath(side, forward);
    man_->ladderIndex = -1;
    man_->SetLocal(true);
    if (c.corrected) {
      EXPECT_GT(std::fabs(side), 0.01f);
    } else {
      EXPECT_EQ(side, 0.0f);
      EXPECT_EQ(forward, 0.2f);
    }
  }
  man_->GetBrain()->GetPath().Clear();
  man_->SwitchMove(RStringCT("Stand"));
  man_->SetBrain(new AIBrain(man_.GetRef()));
  SetLandscapeSurface(previous);
}

// Whether his unit may plan him a new way: not while a move he must finish plays, one that
// plays once or one played from outside; standing, walking or climbing a ladder he may.
TEST_F(SoldierStepRules, HeIsReadyToMoveUnlessAMoveHeMustFinishPlays) {
  struct Case {
    const char* what;
    const char* move;
    bool external;
    int ladder;
    bool ready;
  };
  const Case cases[] = {
      {"standing", "Stand", false, -1, true},
      {"walking", "Walk", false, -1, true},
      {"on a ladder", "Walk", false, 0, true},
      {"playing a move once", "Once", false, -1, false},
      {"walking a move played from outside", "Walk", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(man_->Moves().IsExternalMovePlaying());
    if (c.external) {
      man_->SwitchMove(RStringCT("Stand"));
      ASSERT_TRUE(man_->PlayMoveNow(RStringCT(c.move)));
      ASSERT_TRUE(man_->Moves().IsExternalMovePlaying());
    } else {
      man_->SwitchMove(RStringCT(c.move));
      ASSERT_EQ(std::string(Current()), c.move);
    }
    man_->ladderIndex = c.ladder;
    EXPECT_EQ(man_->IsReadyToMove(), c.ready);
    man_->ladderIndex = -1;
  }
}

// A remote soldier walking at 2 m/s, updated until game time 10 s: before it his copy moves
// on by his speed; once the game time reaches it, nothing moves him, his speed and the pushes
// given him are dropped and his drawing interpolates over 0.2 s.
TEST_F(SoldierStepRules, ARemoteSoldierWhoseUpdatesStoppedStaysWithoutPhysics) {
  class Clock : public EntityServices {
  public:
    Clock() : previous_(SetEntityServices(this)) {}
    ~Clock() override { SetEntityServices(previous_); }
    int64_t SimulationTimeMs() const override { return ms; }
    int64_t ms = 0;

  private:
    EntityServices* previous_;
  };
  struct Case {
    const char* what;
    int64_t ms;
    bool local;
    bool stays;
  };
  const Case cases[] = {
      {"a copy before its time stamp", 9000, false, false},
      {"a copy at its time stamp", 10000, false, true},
      {"his own soldier is never out of date", 20000, true, false},
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Clock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.ms = c.ms;
    man_->SetLocal(c.local);
    man_->SetNetworkTimeStamp(10000);
    man_->SwitchMove(RStringCT("Walk"));
    man_->walkSpeedWanted = 2.0f;
    man_->SetInterpolationTimes(0.0f, 0.0f);
    const Vector3 start(0.0f, 0.0f, 0.0f);
    man_->SetTransform(Matrix4P(M3Identity, start));
    man_->SetSpeed(Vector3(0.0f, 0.0f, 2.0f));
    man_->AddPendingImpulse(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    man_->Simulate(0.1f, 0);
    now += 0.1f;
    const float moved = (man_->Position() - start).SizeXZ();
    if (c.stays) {
      EXPECT_EQ(moved, 0.0f);
      EXPECT_EQ(man_->Speed().SquareSize(), 0.0f);
      EXPECT_FLOAT_EQ(man_->GetInterpolationSpanA(), 0.2f);
      EXPECT_FLOAT_EQ(man_->GetInterpolationSpanB(), 0.2f);
    } else {
      EXPECT_GT(moved, 0.1f);
    }
    EXPECT_EQ(man_->PendingImpulse().SquareSize(), 0.0f);
  }
  man_->SetLocal(true);
  man_->SetNetworkTimeStamp(0);
  SetLandscapeSurface(previous);
}

// The marks a step asks for.
struct Footprint {
  Matrix4P transform;
  bool right;
  float size, lifetime;
};
AutoArray<Footprint>* gFootprints = nullptr;

// Ground at 0 with a floor `floor` metres above it (0: none) that he walks on.
class FloorOverGround : public LandscapeSurface {
public:
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 0.0f;
  }
  // As the island's roadways: a floor above the asked height is not found.
  float RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return position[1] >= floor ? floor : 0.0f;
  }
  // Water `water` metres deep over the ground, reported as one contact under his feet.
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object* entity, const ObjectVisualState&, float, float,
                    int, bool) const override {
    if (water <= 0.0f || !entity) return 0;
    GroundContactPoint c;
    c.position = entity->Position() + Vector3(0.0f, water, 0.0f);
    c.under = water;
    c.water = 1;
    contacts.Add(c);
    return 1;
  }
  float floor = 0.0f, water = 0.0f;
};

TEST_F(SoldierStepRules, AFootstepNearTheCameraOnTheGroundLeavesAMarkAndFartherThan20MNone) {
  class Camera : public EntityServices {
  public:
    Camera() : previous_(SetEntityServices(this)) {}
    ~Camera() override { SetEntityServices(previous_); }
    bool CameraPosition(Vector3& position) const override {
      position = at;
      return true;
    }
    Vector3 at;

  private:
    EntityServices* previous_;
  };
  struct Case {
    const char* what;
    int foot;
    float cameraDistance, floor, water;
    int marks;
    bool right;
    bool thermal = false;
  };
  const Case cases[] = {
      {"the left foot 10 m from the camera", 1, 10.0f, 0.0f, 0.0f, 1, false},
      {"the right foot 19 m from it", 2, 19.0f, 0.0f, 0.0f, 1, true},
      {"a footstep farther than 20 m", 1, 21.0f, 0.0f, 0.0f, 0, false},
      {"on a floor 0.5 m above the ground", 1, 10.0f, 0.5f, 0.0f, 0, false},
      {"on a floor 1 m above it", 2, 10.0f, 1.0f, 0.0f, 0, false},
      {"on a floor 0.15 m above it", 2, 10.0f, 0.15f, 0.0f, 1, true},
      {"wading in 1 m of water", 1, 10.0f, 0.0f, 1.0f, 0, false},
      {"no footstep", 0, 10.0f, 0.0f, 0.0f, 0, false},
      {"in the thermal view the mark is larger and lasts longer", 1, 10.0f, 0.0f, 0.0f, 1, false, true},
  };
  AutoArray<Footprint> marks;
  gFootprints = &marks;
  const Man::FootprintMaker previousMaker =
      Man::SetFootprintMaker([](const Matrix4P& transform, bool right, float size, float lifetime) {
        gFootprints->Add(Footprint{transform, right, size, lifetime});
        return true;
      });
  FloorOverGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Camera camera;
  class ThermalView : public EngineDummy {
  public:
    bool IsThermalActive() const override { return thermal; }
    bool thermal = false;
  } engine;
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    marks.Clear();
    engine.thermal = c.thermal;
    ground.floor = c.floor;
    ground.water = c.water;
    man_->SetTransform(Matrix4P(Matrix3::RotationY(0.5f), Vector3(3.0f, c.floor, 4.0f)));
    camera.at = Vector3(3.0f, c.floor + 1.0f, 4.0f - std::sqrt(c.cameraDistance * c.cameraDistance - 1.0f));
    man_->stepFoot = static_cast<int8_t>(c.foot);
    man_->Simulate(0.05f, 0);
    now += 0.05f;
    EXPECT_EQ(man_->stepFoot, 0);
    ASSERT_EQ(marks.Size(), c.marks);
    if (c.marks == 0) continue;
    EXPECT_EQ(marks[0].right, c.right);
    EXPECT_EQ(marks[0].size, c.thermal ? 1.0f : 0.5f);
    EXPECT_EQ(marks[0].lifetime, c.thermal ? 50.0f : 10.0f);
    // On the terrain under him, turned as he is.
    EXPECT_NEAR((marks[0].transform.Position() - Vector3(3.0f, 0.0f, 4.0f)).Size(), 0.0f, 0.05f);
    EXPECT_NEAR(marks[0].transform.Orientation().Direction()[0], man_->Transform().Orientation().Direction()[0], 1e-4f);
  }
  TheEngine = previousEngine;
  SetLandscapeSurface(previous);
  Man::SetFootprintMaker(previousMaker);
  gFootprints = nullptr;
}

// A burst's machine-gun light and smoke and the gun's smoke, stepped with the soldier: the
// light stands at his weapon point wherever he has walked to; the machine gun's smoke leaves
// at 5 m/s along his weapon, the gun's at 2 m/s, both with 0.7 of his speed.
TEST_F(SoldierStepRules, HisMuzzleEffectsFollowHisWeapon) {
  class Effects : public DamageServices {
  public:
    Effects() : previous_(SetDamageServices(this)) {}
    ~Effects() override { SetDamageServices(previous_); }
    void AddVisualEffect(Entity* entity) override { speeds.Add(entity->Speed()); }
    AutoArray<Vector3> speeds;

  private:
    DamageServices* previous_;
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Effects effects;
  WeaponsState& weapons = man_->GetWeapons();
  TurretContext context;
  ASSERT_TRUE(man_->GetPrimaryGunnerTurret(context));
  struct Case {
    const char* what;
    WeaponCloudsSource* clouds;
    float along;
  };
  const Case cases[] = {{"the machine gun's smoke", &weapons.mGunClouds, 5.0f}, {"the gun's smoke", &weapons.gunClouds, 2.0f}};
  Ref<LODShape> puff(new LODShape());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One cloudlet a step, from the point itself.
    c.clouds->shape = puff;
    c.clouds->sourceSize = 0.0f;
    c.clouds->interval = 1.0f;
    c.clouds->SetTimeToLive(1.0f);
    weapons.mGunFire.Start(1.0f, 1.0f, false);
    for (const Vector3& at : {Vector3(0.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 2.0f)}) {
      effects.speeds.Clear();
      c.clouds->nextTime = 0.0f;
      man_->SetTransform(Matrix4P(Matrix3::RotationY(0.3f), at));
      man_->Simulate(0.05f, 0);
      now += 0.05f;
      const Vector3 muzzle = man_->Transform().TransformPoint(man_->GetWeaponPoint(context, weapons.currentWeapon));
      ASSERT_TRUE(weapons.mGunFire.light.NotNull());
      EXPECT_LT((weapons.mGunFire.light->GetPosition() - muzzle).Size(), 1e-4f);
      ASSERT_EQ(effects.speeds.Size(), 1);
      const Vector3 expected =
          man_->GetWeaponDirection(context, weapons.currentWeapon) * c.along + man_->Speed() * 0.7f;
      EXPECT_LT((effects.speeds[0] - expected).Size(), 1e-3f);
    }
    EXPECT_NEAR(c.clouds->timeToLive, 0.9f, 1e-4f);
    c.clouds->SetTimeToLive(-1.0f);
    c.clouds->shape.Free();
  }
  weapons.mGunFire = WeaponLightSource();
  SetLandscapeSurface(previous);
}

// Any local soldier without a designator selected has his laser switched off by his step (not
// only the player's); a copy of another machine's soldier keeps what it was told.
TEST_F(SoldierStepRules, WithoutADesignatorSelectedALocalSoldiersLaserGoesOff) {
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    man_->SetLocal(local);
    man_->GetWeapons().laserTargetOn = true;
    man_->Simulate(0.05f, 0);
    now += 0.05f;
    EXPECT_EQ(man_->GetWeapons().laserTargetOn, !local);
  }
  man_->SetLocal(true);
  man_->GetWeapons().laserTargetOn = false;
  SetLandscapeSurface(previous);
}

// His speech moves his mouth: a sentence on his direct-speaking channel switches the random
// mouth on while the camera is within 50 m (farther away the channel falls silent and the mouth
// stops); a lip-sync timeline that plays moves the mouth itself and is let go once it has played
// out, or at once when he dies.
TEST_F(SoldierStepRules, HisSpeechSwitchesHisMouthAndAPlayedOrDeadLipSyncIsLetGo) {
  class Camera : public EntityServices {
  public:
    Camera() : previous_(SetEntityServices(this)) {}
    ~Camera() override { SetEntityServices(previous_); }
    bool CameraPosition(Vector3& position) const override {
      position = at;
      return true;
    }
    Vector3 at;

  private:
    EntityServices* previous_;
  };
  FlatGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Camera camera;
  man_->SetTransform(Matrix4P(Matrix3::RotationY(0.0f), Vector3(3.0f, 0.0f, 4.0f)));
  RadioChannel& channel = man_->GetDirectSpeakingChannel();
  struct Case {
    const char* what;
    float cameraDistance;
    bool saying;
    bool mouth, channelKeepsIt;
  };
  const Case cases[] = {
      {"saying a sentence 30 m from the camera", 30.0f, true, true, true},
      {"saying it 60 m from the camera", 60.0f, true, false, false},
      {"silent near the camera", 10.0f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera.at = Vector3(3.0f, 0.0f, 4.0f + c.cameraDistance);
    channel.SetAudible(true);
    if (c.saying) {
      channel.SetActualMessage(new RadioMessage);
      channel.SetRemainingTime(10.0f);
    }
    man_->Simulate(0.05f, 0);
    now += 0.05f;
    EXPECT_EQ(man_->headState.randomLipSync, c.mouth);
    EXPECT_EQ(channel.GetActualMessage() != nullptr, c.channelKeepsIt);
    channel.EndActualMessage();
  }

  // A timeline of his own: kept while it plays (the random mouth left as it is), let go when it
  // has played out.
  auto timeline = [] {
    Ref<LipTimeline> lips(new LipTimeline);
    lips->entries.Add(LipSyncEntry{100.0f, 1});
    lips->entries.Add(LipSyncEntry{200.0f, 2});
    return lips;
  };
  camera.at = Vector3(3.0f, 0.0f, 14.0f);
  man_->headState.lips = timeline();
  man_->Simulate(0.05f, 0);
  now += 0.05f;
  EXPECT_TRUE(man_->headState.lips);
  man_->headState.lips->next = man_->headState.lips->entries.Size();
  man_->Simulate(0.05f, 0);
  now += 0.05f;
  EXPECT_FALSE(man_->headState.lips);
  EXPECT_FALSE(man_->headState.randomLipSync);

  // Dead, his timeline goes at once.
  man_->headState.lips = timeline();
  man_->SetTotalDamage(1.0f);
  man_->Simulate(0.05f, 0);
  now += 0.05f;
  EXPECT_FALSE(man_->headState.lips);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test
