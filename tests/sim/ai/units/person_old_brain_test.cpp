// A person in a save older than version 15: his brain is a reference to a unit of a group,
// read in the second pass; saving such an archive writes no brain.

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

struct PersonClass : SerializeClass {
  explicit PersonClass(Person& p) : person(p) {}
  LSError Serialize(ParamArchive& ar) override { return person.Serialize(ar); }
  Person& person;
};

class PersonOldBrainTest : public ai_test::AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    west = new AICenter(TWest, 1);
    previous_ = SetSavedCenterLookup([this](int side) -> AICenter* { return side == TWest ? west.GetRef() : nullptr; });
    group = new AIGroup();
    west->AddGroup(group.GetRef(), 4);
    type = new ManType("OldSave");
    for (int i = 0; i < 2; i++) {
      Ref<Soldier> member(new Soldier(type.GetRef(), 0));
      Ref<AIUnit> unit(new AIUnit(member.GetRef()));
      member->SetBrain(unit.GetRef());
      group->AddUnit(unit.GetRef());
      members.Add(member);
    }
  }
  void TearDown() override {
    for (int i = 0; i < members.Size(); i++) {
      group->RemoveUnit(members[i]->GetBrain());
      members[i]->SetBrain(nullptr);
    }
    SetSavedCenterLookup(std::move(previous_));
    AITest::TearDown();
  }

  static std::string Save(Soldier& person, int version) {
    ParamArchiveSave save(version);
    PersonClass saved(person);
    EXPECT_EQ(save.Serialize("Unit", saved, 1), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
  // Loads the person from the text through both passes; his brain afterwards.
  AIBrain* Load(const std::string& text, Soldier& into) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.LoadStream(in));
    PersonClass loaded(into);
    for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      EXPECT_EQ(load.Serialize("Unit", loaded, 1), LSOK);
    }
    return into.GetBrain();
  }

  Ref<AICenter> west;
  Ref<AIGroup> group;
  Ref<ManType> type;
  RefArray<Soldier> members;
  test_support::RecordingFrameFunctions log_;

private:
  SavedCenterLookup previous_;
};

// The old form written by hand: the group's side and id, and the unit's place in it (from 1).
TEST_F(PersonOldBrainTest, AnOldSaveLinksTheUnitItsReferenceNames) {
  const struct {
    const char* brain;
    int member;  // -1: no brain
  } cases[] = {
      {"class Brain { side=\"WEST\"; id=4; idUnit=2; };", 1},
      {"class Brain { side=\"WEST\"; id=4; idUnit=1; };", 0},
      {"class Brain { side=\"WEST\"; id=4; idUnit=9; };", -1},  // no such unit
      {"class Brain { side=\"WEST\"; id=5; idUnit=1; };", -1},  // no such group
      {"class Brain { side=\"EAST\"; id=4; idUnit=1; };", -1},  // no centre of that side
      {"class Brain { idUnit=1; };", -1},                       // no group named
  };
  // The rest of the person as a brainless soldier saves it at version 14.
  Ref<Soldier> plain(new Soldier(type.GetRef(), 0));
  plain->SetSensorRowID(3);
  const std::string base = Save(*plain, 14);
  const size_t open = base.find('{', base.find("class Unit"));
  ASSERT_NE(open, std::string::npos) << base;
  for (const auto& c : cases) {
    const std::string text = base.substr(0, open + 1) + c.brain + base.substr(open + 1);
    Ref<Soldier> person(new Soldier(type.GetRef(), 0));
    AIBrain* brain = Load(text, *person);
    EXPECT_EQ(brain, c.member < 0 ? nullptr : members[c.member]->GetBrain()) << c.brain;
    EXPECT_EQ(person->GetSensorRowID(), 3);
    person->SetBrain(nullptr);
  }
  // A person saved without a brain keeps the one he has.
  Ref<Soldier> person(new Soldier(type.GetRef(), 0));
  Ref<AIUnit> own(new AIUnit(person.GetRef()));
  person->SetBrain(own.GetRef());
  EXPECT_EQ(Load(base, *person), own.GetRef());
  person->SetBrain(nullptr);
}

// Saving below version 15 cannot keep the brain: it logs so and goes on with the rest.
TEST_F(PersonOldBrainTest, SavingBelowVersion15LogsThatTheBrainCannotBeReached) {
  members[0]->SetSensorRowID(6);
  for (int version : {15, 14}) {
    const std::string text = Save(*members[0], version);
    EXPECT_NE(text.find("sensorRowID=6"), std::string::npos) << text;
    EXPECT_EQ(text.find("class Brain") != std::string::npos, version >= 15) << text;
    EXPECT_EQ(log_.AnyContains("Cannot be reached"), version < 15) << version;
  }
}

}  // namespace
