// A soldier treating another: the medic turns to him, the treated soldier is set 1 m in front
// of the medic facing him, and the treatment heals him when the medic's move carries it out.

#include <string>

#include "tests/sim/soldier/soldier_fixture.hpp"

namespace soldier_test {
namespace {

class Healing : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    treated_ = new Soldier(type_.GetRef(), 0);
    man_->SetPosition(Vector3(10.0f, 0.0f, 10.0f));
    treated_->SetPosition(Vector3(10.0f, 0.0f, 14.0f));
    treated_->SetDamage(0.6f);
  }
  void TearDown() override {
    treated_.Free();
    SoldierFixture::TearDown();
  }
  Ref<Soldier> treated_;
};

TEST_F(Healing, HealSoldierFacesTheTreatedSoldierAndHealsHim) {
  man_->StartHealing(treated_.GetRef(), false);
  // The medic looks north toward him; he stands 1 m away, looking back.
  EXPECT_NEAR(man_->Transform().Direction().z, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(man_->Position().z, 10.0f);
  EXPECT_NEAR(treated_->Position().z, 11.0f, 1e-5f);
  EXPECT_NEAR(treated_->Position().x, 10.0f, 1e-5f);
  EXPECT_NEAR(treated_->Transform().Direction().z, -1.0f, 1e-5f);
  // This medic has no "Medic" move: the treatment is carried out at once.
  EXPECT_FLOAT_EQ(treated_->GetTotalDamage(), 0.0f);
}

TEST_F(Healing, FirstAidMovesNobodyAndHealsNothing) {
  man_->StartHealing(treated_.GetRef(), true);
  EXPECT_FLOAT_EQ(treated_->Position().z, 14.0f);
  EXPECT_FLOAT_EQ(treated_->GetTotalDamage(), 0.6f);
  EXPECT_EQ(man_->GetHealingsStarted(), 1);
}

// Standing soldiers whose graph has a "Medic" and a "Treated" move (the one-shot moves A and B,
// two seconds each).
class HealingMoves : public Healing {
protected:
  std::string Graphs() const override {
    std::string text = SoldierGraphs();
    const std::string stand = "WalkF = \"Walk\";";
    text.replace(text.find(stand), stand.size(), stand + " Medic = \"A\"; Treated = \"B\";");
    const std::string names = "Salute = \"\"; };";
    text.replace(text.find(names), names.size(), "Salute = \"\"; Medic = \"\"; Treated = \"\"; };");
    return text;
  }
};

TEST_F(HealingMoves, TheMedicsMoveHealsWhenItIsDone) {
  man_->StartHealing(treated_.GetRef(), false);
  // Both moves wait in the soldiers' queues; the treated soldier is not healed yet.
  ASSERT_GT(man_->QueuedMoves().Size(), 0);
  EXPECT_EQ(man_->QueuedMoves()[0].id, Move("A"));
  ASSERT_GT(treated_->QueuedMoves().Size(), 0);
  EXPECT_EQ(treated_->QueuedMoves()[0].id, Move("B"));
  EXPECT_FLOAT_EQ(treated_->GetTotalDamage(), 0.6f);
  int steps = 0;
  while (treated_->GetTotalDamage() > 0.0f && steps < 100) {
    Step(0.1f);
    steps++;
  }
  EXPECT_FLOAT_EQ(treated_->GetTotalDamage(), 0.0f);
  // Not before the medic's move has played through.
  EXPECT_GE(steps, 15);
  EXPECT_LT(steps, 100);
}

}  // namespace
}  // namespace soldier_test
