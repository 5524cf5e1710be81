// Generated identities and the scripts and campaign around them: a person whose "HandleIdentity"
// handler answers true keeps the identity the script gave him (postponed and at once), one whose
// handler answers false gets a generated one; inside a campaign a name on its dead list is drawn
// again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/main/main_config.hpp"
#include "mission/mission_state.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/units/ai_identity.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/config/config_test_support.hpp"
#include "world_fixture.hpp"

namespace {

const char* const kNames =
    "class CfgWorlds { class GenericNames { class Men {"
    "  class FirstNames { a = \"Ann\"; b = \"Bo\"; };"
    "  class LastNames { x = \"Xu\"; };"
    "}; }; };";

class IdentityHandler : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_EQ(config_test::ParseText(MainConfig(), kNames), 0);
    type_ = new ManType("Soldier");
    type_->genericNames = "Men";
  }
  void TearDown() override {
    persons_.Clear();
    MainConfig().Clear();
    WorldTest::TearDown();
  }
  Man* MakeMan(const char* handler) {
    Ref<Man> man(new Man(type_.GetRef(), 0));
    Ref<AIUnit> unit(new AIUnit(man.GetRef()));
    man->SetBrain(unit.GetRef());
    man->GetInfo().name = RStringCT("Scripted Name");
    if (handler) man->AddEventHandler(EEHandleIdentity, RStringCT(handler));
    persons_.Add(Ref<Entity>(man.GetRef()));
    return man.GetRef();
  }
  std::string NameOf(const Man* man) const { return man->GetInfo().name.CStr(); }

  Ref<ManType> type_;
  RefArray<Entity> persons_;
};

}  // namespace

TEST_F(IdentityHandler, AHandlerThatAnswersTrueKeepsTheScriptsIdentity) {
  Ref<AICenter> center(new AICenter(TWest, AICMArcade));
  Man* scripted = MakeMan("true");
  Man* declined = MakeMan("false");
  Man* plain = MakeMan(nullptr);
  for (Man* man : {scripted, declined, plain}) center->InitPersonIdentity(*man);
  // Outside multiplayer the identities come with the postponed events.
  EXPECT_EQ(NameOf(plain), "Scripted Name");
  world_->ProcessPostponedEvents();
  EXPECT_EQ(NameOf(scripted), "Scripted Name");
  EXPECT_NE(NameOf(declined), "Scripted Name");
  EXPECT_NE(NameOf(plain), "Scripted Name");
  EXPECT_EQ(std::string(plain->GetInfo().face.CStr()), "Default");
  // In multiplayer the identity is given at once, with the same answer of the handler.
  center->InitMultiplayer();
  Man* scriptedNow = MakeMan("true");
  Man* plainNow = MakeMan(nullptr);
  center->InitPersonIdentity(*scriptedNow);
  center->InitPersonIdentity(*plainNow);
  EXPECT_EQ(NameOf(scriptedNow), "Scripted Name");
  EXPECT_NE(NameOf(plainNow), "Scripted Name");
}

TEST_F(IdentityHandler, InsideACampaignTheDeadListsNamesAreDrawnAgain) {
  Ref<AICenter> center(new AICenter(TWest, AICMArcade));
  CampaignDeadNames() = {RStringCT("Ann Xu")};
  UnitIdentity first;
  center->NextIdentity(first, *MakeMan(nullptr));
  // Outside a campaign the list is not read.
  const std::string outside = first.name.CStr();
  const RStringCT previous = GetCurrentCampaign();
  ASSERT_TRUE(SetCurrentCampaignName(RStringCT("SampleCampaign")));
  UnitIdentity drawn[6];
  Ref<AICenter> again(new AICenter(TWest, AICMArcade));
  for (UnitIdentity& identity : drawn) {
    again->NextIdentity(identity, *MakeMan(nullptr));
    EXPECT_EQ(std::string(identity.name.CStr()), "Bo Xu");
  }
  SetCurrentCampaignName(previous);
  CampaignDeadNames().clear();
  EXPECT_FALSE(outside.empty());
}
