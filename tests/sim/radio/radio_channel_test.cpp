#include "sim/radio/radio_channel.hpp"

#include <gtest/gtest.h>

#include "config/tree/param_entry.hpp"
#include "core/containers/ref_count.hpp"

namespace {

// A message that records each call of its effect (with the channel kind) and whether the
// channel still held it then; it tells when it dies.
class RecordingMessage : public RadioMessage {
public:
  RecordingMessage(RadioChannel* channel, int* calls, int* kind, bool* destroyed)
      : channel_(channel), calls_(calls), kind_(kind), destroyed_(destroyed) {}
  ~RecordingMessage() override { *destroyed_ = true; }
  void Transmitted(int channelKind) override {
    ++*calls_;
    *kind_ = channelKind;
    heldDuringCall = channel_->GetActualMessage() == this;
  }
  bool heldDuringCall = false;

private:
  RadioChannel* channel_;
  int* calls_;
  int* kind_;
  bool* destroyed_;
};

Ref<AbstractWave> Wave(const char* name) {
  return Ref<AbstractWave>(new AbstractWave(name, Vector3(0, 0, 0), Vector3(0, 0, 0), 1.0f, 1.0f, 10.0f));
}

class RadioChannelTest : public ::testing::Test {
protected:
  RadioChannel channel{7, ParamEntryPtr()};
  int calls = 0;
  int kind = -1;
  bool destroyed = false;

  // Makes an untransmitted actual message that only the channel holds, with 3 s left.
  RecordingMessage* StartMessage() {
    auto* m = new RecordingMessage(&channel, &calls, &kind, &destroyed);
    channel.SetActualMessage(m);
    channel.SetRemainingTime(3.0f);
    return m;
  }
};

TEST_F(RadioChannelTest, EmptyAndIdleReadMessagesAndWaves) {
  EXPECT_TRUE(channel.IsEmpty());
  EXPECT_TRUE(channel.IsIdle());

  Ref<RadioMessage> queued(new RadioMessage());
  channel.QueueMessage(queued);
  EXPECT_FALSE(channel.IsEmpty());
  EXPECT_FALSE(channel.IsIdle());

  // No message left, but a wave still sounds: empty, yet not idle.
  RadioChannel other(1, ParamEntryPtr());
  other.SetNoiseWave(Wave("noise"));
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_FALSE(other.IsIdle());
  other.SetNoiseWave(nullptr);
  other.SetSpeechWave(Wave("speech"));
  EXPECT_TRUE(other.IsEmpty());
  EXPECT_FALSE(other.IsIdle());
  other.SetActualMessage(new RadioMessage());
  EXPECT_FALSE(other.IsEmpty());
}

TEST_F(RadioChannelTest, EndActualMessageAppliesItOnceAndStopsBothWaves) {
  Ref<AbstractWave> speech = Wave("speech");
  Ref<AbstractWave> noise = Wave("noise");
  channel.SetSpeechWave(speech);
  channel.SetNoiseWave(noise);
  Ref<RadioMessage> next(new RadioMessage());
  channel.QueueMessage(next);
  StartMessage();

  channel.EndActualMessage();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kind, 7);
  EXPECT_TRUE(destroyed);  // the channel held the last reference
  EXPECT_EQ(channel.GetActualMessage(), nullptr);
  EXPECT_EQ(channel.GetRemainingTime(), 0.0f);
  EXPECT_TRUE(speech->IsTerminated());
  EXPECT_TRUE(noise->IsTerminated());
  EXPECT_EQ(channel.GetSpeechWave(), nullptr);
  EXPECT_EQ(channel.GetNoiseWave(), nullptr);
  EXPECT_EQ(channel.QueuedMessageCount(), 1);  // the queue is left for the next step
}

TEST_F(RadioChannelTest, EndActualMessageKeepsTheMessageDuringItsEffect) {
  Ref<RecordingMessage> m(StartMessage());
  channel.EndActualMessage();
  EXPECT_TRUE(m->heldDuringCall);
  EXPECT_FALSE(destroyed);
}

TEST_F(RadioChannelTest, EndActualMessageOfATransmittedOrMissingMessage) {
  // Without an actual message nothing changes, not even the time or the waves.
  Ref<AbstractWave> speech = Wave("speech");
  channel.SetSpeechWave(speech);
  channel.SetRemainingTime(2.5f);
  channel.EndActualMessage();
  EXPECT_EQ(channel.GetRemainingTime(), 2.5f);
  EXPECT_EQ(channel.GetSpeechWave(), speech.GetRef());
  EXPECT_FALSE(speech->IsTerminated());

  // A message already transmitted is not applied again, but is still let go.
  StartMessage()->SetTransmitted(true);
  channel.EndActualMessage();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(channel.GetRemainingTime(), 0.0f);
  EXPECT_TRUE(speech->IsTerminated());
}

TEST_F(RadioChannelTest, TurningAnAudibleChannelOffEndsTheMessageButNotTheWaves) {
  Ref<AbstractWave> speech = Wave("speech");
  Ref<AbstractWave> noise = Wave("noise");
  channel.SetSpeechWave(speech);
  channel.SetNoiseWave(noise);
  StartMessage();

  channel.SetAudible(true);  // no change: nothing ends
  EXPECT_EQ(calls, 0);
  EXPECT_NE(channel.GetActualMessage(), nullptr);

  channel.SetAudible(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kind, 7);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(channel.GetActualMessage(), nullptr);
  EXPECT_EQ(channel.GetRemainingTime(), 0.0f);
  EXPECT_EQ(channel.GetSpeechWave(), speech.GetRef());
  EXPECT_EQ(channel.GetNoiseWave(), noise.GetRef());
  EXPECT_FALSE(speech->IsTerminated());
  EXPECT_FALSE(channel.IsAudible());
}

TEST_F(RadioChannelTest, AnInaudibleChannelKeepsItsMessage) {
  channel.SetAudible(false);
  StartMessage();
  channel.SetAudible(false);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(channel.GetActualMessage(), nullptr);
  EXPECT_EQ(channel.GetRemainingTime(), 3.0f);
  channel.SetAudible(true);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(channel.GetActualMessage(), nullptr);
  EXPECT_TRUE(channel.IsAudible());
}

// A message that holds the channel for two seconds once it goes out.
class TimedMessage : public RecordingMessage {
public:
  using RecordingMessage::RecordingMessage;
  float TimeToLive() const override { return 2.0f; }
};

TEST_F(RadioChannelTest, SimulateTransmitsQueuedMessagesInTurnAndEachOnce) {
  bool secondDestroyed = false;
  int secondCalls = 0;
  int secondKind = -1;
  Ref<RadioMessage> first(new TimedMessage(&channel, &calls, &kind, &destroyed));
  Ref<RadioMessage> second(new TimedMessage(&channel, &secondCalls, &secondKind, &secondDestroyed));
  channel.QueueMessage(first);
  channel.QueueMessage(second);

  channel.Simulate(0.1f, false);
  EXPECT_EQ(channel.GetActualMessage(), first.GetRef());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kind, 7);
  EXPECT_TRUE(first->IsTransmitted());
  EXPECT_EQ(channel.GetRemainingTime(), 2.0f);
  EXPECT_EQ(channel.QueuedMessageCount(), 1);

  channel.Simulate(1.0f, false);
  EXPECT_EQ(channel.GetActualMessage(), first.GetRef());
  // Time is up: the first ends without its effect applied again, the second goes out.
  channel.Simulate(1.5f, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(channel.GetActualMessage(), second.GetRef());
  EXPECT_EQ(secondCalls, 1);
  // Ending a transmitted message applies nothing more.
  channel.EndActualMessage();
  EXPECT_EQ(secondCalls, 1);
  EXPECT_TRUE(channel.IsEmpty());
}

TEST_F(RadioChannelTest, AnEndedMessageIsMarkedTransmitted) {
  Ref<RadioMessage> held(StartMessage());
  channel.EndActualMessage();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(held->IsTransmitted());
  // Put back on the channel, it is not applied a second time.
  channel.SetActualMessage(held);
  channel.SetAudible(false);
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST_F(RadioChannelTest, ACancelledMessageNeverGoesOutAndTheOthersKeepTheirTurn) {
  int secondCalls = 0, secondKind = -1, thirdCalls = 0, thirdKind = -1;
  bool secondDestroyed = false, thirdDestroyed = false;
  Ref<RadioMessage> first(new TimedMessage(&channel, &calls, &kind, &destroyed));
  Ref<RadioMessage> second(new TimedMessage(&channel, &secondCalls, &secondKind, &secondDestroyed));
  Ref<RadioMessage> third(new TimedMessage(&channel, &thirdCalls, &thirdKind, &thirdDestroyed));
  channel.QueueMessage(first);
  channel.QueueMessage(second);
  channel.QueueMessage(third);
  channel.Simulate(0.1f, false);
  // The actual message is not cancelled; a waiting one is, once.
  EXPECT_FALSE(channel.CancelMessage(first.GetRef()));
  EXPECT_TRUE(channel.CancelMessage(second.GetRef()));
  EXPECT_FALSE(channel.CancelMessage(second.GetRef()));
  channel.Simulate(5.0f, false);
  EXPECT_EQ(channel.GetActualMessage(), third.GetRef());
  EXPECT_EQ(secondCalls, 0);
  EXPECT_FALSE(second->IsTransmitted());
  EXPECT_EQ(thirdCalls, 1);
}

}  // namespace

namespace {

// A cancelled actual message goes without its effect; a removed queued one never goes out.
TEST(RadioChannelCancel, CancellingTheActualMessageSkipsItsEffectAndRemovingAQueuedOneDropsIt) {
  RadioChannel channel(4, ParamEntryPtr());
  int calls = 0, kind = -1;
  bool firstGone = false, secondGone = false;
  // Held for a moment: an actual message whose effect was applied already cannot be undone, so
  // the first message is made actual by hand.
  Ref<RecordingMessage> first(new RecordingMessage(&channel, &calls, &kind, &firstGone));
  Ref<RecordingMessage> second(new RecordingMessage(&channel, &calls, &kind, &secondGone));
  channel.SetActualMessage(first.GetRef());
  channel.Transmit(second.GetRef());
  EXPECT_EQ(channel.QueuedMessageCount(), 1);
  channel.CancelCurrent();
  EXPECT_EQ(channel.GetActualMessage(), nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(channel.RemoveQueued(second.GetRef()));
  EXPECT_FALSE(channel.RemoveQueued(second.GetRef()));
  channel.Simulate(1.0f, false);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(channel.IsIdle());
  channel.CancelCurrent();  // nothing to cancel
}

}  // namespace
