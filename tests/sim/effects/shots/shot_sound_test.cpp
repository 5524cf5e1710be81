// A shot's flight sound: opened once the listener can hear it, damped as the world damps it,
// silent through a shell's start delay, following the shot, and stopped with it.

#include <gtest/gtest.h>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/effects/shots/shot.hpp"

namespace {

class ListenerAt {
public:
  explicit ListenerAt(const Vector3& at) {
    const AbstractSoundSystem* system = GetSoundSystem();
    previous_ = system->ListenerPosition();
    GetSoundSystem()->SetListener(at, Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0));
  }
  ~ListenerAt() { GetSoundSystem()->SetListener(previous_, Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0)); }

private:
  Vector3 previous_;
};

Ref<AmmoType> FlyingAmmo() {
  Ref<AmmoType> ammo = new AmmoType("B_Fly");
  ammo->soundFly.name = "fly.wss";
  ammo->soundFly.vol = 0.5f;
  ammo->soundFly.freq = 1.2f;
  ammo->soundFly.distance = 50.0f;
  return ammo;
}

// A wall between every source and the listener.
class DampingView : public ArmedViewServices {
public:
  DampingView() : previous_(SetArmedViewServices(this)) {}
  ~DampingView() override { SetArmedViewServices(previous_); }
  void SoundObstruction(const Object* source, bool inside, float& obstruction, float& occlusion) const override {
    EXPECT_EQ(source, expected);
    EXPECT_FALSE(inside);
    obstruction = 0.25f;
    occlusion = 0.5f;
  }
  const Object* expected = nullptr;

private:
  ArmedViewServices* previous_;
};

// The silent system's loudness of 0.5 at d metres is 0.5 / d², heard while at least 0.00007:
// out to about 84.5 m.
TEST(ShotSound, TheFlightSoundStartsWhenAudibleAndFollowsTheShot) {
  ListenerAt listener(Vector3(0, 0, 0));
  Ref<AmmoType> ammo = FlyingAmmo();
  Ref<Shot> shot = new Shot(ammo.GetRef());
  shot->SetPosition(Vector3(0, 0, 86));
  shot->Sound(false, 0.1f);
  EXPECT_EQ(shot->FlightSound(), nullptr) << "too far to be heard";
  shot->SetPosition(Vector3(0, 0, 83));
  shot->SetSpeed(Vector3(0, 0, -300));
  shot->Sound(false, 0.1f);
  Ref<AbstractWave> wave = shot->FlightSound();
  ASSERT_NE(wave, nullptr);
  EXPECT_STREQ(wave->Name().CStr(), "fly.wss");
  EXPECT_FLOAT_EQ(wave->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(wave->Frequency(), 1.2f);
  shot->SetPosition(Vector3(0, 0, 20));
  shot->Sound(false, 0.1f);
  EXPECT_EQ(shot->FlightSound(), wave.GetRef()) << "one wave for the flight";
  EXPECT_EQ(wave->Position(), Vector3(0, 0, 20));
  shot->UnloadSounds();
  EXPECT_EQ(shot->FlightSound(), nullptr);
  EXPECT_TRUE(wave->IsTerminated());

  // A type without a flight sound plays none.
  Ref<Shot> quiet = new Shot(Ref<AmmoType>(new AmmoType("B_Quiet")).GetRef());
  quiet->Sound(false, 0.1f);
  EXPECT_EQ(quiet->FlightSound(), nullptr);
}

// The scene's loudness factor and minimum loudness decide too, and the world's obstruction and
// occlusion at the shot reach the wave.
TEST(ShotSound, TheSceneDecidesAudibilityAndTheWorldDampsTheWave) {
  ListenerAt listener(Vector3(0, 0, 0));
  SoundScene& scene = GetSoundScene();
  const float factor = scene.Accomodation(), minimum = scene.MinLoudness();
  Ref<AmmoType> ammo = FlyingAmmo();
  Ref<Shot> shot = new Shot(ammo.GetRef());
  shot->SetPosition(Vector3(0, 0, 10));  // loudness 0.005
  scene.SetMinLoudness(0.006f);
  shot->Sound(false, 0.1f);
  EXPECT_EQ(shot->FlightSound(), nullptr) << "below the scene's minimum loudness";
  scene.SetMinLoudness(0.0f);
  scene.SetAccomodation(0.01f);
  shot->Sound(false, 0.1f);
  EXPECT_EQ(shot->FlightSound(), nullptr) << "scaled below audibility";
  scene.SetAccomodation(factor);
  scene.SetMinLoudness(minimum);

  DampingView view;
  view.expected = shot.GetRef();
  shot->Sound(false, 0.1f);
  ASSERT_NE(shot->FlightSound(), nullptr);
  EXPECT_FLOAT_EQ(shot->FlightSound()->Obstruction(), 0.25f);
  EXPECT_FLOAT_EQ(shot->FlightSound()->Occlusion(), 0.5f);
  shot->UnloadSounds();
}

TEST(ShotSound, AShellIsSilentThroughItsStartDelayAndStopsWithItsEnd) {
  ListenerAt listener(Vector3(0, 0, 0));
  Ref<AmmoType> ammo = FlyingAmmo();
  ammo->initTime = 0.5f;
  Ref<ShotShell> shell = new ShotShell(ammo.GetRef(), nullptr);
  shell->Sound(false, 0.1f);
  EXPECT_EQ(shell->FlightSound(), nullptr);
  shell->AdvanceTimers(0.5f);
  shell->Sound(false, 0.1f);
  Ref<AbstractWave> wave = shell->FlightSound();
  ASSERT_NE(wave, nullptr);
  shell.Free();
  EXPECT_TRUE(wave->IsTerminated()) << "the sound stops with the shell";
}

}  // namespace
