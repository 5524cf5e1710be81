// The world's shipped hit link: a shell that hits the ground or an object, and a bullet that hits
// a vehicle, leave the explosion, the craters, the hit sound and the alert of the units within
// earshot, as recorded by stand-ins of the world's effect services and its sound scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "app/input/difficulty_settings.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "model/materials/tex_material.hpp"
#include "model/skeleton.hpp"
#include "render/scene.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "tests/terrain/landscape_fixture.hpp"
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
  std::vector<EntityAI*> heardFrom;
  std::vector<float> sideAccuracies, delays;
  std::vector<std::pair<AIGroup*, AIBrain*>> reactions;
  std::vector<int> reactionKinds, reactionHearers;

  void CreateExplosion(const RStringCT& e, EntityAI*, float intensity, const Vector3& p) override {
    explosions.push_back({e.CStr(), intensity, p});
  }
  void CreateCrater(const CraterRequest& c) override { craters.push_back(c); }
  void SpawnDebris(const Vector3&, const Vector3&, float, float, bool) override { debris++; }
  void AddRecentHit(const Vector3&, const HitAmmo*) override { recentHits++; }
  void HearShot(AIBrain* unit, int, EntityAI* source, const Vector3*) override {
    heard.push_back(unit);
    heardFrom.push_back(source);
  }
  void AddShooterTarget(AIBrain* unit, EntityAI*, float, float side, float delay, const Vector3*) override {
    targeted.push_back(unit);
    sideAccuracies.push_back(side);
    delays.push_back(delay);
  }
  void GroupReacts(AIGroup* group, int kind, AIBrain* closest, const AutoArray<AIBrain*>& hearers,
                   EntityAI*) override {
    reactions.emplace_back(group, closest);
    reactionKinds.push_back(kind);
    reactionHearers.push_back(hearers.Size());
  }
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
    // The listener at the origin, facing +z (a world's frames in earlier tests leave it at
    // their camera); put back afterwards.
    AbstractSoundSystem& system = *GetSoundSystem();
    savedListener_ = {system.ListenerPosition(), system.ListenerVelocity(), system.ListenerDirection(),
                      system.ListenerUp()};
    system.SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    MarkShots();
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
    GetSoundSystem()->SetListener(savedListener_[0], savedListener_[1], savedListener_[2], savedListener_[3]);
    WorldTest::TearDown();
  }
  void Hit(Object* on, const Vector3& at) {
    HitInfo info(&ammo_, at, Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0));
    landscape_->HitEffects(shooter_.GetRef(), on, info, -1, false, 1.0f, 1.0f);
  }
  // The scene keeps only its latest one-shots (earlier tests may have filled its record): the
  // new ones are those after the latest at the mark.
  void MarkShots() {
    const auto& all = GetSoundScene().OneShots();
    lastShot_ = all.empty() ? Ref<AbstractWave>() : all.back();
  }
  std::vector<Ref<AbstractWave>> NewShots() const {
    const auto& all = GetSoundScene().OneShots();
    auto first = all.begin();
    if (lastShot_.NotNull()) {
      first = std::find_if(all.begin(), all.end(), [&](const Ref<AbstractWave>& w) { return w.GetRef() == lastShot_.GetRef(); });
      first = first == all.end() ? all.begin() : first + 1;
    }
    return std::vector<Ref<AbstractWave>>(first, all.end());
  }

  RecordedEffects effects_;
  WorldEffectServices* previous_ = nullptr;
  std::array<Vector3, 4> savedListener_;
  // Held, so that its address stays its own.
  Ref<AbstractWave> lastShot_;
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
  // Heard 70.7 m from the listener: it starts that many metres late at 330 m/s.
  const float listener = (GetSoundSystem()->ListenerPosition() - Vector3(50.0f, 0.2f, 50.0f)).Size();
  ASSERT_GE(listener, 33.0f);
  EXPECT_FLOAT_EQ(shots[0]->StartDelay(), listener / 330.0f);
  // The hostile side's unit hears the shot and its group reacts; the friendly side's unit only
  // learns of the shooter, loud ("visibleFire" above 1) as both do.
  EXPECT_EQ(effects_.heard, std::vector<AIBrain*>{units_[1].GetRef()});
  EXPECT_EQ(effects_.targeted.size(), 2u);
  EXPECT_EQ(effects_.sideAccuracies, (std::vector<float>{1.5f, 1.5f}));
  ASSERT_EQ(effects_.reactions.size(), 1u);
  EXPECT_EQ(effects_.reactions[0].first, groups_[1].GetRef());
  EXPECT_EQ(effects_.reactions[0].second, units_[1].GetRef());
  EXPECT_EQ(effects_.reactionKinds, std::vector<int>{4});
  EXPECT_EQ(effects_.reactionHearers, std::vector<int>{1});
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

// With the default services a bullet that strikes beside a unit teaches its group the shooter,
// placed at the hit with a position error of 200 m: a quiet shot only that someone is there
// (side unknown, side accuracy 0.1), a loud one after it his true side at 1.5. A unit out of
// the hit's reach learns nothing.
TEST_F(WorldHitLinkTest, TheDefaultServicesTeachAUnitNearABulletTheShooterAndALoudShotHisSide) {
  SetWorldEffectServices(nullptr);
  shooter_->SetTrueSide(0);
  ammo_ = HitAmmo();
  ammo_.hit = 8.0f;  // an alert radius of 4 m
  for (const float visibleFire : {1.0f, 16.0f}) {
    SCOPED_TRACE(visibleFire);
    ammo_.visibleFire = visibleFire;
    const Vector3 at = hearers_[1]->Position() + Vector3(3.0f, 0.0f, 0.0f);
    Hit(nullptr, at);
    const TargetNormal* known = groups_[1]->GetTargets().Find(shooter_.GetRef());
    ASSERT_NE(known, nullptr);
    EXPECT_TRUE(known->isKnown);
    EXPECT_EQ(known->side, visibleFire > 1.0f ? 0 : 4);
    EXPECT_EQ(known->sideChecked, visibleFire > 1.0f);
    EXPECT_FLOAT_EQ(known->sideAccuracy, visibleFire > 1.0f ? 1.5f : 0.1f);
    EXPECT_FLOAT_EQ(known->posAccuracy, 200.0f);
    EXPECT_EQ(known->position.x, at.x);
    // The hearer 10 m away is out of reach.
    EXPECT_EQ(groups_[2]->GetTargets().Find(shooter_.GetRef()), nullptr);
  }
}

// The effect entities carry what the hit chose: the explosion its class, shooter and intensity,
// the crater its class, scale, lifetime, size and fade.
TEST_F(WorldHitLinkTest, TheEffectEntitiesCarryTheirEffectParameters) {
  SetWorldEffectServices(nullptr);
  Hit(nullptr, Vector3(50.0f, 0.2f, 50.0f));
  const Explosion* explosion = nullptr;
  const Crater* crater = nullptr;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = world_->GetAnimals().SubList(level);
    for (int i = 0; i < list.Size(); i++) {
      if (!explosion) explosion = DynCast<Explosion>(list[i]);
      if (!crater) crater = DynCast<Crater>(list[i]);
    }
  }
  ASSERT_NE(explosion, nullptr);
  ASSERT_NE(crater, nullptr);
  EXPECT_EQ(std::string(explosion->GetEffects().CStr()), "ShellExplosion");
  EXPECT_EQ(explosion->GetShooter(), shooter_.GetRef());
  EXPECT_EQ(explosion->GetIntensity(), 1.0f);
  const CraterEffect& effect = crater->GetEffect();
  EXPECT_EQ(std::string(effect.effects.CStr()), "ShellCrater");
  // k = max(5 x 50, 5) x 0.005 x (1 - 0.2 / 10) = 1.225: size (0.8 .. 1.1) x k, halved.
  EXPECT_GE(effect.size, 0.8f * 1.225f * 0.5f - 1e-4f);
  EXPECT_LE(effect.size, 1.1f * 1.225f * 0.5f + 1e-4f);
  EXPECT_FLOAT_EQ(effect.lifetime, std::min(effect.size * 2.0f * 300.0f, 120.0f));
  EXPECT_FLOAT_EQ(effect.effectScale, std::min(effect.size * 2.0f, 1.0f));
  EXPECT_GT(effect.fade, 0.0f);
}

// A bullet on a steel plate: the surface of the plate's component picks the effects and the
// hit sound, the plate gets a hit mark where it was hit, and a soldier bleeds by the player's
// blood level.
TEST_F(WorldHitLinkTest, TheHitComponentsSurfaceChoosesEffectsSoundAndMarks) {
  // Put back whatever the test changes, also when an assertion ends it early.
  struct Restore {
    Engine* engine = TheEngine;
    int blood = GDifficultySettings.blood;
    ~Restore() {
      TheEngine = engine;
      GDifficultySettings.blood = blood;
      GSurfaceInfoTable().Load(nullptr);
      MainConfig().Clear();
    }
  } restore;
  ASSERT_EQ(config_test::ParseText(MainConfig(), R"cfg(
class CfgSurfaces {
  class Steel { files = "steel*"; rough = 0; dust = 0; soundEnviron = ""; impact = "hitMetal"; isWater = 0; };
};
)cfg"),
            0);
  GSurfaceInfoTable().Load(MainConfig().FindEntry("CfgSurfaces").GetPointer());
  Ref<SurfaceInfo> steel = GSurfaceInfoTable().FindSurfaceForTexture("steel_plate");
  ASSERT_TRUE(steel.NotNull());
  Ref<TexMaterial> material = new TexMaterial("steel_plate.kvmat");
  material->Load();  // no file: defaults
  material->SetSurfaceInfo(steel);
  Ref<Shape> geometry = landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}});
  geometry->Sections()[0].material = material;
  Ref<LODShape> model = landscape_test::ModelOf("plate.t3d", {{geometry, Resolution::kGeometry}});
  Ref<Object> plate = landscape_test::StaticAt(model, Vector3(60.0f, 0.0f, 60.0f));

  EngineRecording marks;  // draws up to 4 hit marks per object
  TheEngine = &marks;
  ammo_.explosive = 0.0f;
  ammo_.hit = 10.0f;
  ammo_.hitEffects.emplace_back(steel->GetName(), "SteelSparks");
  HitSoundEntry ping;
  ping.name = "metal_ping";
  ping.distance = 2000.0f;
  ammo_.hitSounds[14].push_back(ping);
  const auto hitPlate = [&](int component) {
    effects_ = RecordedEffects();
    HitInfo info(&ammo_, Vector3(60.0f, 1.0f, 61.0f), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
    landscape_->HitEffects(shooter_.GetRef(), plate.GetRef(), info, component, false, 1.0f, 1.0f);
  };
  // An engine that draws no marks: none kept, no damage record made.
  EngineDummy noMarks;
  TheEngine = &noMarks;
  ASSERT_EQ(noMarks.MaxHitMarksPerObject(), 0);
  hitPlate(0);
  EXPECT_EQ(plate->GetDamageRecord(), nullptr);
  TheEngine = &marks;
  MarkShots();
  hitPlate(0);
  ASSERT_EQ(effects_.craters.size(), 1u);
  EXPECT_EQ(std::string(effects_.craters[0].effects.CStr()), "SteelSparks");
  auto shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(std::string(shots[0]->Name().CStr()), "metal_ping");
  const DamageRecord* damage = plate->GetDamageRecord();
  ASSERT_NE(damage, nullptr);
  ASSERT_EQ(damage->HitMarkCount(), 1);
  const float radius = effects_.craters[0].size * 3.5f;
  EXPECT_FLOAT_EQ(damage->recentHits[0], 0.0f);
  EXPECT_FLOAT_EQ(damage->recentHits[1], 1.0f);
  EXPECT_FLOAT_EQ(damage->recentHits[2], 1.0f);
  EXPECT_FLOAT_EQ(damage->recentHits[3], 1.0f / (radius * radius));
  // Without a component: the "vehicle" entry, the default sounds, no mark; the engine's limit
  // keeps the newest four marks.
  MarkShots();
  hitPlate(-1);
  EXPECT_EQ(std::string(effects_.craters[0].effects.CStr()), "ShellOnMetal");
  shots = NewShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(std::string(shots[0]->Name().CStr()), "shell_hit");
  EXPECT_EQ(damage->HitMarkCount(), 1);
  for (int i = 0; i < 5; i++) hitPlate(0);
  EXPECT_EQ(damage->HitMarkCount(), 4);

  // The blood level of the player's profile decides whether a soldier bleeds.
  Ref<Person> soldier = new Man(nullptr);
  soldier->SetPosition(Vector3(60.0f, 0.0f, 60.0f));
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    GDifficultySettings.blood = level;
    effects_ = RecordedEffects();
    HitInfo info(&ammo_, Vector3(60.0f, 1.0f, 60.0f), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
    landscape_->HitEffects(shooter_.GetRef(), soldier.GetRef(), info, -1, false, 1.0f, 1.0f);
    ASSERT_EQ(effects_.craters.size(), 1u);
    EXPECT_EQ(std::string(effects_.craters[0].effects.CStr()), level ? "ImpactEffectsBlood" : "ShellOnMetal");
  }
}

// A plate on a hinge: the component's first vertex is skinned to bone 0, which the object's
// pose lifts by half a metre; the hit mark follows the bone, the crater stays at the hit.
class HingedPlate : public Object {
public:
  explicit HingedPlate(LODShape* shape) : Object(shape, 1, ObjectId(-2), true) {}
  bool GetBoneMatrices(const ObjectVisualState&, int, Matrix4P* out, int max, int& count) const override {
    count = 1;
    out[0] = Matrix4P(M3Identity, Vector3(0.0f, 0.5f, 0.0f));
    return true;
  }
};

TEST_F(WorldHitLinkTest, TheHitMarkMovesWithTheBoneOfTheHitComponent) {
  struct Restore {
    Engine* engine = TheEngine;
    ~Restore() { TheEngine = engine; }
  } restore;
  EngineRecording marks;
  TheEngine = &marks;
  Ref<Shape> geometry = landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}});
  Ref<LODShape> model = landscape_test::ModelOf("hinged.t3d", {{geometry, Resolution::kGeometry}});
  Ref<HingedPlate> plate = new HingedPlate(model.GetRef());
  plate->SetTransform(Matrix4P(M3Identity, Vector3(60.0f, 0.0f, 60.0f)));
  ammo_.explosive = 0.0f;
  ammo_.hit = 10.0f;
  const auto markHeight = [&]() {
    plate->ResetStatus();
    HitInfo info(&ammo_, Vector3(60.0f, 1.0f, 61.0f), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0));
    landscape_->HitEffects(shooter_.GetRef(), plate.GetRef(), info, 0, false, 1.0f, 1.0f);
    const DamageRecord* damage = plate->GetDamageRecord();
    return damage && damage->HitMarkCount() > 0 ? damage->recentHits[1] : -1.0f;
  };
  // Without a skeleton the pose is not asked: the mark is where the hit was.
  EXPECT_FLOAT_EQ(markHeight(), 1.0f);
  Ref<Skeleton> skeleton = new Skeleton("hinge");
  model->SetSkeleton(skeleton.GetRef());
  AutoArray<VertexBoneWeights>& weights = geometry->Data().boneWeights;
  weights.Resize(geometry->NVertices());
  // A vertex without a bone stays put too.
  EXPECT_FLOAT_EQ(markHeight(), 1.0f);
  for (int i = 0; i < geometry->NVertices(); i++) {
    weights[i].count = 1;
    weights[i].entries[0] = VertexBoneWeights::MakeEntry(0, 255);
  }
  EXPECT_FLOAT_EQ(markHeight(), 1.5f);
  EXPECT_NEAR(effects_.craters.back().modelPosition.y, 1.0f, 1e-5f);
  model->SetSkeleton(nullptr);
}

// A shell's crater on the ground is placed by the centre of the scene's crater shell, turned
// and scaled with the crater: its height above the ground is the crater's size times the
// centre's height.
TEST_F(WorldHitLinkTest, TheGroundCraterStandsOnTheCraterShellsCentre) {
  struct Restore {
    ~Restore() { MainConfig().Clear(); }
  } restore;
  const std::string shell = std::string(VIEWER_EDITABLE_DIR) + "/soldier_hitpoints.t3d";
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgCoreData { craterShell = \"" + shell + "\"; };"), 0);
  world_->GetScene().Init(&engine_, landscape_.get(), "", "");
  const LODShapeWithShadow* crater = TheScene->GetCoreShape(CoreShape::craterShell);
  ASSERT_NE(crater, nullptr);
  const Vector3 centre = crater->BoundingCenter();
  ASSERT_GT(std::fabs(centre.y), 0.1f);
  Hit(nullptr, Vector3(50.0f, 0.2f, 50.0f));
  ASSERT_EQ(effects_.craters.size(), 1u);
  const CraterRequest& c = effects_.craters[0];
  const Vector3 offset = c.transform.Position() - Vector3(50.0f, 0.0f, 50.0f);
  EXPECT_NEAR(offset.y, c.size * centre.y, 1e-4f);
  EXPECT_NEAR(std::hypot(offset.x, offset.z), c.size * std::hypot(centre.x, centre.z), 1e-4f);
}

// A hostile tank's driver and gunner hear where the shot came from; the commander hears it
// without a source. The delay before a unit knows the shooter is 3 s over its spotting skill,
// twice that for a unit busy with its own assigned target.
TEST_F(WorldHitLinkTest, TheCrewHearTheShooterAndSkillSetsTheDelay) {
  Ref<AIBrain> commander = new AIBrain(), driver = new AIBrain(), gunner = new AIBrain();
  groups_[1]->AddUnit(commander.GetRef());
  commander->SetAbility(5, 1.5f);
  Ref<Person> seats[3] = {new Person(), new Person(), new Person()};
  seats[0]->SetBrain(commander.GetRef());
  seats[1]->SetBrain(gunner.GetRef());
  seats[2]->SetBrain(driver.GetRef());
  Ref<Transport> tank = new Transport(static_cast<EntityType*>(nullptr));
  tank->SetKind(KindEntity);
  Ref<TurretType> cupola = new TurretType(false);
  cupola->commanding = 1.0f;  // the commander's seat
  tank->AddTurret(cupola.GetRef())->SetGunner(seats[0].GetRef());
  tank->AddTurret(new TurretType(true))->SetGunner(seats[1].GetRef());
  tank->SetDriver(seats[2].GetRef());
  ASSERT_EQ(tank->CommanderUnit(), commander.GetRef());
  tank->SetPosition(Vector3(55.0f, 0.0f, 50.0f));
  landscape_->RegisterEntity(tank.GetRef());
  TargetNormal busy(hearers_[1].GetRef());
  units_[2]->SetTargetAssigned(&busy);

  Hit(nullptr, Vector3(50.0f, 0.2f, 50.0f));
  landscape_->UnregisterEntity(tank.GetRef());
  units_[2]->SetTargetAssigned(nullptr);
  const auto heardFrom = [&](AIBrain* unit) -> std::vector<EntityAI*> {
    std::vector<EntityAI*> sources;
    for (size_t i = 0; i < effects_.heard.size(); i++)
      if (effects_.heard[i] == unit) sources.push_back(effects_.heardFrom[i]);
    return sources;
  };
  EXPECT_EQ(heardFrom(commander.GetRef()), std::vector<EntityAI*>{nullptr});
  EXPECT_EQ(heardFrom(driver.GetRef()), std::vector<EntityAI*>{shooter_.GetRef()});
  EXPECT_EQ(heardFrom(gunner.GetRef()), std::vector<EntityAI*>{shooter_.GetRef()});
  const auto delayOf = [&](AIBrain* unit) {
    for (size_t i = 0; i < effects_.targeted.size(); i++)
      if (effects_.targeted[i] == unit) return effects_.delays[i];
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(delayOf(units_[1].GetRef()), 3.0f);
  EXPECT_FLOAT_EQ(delayOf(commander.GetRef()), 2.0f);
  EXPECT_FLOAT_EQ(delayOf(units_[2].GetRef()), 6.0f);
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

// A blast's "HitPart" records: one per component of each named selection of the fire geometry
// whose centre lies within half the blast's range, pointing away from the blast; through the
// landscape's explosion damage the armed entity hit gets them as one event.
TEST_F(WorldHitLinkTest, ABlastRaisesHitPartForTheSelectionsItReaches) {
  using geometry_test::kBase;
  using geometry_test::kTop;
  Ref<LODShape> model = geometry_test::BoxModel("blast_tank.t3d", {kBase, kTop});
  Shape* level = model->GetLevelLocked(model->FindGeometryLevel());
  ASSERT_NE(level, nullptr);
  int16_t base[8], top[8];
  for (int16_t i = 0; i < 8; i++) {
    base[i] = i;
    top[i] = static_cast<int16_t>(8 + i);
  }
  level->AddNamedSel(NamedSelection("hull", IndexSelection(base, 8), IndexSelection()));
  level->AddNamedSel(NamedSelection("turret", IndexSelection(top, 8), IndexSelection()));
  Ref<EntityAI> tank = new EntityAI(nullptr, model.GetRef());
  tank->SetPosition(Vector3(100.0f, 0.0f, 100.0f));

  // The hull's centre is 3 m from the blast, the turret's 3.35 m.
  const Vector3 blast(100.0f, 1.0f, 103.0f);
  struct Case {
    float reach;
    std::vector<std::string> selections;
  };
  const Case cases[] = {
      {2.9f, {}},
      {3.2f, {"component01", "hull"}},
      {3.5f, {"component01", "component02", "hull", "turret"}},
  };
  for (const Case& c : cases) {
    AutoArray<HitPartRecord> hits;
    BlastHitPartRecords(*tank, nullptr, shooter_.GetRef(), blast, c.reach, hits);
    std::vector<std::string> names;
    for (int i = 0; i < hits.Size(); i++) {
      ASSERT_EQ(hits[i].selections.Size(), 1);
      names.emplace_back(hits[i].selections[0].CStr());
      EXPECT_FALSE(hits[i].directHit);
      EXPECT_EQ(hits[i].shooter, shooter_.GetRef());
      EXPECT_LT(hits[i].direction.z, -0.8f);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.selections) << c.reach;
  }
  AutoArray<HitPartRecord> hull;
  BlastHitPartRecords(*tank, nullptr, nullptr, blast, 3.2f, hull);
  ASSERT_EQ(hull.Size(), 2);
  EXPECT_NEAR(hull[0].radius, std::sqrt(6.0f), 1e-4f);
  EXPECT_EQ(hull[0].position, Vector3(100.0f, 1.0f, 100.0f));

  // Range 4 x 2 m: half of it reaches the hull only. The event is queued once a handler exists.
  struct Counting : EntityServices {
    Counting() : previous(SetEntityServices(this)) {}
    ~Counting() override { SetEntityServices(previous); }
    void AddPostponedEvent(IPostponedEvent* event) override {
      Ref<IPostponedEvent> hold(event);
      queued++;
    }
    EntityServices* previous;
    int queued = 0;
  } services;
  ammo_.indirectHitRange = 2.0f;
  landscape_->AddObject(tank.GetRef());
  const HitInfo info(&ammo_, blast, Vector3(), Vector3(0, 1, 0), Vector3());
  landscape_->ExplosionDamage(shooter_.GetRef(), nullptr, nullptr, info, nullptr, -1, 1.0f, 0.3f);
  EXPECT_EQ(services.queued, 0);
  tank->AddEventHandler(EEHitPart, RStringCT("parts = _this"));
  landscape_->ExplosionDamage(shooter_.GetRef(), nullptr, nullptr, info, nullptr, -1, 1.0f, 0.3f);
  EXPECT_EQ(services.queued, 1);
}

// A blast reaches the entities filed in the cells around it (vehicles, soldiers) as it does the
// static objects: a registered armed entity within half its range gets its "HitPart" event.
TEST_F(WorldHitLinkTest, ABlastReachesTheEntitiesFiledInItsCells) {
  Ref<LODShape> model = geometry_test::BoxModel("blast_truck.t3d", {geometry_test::kBase});
  Shape* level = model->GetLevelLocked(model->FindGeometryLevel());
  ASSERT_NE(level, nullptr);
  int16_t base[8];
  for (int16_t i = 0; i < 8; i++) base[i] = i;
  level->AddNamedSel(NamedSelection("hull", IndexSelection(base, 8), IndexSelection()));
  struct Counting : EntityServices {
    Counting() : previous(SetEntityServices(this)) {}
    ~Counting() override { SetEntityServices(previous); }
    void AddPostponedEvent(IPostponedEvent* event) override {
      Ref<IPostponedEvent> hold(event);
      queued++;
    }
    EntityServices* previous;
    int queued = 0;
  } services;
  Ref<EntityAI> truck = new EntityAI(nullptr, model.GetRef());
  truck->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
  truck->AddEventHandler(EEHitPart, RStringCT("parts = _this"));
  landscape_->RegisterEntity(truck.GetRef());
  ammo_.indirectHitRange = 2.0f;
  const HitInfo info(&ammo_, Vector3(100.0f, 1.0f, 103.0f), Vector3(), Vector3(0, 1, 0), Vector3());
  landscape_->ExplosionDamage(shooter_.GetRef(), nullptr, nullptr, info, nullptr, -1, 1.0f, 0.3f);
  landscape_->UnregisterEntity(truck.GetRef());
  EXPECT_EQ(services.queued, 1);
}

// The landscape's simulated static entities join the world's lists by their simulation step.
TEST_F(WorldHitLinkTest, StaticEntitiesWithASimulationAreSimulatedByTheWorld) {
  world_->LinkLandscape(landscape_.get());
  Ref<EntityType> type = new EntityPlainType("Church");
  type->SetSimulationName("church");
  Ref<Entity> slow = new Entity(type, nullptr), fast = new Entity(type, nullptr);
  slow->SetSimulationStep(20.0f);
  fast->SetSimulationStep(1.0f);
  for (Entity* e : {slow.GetRef(), fast.GetRef()}) {
    e->SetKind(KindPrimary);
    e->SetPosition(Vector3(30.0f, 0.0f, 30.0f));
    landscape_->AddObject(e);
  }
  landscape_->RegisterStaticEntities();
  const EntityList& verySlow = world_->GetVerySlowVehicles();
  ASSERT_EQ(verySlow.Size(), 1);
  EXPECT_EQ(verySlow[0], slow.GetRef());
  int found = 0;
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) {
    const EntityList& list = world_->GetSlowVehicles().SubList(level);
    for (int i = 0; i < list.Size(); i++) found += list[i] == fast.GetRef();
  }
  EXPECT_EQ(found, 1);
  // They are the landscape's objects, saved with it even when damaged: the lists' save holds
  // neither.
  slow->SetObjectId(ObjectId::Static(0, 0, 1));
  fast->SetObjectId(ObjectId::Static(0, 0, 2));
  slow->SetTotalDamage(0.3f);
  fast->SetTotalDamage(0.3f);
  ParamArchiveSave save(World::kSaveVersion);
  ASSERT_EQ(world_->SerializeEntityLists(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_EQ(text.find("Church"), std::string::npos) << text;
}

}  // namespace
