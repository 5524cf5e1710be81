// A soldier's death: once only, the hook script of a mission without respawn, the death message,
// the respawn markers and the unit a group respawn takes over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/random_shapes.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "mission/arcade_template.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/health/soldier_death.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// The world and session as the death sees them; what it was asked is recorded.
class RecordingDeath : public SoldierDeathServices {
public:
  RecordingDeath() : previous_(SetSoldierDeathServices(this)) {}
  ~RecordingDeath() override { SetSoldierDeathServices(previous_); }
  int RespawnMode() const override { return mode; }
  const Entity* RealPlayerPerson() const override { return player; }
  RStringCT MissionDescriptionText(const char* key) const override {
    auto it = description.find(key);
    return it == description.end() ? RStringCT() : RStringCT(it->second.c_str());
  }
  RStringCT FindScriptFile(const RStringCT& name) const override {
    return !known.empty() && std::string(name.CStr()) == known ? RStringCT("mission\\known.sqs") : RStringCT();
  }
  void StartScript(const RStringCT& file, const GameValue& argument) override {
    scripts.push_back(file.CStr());
    arguments = argument.GetArrayConst().Size();
    if (onScript) onScript();
  }
  void ReleaseSensorRow(Person&) override { released++; }
  void ReportDestroyed(AIBrain& unit) override { reported++; }
  void SendLifeState(AIBrain&) override { sent++; }
  void RegisterDeadBody(Person&) override { bodies++; }
  void AskForRespawn(Person&, const Vector3&) override { respawns++; }
  void SwitchPlayerTo(Person&, Person& to) override { switchedTo = &to; }
  void SelectPlayerUnit(AIBrain& unit) override { selected = &unit; }

  int mode = RespawnNone;
  // What the started script does at once.
  std::function<void()> onScript;
  const Person* switchedTo = nullptr;
  const AIBrain* selected = nullptr;
  // The one script file that exists.
  std::string known = "known.sqs";
  const Entity* player = nullptr;
  std::map<std::string, std::string> description;
  std::vector<std::string> scripts;
  int arguments = 0, released = 0, reported = 0, sent = 0, bodies = 0, respawns = 0;

private:
  SoldierDeathServices* previous_;
};

class SoldierDeath : public SoldierFixture {
protected:
  RecordingDeath death_;
};

TEST_F(SoldierDeath, KilledOnceRunsTheMissionHookForThePlayerOnly) {
  death_.player = man_.GetRef();
  death_.description["playerKilledScript"] = "known.sqs";
  man_->Killed(nullptr);
  EXPECT_EQ(man_->GetBrain()->GetLifeState(), AIBrain::kLifeDead) << "an agent dies at once";
  ASSERT_EQ(death_.scripts.size(), 1u);
  EXPECT_EQ(death_.scripts[0], "mission\\known.sqs");
  EXPECT_EQ(death_.arguments, 2);  // [victim, killer]
  EXPECT_EQ(death_.released, 1);
  EXPECT_EQ(death_.bodies, 1);

  // The second call finds the unit dead and does nothing.
  man_->Killed(nullptr);
  EXPECT_EQ(death_.scripts.size(), 1u);
  EXPECT_EQ(death_.released, 1);

  // Another soldier runs no hook; an unknown script runs nothing either.
  Ref<Soldier> other = new Soldier(type_.GetRef(), 0);
  other->SetBrain(new AIBrain(other.GetRef()));
  other->Killed(man_.GetRef());
  EXPECT_EQ(death_.scripts.size(), 1u);
  EXPECT_EQ(death_.released, 2);
  death_.player = other.GetRef();
  death_.description["playerKilledScript"] = "..\\..\\outside.sqs";
  other->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
  other->Killed(nullptr);
  EXPECT_EQ(death_.scripts.size(), 1u);
  other->SetBrain(nullptr);
}

// The hook may delete the soldier or take his unit away: then nothing more is done with him
// (no sensor row released, no body registered); a hook that leaves him goes on to both.
TEST_F(SoldierDeath, AHookThatDeletesTheSoldierOrTakesHisUnitEndsTheHandling) {
  death_.description["playerKilledScript"] = "known.sqs";
  Ref<Soldier> deleted = new Soldier(type_.GetRef(), 0);
  deleted->SetBrain(new AIBrain(deleted.GetRef()));
  death_.player = deleted.GetRef();
  Soldier* const victim = deleted.GetRef();
  death_.onScript = [&] { deleted = nullptr; };  // the world's last reference goes
  victim->Killed(nullptr);
  EXPECT_EQ(death_.scripts.size(), 1u);
  EXPECT_EQ(death_.released, 0);
  EXPECT_EQ(death_.bodies, 0);

  death_.player = man_.GetRef();
  death_.onScript = [&] { man_->SetBrain(nullptr); };
  man_->Killed(nullptr);
  EXPECT_EQ(death_.scripts.size(), 2u);
  EXPECT_EQ(death_.released, 0);
  EXPECT_EQ(death_.bodies, 0);

  Ref<Soldier> kept = new Soldier(type_.GetRef(), 0);
  kept->SetBrain(new AIBrain(kept.GetRef()));
  death_.player = kept.GetRef();
  death_.onScript = nullptr;
  kept->Killed(nullptr);
  EXPECT_EQ(death_.scripts.size(), 3u);
  EXPECT_EQ(death_.released, 1);
  EXPECT_EQ(death_.bodies, 1);
  kept->SetBrain(nullptr);
}

TEST_F(SoldierDeath, InstantRespawnNeedsAPlayableRole) {
  death_.mode = RespawnInstant;
  man_->GetBrain()->SetRoleIndex(-1);
  man_->Killed(nullptr);
  EXPECT_EQ(death_.respawns, 0);
  EXPECT_EQ(man_->GetBrain()->GetLifeState(), AIBrain::kLifeDead);

  man_->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
  man_->GetBrain()->SetRoleIndex(0);
  man_->Killed(nullptr);
  EXPECT_EQ(death_.respawns, 1);
  EXPECT_EQ(man_->GetBrain()->GetLifeState(), AIBrain::kLifeDeadRespawn);
}

TEST_F(SoldierDeath, TheEntityDestructionCallsKilled) {
  man_->SetTotalDamage(0.5f);
  DamageAccumulator hit;
  hit.total = 0.6f;
  RunApplyDoDamage(*man_, hit, nullptr, RStringCT());
  ASSERT_TRUE(man_->IsDead());
  EXPECT_EQ(man_->GetBrain()->GetLifeState(), AIBrain::kLifeDead);
  EXPECT_EQ(death_.released, 1);
}

// A vehicle driven by a soldier of its own.
class DrivenVehicle : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  Entity* DriverPerson() const override { return driver.GetRef(); }
  Ref<Entity> driver;
};

// Dying aboard: the driver who stopped for the crew (STOPPING or STOPPED) waits no more; a
// driver on his way keeps going.
TEST_F(SoldierDeath, DyingAboardReleasesADriverWhoStoppedForTheCrew) {
  Ref<DrivenVehicle> vehicle(new DrivenVehicle(type_.GetRef(), nullptr));
  Ref<Soldier> driver(new Soldier(type_.GetRef(), 0));
  driver->SetBrain(new AIBrain(driver.GetRef()));
  vehicle->driver = driver.GetRef();
  man_->SetInVehicleLink(vehicle.GetRef());
  man_->SetInVehicle(1);
  for (const auto& [before, after] : {std::pair{AIBrain::kPlanStopping, AIBrain::kPlanWait},
                                      std::pair{AIBrain::kPlanStopped, AIBrain::kPlanWait},
                                      std::pair{AIBrain::kPlanBusy, AIBrain::kPlanBusy}}) {
    man_->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
    driver->GetBrain()->SetPlanningState(before);
    man_->Killed(nullptr);
    EXPECT_EQ(driver->GetBrain()->GetPlanningState(), after) << before;
  }
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
  driver->SetBrain(nullptr);
}

ArcadeMarkerInfo Marker(const char* name, float x) {
  ArcadeMarkerInfo m;
  m.name = RStringCT(name);
  m.position = Vector3(x, 0.0f, 0.0f);
  return m;
}

TEST(RespawnMarkers, NamesArePrefixesInAnyCaseAndMatchesAreEquallyLikely) {
  std::vector<ArcadeMarkerInfo> all = {Marker("start", 0), Marker("Respawn_WEST", 1), Marker("respawn_west1", 2),
                                       Marker("RESPAWNhere", 3), Marker("respawn_east", 4)};
  std::vector<const ArcadeMarkerInfo*> markers;
  for (const ArcadeMarkerInfo& m : all) markers.push_back(&m);
  RandomGenerator random(7);
  std::map<float, int> picks;
  for (int i = 0; i < 4000; i++) {
    const ArcadeMarkerInfo* m = FindRespawnMarker(markers, "respawn", random);
    ASSERT_NE(m, nullptr);
    picks[m->position.x]++;
  }
  EXPECT_EQ(picks.count(0.0f), 0u);
  ASSERT_EQ(picks.size(), 4u) << "every name starting with the seven letters matches";
  for (const auto& [x, n] : picks) EXPECT_NEAR(n, 1000, 100) << x;

  picks.clear();
  for (int i = 0; i < 2000; i++) picks[FindRespawnMarker(markers, "respawn_west", random)->position.x]++;
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_NEAR(picks[1.0f], 1000, 100);
  EXPECT_EQ(FindRespawnMarker(markers, "respawn_guerrila", random), nullptr);
  EXPECT_EQ(FindRespawnMarker(markers, "", random), nullptr);
}

TEST(RespawnMarkers, EllipsePointsLieInsideWhicheverAxisIsLonger) {
  RandomGenerator random(3);
  const struct {
    float a, b;
  } shapes[] = {{2.0f, 3.0f}, {3.0f, 2.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}, {0.0f, 0.0f}};
  for (const auto& s : shapes) {
    // The points also spread over the area: beyond the shorter axis along the longer one, and
    // off the centre line across it (a draw that gave up would sit at the centre).
    float widestX = 0.0f, widestY = 0.0f;
    for (int i = 0; i < 200; i++) {
      float x = 99.0f, y = 99.0f;
      RandomPointInEllipse(s.a, s.b, x, y, random);
      const float inside = (s.a > 0 ? x * x / (s.a * s.a) : (x == 0.0f ? 0.0f : 2.0f)) +
                           (s.b > 0 ? y * y / (s.b * s.b) : (y == 0.0f ? 0.0f : 2.0f));
      ASSERT_LE(inside, 1.0001f) << s.a << " " << s.b << ": " << x << ", " << y;
      widestX = std::max(widestX, std::fabs(x));
      widestY = std::max(widestY, std::fabs(y));
    }
    const float shorter = std::min(s.a, s.b), longer = std::max(s.a, s.b);
    if (longer > 0) {
      EXPECT_GT(std::max(widestX, widestY), shorter > 0 ? shorter : 0.5f * longer) << s.a << " " << s.b;
    }
    if (shorter > 0) {
      EXPECT_GT(std::min(widestX, widestY), 0.5f * shorter) << s.a << " " << s.b;
    }
  }
}

class GroupRespawn : public SoldierFixture {
protected:
  // The main configuration's hook for a player going on in another unit.
  std::string Graphs() const override {
    return SoldierFixture::Graphs() + "\nplayerRespawnOtherUnitScript = \"known.sqs\";\n";
  }
  void SetUp() override {
    SoldierFixture::SetUp();
    center_ = new AICenter(TWest, 1);
    group_ = new AIGroup();
    center_->AddGroup(group_);
  }
  void TearDown() override {
    for (Ref<Soldier>& s : soldiers_) s->SetBrain(nullptr);
    soldiers_.clear();
    group_.Free();
    center_.Free();
    SoldierFixture::TearDown();
  }
  Soldier* Member(float experience, int role = 0) {
    Ref<Soldier> s = new Soldier(type_.GetRef(), 0);
    Ref<AIUnit> unit(new AIUnit(s.GetRef()));
    s->SetBrain(unit.GetRef());
    unit->SetRoleIndex(role);
    s->GetInfo().experience = experience;
    group_->AddUnit(unit.GetRef());
    if (!group_->GetLeader()) group_->SetLeader(unit.GetRef());
    soldiers_.push_back(s);
    return s.GetRef();
  }
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
  std::vector<Ref<Soldier>> soldiers_;
};

TEST_F(GroupRespawn, TheUnitClosestInExperienceIsPreferredToTheLeader) {
  Soldier* leader = Member(100.0f);
  Soldier* dead = Member(40.0f);
  Member(0.0f);
  Soldier* close = Member(50.0f);
  Member(45.0f, -1);  // closer, but not playable
  bool switchLeader = true;
  EXPECT_EQ(GroupRespawnUnit(*dead, switchLeader), close);
  EXPECT_FALSE(switchLeader);
  // With no other suitable unit the leader takes him.
  for (Ref<Soldier>& s : soldiers_) {
    if (s.GetRef() != leader && s.GetRef() != dead) s->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  }
  EXPECT_EQ(GroupRespawnUnit(*dead, switchLeader), leader);
  // A plain brain outside the hierarchy has no group respawn.
  EXPECT_EQ(GroupRespawnUnit(*man_, switchLeader), nullptr);
}

// The player's group respawn: he goes on in the unit closest in experience, which takes his
// experience; when the main configuration's "playerRespawnOtherUnitScript" resolves, the hook
// takes him over instead, with the dead soldier, the killer and the new unit.
TEST_F(GroupRespawn, ThePlayerGoesOnInTheClosestUnitOrTheHookTakesHimOver) {
  RecordingDeath death;
  death.mode = RespawnGroup;
  death.known.clear();
  Member(100.0f);
  Soldier* dead = Member(40.0f);
  Soldier* close = Member(50.0f);
  death.player = dead;
  dead->Killed(nullptr);
  EXPECT_EQ(death.switchedTo, close);
  EXPECT_EQ(close->GetInfo().experience, 40.0f);
  EXPECT_TRUE(death.scripts.empty());

  death.known = "known.sqs";
  death.switchedTo = nullptr;
  Soldier* second = Member(10.0f);
  death.player = close;
  close->Killed(nullptr);
  EXPECT_EQ(death.switchedTo, nullptr) << "the hook switches him itself";
  EXPECT_EQ(death.selected, second->GetBrain()) << "the session knows his new unit before the hook runs";
  EXPECT_EQ(death.scripts, (std::vector<std::string>{"mission\\known.sqs"}));
  EXPECT_EQ(death.arguments, 3);
  (void)second;
}

// A leader who dies into a seagull while only players live on in his group (one at least) is
// lost at once: he leaves the group, which another leads. Anyone else of the group left alive,
// or nobody at all, keeps him there until he is reported; so does dying as a follower.
TEST_F(GroupRespawn, ALeaderWhomOnlyPlayersOutliveLeavesHisGroupAsHeTurnsSeagull) {
  RecordingDeath death;
  death.mode = RespawnBird;
  const struct {
    std::vector<char> others;  // 'P' a living player, 'A' a living AI unit, 'd' a dead one
    bool leads, lost;
  } kCases[] = {{{'P'}, true, true},        {{'P', 'P', 'd'}, true, true}, {{'P', 'A'}, true, false},
                {{}, true, false},          {{'d'}, true, false},          {{'P'}, false, false}};
  std::vector<Ref<AIGroup>> groups;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::string(c.others.begin(), c.others.end()) << " leads " << c.leads);
    group_ = new AIGroup();
    center_->AddGroup(group_);
    groups.push_back(group_);
    Soldier* first = c.leads ? nullptr : Member(0.0f);
    Soldier* dead = Member(0.0f);
    for (const char o : c.others) {
      Soldier* other = Member(0.0f);
      other->GetBrain()->SetAnyPlayer(o == 'P');
      if (o == 'd') other->GetBrain()->SetLifeState(AIBrain::kLifeDead);
    }
    if (first) first->GetBrain()->SetAnyPlayer(true);
    const Ref<AIBrain> unit(dead->GetBrain());
    death.player = dead;
    dead->Killed(nullptr);
    EXPECT_EQ(unit->GetLifeState(), AIBrain::kLifeDead);
    EXPECT_EQ(unit->GetGroup() == nullptr, c.lost);
    EXPECT_EQ(dead->GetBrain() == nullptr, c.lost);
    if (c.lost) {
      ASSERT_NE(group_->GetLeader(), nullptr);
      EXPECT_NE(group_->GetLeader(), unit.GetRef());
    }
  }
}

TEST_F(GroupRespawn, DeathMessageNamesNoAIKillerAndSuicideIsNeverFriendly) {
  Soldier* victim = Member(0.0f);
  Soldier* comrade = Member(0.0f);
  RStringCT key;
  std::vector<RStringCT> arguments;
  DeathMessage(*victim, comrade, key, arguments);
  EXPECT_STREQ(key.CStr(), "STR_KILLED_FRIENDLY");
  EXPECT_EQ(arguments.size(), 1u) << "an AI killer is not named";
  DeathMessage(*victim, victim, key, arguments);
  EXPECT_STREQ(key.CStr(), "STR_KILLED");
  DeathMessage(*victim, nullptr, key, arguments);
  EXPECT_STREQ(key.CStr(), "STR_KILLED");
}

}  // namespace
