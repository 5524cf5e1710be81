/*
 * Checks a flag pole through the life of a take: a soldier is first the wanted owner, becomes the
 * owner once two seconds of the global clock have passed, and loses the flag when it is freed. The
 * fixture sets that clock by hand, and Simulate is the step that lets the pole notice the new
 * time, so tests move now first and simulate after. Soldiers get a brain, a group and a centre,
 * because a pole offers its flag by side. The network tests compare the pole with a sent update
 * and apply updates to a copy that is not local.
 */
#include <gtest/gtest.h>

#include "render_base/texture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/person.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The sides of the test: the flag is the west's (0), the east (1) is its enemy.
constexpr int kWest = 0;
// Side numbers also index the friendships set in Soldier: an east soldier's centre gets 0, 1, 0,
// so the west's flag belongs to an enemy.
constexpr int kEast = 1;

class FlagCarrierTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The clock is a global that other tests read too, so its value is kept here and restored in
    // TearDown.
    savedNow_ = now;
    now = Time(500000);
    poleType_ = new FlagCarrierType("FlagPole");
    poleType_->_supplyPoint = Vector3(0, 0, 0);
    // With the supply point at the pole's origin, this is the reach of a take: a soldier 4.9 m
    // away is in it, one 5.1 m away is not.
    poleType_->_supplyRadius = 5.0f;
    pole_ = new FlagCarrier(poleType_);
    pole_->SetFlagSide(kWest);
    pole_->SetFlagTexture("data\\flag_west.taa");
    soldierType_ = new EntityAIType("Soldier");
  }
  void TearDown() override { now = savedNow_; }

  // A soldier on foot at the position, with a unit in a group of a centre of the side.
  template <class P = Person>
  P* Soldier(const Vector3& position, int side) {
    Ref<P> person(new P(soldierType_));
    person->SetPosition(position);
    Ref<AICenter> center(new AICenter(side, 0));
    for (int s = 0; s < 3; s++) center->SetFriendship(s, s == side ? 1.0f : 0.0f);
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group);
    Ref<AIBrain> unit(new AIBrain(person.GetRef()));
    group->AddUnit(unit);
    person->SetBrain(unit);
    // The caller gets a plain pointer. The person stays alive because people_ holds a reference
    // until the fixture goes, and centers_ does the same for the centre with its group.
    centers_.Add(center);
    people_.Add(Ref<Entity>(person.GetRef()));
    return person.GetRef();
  }

  Time savedNow_;
  Ref<FlagCarrierType> poleType_;
  Ref<EntityAIType> soldierType_;
  Ref<FlagCarrier> pole_;
  RefArray<AICenter> centers_;
  RefArray<Entity> people_;
};

TEST_F(FlagCarrierTest, ATakeOwnsTheFlagAfterTwoSeconds) {
  ASSERT_NE(pole_->GetFlagTexture(), nullptr);
  Person* taker = Soldier(Vector3(2, 0, 0), kEast);
  pole_->SetFlagOwner(taker);
  EXPECT_EQ(pole_->GetFlagOwnerWanted(), taker);
  EXPECT_EQ(pole_->GetFlagOwner(), nullptr);
  // Progress is the elapsed time over two seconds: 1.9 / 2 = 0.95, so the flag has no owner yet.
  // The further 0.1 s brings it to 1, and the next Simulate hands the flag over on both sides,
  // pole and soldier.
  now = now + 1.9f;
  pole_->Simulate(0.03f, 0);
  EXPECT_NEAR(pole_->GetTakeProgress(), 0.95f, 1e-3f);
  EXPECT_EQ(pole_->GetFlagOwner(), nullptr);
  EXPECT_EQ(taker->GetFlagCarrier(), nullptr);
  now = now + 0.1f;
  pole_->Simulate(0.03f, 0);
  EXPECT_FLOAT_EQ(pole_->GetTakeProgress(), 1.0f);
  EXPECT_EQ(pole_->GetFlagOwner(), taker);
  EXPECT_EQ(taker->GetFlagCarrier(), pole_.GetRef());
  // The pole shows no flag now; the soldier shows its texture.
  EXPECT_EQ(pole_->GetFlagTexture(), nullptr);
  // GetFlagTexture reads null while the flag is away, whereas GetFlagTextureInternal still returns
  // the pole's own texture, which the carrier now shows.
  EXPECT_EQ(taker->GetFlagTexture(), pole_->GetFlagTextureInternal());

  // Freed: the old owner is told, the pole shows its flag again.
  pole_->SetFlagOwner(nullptr);
  EXPECT_EQ(pole_->GetFlagOwner(), nullptr);
  EXPECT_EQ(pole_->GetFlagOwnerWanted(), nullptr);
  EXPECT_EQ(taker->GetFlagCarrier(), nullptr);
  EXPECT_NE(pole_->GetFlagTexture(), nullptr);
}

TEST_F(FlagCarrierTest, ACancelledOrBrainlessTakeFreesTheFlag) {
  Person* taker = Soldier(Vector3(2, 0, 0), kEast);
  pole_->SetFlagOwner(taker);
  now = now + 1.0f;
  pole_->CancelTakeFlag();
  pole_->Simulate(0.03f, 0);
  EXPECT_EQ(pole_->GetFlagOwnerWanted(), nullptr);
  EXPECT_FLOAT_EQ(pole_->GetTakeProgress(), 0.0f);

  pole_->SetFlagOwner(taker);
  // The taker loses his brain in the middle of the take. The 3 s that follow are longer than a
  // take needs, so the flag would have been his if the pole did not check for a brain.
  taker->SetBrain(nullptr);
  now = now + 3.0f;
  pole_->Simulate(0.03f, 0);
  EXPECT_EQ(pole_->GetFlagOwnerWanted(), nullptr);
  EXPECT_EQ(pole_->GetFlagOwner(), nullptr);

  // An empty texture name frees an owner too.
  Person* other = Soldier(Vector3(1, 0, 0), kEast);
  pole_->SetFlagOwner(other);
  now = now + 2.0f;
  pole_->Simulate(0.03f, 0);
  ASSERT_EQ(pole_->GetFlagOwner(), other);
  pole_->SetFlagTexture("");
  EXPECT_EQ(pole_->GetFlagOwner(), nullptr);
  EXPECT_EQ(other->GetFlagCarrier(), nullptr);
  EXPECT_EQ(pole_->GetFlagTextureInternal(), nullptr);
}

// A person that counts the "PutDownEnd" moves it is asked to play.
class StandingUpPerson : public Person {
public:
  using Person::Person;
  // Counts without calling the base class, so no move is played.
  void PlayPutDownEnd() override { standUps++; }
  int standUps = 0;
};

TEST_F(FlagCarrierTest, TheTakersCancelActionFreesTheFlagAndStandsHimUp) {
  StandingUpPerson* taker = Soldier<StandingUpPerson>(Vector3(2, 0, 0), kEast);
  // The action carries only the pole as its target; the taker is found through the brain that
  // performs it, which is why both calls pass the same one.
  pole_->PerformAction(ActionBasic(ATTakeFlag, pole_.GetRef()), taker->GetBrain());
  ASSERT_EQ(pole_->GetFlagOwnerWanted(), taker);
  EXPECT_EQ(taker->standUps, 0);
  pole_->PerformAction(ActionBasic(ATCancelTakeFlag, pole_.GetRef()), taker->GetBrain());
  EXPECT_EQ(pole_->GetFlagOwnerWanted(), nullptr);
  EXPECT_EQ(taker->standUps, 1);
}

TEST_F(FlagCarrierTest, OnlyEnemiesInReachAreOfferedTheTakeAndOnlyTheTakerItsCancel) {
  Person* friendNear = Soldier(Vector3(1, 0, 0), kWest);
  Person* enemyNear = Soldier(Vector3(0, 0, 4.9f), kEast);
  Person* enemyFar = Soldier(Vector3(0, 0, 5.1f), kEast);
  // Also an enemy within reach, so a refusal during the other soldier's take is due to that take
  // and not to distance or side.
  Person* enemyOther = Soldier(Vector3(-2, 0, 0), kEast);
  EXPECT_EQ(pole_->ActionFor(friendNear), FlagAction::kNone);
  EXPECT_EQ(pole_->ActionFor(enemyNear), FlagAction::kTake);
  EXPECT_EQ(pole_->ActionFor(enemyFar), FlagAction::kNone);
  EXPECT_EQ(pole_->ActionFor(nullptr), FlagAction::kNone);

  ASSERT_TRUE(pole_->PerformFlagAction(FlagActionName(FlagAction::kTake), enemyNear));
  EXPECT_EQ(pole_->ActionFor(enemyNear), FlagAction::kCancelTake);
  EXPECT_EQ(pole_->ActionFor(enemyOther), FlagAction::kNone);
  EXPECT_EQ(pole_->ActionFor(friendNear), FlagAction::kNone);
  EXPECT_STREQ(FlagActionName(FlagAction::kCancelTake), "CancelTakeFlag");
  // A name that is no flag action is refused with false, even from the soldier who is taking the
  // flag.
  EXPECT_FALSE(pole_->PerformFlagAction("GetIn", enemyNear));

  // Owned: nobody is offered anything, and a soldier carrying a flag never is.
  now = now + 2.0f;
  pole_->Simulate(0.03f, 0);
  ASSERT_EQ(pole_->GetFlagOwner(), enemyNear);
  EXPECT_EQ(pole_->ActionFor(enemyOther), FlagAction::kNone);
  Ref<FlagCarrier> second = new FlagCarrier(poleType_);
  second->SetFlagSide(kWest);
  second->SetFlagTexture("data\\flag_west.taa");
  // Both enemies are within 5 m of this second pole, at 3.9 m and about 2.2 m. They get different
  // answers only because enemyNear already carries a flag.
  second->SetPosition(Vector3(0, 0, 1));
  EXPECT_EQ(second->ActionFor(enemyNear), FlagAction::kNone);
  EXPECT_EQ(second->ActionFor(enemyOther), FlagAction::kTake);
}

TEST_F(FlagCarrierTest, TheUpdateErrorRisesByAHundredPerChangedItem) {
  Person* taker = Soldier(Vector3(2, 0, 0), kEast);
  // The update names soldiers by network id, so the taker needs one to be told apart from no
  // owner.
  taker->SetNetworkId(NetworkId{2, 7});
  NetworkMessageUpdateFlag sent;
  MessageTransferContext send(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(pole_->TransferMsg(send), TMOK);
  // The pole is unchanged since the update was filled, so this is the error without any change.
  // The steps below add 100 each for side, wanted owner, texture and finally owner, and the
  // earlier ones stay counted.
  const float base = pole_->CalculateError(NMCUpdateGeneric, sent, 0);
  pole_->SetFlagSide(kEast);
  EXPECT_FLOAT_EQ(pole_->CalculateError(NMCUpdateGeneric, sent, 0), base + 100.0f);
  pole_->SetFlagOwner(taker);  // the wanted owner changes
  EXPECT_FLOAT_EQ(pole_->CalculateError(NMCUpdateGeneric, sent, 0), base + 200.0f);
  pole_->SetFlagTexture("data\\flag_east.taa");
  EXPECT_FLOAT_EQ(pole_->CalculateError(NMCUpdateGeneric, sent, 0), base + 300.0f);
  now = now + 2.0f;
  pole_->Simulate(0.03f, 0);
  EXPECT_FLOAT_EQ(pole_->CalculateError(NMCUpdateGeneric, sent, 0), base + 400.0f);

  // The records compare the same way.
  NetworkMessageUpdateFlag next;
  MessageTransferContext sendNext(&next, NMCUpdateGeneric, true);
  ASSERT_EQ(pole_->TransferMsg(sendNext), TMOK);
  // Subtracting the record's error against itself leaves just the four differences, 4 * 100.
  EXPECT_FLOAT_EQ(next.CalculateError(sent) - sent.CalculateError(sent), 400.0f);
  NetworkMessageUpdateFlag caseOnly = next;
  // Texture names compare without regard to case, so a change of case alone adds no error.
  caseOnly.flagTexture = "DATA\\FLAG_EAST.TAA";
  EXPECT_FLOAT_EQ(next.CalculateError(caseOnly), next.CalculateError(next));
}

// The resolver is passed as a plain function pointer and can't capture anything, so the soldier it
// returns has to be a global.
Entity* gResolvedSoldier = nullptr;
Entity* ResolveTestSoldier(const NetworkIdField& id) { return id.creator == 2 && id.id == 7 ? gResolvedSoldier : nullptr; }

TEST_F(FlagCarrierTest, AnUpdateIsTakenOnlyOnMachinesThatDoNotOwnThePole) {
  Person* taker = Soldier(Vector3(2, 0, 0), kEast);
  gResolvedSoldier = taker;
  FlagCarrier::SetObjectResolver(&ResolveTestSoldier);
  NetworkMessageUpdateFlag update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(pole_->TransferMsg(send), TMOK);
  // This is the one id the test resolver knows; another would resolve to null and leave the copy
  // without a wanted owner.
  update.flagOwnerWanted = NetworkIdField{2, 7};
  update.flagSide = kEast;
  update.flagTexture = "data\\flag_east.taa";

  // The owning machine ignores what others say of its pole.
  MessageTransferContext receive(&update, NMCUpdateGeneric, false);
  // The pole is local by default, so the receive fails and its side stays west. The same context
  // is then accepted by the copy, which differs in being not local.
  EXPECT_NE(pole_->TransferMsg(receive), TMOK);
  EXPECT_EQ(pole_->GetFlagSide(), kWest);

  Ref<FlagCarrier> copy = new FlagCarrier(poleType_);
  copy->SetLocal(false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_EQ(copy->GetFlagSide(), kEast);
  EXPECT_EQ(copy->GetFlagOwnerWanted(), taker);
  // The copy starts the two seconds at its own current time when the update arrives.
  EXPECT_EQ(copy->GetTakeStart(), now);
  EXPECT_NE(copy->GetFlagTextureInternal(), nullptr);

  // A texture name that leaves the banks loads nothing.
  test_support::RecordingFrameFunctions log;
  // The names climb out with "..", start at a drive, or climb out from within data. The transfer
  // still succeeds; just the texture ends up null, although the copy had one before.
  for (const char* bad : {"..\\..\\secret.taa", "c:\\windows\\x.taa", "data\\..\\..\\x.taa"}) {
    update.flagTexture = bad;
    ASSERT_EQ(copy->TransferMsg(receive), TMOK) << bad;
    EXPECT_EQ(copy->GetFlagTextureInternal(), nullptr) << bad;
  }
  // The resolver is shared by the whole class and the soldier dies with the fixture, so both are
  // reset before the test ends.
  FlagCarrier::SetObjectResolver(nullptr);
  gResolvedSoldier = nullptr;
}

}  // namespace
