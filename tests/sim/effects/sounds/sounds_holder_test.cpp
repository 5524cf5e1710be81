// An entity's looping and event sounds as its holders keep them playing.

#include "sim/effects/sounds/sounds_holder.hpp"

#include <gtest/gtest.h>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"

namespace {

// Takes the entity's place in these tests: what it returns is whatever a test last wrote to its
// public fields. The record number indexes volume directly, so a table used with it may hold at
// most two records.
class Answers : public SoundRecordSource {
public:
  void GetSoundValue(int record, const SoundHolderContext&, float& v, float& f) const override {
    v = volume[record];
    f = 1.0f;
  }
  float GetEventValue(int record, const SoundHolderContext&) const override { return event; }
  float volume[2] = {0.0f, 0.0f};
  float event = 0.0f;
};

// The scene keeps a record of what was played: each test's waves go with it.
class SoundsHolders : public ::testing::Test {
protected:
  void TearDown() override { GetSoundScene().ResetEnvironment(); }
};

// Volume and frequency are one so that the wave's volume equals the entity's answer: 0.5 in gives
// 0.5 out.
SoundPars Pars(const char* name, float distance) {
  SoundPars p;
  p.name = name;
  p.vol = 1.0f;
  p.freq = 1.0f;
  p.distance = distance;
  return p;
}

TEST_F(SoundsHolders, LoopsPlayWhileAudibleAndInReach) {
  AutoArray<LoopSoundRecord> records;
  records.Add(LoopSoundRecord{Pars("engine.wss", 100.0f), false});
  records.Add(LoopSoundRecord{Pars("", 100.0f), false});  // no file: never plays
  Answers entity;
  SoundHolderContext context;
  context.position = Vector3(0, 0, 0);
  context.listener = Vector3(50, 0, 0);
  SoundsHolder holder;

  // Both records get the same answer, so once it is loud enough the empty name is what keeps
  // record 1 silent.
  entity.volume[0] = entity.volume[1] = 0.0005f;  // too quiet
  holder.Update(records, entity, context);
  EXPECT_EQ(holder.GetWave(0), nullptr);

  entity.volume[0] = entity.volume[1] = 0.5f;
  holder.Update(records, entity, context);
  // This reference keeps the wave alive after the holder drops it, so its terminated state can
  // still be read below.
  Ref<AbstractWave> wave(holder.GetWave(0));
  ASSERT_TRUE(wave);
  EXPECT_TRUE(wave->IsLooped());
  EXPECT_FLOAT_EQ(wave->Volume(), 0.5f);
  EXPECT_EQ(holder.GetWave(1), nullptr);
  EXPECT_EQ(holder.GetGroup()->Members().size(), 1u);
  holder.Update(records, entity, context);
  EXPECT_EQ(holder.GetWave(0), wave.GetRef());  // the same wave plays on

  context.listener = Vector3(150, 0, 0);  // out of reach, and not inside
  holder.Update(records, entity, context);
  EXPECT_EQ(holder.GetWave(0), nullptr);
  EXPECT_TRUE(wave->IsTerminated());
  EXPECT_TRUE(holder.GetGroup()->Members().empty());
  context.inside = true;  // inside the entity it is heard at any distance
  holder.Update(records, entity, context);
  EXPECT_NE(holder.GetWave(0), nullptr);
}

TEST_F(SoundsHolders, AnEventPlaysOncePerCrossingOfItsThreshold) {
  AutoArray<EventSoundRecord> records;
  records.Add(EventSoundRecord{Pars("gear.wss", 100.0f), 0.5f, false});
  Answers entity;
  SoundHolderContext context;
  SoundsEventHolder holder;

  entity.event = 0.6f;
  holder.Update(records, entity, context);
  // Holding the first wave also keeps its address taken, so the pointer comparison at the end
  // really tells two waves apart.
  Ref<AbstractWave> first(holder.GetWave(0));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->IsLooped());
  first->Stop();  // the wave ends
  holder.Update(records, entity, context);
  EXPECT_EQ(holder.GetWave(0), nullptr);
  holder.Update(records, entity, context);
  EXPECT_EQ(holder.GetWave(0), nullptr);  // still above: not again
  // The drop below 0.5 needs an Update of its own, because the holder sees the value only when it
  // is updated; without it, 0.6 to 0.7 would be no crossing.
  entity.event = 0.4f;
  holder.Update(records, entity, context);
  entity.event = 0.7f;
  holder.Update(records, entity, context);
  EXPECT_NE(holder.GetWave(0), nullptr);
  EXPECT_NE(holder.GetWave(0), first.GetRef());
}

// A group that halves what it mixes.
class HalvingGroup : public SoundMixGroup {
public:
  float LoudnessFactor(float, float, const Vector3&) const override { return 0.5f; }
};

// The loop is 0.8 x 0.5 = 0.4 in each frame. Were the factor applied to the wave's last volume
// instead, the second frame would give 0.2 and the third 0.1. The event wave has volume 1 and
// stays at 0.5 in the same way.
TEST_F(SoundsHolders, TheGroupFactorAppliesToEachFrameAndNeverCompounds) {
  Answers entity;
  entity.volume[0] = 0.8f;
  entity.event = 1.0f;
  SoundHolderContext context;
  // Being inside takes distance out of the result.
  context.inside = true;
  AutoArray<LoopSoundRecord> loops;
  loops.Add(LoopSoundRecord{Pars("engine.wss", 100.0f), false});
  AutoArray<EventSoundRecord> events;
  events.Add(EventSoundRecord{Pars("gear.wss", 100.0f), 0.5f, false});
  SoundsHolder loopHolder(new HalvingGroup());
  SoundsEventHolder eventHolder(new HalvingGroup());
  for (int frame = 0; frame < 3; frame++) {
    loopHolder.Update(loops, entity, context);
    eventHolder.Update(events, entity, context);
    ASSERT_NE(loopHolder.GetWave(0), nullptr);
    ASSERT_NE(eventHolder.GetWave(0), nullptr);
    EXPECT_FLOAT_EQ(loopHolder.GetWave(0)->Volume(), 0.4f) << frame;
    EXPECT_FLOAT_EQ(eventHolder.GetWave(0)->Volume(), 0.5f) << frame;
  }
}

}  // namespace
