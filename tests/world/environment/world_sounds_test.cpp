/*
 * Runs the world's sound step against a known camera position and checks what it leaves in the
 * shared sound scene. The camera is the listener: a test configures environment loops, adds
 * entities or registers shots, places the camera, calls Update and reads channels, one-offs or
 * one-shot waves back through Scene. Where a sound is due later, the test moves the game clock
 * itself. The camera has to stand in place before a shot is registered, because registration
 * already judges the shot against the listener.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "core/math/random_generator.hpp"
#include "environment_fixture.hpp"
#include "sim/effects/shots/shot.hpp"

namespace {

using environment_test::EnvironmentTest;

class WorldSoundsTest : public EnvironmentTest {
protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ammo_ = new AmmoType("Bullet");
    // Near and far cracks get different volumes, 0.5 and 2, so a blend that mixed up the two would
    // give wrong products in the crack test.
    ammo_->supersonicCrackNear = Pars("crackNear", 0.5f);
    ammo_->supersonicCrackFar = Pars("crackFar", 2.0f);
    // The two flyby sounds are equally likely and equally loud, so a test can check a flyby's
    // volume without knowing which one was drawn.
    ammo_->bulletFly.Add(Fly("fly1"));
    ammo_->bulletFly.Add(Fly("fly2"));
  }
  static SoundProbab Fly(const char* name) {
    SoundProbab p;
    // Assigns only the SoundPars base part; the probability belongs to the derived type and is set
    // separately.
    static_cast<SoundPars&>(p) = Pars(name, 1.0f);
    p.probability = 0.5f;
    return p;
  }
  static SoundPars Pars(const char* name, float vol) {
    SoundPars p;
    p.name = name;
    p.vol = vol;
    p.freq = 1.0f;
    p.distance = 100.0f;
    return p;
  }
  void Camera(float x, float y, float z) { TheScene->GetCamera()->SetPosition(Vector3(x, y, z)); }
  // Takes the class bodies of the loops as config text. Calling it again replaces the earlier
  // loops, but channels already in the sound scene stay there.
  void Sounds(const std::string& loops) {
    Config("class EnvSounds {" + loops + "};");
    world_->InitEnvSounds(*Class("EnvSounds"));
  }
  // The shot is neither added to the world nor registered here. The caller must keep the returned
  // Ref for as long as the shot should exist, and moves it by hand. The speed must not be zero or
  // vertical, since it gives the direction that is combined with a vertical up vector.
  Ref<Shot> Fire(const Vector3& at, const Vector3& speed) {
    Ref<Shot> s(new Shot(ammo_.GetRef()));
    s->SetPosition(at);
    s->SetSpeed(speed);
    // A fired shot points along its flight.
    Matrix3 orientation;
    orientation.SetDirectionAndUp(speed.Normalized(), Vector3(0, 1, 0));
    s->SetOrientation(orientation);
    return s;
  }
  const SoundScene& Scene() const { return GetSoundScene(); }
  void Update() { world_->UpdateSounds(world_->GetCameraObject(), 0.02f); }

  Ref<AmmoType> ammo_;
};

TEST_F(WorldSoundsTest, EnvironmentLoopsFadeWithTheCameraHeight) {
  Sounds("class Wind { sound[] = {\"wind\", 1, 1}; volume = \"1\"; };");
  struct Case {
    float height;
    bool enabled;
    float volume;
  };
  // The volume falls by 0.01 per metre: 50 m gives 1 - 0.5 = 0.5, and 150 m is held at 0 instead
  // of -0.5. A silent loop keeps its channel, which merely stops playing.
  for (const Case& c : {Case{0, true, 1.0f}, Case{50, true, 0.5f}, Case{100, true, 0.0f}, Case{150, true, 0.0f},
                        Case{0, false, 0.0f}}) {
    SetEnvironmentEnabled(c.enabled);
    Camera(10, c.height, 20);
    Update();
    ASSERT_EQ(Scene().EnvironmentChannels().size(), 1u);
    const SoundScene::EnvironmentChannel& ch = Scene().EnvironmentChannels()[0];
    EXPECT_FLOAT_EQ(ch.volume, c.volume) << c.height;
    EXPECT_STREQ(ch.sound.name.CStr(), "wind.wss");
    EXPECT_EQ(ch.playing, c.volume > 0.0f);
  }
  // The last case left the camera at height 0, hence the listener's y.
  EXPECT_TRUE(GetSoundSystem()->ListenerPosition() == Vector3(10, 0, 20));
  // The listener faces as the camera does.
  Matrix3 turned;
  turned.SetRotationY(1.0f);
  TheScene->GetCamera()->SetOrientation(turned);
  Update();
  EXPECT_TRUE(GetSoundSystem()->ListenerDirection() == turned.Direction());
  EXPECT_TRUE(GetSoundSystem()->ListenerUp() == turned.Up());
}

TEST_F(WorldSoundsTest, OneOffsPlayTwentyMetresAwayOnlyAboveTheThreshold) {
  Sounds("class Loud { sound[] = {\"a\", 1, 1}; volume = \"1\"; random[] = {\"b\"}; b[] = {\"b\", 1, 1, 50, 1, 5, 6, 7}; };"
         "class Quiet { sound[] = {\"c\", 1, 1}; volume = \"0.05\"; random[] = {\"d\"}; d[] = {\"d\", 1, 1, 50, 1, 5, 6, 7}; };");
  // The clock counts milliseconds. It moves after the loops are set up, so that both have a
  // one-off due.
  GWorldTimes.gameTime += 30000;
  Camera(100, 40, 100);
  Update();
  ASSERT_EQ(Scene().EnvironmentOneOffs().size(), 1u);
  const SoundScene::EnvironmentOneOff& o = Scene().EnvironmentOneOffs()[0];
  EXPECT_EQ(o.channel, 0);
  EXPECT_STREQ(o.sound.name.CStr(), "b.wss");
  // The 20 m are horizontal only: the camera is at height 40 while the sound is placed at 5.
  EXPECT_NEAR(std::hypot(o.position.x - 100.0f, o.position.z - 100.0f), 20.0f, 1e-3f);
  EXPECT_EQ(o.position.y, 5.0f);
  // The loop's volume 1 faded by the camera's height: 1 - 40 x 0.01 = 0.6. The quiet loop would
  // reach only 0.05 x 0.6 = 0.03.
  EXPECT_FLOAT_EQ(o.volume, 0.6f);
  // The quiet loop's one-off stays due: its time did not advance.
  const auto* manager = static_cast<const EnvSoundManager*>(world_->GetEnvSounds());
  EXPECT_LT(manager->GetLoop(1).nextOneOffTime, GWorldTimes.gameTime);
  EXPECT_GT(manager->GetLoop(0).nextOneOffTime, GWorldTimes.gameTime);
}

TEST_F(WorldSoundsTest, TheOverrideTakesTheNextChannelAndLaterChannelsStop) {
  Sounds("class A { sound[] = {\"a\", 1, 1}; volume = \"1\"; }; class B { sound[] = {\"b\", 1, 1}; volume = \"1\"; };");
  Update();
  ASSERT_EQ(Scene().EnvironmentChannels().size(), 2u);
  EXPECT_TRUE(Scene().EnvironmentChannels()[1].playing);
  Sounds("class A { sound[] = {\"a\", 1, 1}; volume = \"1\"; };");
  Update();
  // The channel list does not shrink with the loops: index 1 is still valid and only reports that
  // it no longer plays.
  EXPECT_TRUE(Scene().EnvironmentChannels()[0].playing);
  EXPECT_FALSE(Scene().EnvironmentChannels()[1].playing);
  // With one loop on channel 0 the override lands on channel 1. Its name is used as given, while
  // names read from the config gain the ".wss" ending.
  world_->SetEnvSoundOverride(Pars("storm", 1.0f));
  Update();
  EXPECT_TRUE(Scene().EnvironmentChannels()[1].playing);
  EXPECT_STREQ(Scene().EnvironmentChannels()[1].sound.name.CStr(), "storm");
}

TEST_F(WorldSoundsTest, TheWorldStepPlaysTheEnvironmentEveryFrame) {
  Sounds("class Sea { sound[] = {\"sea\", 1, 1}; volume = \"0.7\"; };");
  bool draw = true, drawUI = true;
  // No call to Update here: the world step has to run the sounds by itself.
  world_->Simulate(0.02f, draw, drawUI);
  ASSERT_EQ(Scene().EnvironmentChannels().size(), 1u);
  // The frame placed the camera; the loop fades with its height over the flat ground.
  const float h = std::clamp(1.0f - TheScene->GetCamera()->Position().y * 0.01f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(Scene().EnvironmentChannels()[0].volume, 0.7f * h);
}

TEST_F(WorldSoundsTest, EntitiesUpdateTheirOwnSounds) {
  struct Noisy : world_test::TestEntity {
    void Sound(bool isCamera, float) override {
      calls++;
      camera = isCamera;
    }
    int calls = 0;
    bool camera = false;
  };
  Ref<Noisy> a(new Noisy());
  Ref<Noisy> b(new Noisy());
  // The two entities go into different lists of the world, and each must be visited exactly once
  // per update.
  world_->AddVehicle(a.GetRef());
  world_->AddSimulatedEntity(b.GetRef());
  world_->SetCameraObject(a.GetRef());
  Update();
  EXPECT_EQ(a->calls, 1);
  EXPECT_TRUE(a->camera);
  EXPECT_EQ(b->calls, 1);
  EXPECT_FALSE(b->camera);
}

// Only entities within their hearing range of the listener run their sound step (the camera's
// object always); one that the listener leaves lets its sounds go once, and runs its step again
// when the listener comes back.
TEST_F(WorldSoundsTest, EntitiesOutOfHearingLetTheirSoundsGoOnce) {
  struct Ranged : world_test::TestEntity {
    void Sound(bool, float) override { soundSteps++; }
    void UnloadSounds() override { unloads++; }
    float HearingRange() override { return 300.0f; }
    int soundSteps = 0;
    int unloads = 0;
  };
  Ref<Ranged> vehicle(new Ranged());
  Ref<Ranged> carrier(new Ranged());
  vehicle->SetPosition(Vector3(1000, 0, 1000));
  carrier->SetPosition(Vector3(5000, 0, 5000));
  world_->AddVehicle(vehicle.GetRef());
  world_->AddVehicle(carrier.GetRef());
  // The carrier is the camera's object yet stands kilometres from the camera, so its range of 300
  // m alone would silence it.
  world_->SetCameraObject(carrier.GetRef());
  const struct {
    float x;
    int steps, unloads;
    bool inRange;
  } frames[] = {
      {1000.0f + 299.0f, 1, 0, true},  // within 300 m
      {1000.0f + 301.0f, 1, 1, false}, // left: let go
      {1000.0f + 900.0f, 1, 1, false}, // still away: nothing more
      {1000.0f + 100.0f, 2, 1, true},  // back
  };
  // The range is measured from the camera's position. The frames build on each other, so the
  // counters are running totals and their order matters.
  for (const auto& f : frames) {
    Camera(f.x, 0, 1000);
    Update();
    EXPECT_EQ(vehicle->soundSteps, f.steps) << f.x;
    EXPECT_EQ(vehicle->unloads, f.unloads) << f.x;
    EXPECT_EQ(vehicle->InHearingRange(), f.inRange) << f.x;
  }
  // The camera's object is heard wherever the camera is.
  EXPECT_EQ(carrier->soundSteps, 4);
  EXPECT_EQ(carrier->unloads, 0);
}

TEST_F(WorldSoundsTest, SupersonicCracksBlendNearAndFarByTheDistanceToTheLineOfFlight) {
  struct Case {
    float lateral;
    float nearVolume;  // 0: not started
    float farVolume;
  };
  // At 5 m: v = 8, b = 1 (near only). At 50 m: v = 0.8, b = 0 (far only). At 27.5 m: b = 0.5.
  const float v275 = 8.0f * 5.0f / 27.5f;
  // The three cases fit v = 40 / d and b = (50 - d) / 45. The near crack plays at 0.5 x b x v and
  // the far one at 2 x (1 - b) x v; at 27.5 m that is about 0.36 and 1.45.
  for (const Case& c : {Case{5, 0.5f * 8.0f, 0}, Case{50, 0, 0.8f * 2.0f}, Case{27.5f, 0.5f * 0.5f * v275, 0.5f * v275 * 2.0f}}) {
    GetSoundScene().ResetEnvironment();
    Ref<Shot> shot = Fire(Vector3(0, 0, 0), Vector3(400, 0, 0));
    Camera(50, 0, c.lateral);  // ahead of the shot: outside its cone, the entry waits
    world_->RegisterSupersonic(shot.GetRef());
    Update();
    EXPECT_EQ(world_->SupersonicCount(), 1u);
    EXPECT_TRUE(Scene().OneShots().empty());
    Camera(-200, 0, c.lateral);  // behind, inside the cone
    Update();
    int started = 0;
    for (const Ref<AbstractWave>& w : Scene().OneShots()) {
      started++;
      const bool isNear = w->Name() == RStringCT("crackNear");
      EXPECT_NEAR(w->Volume(), isNear ? c.nearVolume : c.farVolume, 1e-4f) << c.lateral;
      // The crack sounds from the point of the flight line nearest the listener, not from the
      // shot, which is still at the origin.
      EXPECT_TRUE(w->Position() == Vector3(-200, 0, 0));
    }
    // Each comparison counts as 0 or 1, so the blended case expects two waves.
    EXPECT_EQ(started, (c.nearVolume > 0) + (c.farVolume > 0)) << c.lateral;
    // The entry stays while a crack plays and goes once all have finished.
    Update();
    EXPECT_EQ(world_->SupersonicCount(), 1u);
    for (const Ref<AbstractWave>& w : Scene().OneShots()) w->Stop();
    Update();
    EXPECT_EQ(world_->SupersonicCount(), 0u);
  }
}

TEST_F(WorldSoundsTest, OnlyShotsStillFasterThanSoundCrack) {
  Camera(100, 0, 5);  // ahead of every shot below
  // The limit is inclusive: 330 m/s is accepted and 329.9 is not. The shot flying away from the
  // camera is refused despite its speed.
  Ref<Shot> sound = Fire(Vector3(0, 0, 0), Vector3(330, 0, 0));
  Ref<Shot> slow = Fire(Vector3(0, 0, 0), Vector3(329.9f, 0, 0));
  Ref<Shot> away = Fire(Vector3(0, 0, 0), Vector3(-900, 0, 0));
  Ref<Shot> dead = Fire(Vector3(0, 0, 0), Vector3(900, 0, 0));
  Ref<Shot> slowed = Fire(Vector3(0, 0, 0), Vector3(900, 0, 0));
  for (Shot* s : {sound.GetRef(), slow.GetRef(), away.GetRef(), dead.GetRef(), slowed.GetRef()}) {
    world_->RegisterSupersonic(s);
  }
  {
    // The last Ref goes at the closing brace. The entry remains and is counted, but it does not
    // keep the shot alive: a living shot at 900 m/s would add a second crack below.
    Ref<Shot> gone = Fire(Vector3(0, 0, 0), Vector3(900, 0, 0));
    world_->RegisterSupersonic(gone.GetRef());
  }
  // Registered: the 330 m/s shot, the dead one, the slowed one and the one that is gone.
  EXPECT_EQ(world_->SupersonicCount(), 4u);
  dead->SetDead(true);
  // Speed is checked again when the crack is due, so a shot that was fast enough at registration
  // can still drop out.
  slowed->SetSpeed(Vector3(320, 0, 0));
  // At 5 m to the side only the near crack plays, so one wave means exactly one shot.
  Camera(-200, 0, 5);
  Update();
  ASSERT_EQ(Scene().OneShots().size(), 1u);  // only the 330 m/s shot
  EXPECT_EQ(world_->SupersonicCount(), 1u);
  world_->ClearSupersonicEntities();
  EXPECT_EQ(world_->SupersonicCount(), 0u);
}

TEST_F(WorldSoundsTest, AtMostTwoFlybysStartPerFrame) {
  Camera(0, 0, 0);
  Ref<Shot> shots[3];
  for (Ref<Shot>& s : shots) {
    s = Fire(Vector3(0, 1, -100), Vector3(0, 0, 1000));
    world_->RegisterFlyby(s.GetRef());
  }
  ASSERT_EQ(world_->FlybyCount(), 3u);
  // Not yet arrived: 100 m at 1000 m/s is 0.1 s.
  Update();
  EXPECT_TRUE(Scene().OneShots().empty());
  GWorldTimes.gameTime += 100;
  for (Ref<Shot>& s : shots) s->SetPosition(Vector3(0, 1, 0));  // d2 = 1: volume 1 - 0.1 x 0.9
  Update();
  ASSERT_EQ(Scene().OneShots().size(), 2u);
  EXPECT_FLOAT_EQ(Scene().OneShots()[0]->Volume(), 0.91f);
  EXPECT_TRUE(Scene().OneShots()[0]->Speed() == Vector3(0, 0, 1000));
  // The third flyby was held back by the limit, not lost, and starts one frame later.
  Update();
  EXPECT_EQ(Scene().OneShots().size(), 3u);
  // A finished sound of a shot that is gone drops its entry.
  shots[0] = nullptr;
  Update();
  // Losing the shot is not enough to remove the entry while its sound still plays.
  EXPECT_EQ(world_->FlybyCount(), 3u);
  // The test relies on flybys starting in the order of registration, which makes wave 0 the sound
  // of the released shots[0].
  Scene().OneShots()[0]->Stop();
  Update();
  EXPECT_EQ(world_->FlybyCount(), 2u);
  world_->ClearFlybySounds();
  EXPECT_EQ(world_->FlybyCount(), 0u);
}

TEST_F(WorldSoundsTest, FlybysAreRegisteredOnlyForShotsPassingCloseFromAfar) {
  Camera(0, 0, 0);
  // This shot flies straight through the listener, so only its start 20 m away can refuse it.
  Ref<Shot> nearStart = Fire(Vector3(0, 0, -20), Vector3(0, 0, 900));  // within 30 m
  Ref<Shot> wide = Fire(Vector3(4, 0, -100), Vector3(0, 0, 900));       // passes 4 m away
  // Starts about 100 m off and passes within the limit, which lies between 3 and 4 m, so it alone
  // is registered.
  Ref<Shot> close = Fire(Vector3(3, 0, -100), Vector3(0, 0, 900));      // passes 3 m away
  world_->RegisterFlyby(nearStart.GetRef());
  world_->RegisterFlyby(wide.GetRef());
  world_->RegisterFlyby(close.GetRef());
  EXPECT_EQ(world_->FlybyCount(), 1u);
}

}  // namespace
