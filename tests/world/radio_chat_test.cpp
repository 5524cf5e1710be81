// The world's radio services: a group's report over its channel shows in the world's chat
// list in upper case, as the sample voice says it.

#include <filesystem>
#include <string>

#include "config/main/main_config.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/radio/radio_services.hpp"
#include "sim/soldier/person.hpp"
#include "tests/world/world_fixture.hpp"
#include "ui/multiplayer/chat_list.hpp"

namespace world_test {
namespace {

// Builds a group of two units that speak with the sample voice and sends one report through the
// group's own channel.
class RadioChat : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    MainConfig().Clear();
    const std::string config =
        (std::filesystem::path(SIM_CONTENT_SOURCE_DIR) / "dta" / "bin" / "config.cpp").string();
    // The full game configuration is parsed from the source tree, since the report's wording and
    // voice come from there. A failed parse ends the set-up here.
    ASSERT_EQ(MainConfig().Parse(config.c_str()), 0);
    group_ = new AIGroup();
    Ref<AISubgroup> subgroup(new AISubgroup());
    group_->AddSubgroup(subgroup.GetRef());
    for (int i = 0; i < 2; i++) {
      Ref<Person> person(new Person());
      Ref<AIUnit> unit(new AIUnit(person.GetRef()));
      // Person and unit must know each other: the unit is built from the person, then set as its
      // brain.
      person->SetBrain(unit.GetRef());
      persons_.Add(Ref<Entity>(person.GetRef()));
      group_->AddUnit(unit.GetRef());
      subgroup->AddUnit(unit.GetRef());
      unit->SetSpeaker(RStringCT("SampleVoiceA"), 1.0f);
      // Overwritten on each pass, so the second unit ends up as the reporter, which is where the
      // "2" in the expected line comes from.
      reporter_ = unit.GetRef();
    }
  }
  // The group goes before the persons, and both before the world they depend on.
  void TearDown() override {
    group_ = nullptr;
    persons_.Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }

  void Report() {
    RadioChannel& channel = group_->GetRadio();
    channel.Transmit(new RadioMessageGroupReport(RMTContact, reporter_, group_.GetRef()));
    // Transmitting alone shows nothing yet; a simulation step makes the channel process the
    // message.
    channel.Simulate(0.1f, false);
  }

  Ref<AIGroup> group_;
  RefArray<Entity> persons_;
  AIUnit* reporter_ = nullptr;
};

TEST_F(RadioChat, AGroupsReportShowsInTheWorldsChatListInUpperCase) {
  // The world has no chat list until a message needs one.
  ASSERT_EQ(world_->GetChatList(), nullptr);
  Report();
  auto* list = dynamic_cast<ChatList*>(world_->GetChatList());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Lines().size(), 1u);
  EXPECT_EQ(list->Lines()[0].text, "2: CONTACT!");
  EXPECT_EQ(list->Lines()[0].channel, 3);
  // The world's global channel is the one the radio arbitrates over.
  EXPECT_EQ(GetRadioServices().GlobalChannel(), world_->GetRadio());
}

}  // namespace
}  // namespace world_test
