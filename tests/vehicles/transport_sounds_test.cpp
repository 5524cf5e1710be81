// A transport's engine start and stop sound and its damage alarm, as the sound scene records
// them: where a new start or stop sound begins in its length, the sound for the listener's place,
// the end of a wave reaching its holder through the scene, and the alarm's loop.

#include <gtest/gtest.h>

#include <string>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "vehicles/transport.hpp"

namespace transport_sounds_test {

SoundPars Sound(const char* name, float volume = 1.0f) {
  SoundPars pars;
  pars.name = name;
  pars.vol = volume;
  pars.freq = 1.0f;
  pars.distance = 100.0f;
  return pars;
}

class TransportSounds : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new TransportType("TestSoundVehicle");
    type_->soundEngineOnExt = Sound("engine_start_ext.wav");
    type_->soundEngineOnInt = Sound("engine_start_int.wav");
    type_->soundEngineOffExt = Sound("engine_stop_ext.wav");
    type_->soundEngineOffInt = Sound("engine_stop_int.wav");
    type_->insideSoundCoef = 0.5f;
    vehicle_ = new Transport(type_.GetRef());
    holder_ = new StartStopHolder();
  }
  // The name of the latest wave the scene started.
  static std::string Latest() {
    const auto& shots = GetSoundScene().OneShots();
    return shots.empty() ? std::string() : std::string(shots.back()->Name().CStr());
  }
  Ref<TransportType> type_;
  Ref<Transport> vehicle_;
  Ref<StartStopHolder> holder_;
};

// The first update only notes the state. Switching the engine starts the new state's sound
// from 1 - f of its length (f played of the one before, all of it without one); moving inside
// while it plays carries it on at f in the inside sound, at the inside volume.
TEST_F(TransportSounds, StartAndStopSoundsPickUpWhereTheLastLeftOff) {
  const size_t before = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, true, false);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);

  holder_->Update(*vehicle_, false, false);
  ASSERT_TRUE(holder_->wave);
  EXPECT_EQ(Latest(), "engine_start_ext.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.0f);
  EXPECT_TRUE(holder_->playing);

  // Off 0.3 of the way through the start sound: the stop sound from 0.7.
  Ref<AbstractWave> start = holder_->wave;
  start->SetPlayedFraction(0.3f);
  holder_->Update(*vehicle_, true, false);
  EXPECT_EQ(Latest(), "engine_stop_ext.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.7f);
  EXPECT_TRUE(start->IsTerminated());

  // Into the vehicle 0.4 of the way through: the inside stop sound from 0.4, at half volume.
  holder_->wave->SetPlayedFraction(0.4f);
  holder_->Update(*vehicle_, true, true);
  EXPECT_EQ(Latest(), "engine_stop_int.wav");
  EXPECT_FLOAT_EQ(holder_->wave->PlayedFraction(), 0.4f);
  EXPECT_FLOAT_EQ(holder_->wave->Volume(), 0.5f);
  EXPECT_FALSE(holder_->wave->IsPositional());

  // The end of the wave reaches the holder when the scene runs its calls; the holder then lets
  // it go, and moving out again plays nothing (nothing is playing).
  holder_->wave->Stop();
  EXPECT_TRUE(holder_->playing);
  GetSoundScene().RunEndCallbacks();
  EXPECT_FALSE(holder_->playing);
  EXPECT_TRUE(holder_->finished);
  const size_t played = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, true, false);
  EXPECT_FALSE(holder_->wave);
  EXPECT_EQ(GetSoundScene().OneShots().size(), played);
}

// A sound without a file name (or too quiet to hear) plays nothing.
TEST_F(TransportSounds, AnEmptyStartSoundPlaysNothing) {
  type_->soundEngineOnExt = Sound("");
  holder_->Update(*vehicle_, true, false);
  const size_t before = GetSoundScene().OneShots().size();
  holder_->Update(*vehicle_, false, false);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);
  EXPECT_FALSE(holder_->wave);
  type_->soundEngineOnExt = Sound("engine_start_ext.wav", 0.0005f);
  holder_->Update(*vehicle_, true, false);
  holder_->Update(*vehicle_, false, false);
  EXPECT_NE(Latest(), "engine_start_ext.wav");
}

// The alarm loops while it is on, following the vehicle, and goes when it is off.
TEST_F(TransportSounds, TheDamageAlarmLoopsWhileItIsOn) {
  type_->soundDammage = Sound("damage_alarm.wav", 0.8f);
  vehicle_->damageAlarm = true;
  vehicle_->SetTransform(Matrix4P(M3Identity, Vector3(5, 0, 7)));
  vehicle_->Sound(false, 0.1f);
  ASSERT_TRUE(vehicle_->damageSound);
  Ref<AbstractWave> alarm = vehicle_->damageSound;
  EXPECT_TRUE(alarm->IsLooped());
  EXPECT_EQ(std::string(alarm->Name().CStr()), "damage_alarm.wav");
  EXPECT_FLOAT_EQ(alarm->Volume(), 0.8f);
  vehicle_->SetTransform(Matrix4P(M3Identity, Vector3(6, 0, 7)));
  vehicle_->Sound(false, 0.1f);
  EXPECT_EQ(vehicle_->damageSound, alarm);
  EXPECT_FLOAT_EQ(alarm->Position().x, 6.0f);
  vehicle_->damageAlarm = false;
  vehicle_->Sound(false, 0.1f);
  EXPECT_FALSE(vehicle_->damageSound);
  EXPECT_TRUE(alarm->IsTerminated());
}

}  // namespace transport_sounds_test
