// The world's shipped hit link: a shell that hits the ground or an object, and a bullet that hits
// a vehicle, leave the explosion, the craters, the hit sound and the alert of the units within
// earshot, as recorded by stand-ins of the world's effect services and its sound scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "ai/ai_brain.hpp"
#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "armed/entity_ai.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "effects/effect_kinds.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "world/effects/world_hit_link.hpp"
#include "world/world_fixture.hpp"

namespace {

struct RecordedEffects : WorldEffectServices {
  struct Explosion {
    std::string effects;
    float intensity;
    Vector3 position;
  };
  std::vector<Explosion> explosions;
  std::vector<CraterRequest> craters;
  int debris = 0, recentHits = 0;
  std::vector<AIBrain*> heard, targeted;
  std::vector<float> sideAccuracies;
  std::vector<std::pair<AIGroup*, AIBrain*>> reactions;

  void CreateExplosion(const RStringCT& e, EntityAI*, float intensity, const Vector3& p) override {
    explosions.push_back({e.CStr(), intensity, p});
  }
  void CreateCrater(const CraterRequest& c) override { craters.push_back(c); }
  void SpawnDebris(const Vector3&, const Vector3&, float, float, bool) override { debris++; }
  void AddRecentHit(const Vector3&, const HitAmmo*) override { recentHits++; }
  void HearShot(AIBrain* unit, int, EntityAI*, const Vector3*) override { heard.push_back(unit); }
  void AddShooterTarget(AIBrain* unit, EntityAI*, float, float side, float, const Vector3*) override {
    targeted.push_back(unit);
    sideAccuracies.push_back(side);
  }
  void GroupReacts(AIGroup* group, AIBrain* closest, EntityAI*) override { reactions.emplace_back(group, closest); }
};

// A vehicle commanded by a unit of a group of a side.
class Crewed : public EntityAI {
public:
  explicit Crewed(AIBrain* commander) : EntityAI(nullptr), commander_(commander) { SetKind(KindEntity); }
  AIBrain* CommanderUnit() const override { return commander_; }

private:
  AIBrain* commander_;
};

class WorldHitLinkTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    previous_ = SetWorldEffectServices(&effects_);
    shots_ = GetSoundScene().OneShots().size();
    // Sides 0 (the shooter's) and 1 are enemies; side 2 is friendly to side 0.
    for (int i = 0; i < 3; i++) {
      centres_[i] = new AICenter(i, 0);
      groups_[i] = new AIGroup();
      centres_[i]->AddGroup(groups_[i].GetRef());
      units_[i] = new AIBrain();
      groups_[i]->AddUnit(units_[i].GetRef());
    }
    centres_[1]->SetFriendship(0, 0.0f);
    centres_[2]->SetFriendship(0, 1.0f);
    shooter_ = new Crewed(units_[0].GetRef());
    shooter_->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
    for (int i = 1; i < 3; i++) {
      hearers_[i] = new Crewed(units_[i].GetRef());
      hearers_[i]->SetPosition(Vector3(60.0f + 10.0f * i, 0.0f, 50.0f));
      landscape_->RegisterEntity(hearers_[i].GetRef());
    }
    ammo_.hit = 100.0f;
    ammo_.indirectHit = 50.0f;
    ammo_.indirectHitRange = 5.0f;
    ammo_.explosive = 1.0f;
    ammo_.visibleFire = 10.0f;
    ammo_.explosionEffects = "ShellExplosion";
    ammo_.craterEffects = "ShellCrater";
    ammo_.hitEffects.emplace_back("vehicle", "ShellOnMetal");
    HitSoundEntry sound;
    sound.name = "shell_hit";
    sound.distance = 2000.0f;
    ammo_.hitSounds[0].push_back(sound);
  }
  void TearDown() override {
    for (int i = 1; i < 3; i++) landscape_->UnregisterEntity(hearers_[i].GetRef());
    SetWorldEffectServices(previous_);
    WorldTest::TearDown();
  }
  void Hit(Object* on, const Vector3& at) {
    HitInfo info(&ammo_, at, Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0));
    landscape_->HitEffects(shooter_.GetRef(), on, info, -1, false, 1.0f, 1.0f);
  }
  std::vector<Ref<AbstractWave>> NewShots() const {
    const auto& all = GetSoundScene().OneShots();
    return std::vector<Ref<AbstractWave>>(all.begin() + static_cast<long>(shots_), all.end());
  }

  RecordedEffects effects_;
  WorldEffectServices* previous_ = nullptr;
  size_t shots_ = 0;
  // Counted: a centre holds its groups, a group its units.
  Ref<AICenter> centres_[3];
  Ref<AIGroup> groups_[3];
  Ref<AIBrain> units_[3];
  Ref<Crewed> shooter_;
  Ref<Crewed> hearers_[3];
  HitAmmo ammo_;
};

TEST_F(WorldHitLinkTest, AShellOnTheGroundExplodesCratersSoundsAndAlertsTheUnitsInEarshot) {
  Hit(nullptr, Vector3(50.0f, 0.2f, 50.0f));
  ASSERT_EQ(effects_.explosions.size(), 1u);
  EXPECT_EQ(effects_.explosions[0].effects, "ShellExplosion");
  EXPECT_EQ(effects_.explosions[0].intensity, 1.0f);
  ASSERT_EQ(effects_.craters.size(), 1u);
  const CraterRequest& crater = effects_.craters[0];
  EXPECT_FALSE(crater.onObject);
  EXPECT_EQ(std::string(crater.effects.CStr()), "ShellCrater");
  EXPECT_EQ(crater.transform.Position().y, 0.0f);  // on the ground under the hit
  EXPECT_EQ(crater.id, landscape_->GetLastObjectId());
  EXPECT_GT(effects_.debris, 0);  // the camera is within 500 m
  EXPECT_EQ(effects_.recentHits, 1);
  const auto shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(std::string(shots[0]->Name().CStr()), "shell_hit");
  EXPECT_EQ(shots[0]->Position().x, 50.0f);
  // The hostile side's unit hears the shot and its group reacts; the friendly side's unit only
  // learns of the shooter, loud ("visibleFire" above 1) as both do.
  EXPECT_EQ(effects_.heard, std::vector<AIBrain*>{units_[1].GetRef()});
  EXPECT_EQ(effects_.targeted.size(), 2u);
  EXPECT_EQ(effects_.sideAccuracies, (std::vector<float>{1.5f, 1.5f}));
  ASSERT_EQ(effects_.reactions.size(), 1u);
  EXPECT_EQ(effects_.reactions[0].first, groups_[1].GetRef());
  EXPECT_EQ(effects_.reactions[0].second, units_[1].GetRef());
}

TEST_F(WorldHitLinkTest, AShellOnAVehicleCratersTheGroundAndABulletMarksTheVehicle) {
  Hit(hearers_[1].GetRef(), Vector3(70.0f, 1.0f, 50.0f));
  ASSERT_EQ(effects_.craters.size(), 1u);
  EXPECT_FALSE(effects_.craters[0].onObject);
  EXPECT_EQ(effects_.explosions.size(), 1u);
  EXPECT_EQ(NewShots().size(), 1u);
  EXPECT_FALSE(effects_.heard.empty());

  // A bullet: no explosion, a mark on the vehicle with the ammunition's effects for "vehicle".
  effects_ = RecordedEffects();
  ammo_.explosive = 0.0f;
  ammo_.hit = 10.0f;
  Hit(hearers_[1].GetRef(), Vector3(70.0f, 1.0f, 50.0f));
  EXPECT_TRUE(effects_.explosions.empty());
  ASSERT_EQ(effects_.craters.size(), 1u);
  EXPECT_TRUE(effects_.craters[0].onObject);
  EXPECT_EQ(effects_.craters[0].object, hearers_[1].GetRef());
  EXPECT_EQ(std::string(effects_.craters[0].effects.CStr()), "ShellOnMetal");
  EXPECT_NEAR(effects_.craters[0].modelPosition.y, 1.0f, 1e-5f);
}

// The default effect services make the effect entities and hand them to the world.
TEST_F(WorldHitLinkTest, TheDefaultServicesAddTheExplosionAndTheCraterToTheWorld) {
  SetWorldEffectServices(nullptr);
  const int before = world_->GetAnimals().Size();
  Hit(nullptr, Vector3(50.0f, 0.2f, 50.0f));
  ASSERT_EQ(world_->GetAnimals().Size(), before + 2);
  bool explosion = false, crater = false;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = world_->GetAnimals().SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      explosion |= DynCast<Explosion>(list[i]) != nullptr;
      if (DynCast<Crater>(list[i])) {
        crater = true;
        EXPECT_EQ(list[i]->GetObjectId().Value(), landscape_->GetLastObjectId());
      }
    }
  }
  EXPECT_TRUE(explosion);
  EXPECT_TRUE(crater);
}

// The world class's fixed sound sources become the world's simulated sound entities on the
// ground; a listed class that is missing or lacks its position is reported and skipped.
TEST_F(WorldHitLinkTest, TheWorldsSoundSourcesAreSimulatedWhereTheyStand) {
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class Island { sounds[] = {\"Surf\", \"Missing\", \"Bad\"};"
                                           " class Surf { simulation = \"sea\"; position[] = {100, 200}; };"
                                           " class Bad { simulation = \"wind\"; position[] = {5}; }; };"),
            0);
  world_->LinkLandscape(landscape_.get());
  landscape_->CreateSoundSources(*config.FindEntry("Island"));
  std::vector<const DynSoundSource*> sources;
  const auto collect = [&](const EntityList& list) {
    for (int i = 0; i < list.Size(); i++)
      if (const DynSoundSource* s = DynCast<DynSoundSource>(list[i])) sources.push_back(s);
  };
  collect(world_->GetVerySlowVehicles());
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) collect(world_->GetSlowVehicles().SubList(level));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(std::string(sources[0]->GetSimulationName().CStr()), "sea");
  EXPECT_EQ(sources[0]->Position().x, 100.0f);
  EXPECT_EQ(sources[0]->Position().y, landscape_->HighestRoadSurfaceY(100.0f, 200.0f));
  EXPECT_EQ(sources[0]->Position().z, 200.0f);
  EXPECT_TRUE(log_.AnyContains("sound source Missing not found"));
  EXPECT_TRUE(log_.AnyContains("sound source without its simulation or position"));
}

}  // namespace
