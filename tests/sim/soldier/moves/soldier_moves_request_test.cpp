// Move requests of a soldier as the world's steps play them: queued moves in turn, a request to
// play at once dropping the queue, a switch finishing the context of the move it leaves, moves
// and actions that do not exist, and gestures.

#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "core/math/random_generator.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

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

  // The gesture fades in at its rate (1/s), plays to its end and fades out again; faded out the
  // layer holds no move.
  EXPECT_TRUE(man_->PlayGesture(RStringCT("GWave")));
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  for (int i = 0; i < 5; i++) man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_NEAR(man_->gestureFactor, 0.5f, 1e-5f);
  EXPECT_EQ(man_->GesturesBlend().primary.time, 0.0f);
  for (int i = 0; i < 6; i++) man_->AdvanceMoves(0.1f, 0, turn, side, forward);
  EXPECT_EQ(man_->gestureFactor, 1.0f);
  EXPECT_GT(man_->GesturesBlend().primary.time, 0.0f);
  EXPECT_EQ(man_->GesturesBlend().primary.move.id, gestures->GetMoveIndex("GWave"));
  float least = 1.0f;
  for (int i = 0; i < 40 && man_->GesturesBlend().primary.move.id >= 0; i++) {
    man_->AdvanceMoves(0.1f, 0, turn, side, forward);
    least = std::fmin(least, man_->gestureFactor);
    if (man_->gestureFactor > 0.0f && man_->gestureFactor < 1.0f) {
      EXPECT_TRUE(man_->GesturesBlend().finished);
    }
  }
  EXPECT_EQ(man_->gestureFactor, 0.0f);
  EXPECT_EQ(least, 0.0f);
  EXPECT_EQ(man_->GesturesBlend().primary.move.id, -1);

  // A type without a gesture graph plays none.
  Ref<ManType> plainType(new ManType("PlainMan"));
  plainType->Load(MainConfig() >> "CfgVehicles" >> "PlainMan");
  Ref<Man> plain(new Soldier(plainType.GetRef(), 0));
  EXPECT_FALSE(plain->PlayGesture(RStringCT("GWave")));
  EXPECT_TRUE(rec_.AnyContains("No gestures available"));
}


TEST_F(MoveRequests, ALoadNamesItsWeaponAndMuzzleBeforeAndAfterTheFirstBar) {
  // One rifle with three muzzles that take the clip; the last has no name.
  Ref<MagazineType> clip(new MagazineType("Clip", 30));
  Ref<WeaponType> rifle(new WeaponType("Rifle"));
  for (const char* name : {"Single", "Grenade", ""}) {
    Ref<MuzzleType> muzzle(new MuzzleType(name));
    muzzle->magazines.Add(clip);
    MagazineSlot slot;
    slot.weapon = rifle;
    slot.muzzle = muzzle;
    man_->GetWeapons().magazineSlots.push_back(slot);
  }
  struct Case {
    const char* text;
    int slot;  // -1: no slot takes it
  };
  const Case cases[] = {
      {"rifle|Grenade", 1}, {"RIFLE|single", 0}, {"rifle|", 2},           {"rifle", -1},
      {"", -1},             {"|Grenade", -1},    {"rifle|Grenade|x", -1}, {"pistol|Single", -1},
  };
  for (const Case& c : cases) {
    WeaponsState& weapons = man_->GetWeapons();
    for (MagazineSlot& slot : weapons.magazineSlots) slot.magazine.Free();
    Ref<Magazine> magazine(new Magazine(clip.GetRef()));
    weapons.magazines = {magazine};
    // A plain context, as a save gives it back, carried out at once.
    Ref<ActionContextBase> load(
        new ActionContextDefault(ActionContextBase::kLoadMagazine, magazine->creator, magazine->id, RStringCT(c.text)));
    man_->ProcessActionContext(load.GetRef());
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(weapons.magazineSlots[static_cast<size_t>(i)].magazine.GetRef() == magazine.GetRef(), i == c.slot)
          << "\"" << c.text << "\" slot " << i;
    }
  }
  // A magazine he no longer holds goes nowhere.
  Ref<Magazine> gone(new Magazine(clip.GetRef()));
  for (MagazineSlot& slot : man_->GetWeapons().magazineSlots) slot.magazine.Free();
  Ref<ActionContextBase> load(
      new ActionContextDefault(ActionContextBase::kLoadMagazine, gone->creator, gone->id, RStringCT("rifle|Grenade")));
  man_->ProcessActionContext(load.GetRef());
  EXPECT_TRUE(man_->GetWeapons().magazineSlots[1].magazine.IsNull());
}

// The pools the soldier asks for, with the world's part recorded.
struct Pool {
  Matrix4P transform;
  float lifetime;
  float opacity;
};
std::vector<Pool>* gPools = nullptr;

class BloodPools : public MoveRequests {
protected:
  void SetUp() override {
    MoveRequests::SetUp();
    gPools = &pools_;
    previousMaker_ = Man::SetBloodPoolMaker([](const Matrix4P& transform, float lifetime, float opacity) {
      gPools->push_back(Pool{transform, lifetime, opacity});
      return true;
    });
    previousRandom_ = InstallSoldierRandom(&random_);
    previousBlood_ = GDifficultySettings.blood;
  }
  void TearDown() override {
    GDifficultySettings.blood = previousBlood_;
    InstallSoldierRandom(previousRandom_);
    Man::SetBloodPoolMaker(previousMaker_);
    gPools = nullptr;
    MoveRequests::TearDown();
  }
  int Deaths(int count) {
    pools_.clear();
    for (int i = 0; i < count; i++) {
      Ref<ActionContextBase> pool(new ActionContextDefault(ActionContextBase::kBloodPool));
      man_->ProcessActionContext(pool.GetRef());
    }
    return static_cast<int>(pools_.size());
  }

  std::vector<Pool> pools_;
  RandomGenerator random_{20240611u};
  Man::BloodPoolMaker previousMaker_ = nullptr;
  RandomGenerator* previousRandom_ = nullptr;
  int previousBlood_ = 1;
};

TEST_F(BloodPools, OnlyTheHighestBloodSettingLeavesAPoolUnderAboutThreeDeathsInTen) {
  man_->SetPosition(Vector3(12.0f, 5.0f, -7.0f));
  for (int blood : {0, 1}) {
    GDifficultySettings.blood = blood;
    EXPECT_EQ(Deaths(1000), 0) << "blood " << blood;
  }
  GDifficultySettings.blood = 2;
  const int pools = Deaths(1000);
  EXPECT_GE(pools, 260);
  EXPECT_LE(pools, 340);
  float shortest = 1e9f, longest = 0.0f;
  bool turnedBothWays = false;
  for (const Pool& pool : pools_) {
    // On the ground under him (the base services' ground is at 0), turned about the vertical.
    EXPECT_FLOAT_EQ(pool.transform.Position().x, 12.0f);
    EXPECT_FLOAT_EQ(pool.transform.Position().y, 0.0f);
    EXPECT_FLOAT_EQ(pool.transform.Position().z, -7.0f);
    EXPECT_NEAR(pool.transform.Orientation().Up().y, 1.0f, 1e-5f);
    if (pool.transform.Orientation().Direction().x < -0.5f) turnedBothWays = true;
    EXPECT_FLOAT_EQ(pool.opacity, 0.7f);
    shortest = std::min(shortest, pool.lifetime);
    longest = std::max(longest, pool.lifetime);
  }
  EXPECT_TRUE(turnedBothWays);
  EXPECT_GE(shortest, 180.0f);
  EXPECT_LT(shortest, 200.0f);
  EXPECT_GT(longest, 580.0f);
  EXPECT_LE(longest, 600.0f);
}

TEST_F(BloodPools, TheDyingMoveLeavesThePoolWhenItReachesItsActionPoint) {
  GDifficultySettings.blood = 2;
  man_->SetDamage(1.0f);
  ASSERT_TRUE(man_->IsDead());
  // Every step the soldier's first draw is the smallest: the pool is never drawn away.
  for (int i = 0; i < 80 && pools_.empty(); i++) {
    random_.SetSeed(0);
    Step(0.05f);
  }
  ASSERT_EQ(pools_.size(), 1u);
  EXPECT_STREQ(Current(), "Dead");
  for (int i = 0; i < 40; i++) {
    random_.SetSeed(0);
    Step(0.05f);
  }
  EXPECT_EQ(pools_.size(), 1u) << "one pool for one death";
}

}  // namespace
}  // namespace soldier_test
