// The soldier's further answers to the entity tree and the routines they share: the speed he
// reports, weapons kept away by a move, a view that turns apart from the aim, being moved by
// outside code, leaving the world, how well he is seen, an action's step, the fire-not-possible
// move, throw preparation, calling for cover when he leaves it, his group forgetting his reports
// when he comes back to life, and the sounds he carries as crew.

#include <gtest/gtest.h>

#include <string>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// The step graph with a move that keeps the weapons away, one that forces the aim, a one-shot
// roll with an animation, and the fire-not-possible, throw and hand-gun actions.
class SoldierRoutines : public SoldierFixture {
protected:
  void SetUp() override {
    soldier_test::WriteStepAnimation(dir_.Str() + "/roll.rtm", 0.0f, 1.5f);
    SoldierFixture::SetUp();
  }
  std::string Graphs() const override {
    std::string text = soldier_test::SoldierGraphs();
    const auto insert = [&text](const std::string& after, const std::string& added) {
      const size_t at = text.find(after);
      ASSERT_NE(at, std::string::npos) << after;
      text.insert(at + after.size(), added);
    };
    insert("Salute = \"\";", " FireNotPossible = \"\"; ThrowPrepare = \"\"; ThrowGrenade = \"\"; HandGunOn = \"\";");
    insert("WalkF = \"Walk\";", " FireNotPossible = \"A\"; ThrowPrepare = \"B\"; HandGunOn = \"N\";");
    insert("class LyingActions : NoActions { upDegree = 4;", " FireNotPossible = \"Rest\"; ThrowPrepare = \"Rest\";");
    insert("class Lie : MoveBase {", " visibleSize = 0.4;");
    const std::string dead = "    class Dead : MoveBase";
    const size_t at = text.find(dead);
    EXPECT_NE(at, std::string::npos);
    text.insert(at, "    class Busy : MoveBase { disableWeapons = 1; connectTo[] = {\"Stand\", 1}; };\n"
                    "    class Aimed : MoveBase { forceAim = 1; connectTo[] = {\"Stand\", 1}; };\n"
                    "    class Roll : MoveBase { file = \"DIR/roll.rtm\"; looped = 0; connectTo[] = {\"Stand\", 1}; };\n"
                    );
    return text;
  }
  int Wanted() const { return man_->Moves().GetWantedMove().id; }
};

TEST_F(SoldierRoutines, HeReportsNoSpeedInAOneShotMove) {
  struct Case {
    const char* move;
    bool quick;
    float share;
  };
  // A looped walk and a move without animation go on; a roll does not, unless a quick update
  // keeps his full state.
  for (const Case& c : {Case{"Walk", false, 1}, Case{"Stand", false, 1}, Case{"Roll", false, 0}, Case{"Roll", true, 1}}) {
    man_->SwitchMove(RStringCT(c.move));
    man_->quickUpdate = c.quick;
    man_->SetSpeed(Vector3(1, 0, 2));
    const Vector3 reported = static_cast<const Object&>(*man_).ReportedSpeed();
    EXPECT_FLOAT_EQ(reported.x, c.share) << c.move << " quick " << c.quick;
    EXPECT_FLOAT_EQ(reported.z, 2.0f * c.share) << c.move << " quick " << c.quick;
  }
  man_->quickUpdate = false;
}

TEST_F(SoldierRoutines, PlacedIntoTheWorldHeStartsInHisDefaultMove) {
  Object& object = *man_;
  man_->SwitchMove(RStringCT("Walk"));
  object.InitState(man_->Transform(), false);
  EXPECT_STREQ(Current(), "Walk");
  object.InitState(man_->Transform(), true);
  EXPECT_STREQ(Current(), "Stand");
  // A body placed dead lies dead.
  man_->SetDamage(1.0f);
  man_->SwitchMove(RStringCT("Walk"));
  object.InitState(man_->Transform(), true);
  EXPECT_STREQ(Current(), "Dead");
}

TEST_F(SoldierRoutines, AMoveThatKeepsTheWeaponAwayDisablesWeaponsAutoAimAndThrows) {
  const EntityAI& armed = *man_;
  man_->SwitchMove(RStringCT("Stand"));
  EXPECT_FALSE(armed.AreWeaponsDisabled());
  man_->SwitchMove(RStringCT("Busy"));
  EXPECT_TRUE(armed.AreWeaponsDisabled());
  EXPECT_FALSE(man_->IsSlotAutoAim(TurretContext(), 0));
}

TEST_F(SoldierRoutines, HisWeaponsCursorShowsOnlyWhileHisMovesLetHimUseIt) {
  const EntityAI& armed = *man_;
  // Without a weapon: size 1, no pictures.
  EXPECT_FLOAT_EQ(armed.GetCursorSize(), 1.0f);
  EXPECT_EQ(armed.GetCursor(), nullptr);
  Ref<MuzzleType> muzzle(new MuzzleType("TestMuzzle"));
  muzzle->cursorSize = 2.5f;
  WeaponsState& weapons = man_->GetWeapons();
  MagazineSlot slot;
  slot.muzzle = muzzle;
  weapons.magazineSlots.push_back(slot);
  weapons.currentWeapon = 0;
  struct Case {
    const char* move;
    float size;
    bool pictures;
  };
  for (const Case& c : {Case{"Stand", 2.5f, true}, Case{"Busy", 1.0f, false}}) {
    man_->SwitchMove(RStringCT(c.move));
    EXPECT_FLOAT_EQ(armed.GetCursorSize(), c.size) << c.move;
    EXPECT_EQ(armed.GetCursor() == &muzzle->cursor, c.pictures) << c.move;
    EXPECT_EQ(armed.GetCursorAim() == &muzzle->cursorAim, c.pictures) << c.move;
  }
  weapons.magazineSlots.clear();
  weapons.currentWeapon = -1;
}

TEST_F(SoldierRoutines, HisViewTurnsApartFromHisAimInGunnerAndGroupViewsUnderForcedAimAndOnALadder) {
  const Object& object = *man_;
  struct Case {
    const char* move;
    int camera;
    bool ladder, detached;
  };
  for (const Case& c : {Case{"Stand", 0, false, false}, Case{"Stand", 2, false, false}, Case{"Stand", 1, false, true},
                        Case{"Stand", 3, false, true}, Case{"Aimed", 0, false, true}, Case{"Stand", 2, true, true}}) {
    man_->SwitchMove(RStringCT(c.move));
    man_->ladderBuilding = c.ladder ? static_cast<Object*>(man_.GetRef()) : nullptr;
    EXPECT_EQ(object.IsViewDetached(c.camera), c.detached) << c.move << " camera " << c.camera << " ladder " << c.ladder;
  }
  man_->ladderBuilding = nullptr;
  // Any other object's view may always turn.
  Object plain;
  EXPECT_TRUE(plain.IsViewDetached(0));
}

// A wall across the beam at a set fraction of it (above 1: nothing within reach); how often
// the beam was searched.
float gWallFraction = 2.0f;
int gBeamSearches = 0;
float WallAlongTheBeam(const Man&, const Vector3&, const Vector3&) {
  ++gBeamSearches;
  return gWallFraction;
}

// The player's camera on one soldier in one camera type.
class CameraOnHim : public PlayerControlInput {
public:
  bool IsCameraOn(const Man& man) const override { return &man == soldier; }
  int CameraType() const override { return camera; }
  const Man* soldier = nullptr;
  int camera = PlayerCamInternal;
};

TEST_F(SoldierRoutines, HisWeaponLightFocusesOnWhatIsAheadAtMostFourTenthsAFrame) {
  const Vector3 at(0, 1, 0), along(0, 0, 1);
  gBeamSearches = 0;
  gWallFraction = 0.2f;  // 4 m of the 20 m beam
  // Without a wish for light nothing moves and nothing is searched.
  man_->lightWanted = false;
  EXPECT_FLOAT_EQ(man_->UpdateWeaponLightFocus(at, along, 0.1f, &WallAlongTheBeam), 20.0f);
  EXPECT_EQ(gBeamSearches, 0);
  man_->lightWanted = true;
  // The AI's light: the target is 0.75 x 4 m; a small frame moves by (3 - 20) x dt, a long one
  // by no more than 0.4.
  EXPECT_NEAR(man_->UpdateWeaponLightFocus(at, along, 0.01f, &WallAlongTheBeam), 20.0f - 0.17f, 1e-4f);
  EXPECT_FLOAT_EQ(man_->flashlightParam1, 3.0f);
  EXPECT_NEAR(man_->UpdateWeaponLightFocus(at, along, 0.1f, &WallAlongTheBeam), 20.0f - 0.17f - 0.4f, 1e-4f);
  EXPECT_EQ(gBeamSearches, 1) << "searched at most every 0.2 s";
  // The wall goes: 0.2 s later the target is the whole reach again.
  gWallFraction = 2.0f;
  now += 0.25f;
  man_->UpdateWeaponLightFocus(at, along, 0.01f, &WallAlongTheBeam);
  EXPECT_EQ(gBeamSearches, 2);
  EXPECT_FLOAT_EQ(man_->flashlightParam1, 20.0f);
  // In the player's own views his light keeps a fixed focus; in the group view it searches.
  CameraOnHim camera;
  camera.soldier = man_.GetRef();
  PlayerControlInput* previous = SetPlayerControlInput(&camera);
  gWallFraction = 0.2f;
  now += 0.25f;
  man_->flashlightParam2 = 5.0f;
  EXPECT_FLOAT_EQ(man_->UpdateWeaponLightFocus(at, along, 0.01f, &WallAlongTheBeam), 20.0f);
  EXPECT_EQ(gBeamSearches, 2);
  camera.camera = PlayerCamGroup;
  EXPECT_NEAR(man_->UpdateWeaponLightFocus(at, along, 0.1f, &WallAlongTheBeam), 19.6f, 1e-4f);
  EXPECT_EQ(gBeamSearches, 3);
  SetPlayerControlInput(previous);
  man_->lightWanted = false;
}

TEST_F(SoldierRoutines, MovedByOutsideCodeHeLosesHisContacts) {
  man_->SetObjectContact(1);
  man_->SetLandContact(1);
  man_->contactMovable = true;
  man_->SetPosition(Vector3(10, 0, 20));
  static_cast<Object&>(*man_).OnRepositioned();
  EXPECT_EQ(man_->GetObjectContact(), 0);
  EXPECT_EQ(man_->GetLandContact(), 0);
  EXPECT_FALSE(man_->contactMovable);
}

TEST_F(SoldierRoutines, LeavingTheWorldHeDropsHisPostEffects) {
  man_->postEffectHandles.Add(7);
  man_->postEffectHandles.Add(9);
  static_cast<EntityAI&>(*man_).CleanUp();
  EXPECT_EQ(man_->postEffectHandles.Size(), 0);
  EXPECT_FALSE(man_->ir);
}

TEST_F(SoldierRoutines, HeIsSeenByHisBlendedSizeLessWhatOfHimIsHidden) {
  type_->camouflage = 0.6f;
  const EntityAI& armed = *man_;
  struct Case {
    const char* move;
    float hidden, seen;
  };
  // Lying he shows 0.4 of his size.
  for (const Case& c : {Case{"Stand", 0, 0.6f}, Case{"Stand", 0.25f, 0.45f}, Case{"Lie", 0, 0.24f},
                        Case{"Lie", 0.5f, 0.12f}, Case{"Stand", 1.5f, 0}}) {
    man_->SwitchMove(RStringCT(c.move));
    man_->hideBody = c.hidden;
    EXPECT_NEAR(armed.GetEffectiveVisibility(), c.seen, 1e-5f) << c.move << " hidden " << c.hidden;
  }
  man_->hideBody = 0.0f;
}

TEST_F(SoldierRoutines, AnActionsStepIsItsMoveAnimationsDisplacement) {
  const Person& person = *man_;
  struct Case {
    const char* action;
    float z;
  };
  // WalkF walks 2 m back per cycle in the test animation; Stand has no animation; Salute no move.
  for (const Case& c : {Case{"WalkF", -2.0f}, Case{"Default", 0.0f}, Case{"Salute", 0.0f}, Case{"", 0.0f}}) {
    const Vector3 step = person.GetMemoryPointByName(c.action);
    EXPECT_FLOAT_EQ(step.z, c.z) << c.action;
    EXPECT_FLOAT_EQ(step.x, 0.0f) << c.action;
  }
}

TEST_F(SoldierRoutines, FireNotPossibleTakesThePosturesMoveAndRaisesTheHandGunStanding) {
  struct Case {
    const char* move;
    bool handGun;
    const char* wanted;
  };
  // Standing with a rifle: the posture's move; with the hand gun in a rifle posture he raises
  // it; lying he keeps the lying move; a map without the action changes nothing.
  for (const Case& c : {Case{"Stand", false, "A"}, Case{"Stand", true, "N"}, Case{"Lie", false, "Rest"},
                        Case{"Lie", true, "Rest"}, Case{"Dead", false, "Dead"}}) {
    man_->SwitchMove(RStringCT(c.move));
    man_->Moves().SetWantedMove(MoveRef(Move(c.move)), false);
    man_->handGun = c.handGun;
    man_->PlayFireNotPossible();
    EXPECT_EQ(Wanted(), Move(c.wanted)) << c.move << " hand gun " << c.handGun;
  }
  man_->handGun = false;
}

TEST_F(SoldierRoutines, AThrowIsPreparedOnlyWithAReadyGrenadeAndOutOfDeepWater) {
  Ref<AmmoType> grenade(new AmmoType("TestGrenade"));
  grenade->simulation = AmmoShotShell;
  Ref<MagazineType> type(new MagazineType("TestGrenadeMag", 1));
  type->ammo = grenade;
  WeaponsState weapons;
  weapons.magazineSlots.resize(2);
  weapons.magazineSlots[0].magazine = new Magazine(type.GetRef());
  TurretContext context;
  context.weapons = &weapons;
  struct Case {
    const char* move;
    int slot;
    bool water;
    float depth;
    bool prepared;
    const char* wanted;
  };
  for (const Case& c : {Case{"Stand", 0, false, 0, true, "B"}, Case{"Stand", 0, true, 0.5f, true, "B"},
                        Case{"Stand", 0, true, 1.0f, false, "Stand"}, Case{"Lie", 0, false, 0, true, "Rest"},
                        Case{"Lie", 0, true, 0.25f, false, "Lie"}, Case{"Stand", 1, false, 0, false, "Stand"},
                        Case{"Stand", 2, false, 0, false, "Stand"}, Case{"Busy", 0, false, 0, false, "Busy"}}) {
    man_->SwitchMove(RStringCT(c.move));
    man_->Moves().SetWantedMove(MoveRef(Move(c.move)), false);
    man_->SetWaterContact(c.water ? 1 : 0);
    man_->waterDepth = c.depth;
    EXPECT_EQ(static_cast<EntityAIFull&>(*man_).PrepareThrow(context, c.slot), c.prepared)
        << c.move << " slot " << c.slot << " depth " << c.depth;
    EXPECT_EQ(Wanted(), Move(c.wanted)) << c.move << " slot " << c.slot << " depth " << c.depth;
  }
  man_->SetWaterContact(0);
  man_->waterDepth = 0.0f;
}

TEST_F(SoldierRoutines, HeCarriesSoundsAsCrewAsThePlayersOrARemotePlayersSoldier) {
  const Person& person = *man_;
  EXPECT_FALSE(person.HasCrewSounds());
  class PlayerIs : public PlayerControlInput {
  public:
    explicit PlayerIs(const Man* man) : man_(man) {}
    bool IsPlayerPerson(const Man& man) const override { return &man == man_; }
    const Man* man_;
  };
  PlayerIs input(man_.GetRef());
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  EXPECT_TRUE(person.HasCrewSounds());
  SetPlayerControlInput(previous);
  // Another machine's player: his soldier is no local one and names that player.
  man_->SetRemotePlayer(5);
  man_->SetLocal(false);
  EXPECT_TRUE(person.HasCrewSounds());
  man_->SetLocal(true);
  EXPECT_FALSE(person.HasCrewSounds());
  man_->SetRemotePlayer(Person::kNoRemotePlayer);
}

TEST_F(SoldierRoutines, TheAIsLaserAndLightWishesAreNotThePlayersNorACopys) {
  Person& person = *man_;
  person.SetIREnabled(true);
  person.SetLightForced(true);
  EXPECT_TRUE(man_->irEnable);
  EXPECT_TRUE(man_->lightForced);
  class Controls : public PlayerControlInput {
  public:
    bool ControlsSoldier(const Man&) const override { return true; }
  };
  Controls input;
  PlayerControlInput* previous = SetPlayerControlInput(&input);
  person.SetIREnabled(false);
  person.SetLightForced(false);
  SetPlayerControlInput(previous);
  EXPECT_TRUE(man_->irEnable);
  EXPECT_TRUE(man_->lightForced);
  man_->SetLocal(false);
  person.SetIREnabled(false);
  person.SetLightForced(false);
  man_->SetLocal(true);
  EXPECT_TRUE(man_->irEnable);
  EXPECT_TRUE(man_->lightForced);
  person.SetIREnabled(false);
  person.SetLightForced(false);
  EXPECT_FALSE(man_->irEnable);
  EXPECT_FALSE(man_->lightForced);
}

// A soldier of a group of two.
class SoldierInGroup : public SoldierRoutines {
protected:
  void SetUp() override {
    SoldierRoutines::SetUp();
    center_ = new AICenter(TWest, 1);
    group_ = new AIGroup();
    center_->AddGroup(group_);
    man_->SetBrain(nullptr);
    for (Ref<Soldier>* s : {&man_, &other_}) {
      if (!*s) *s = new Soldier(type_.GetRef(), 0);
      Ref<AIUnit> unit(new AIUnit(s->GetRef()));
      (*s)->SetBrain(unit.GetRef());
      group_->AddUnit(unit.GetRef());
      if (!group_->GetLeader()) group_->SetLeader(unit.GetRef());
    }
  }
  void TearDown() override {
    if (other_) other_->SetBrain(nullptr);
    other_.Free();
    if (man_) man_->SetBrain(nullptr);
    group_.Free();
    center_.Free();
    SoldierRoutines::TearDown();
  }
  int CoverCalls() const {
    int n = 0;
    for (int i = 0; RadioMessage* m = group_->GetRadio().GetQueuedMessage(i); i++) n += m->GetRadioMessageType() == RMTCoverMe;
    return n;
  }
  Ref<Soldier> other_;
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
};

TEST_F(SoldierInGroup, LeavingCoverToEngageHeCallsForCover) {
  EntityAIFull& full = *man_;
  // In open cover with the semaphore at 0 nothing changes and nobody is called.
  man_->inOpenCover = true;
  man_->leaveCoverSemaphore = 0;
  EXPECT_FALSE(full.PrepareToEngage());
  EXPECT_EQ(CoverCalls(), 0);
  man_->leaveCoverSemaphore = 1;
  EXPECT_TRUE(full.PrepareToEngage());
  EXPECT_FALSE(man_->inOpenCover);
  EXPECT_EQ(man_->leaveCoverSemaphore, 0);
  EXPECT_EQ(CoverCalls(), 1);
  // Out of a cover position he moves out first and calls once.
  man_->cover.type = CoverNone + 1;
  man_->coverState = 1;
  man_->leaveCoverSemaphore = 1;
  EXPECT_FALSE(full.PrepareToEngage());
  EXPECT_EQ(man_->coverState, 3);
  EXPECT_EQ(CoverCalls(), 2);
  EXPECT_FALSE(full.PrepareToEngage());
  EXPECT_EQ(CoverCalls(), 2);
  man_->cover.type = CoverNone;
}

TEST_F(SoldierInGroup, AloneHeCallsNobody) {
  group_->RemoveUnit(other_->GetBrain());
  man_->inOpenCover = true;
  man_->leaveCoverSemaphore = 1;
  EXPECT_TRUE(man_->PrepareToEngage());
  EXPECT_EQ(CoverCalls(), 0);
}

TEST_F(SoldierInGroup, BackToLifeHisGroupForgetsHisReports) {
  AIBrain* brain = man_->GetBrain();
  group_->SetHealthState(brain, AIGroup::kReportCritical);
  group_->SetReportTime(brain, now + 5.0f);
  man_->SetDamage(1.0f);
  ASSERT_TRUE(man_->IsDead());
  man_->SetDamage(0.0f);
  ASSERT_FALSE(man_->IsDead());
  EXPECT_EQ(group_->GetHealthState(brain), AIGroup::kReportNormal);
  EXPECT_EQ(group_->GetReportTime(brain), Time(Time::kMax));
}

}  // namespace
