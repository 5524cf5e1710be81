// Move requests of a soldier as the world's steps play them: queued moves in turn, a request to
// play at once dropping the queue, a switch finishing the context of the move it leaves, moves
// and actions that do not exist, and gestures.

#include <string>
#include <vector>

#include "armed/weapon_types.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

// A context that writes what happens to it.
class JournalContext : public ActionContextDefault {
public:
  explicit JournalContext(std::vector<std::string>& journal) : journal_(journal) {}
  JournalContext(std::vector<std::string>& journal, const char* loads) : journal_(journal) {
    function = kLoadMagazine;
    param3 = RStringCT(loads);
  }
  void Update(float progress) override { journal_.push_back("update " + std::to_string(progress).substr(0, 3)); }
  void Perform() override { journal_.push_back("perform"); }

private:
  std::vector<std::string>& journal_;
};

class MoveRequests : public SoldierFixture {
protected:
  // The moves the soldier is in, each once in the order reached, over `steps` steps of 0.05 s.
  std::vector<std::string> Play(int steps) {
    std::vector<std::string> seen;
    for (int i = 0; i < steps; i++) {
      Step(0.05f);
      const std::string move = Current();
      if (seen.empty() || seen.back() != move) seen.push_back(move);
    }
    return seen;
  }
};

TEST_F(MoveRequests, QueuedMovesPlayInTurnAndPlayNowDropsTheQueue) {
  EXPECT_TRUE(man_->PlayMove(RStringCT("A")));
  EXPECT_TRUE(man_->PlayMove(RStringCT("B")));
  EXPECT_EQ(man_->QueuedMoves().Size(), 2);
  EXPECT_EQ(Play(80), (std::vector<std::string>{"Stand", "A", "B"}));

  man_->SwitchMove(RStringCT("Stand"));
  EXPECT_TRUE(man_->PlayMove(RStringCT("A")));
  EXPECT_TRUE(man_->PlayMoveNow(RStringCT("N")));
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);
  EXPECT_TRUE(man_->PlayMove(RStringCT("B")));
  EXPECT_EQ(Play(80), (std::vector<std::string>{"Stand", "N", "B"}));
}

TEST_F(MoveRequests, SwitchingFinishesTheContextOfTheMoveItLeaves) {
  // Two slots of one rifle; the load is of its second muzzle, half done.
  Ref<WeaponType> rifle(new WeaponType("Rifle"));
  for (const char* muzzle : {"Single", "Grenade"}) {
    MagazineSlot slot;
    slot.weapon = rifle;
    slot.muzzle = new MuzzleType(muzzle);
    slot.reloadState = 0.5f;
    man_->GetWeapons().magazineSlots.push_back(slot);
  }
  std::vector<std::string> journal;
  Ref<ActionContextBase> load(new JournalContext(journal, "rifle|Grenade"));
  ASSERT_TRUE(man_->PlayMoveNow(RStringCT("Load"), load.GetRef()));
  for (int i = 0; i < 40 && std::string(Current()) != "Load"; i++) Step(0.05f);
  ASSERT_STREQ(Current(), "Load");
  // While the move plays, its context only hears the progress.
  for (const std::string& line : journal) ASSERT_EQ(line.rfind("update 0.", 0), 0u) << line;
  journal.clear();
  man_->gunYRot = man_->headXRot = man_->leanZRotWanted = 0.5f;

  man_->SwitchMove(RStringCT("Lie"));
  EXPECT_EQ(journal, (std::vector<std::string>{"update 1.0", "perform"}));
  EXPECT_EQ(man_->GetWeapons().magazineSlots[0].reloadState, 0.5f);
  EXPECT_EQ(man_->GetWeapons().magazineSlots[1].reloadState, 0.0f);
  EXPECT_STREQ(Current(), "Lie");
  EXPECT_EQ(man_->primaryMove, Move("Lie"));
  EXPECT_EQ(man_->MovesBlend().secondary.move.id, Move("Lie"));
  EXPECT_EQ(man_->Moves().GetQueue().Size(), 0);
  EXPECT_EQ(man_->gunYRot, 0.0f);
  EXPECT_EQ(man_->headXRot, 0.0f);
  EXPECT_EQ(man_->leanZRotWanted, 0.0f);
}

TEST_F(MoveRequests, AMagazineLoadFollowsThePhaseOfTheMoveCarryingIt) {
  Ref<WeaponType> rifle(new WeaponType("Rifle"));
  for (const char* muzzle : {"Single", "Grenade"}) {
    MagazineSlot slot;
    slot.weapon = rifle;
    slot.muzzle = new MuzzleType(muzzle);
    slot.reloadState = 0.25f;
    man_->GetWeapons().magazineSlots.push_back(slot);
  }
  std::vector<std::string> journal;
  Ref<ActionContextBase> load(new JournalContext(journal, "rifle|Grenade"));
  ASSERT_TRUE(man_->PlayMoveNow(RStringCT("Load"), load.GetRef()));
  const MoveBlend& blend = man_->MovesBlend();
  for (int i = 0; i < 40 && !(std::string(Current()) == "Load" && blend.factor >= 0.999999f); i++) Step(0.05f);
  ASSERT_STREQ(Current(), "Load");
  ASSERT_GE(blend.factor, 0.999999f);
  float last = -1.0f;
  for (int i = 0; i < 5; i++) {
    Step(0.05f);
    ASSERT_STREQ(Current(), "Load");
    const float phase = blend.primary.time;
    EXPECT_GT(phase, last);
    EXPECT_LT(phase, 1.0f);
    EXPECT_FLOAT_EQ(man_->GetWeapons().magazineSlots[1].reloadState, phase);
    last = phase;
  }
  EXPECT_EQ(man_->GetWeapons().magazineSlots[0].reloadState, 0.25f) << "another muzzle of the weapon";
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), "update " + std::to_string(last).substr(0, 3));
  // The load ends with its move: complete, and the slot back at the start.
  for (int i = 0; i < 80 && blend.primary.move.context; i++) Step(0.05f);
  EXPECT_EQ(journal.back(), "perform");
  EXPECT_EQ(man_->GetWeapons().magazineSlots[1].reloadState, 0.0f);
}

TEST_F(MoveRequests, MissingMovesCarryTheContextOutOnlyWhenAsked) {
  std::vector<std::string> journal;
  Ref<ActionContextBase> context(new JournalContext(journal));
  // An action the standing map does not map, and a move the graph does not have.
  EXPECT_FALSE(man_->PlayActionNowByName(RStringCT("Die2"), context.GetRef(), false));
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(man_->PlayActionNowByName(RStringCT("Die2"), context.GetRef(), true));
  EXPECT_FALSE(man_->PlayMove(RStringCT("Nowhere"), context.GetRef(), true));
  EXPECT_EQ(journal, (std::vector<std::string>{"perform", "perform"}));
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);
  // Switching to no move goes to the posture's default move and drops the context.
  man_->SwitchMove(RStringCT("Lie"));
  man_->SwitchMove(RStringCT("Nowhere"), context.GetRef());
  EXPECT_STREQ(Current(), "Lie");
  EXPECT_EQ(journal.size(), 3u);
  // Actions resolve through the current posture's map.
  man_->SwitchMove(RStringCT("Stand"));
  EXPECT_TRUE(man_->HasMoveForAction(RStringCT("WalkF")));
  EXPECT_FALSE(man_->HasMoveForAction(RStringCT("Salute")));
  EXPECT_TRUE(man_->PlayActionByName(RStringCT("WalkF")));
  EXPECT_EQ(man_->QueuedMoves()[0].id, Move("Walk"));
}

TEST_F(MoveRequests, GesturesStartAtOnceOnTheirOwnLayer) {
  const MovesTypeGestureMan* gestures = type_->GetGesturesType();
  ASSERT_NE(gestures, nullptr);
  man_->gestureFactor = 0.7f;
  EXPECT_TRUE(man_->PlayActionByName(RStringCT("Salute")));
  EXPECT_EQ(man_->GesturesBlend().primary.move.id, gestures->GetMoveIndex("GWave"));
  EXPECT_EQ(man_->gestureFactor, 0.0f);
  EXPECT_EQ(man_->QueuedMoves().Size(), 0);
  EXPECT_FALSE(rec_.AnyContains("Not implemented"));
  man_->SwitchGesture(RStringCT("GIdle"));
  EXPECT_TRUE(rec_.AnyContains("Not implemented"));

  // A type without a gesture graph plays none.
  Ref<ManType> plainType(new ManType("PlainMan"));
  plainType->Load(MainConfig() >> "CfgVehicles" >> "PlainMan");
  Ref<Man> plain(new Soldier(plainType.GetRef(), 0));
  EXPECT_FALSE(plain->PlayGesture(RStringCT("GWave")));
  EXPECT_TRUE(rec_.AnyContains("No gestures available"));
}

}  // namespace
}  // namespace soldier_test
