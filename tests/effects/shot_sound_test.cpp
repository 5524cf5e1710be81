// A shot's flight sound: opened once the listener can hear it, silent through a shell's start
// delay, following the shot, and stopped with it.

#include <gtest/gtest.h>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"
#include "effects/shot.hpp"

namespace {

// Moves the global listener for one scope. Only the position is saved; the destructor sets
// velocity and orientation to fixed values.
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

// The distance of 50 is what the tests' positions at 51 and 49 straddle, with the listener at the
// origin.
Ref<AmmoType> FlyingAmmo() {
  Ref<AmmoType> ammo = new AmmoType("B_Fly");
  ammo->soundFly.name = "fly.wss";
  ammo->soundFly.vol = 0.5f;
  ammo->soundFly.freq = 1.2f;
  ammo->soundFly.distance = 50.0f;
  return ammo;
}

TEST(ShotSound, TheFlightSoundStartsWithinItsDistanceAndFollowsTheShot) {
  ListenerAt listener(Vector3(0, 0, 0));
  Ref<AmmoType> ammo = FlyingAmmo();
  Ref<Shot> shot = new Shot(ammo.GetRef());
  shot->SetPosition(Vector3(0, 0, 51));
  shot->Sound(false, 0.1f);
  EXPECT_EQ(shot->FlightSound(), nullptr) << "beyond the sound's distance";
  shot->SetPosition(Vector3(0, 0, 49));
  // The shot closes on the listener at 300, yet the wave's frequency is still expected to be the
  // type's 1.2.
  shot->SetSpeed(Vector3(0, 0, -300));
  shot->Sound(false, 0.1f);
  // This reference keeps the wave alive after the shot lets go of it, so IsTerminated can still be
  // read after UnloadSounds.
  Ref<AbstractWave> wave = shot->FlightSound();
  ASSERT_NE(wave, nullptr);
  EXPECT_STREQ(wave->Name().CStr(), "fly.wss");
  EXPECT_FLOAT_EQ(wave->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(wave->Frequency(), 1.2f);
  shot->SetPosition(Vector3(0, 0, 20));
  // Sound must run again after the move: this call carries the new position to the wave already
  // open.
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

TEST(ShotSound, AShellIsSilentThroughItsStartDelayAndStopsWithItsEnd) {
  ListenerAt listener(Vector3(0, 0, 0));
  Ref<AmmoType> ammo = FlyingAmmo();
  ammo->initTime = 0.5f;
  Ref<ShotShell> shell = new ShotShell(ammo.GetRef(), nullptr);
  // The shell is not moved between the two Sound calls, so the silence here comes from the start
  // delay and not from distance.
  shell->Sound(false, 0.1f);
  EXPECT_EQ(shell->FlightSound(), nullptr);
  // Advancing by exactly the 0.5 of initTime is enough to end the delay.
  shell->AdvanceTimers(0.5f);
  shell->Sound(false, 0.1f);
  Ref<AbstractWave> wave = shell->FlightSound();
  ASSERT_NE(wave, nullptr);
  // Drops the test's only reference to the shell, whose destruction must stop the sound without an
  // UnloadSounds call.
  shell.Free();
  EXPECT_TRUE(wave->IsTerminated()) << "the sound stops with the shell";
}

}  // namespace
