// A channel speaking its messages: each word's wave in turn, the effect at the word after
// "xmit", the noise and the mic-out word, the same timing on an inaudible channel, no words
// under time acceleration, the text in the chat list, a sender held while he speaks on another
// channel, and the saved queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/radio/radio_services.hpp"
#include "sim/soldier/person.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Drives real radio channels by hand through small simulation steps and compares what they play,
// transmit, print and save with expected lists. The messages, the factory and the service stub
// write into records owned by the fixture, which also sets the game clock and the configuration
// before a test and puts the clock back after it. A message finds the channel it reports on
// through a shared pointer, so that pointer has to be set before the channel is stepped. This
// configuration gives the group channel a noise and a mic-out word and the side channel neither;
// being a raw string, it keeps the backslash in the directory as it is.
const char* const kConfig = R"(
class CfgVoice {
  micOuts[] = {"out"};
  class Voice { protocol = "Protocol"; directories[] = {"v\"}; };
};
class Protocol {
  class Normal { priority = 5; timeout = 60; };
  class Urgent { priority = 7; timeout = 60; };
  class Words {
    hello[] = {"hello"}; there[] = {"there"}; north[] = {"north"};
    noise[] = {"noise"}; out[] = {"out"};
  };
  class Greeting {
    versions[] = {"Plain", "1"};
    class Plain { speech[] = {"hello", "xmit", "there"}; text = "%2.3 contact"; };
  };
};
class RadioChannels {
  class GroupChannel { level = 2; noise = "noise"; micOuts = "micOuts"; pauseAfterWord = 0.5; };
  class SideChannel { level = 1; };
  class CommandChannel { level = 3; };
};
)";

// Parameter 2's text in mode 3 is "north"; in other modes "?".
class ModeText : public SentenceParam {
public:
  // Adds nothing, as the greeting's speech list names no parameter; the parameters matter to the
  // text alone.
  void AddWords(RadioSentence&, const RadioPauses&, int) const override {}
  RStringCT GetText(int mode) const override { return RStringCT(mode == 3 ? "north" : "?"); }
};

class VoiceContext : public SentenceContext {
public:
  ParamEntryPtr Protocol() const override { return MainConfig().FindEntry("Protocol"); }
};

// Messages hold a bare pointer to this, so it has to outlive them. Run drains the list as it goes;
// tests that call Simulate themselves read it directly.
struct Events {
  std::vector<std::string> list;
};

// A greeting from a sender in the voice "Voice"; its effect notes the word playing then.
class Greeting : public RadioMessage {
public:
  // Takes the address of the channel pointer, not the channel, so a message reports on whichever
  // channel was set last rather than the one current when it was made.
  Greeting(const char* name, AIBrain* sender, Events* events, RadioChannel** on, const char* priority = "Normal")
      : name_(name), sender_(sender), events_(events), on_(on), priority_(priority) {}
  AIBrain* GetSender() const override { return sender_; }
  SpeakerVoice GetSpeakerVoice() const override { return SpeakerVoice{Ref<BasicSpeaker>(new BasicSpeaker("Voice")), 1.0f}; }
  const char* GetPriorityClass() const override { return priority_; }
  ParamEntryPtr GetSpeakerProtocol() const override { return MainConfig().FindEntry("Protocol"); }
  // The time acceleration test counts on this value: 2.5 seconds in steps of 0.5 make 5 steps.
  float TimeToLive() const override { return 2.5f; }
  // Must agree with Factory, which maps 1 to "GREETING" and back; otherwise a saved message could
  // not be made again.
  int GetRadioMessageType() const override { return 1; }
  // Two parameters are needed because the text "%2.3 contact" asks for the second one in mode 3,
  // which gives "north contact".
  bool MakeSentence(RadioSentence& words, const RadioPauses& pauses) override {
    SentenceParams params;
    params.Add(Ref<SentenceParam>(new ModeText()));
    params.Add(Ref<SentenceParam>(new ModeText()));
    const VoiceContext context;
    return SpeakSentence(&context, "Greeting", params, nullptr, pauses, words);
  }
  // Records the wave playing at the moment of the call, which is how a test sees at which word the
  // effect fell. With no channel or no speech wave the name is "-".
  void Transmitted(int) override {
    AbstractWave* wave = *on_ ? (*on_)->GetSpeechWave() : nullptr;
    events_->list.push_back(name_ + " at " + (wave ? wave->Name().CStr() : "-"));
  }
  void Canceled() override { events_->list.push_back(name_ + " canceled"); }

private:
  std::string name_;
  AIBrain* sender_;
  Events* events_;
  RadioChannel** on_;
  const char* priority_;
};

// Makes messages again by type when a queue is loaded. An unknown number gives a null name or a
// null message, and an unknown name gives -1. A loaded greeting starts with no sender.
class Factory : public RadioMessageFactory {
public:
  explicit Factory(Events* events, RadioChannel** on) : events_(events), on_(on) {}
  const char* TypeName(int type) const override { return type == 1 ? "GREETING" : nullptr; }
  int TypeOfName(const char* name) const override { return std::string(name) == "GREETING" ? 1 : -1; }
  Ref<RadioMessage> Create(int type) const override {
    return type == 1 ? Ref<RadioMessage>(new Greeting("loaded", nullptr, events_, on_)) : Ref<RadioMessage>();
  }

private:
  Events* events_;
  RadioChannel** on_;
};

class Services : public RadioServices {
public:
  // Installs itself on construction and restores the earlier services on destruction. As a fixture
  // member it is therefore in place before SetUp and until after TearDown.
  Services() : previous_(SetRadioServices(this)) {}
  ~Services() override { SetRadioServices(previous_); }
  float TimeAcceleration() const override { return acceleration; }
  // Keeps the kind and the text and drops the sender, so a line on the group channel reads "3:
  // NORTH CONTACT".
  void AddChatLine(int kind, const AIBrain*, const char* text, bool) override {
    lines.push_back(std::to_string(kind) + ": " + text);
  }
  float acceleration = 1.0f;
  std::vector<std::string> lines;

private:
  RadioServices* previous_;
};

class ChannelPlaybackTest : public ::testing::Test {
protected:
  void SetUp() override {
    // If the parse fails, the test body is skipped but TearDown still runs, which is harmless with
    // no units and null references.
    ASSERT_EQ(config_test::ParseText(MainConfig(), kConfig), 0);
    now = Time(500000);
    center_ = new AICenter(TWest, 1);
    group_ = new AIGroup();
    center_->AddGroup(group_.GetRef());
    sender_ = Unit();
  }
  void TearDown() override {
    // Clears the player mark while the group still exists, and also when a failed assertion left a
    // test early with the mark set.
    for (AIBrain* unit : units_) unit->SetPlayer(false);
    group_ = nullptr;
    center_ = nullptr;
    MainConfig().Clear();
    now = saved_;
  }

  // Person and brain are linked before the unit joins the group. The local references end here, so
  // the returned bare pointer is good only as long as the person or the group keeps the unit.
  AIUnit* Unit() {
    Ref<Person> person(new Person());
    Ref<AIUnit> unit(new AIUnit(person.GetRef()));
    person->SetBrain(unit.GetRef());
    persons_.push_back(person);
    group_->AddUnit(unit.GetRef());
    units_.push_back(unit.GetRef());
    return unit.GetRef();
  }

  Ref<RadioMessage> Message(const char* name, RadioChannel& channel, const char* priority = "Normal",
                            AIBrain* sender = nullptr) {
    // Redirects messages made earlier as well, since they share this pointer.
    on_ = &channel;
    // A null sender means the fixture's own unit, not a message without a sender.
    return Ref<RadioMessage>(new Greeting(name, sender ? sender : sender_, &events_, &on_, priority));
  }

  // Steps the channel until it is idle, ending each wave as soon as it plays; the names of the
  // waves in the order they played, with the effects between them.
  std::vector<std::string> Run(RadioChannel& channel) {
    on_ = &channel;
    std::vector<std::string> played;
    std::vector<AbstractWave*> seen;
    // The limit of 100 steps, 25 seconds of game time, ends the loop if a channel never becomes
    // idle.
    for (int i = 0; i < 100 && !channel.IsIdle(); i++) {
      channel.Simulate(0.25f, false);
      // The clock moves by the same quarter second as the channel, so waits measured by either one
      // agree.
      now = now + 0.25f;
      // Speech is looked at before noise, so when both start in one step the word is listed first.
      for (AbstractWave* wave : {channel.GetSpeechWave(), channel.GetNoiseWave()}) {
        if (!wave || wave->IsTerminated()) continue;
        // A looped noise stays current over many steps; remembering the pointer lists it once.
        if (std::find(seen.begin(), seen.end(), wave) != seen.end()) continue;
        seen.push_back(wave);
        played.push_back(std::string(wave->Name().CStr()) + (wave->Volume() == 0.0f ? " muted" : ""));
        // Stopping a word at once lets the channel go on without real audio time passing. The
        // looped noise is left running, so its end is up to the channel.
        if (!wave->IsLooped()) wave->Stop();
      }
      // Effects are added after the waves of the same step, which is why the greeting's effect
      // follows "there" in the expected lists.
      for (const std::string& e : events_.list) played.push_back("[" + e + "]");
      events_.list.clear();
    }
    return played;
  }

  // Initialised while the fixture is constructed, before SetUp overwrites the clock.
  const Time saved_ = now;
  test_support::RecordingFrameFunctions log_;
  Services services_;
  Events events_;
  RadioChannel* on_ = nullptr;
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
  AIUnit* sender_ = nullptr;
  std::vector<Ref<Person>> persons_;
  std::vector<AIBrain*> units_;
};

TEST_F(ChannelPlaybackTest, WordsPlayInTurnWithTheEffectAtTheWordAfterXmitAndTheTextInUpperCase) {
  RadioChannel& channel = group_->GetRadio();
  // The temporary reference ends with this statement, so the channel has to keep the message alive
  // itself.
  channel.Transmit(Message("greeting", channel).GetRef());
  const std::vector<std::string> played = Run(channel);
  // The noise loops under the words; the mic-out word follows them.
  EXPECT_EQ(played, (std::vector<std::string>{"voice\\v\\hello.wss", "voice\\v\\noise.wss", "voice\\v\\there.wss",
                                              "[greeting at voice\\v\\there.wss]", "voice\\v\\out.wss"}));
  // FormatSentenceText leaves the text as it is; the chat list shows it raised.
  EXPECT_EQ(services_.lines, (std::vector<std::string>{"3: NORTH CONTACT"}));
  EXPECT_TRUE(channel.IsIdle());
}

TEST_F(ChannelPlaybackTest, AnInaudibleChannelPlaysTheSameWordsMutedAndTransmitsAtTheSameWord) {
  RadioChannel& channel = group_->GetRadio();
  channel.SetAudible(false);
  channel.Transmit(Message("greeting", channel).GetRef());
  // The noise and the mic-out word are absent although the group channel configures both; the
  // effect still falls at "there".
  EXPECT_EQ(Run(channel), (std::vector<std::string>{"voice\\v\\hello.wss muted", "voice\\v\\there.wss muted",
                                                    "[greeting at voice\\v\\there.wss]"}));
  EXPECT_TRUE(services_.lines.empty());
}

TEST_F(ChannelPlaybackTest, UnderTimeAccelerationNoWordPlaysAndTheMessageHoldsTheChannelForItsTimeToLive) {
  // Set before the message is transmitted, so it starts under acceleration.
  services_.acceleration = 4.0f;
  RadioChannel& channel = group_->GetRadio();
  const size_t before = GetSoundScene().OneShots().size();
  channel.Transmit(Message("greeting", channel).GetRef());
  // A step of zero length starts the message without using up any of its time; the effect comes at
  // once, with no wave to name.
  channel.Simulate(0.0f, false);
  EXPECT_EQ(events_.list, (std::vector<std::string>{"greeting at -"}));
  int steps = 0;
  while (!channel.IsEmpty() && steps < 100) {
    channel.Simulate(0.5f, false);
    steps++;
  }
  // The clock is not moved in this loop, so the hold is counted from the step lengths, and the
  // factor of 4 does not shorten it.
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(GetSoundScene().OneShots().size(), before);
}

TEST_F(ChannelPlaybackTest, ASenderBusyOnTheGroupChannelHoldsHisSideMessage) {
  RadioChannel& group = group_->GetRadio();
  RadioChannel& side = center_->GetSideChannel();
  group.Transmit(Message("group", group).GetRef());
  group.Simulate(0.0f, false);
  ASSERT_NE(group.GetActualMessage(), nullptr);
  side.Transmit(Message("side", side).GetRef());
  side.Simulate(0.0f, false);
  EXPECT_EQ(side.GetActualMessage(), nullptr);
  EXPECT_EQ(side.QueuedMessageCount(), 1);
  // Another unit is not held.
  side.Transmit(Message("other", side, "Urgent", Unit()).GetRef());
  side.Simulate(0.0f, false);
  ASSERT_NE(side.GetActualMessage(), nullptr);
  EXPECT_EQ(side.QueuedMessageCount(), 1);
  group.EndActualMessage();
  side.EndActualMessage();
  // With both channels freed, the held message is the one left to start.
  side.Simulate(0.0f, false);
  EXPECT_NE(side.GetActualMessage(), nullptr);
}

TEST_F(ChannelPlaybackTest, APlayersMessageOnAHigherChannelInterruptsHisOwnOnALowerOne) {
  sender_->SetPlayer(true);
  RadioChannel& group = group_->GetRadio();
  RadioChannel& command = center_->GetCommandChannel();
  // Held in a reference so the same object can be recognised after it returns to the queue.
  const Ref<RadioMessage> own = Message("own", group);
  group.Transmit(own.GetRef());
  group.Simulate(0.0f, false);
  ASSERT_EQ(group.GetActualMessage(), own.GetRef());
  // The command channel has level 3 and the group channel level 2, which is what lets this order
  // interrupt.
  command.Transmit(Message("order", command).GetRef());
  command.Simulate(0.0f, false);
  EXPECT_NE(command.GetActualMessage(), nullptr);
  // The interrupted message goes back to the head of its queue, its words stopped.
  EXPECT_EQ(group.GetActualMessage(), nullptr);
  EXPECT_EQ(group.GetQueuedMessage(0), own.GetRef());
  EXPECT_EQ(group.GetSpeechWave(), nullptr);
  // An AI sender waits instead.
  sender_->SetPlayer(false);
  AIUnit* ai = Unit();
  // Urgent, so it goes ahead of the interrupted message still waiting in the group queue.
  group.Transmit(Message("ai", group, "Urgent", ai).GetRef());
  group.Simulate(0.0f, false);
  command.Transmit(Message("ai order", command, "Normal", ai).GetRef());
  // Ends the earlier order first, so a null actual message below shows the sender being held and
  // not a channel still occupied.
  command.EndActualMessage();
  command.Simulate(0.0f, false);
  EXPECT_EQ(command.GetActualMessage(), nullptr);
}

TEST_F(ChannelPlaybackTest, ASaveOfThreeQueuedMessagesWritesThreeItemsAndTheActualOne) {
  Factory factory(&events_, &on_);
  RadioMessageFactory* previous = SetRadioMessageFactory(&factory);
  RadioChannel channel(1, MainConfig().FindEntry("RadioChannels")->FindEntry("SideChannel"));
  channel.SetAudible(false);
  // The null sender falls back to the fixture's unit. Of the four messages one becomes actual in
  // the next step, which leaves three queued.
  for (const char* name : {"a", "b", "c", "d"}) channel.Transmit(Message(name, channel, "Normal", nullptr).GetRef());
  channel.Simulate(0.0f, false);
  ASSERT_EQ(channel.QueuedMessageCount(), 3);
  ParamArchiveSave save(1);
  ASSERT_EQ(channel.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  // Built with an explicit length, so the stream's buffer need not end in a null character.
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("items=3;"), std::string::npos) << text;
  for (const char* item : {"class Item0", "class Item1", "class Item2", "class actualMsg", "audible=0;"}) {
    EXPECT_NE(text.find(item), std::string::npos) << item << "\n" << text;
  }
  // Loaded over the factory: the same queue, and the actual message.
  RadioChannel back(1, ParamEntryPtr());
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  load.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(back.Serialize(load), LSOK);
  // The same archive is read a second time in the other pass; a count of 3 afterwards shows that
  // the queue is not filled twice.
  load.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(back.Serialize(load), LSOK);
  EXPECT_EQ(back.QueuedMessageCount(), 3);
  EXPECT_NE(back.GetActualMessage(), nullptr);
  EXPECT_FALSE(back.IsAudible());
  SetRadioMessageFactory(previous);
}

}  // namespace
