// Queueing on a radio channel: a message's priority and timeout come from the class its priority
// class names in the speaker's protocol; the queue goes by priority, and a head message that has
// waited past its timeout is dropped unsent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/math/time_values.hpp"
#include "sim/radio/radio_channel.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

const char* const kProtocols = R"(
class Protocol {
  class Low { priority = 5; timeout = 10; };
  class High { priority = 7; timeout = 2.5; };
  class NoValues {};
};
)";

// A message of a priority class, spoken through `protocol`; it records its effect and its drop
// under its name.
class NamedMessage : public RadioMessage {
public:
  NamedMessage(std::string name, const char* priorityClass, ParamEntryPtr protocol, std::vector<std::string>* events)
      : name_(std::move(name)), class_(priorityClass), protocol_(std::move(protocol)), events_(events) {}
  const char* GetPriorityClass() const override { return class_; }
  ParamEntryPtr GetSpeakerProtocol() const override { return protocol_; }
  void Transmitted(int) override { events_->push_back(name_); }
  void Canceled() override { events_->push_back("dropped " + name_); }

private:
  std::string name_;
  const char* class_;
  ParamEntryPtr protocol_;
  std::vector<std::string>* events_;
};

class RadioTransmitTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_, kProtocols), 0);
    protocol_ = file_.FindEntry("Protocol");
    ASSERT_TRUE(protocol_.NotNull());
    now = Time(100000);
  }
  void TearDown() override { now = saved_; }

  Ref<RadioMessage> Message(const char* name, const char* priorityClass, bool withProtocol = true) {
    return Ref<RadioMessage>(new NamedMessage(name, priorityClass, withProtocol ? protocol_ : ParamEntryPtr(), &events_));
  }
  std::vector<std::string> Queue() const {
    std::vector<std::string> names;
    for (int i = 0; i < channel_.QueuedMessageCount(); i++) {
      names.push_back(std::to_string(channel_.GetQueuedMessage(i)->GetPriority()) + "@" +
                      std::to_string(channel_.GetQueuedMessage(i)->GetTimeout().Ms()));
    }
    return names;
  }
  // Steps the channel until it has nothing left, the effects and drops in order.
  std::vector<std::string> Drain() {
    for (int i = 0; i < 10 && !channel_.IsEmpty(); i++) channel_.Simulate(0.1f, false);
    return events_;
  }

  const Time saved_ = now;
  test_support::RecordingFrameFunctions log_;
  ParamFile file_;
  ParamEntryPtr protocol_;
  RadioChannel channel_{4, ParamEntryPtr()};
  std::vector<std::string> events_;
};

}  // namespace

TEST_F(RadioTransmitTest, PriorityAndTimeoutComeFromTheProtocolAndHigherPrioritiesGoFirst) {
  channel_.Transmit(Message("first low", "Low"));
  channel_.Transmit(Message("second low", "Low"));
  channel_.Transmit(Message("high", "High"));
  // Without a protocol: priority 0, 1000 s; after every other.
  channel_.Transmit(Message("plain", "Low", false));
  EXPECT_EQ(Queue(), (std::vector<std::string>{"7@102500", "5@110000", "5@110000", "0@1100000"}));
  EXPECT_EQ(Drain(), (std::vector<std::string>{"high", "first low", "second low", "plain"}));
  for (const auto& [severity, text] : log_.Severities()) ADD_FAILURE() << text;
}

TEST_F(RadioTransmitTest, AClassOrValueTheProtocolLacksIsReportedAndKeepsTheDefaults) {
  channel_.Transmit(Message("unknown class", "Missing"));
  channel_.Transmit(Message("no values", "NoValues"));
  EXPECT_EQ(Queue(), (std::vector<std::string>{"0@1100000", "0@1100000"}));
  std::vector<std::string> reports;
  for (const auto& [severity, text] : log_.Severities()) reports.push_back(text);
  EXPECT_EQ(reports, (std::vector<std::string>{"No entry 'test.cpp/Protocol.Missing'.", "No entry 'test.cpp/Protocol/NoValues.priority'.",
                                               "No entry 'test.cpp/Protocol/NoValues.timeout'."}));
}

TEST_F(RadioTransmitTest, OnlyAnExpiredHeadIsDroppedUnsent) {
  channel_.Transmit(Message("high", "High"));  // waits until 102.5 s
  channel_.Transmit(Message("low", "Low"));    // until 110 s
  channel_.Transmit(Message("last", "Low"));
  now = Time(102501);
  channel_.Simulate(0.1f, false);
  EXPECT_EQ(events_, (std::vector<std::string>{"dropped high", "low"}));
  // A message whose timeout is now still goes out; one past it is dropped when it reaches the head.
  now = Time(110000);
  channel_.Simulate(0.1f, false);
  EXPECT_EQ(events_, (std::vector<std::string>{"dropped high", "low", "last"}));
  channel_.Transmit(Message("late", "Low"));
  now = Time(120001);
  channel_.Simulate(0.1f, false);
  channel_.Simulate(0.1f, false);
  EXPECT_EQ(events_, (std::vector<std::string>{"dropped high", "low", "last", "dropped late"}));
  EXPECT_TRUE(channel_.IsEmpty());
}
