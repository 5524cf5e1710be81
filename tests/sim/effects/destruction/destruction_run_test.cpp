// A destruction as it runs: the driver's phase curve, the effects' timing after the explosion,
// hiding, the sea, finishing at once and the creation messages the other machines receive.

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

class SavedEntity : public SerializeClass {
public:
  explicit SavedEntity(Entity& e) : entity(e) {}
  LSError Serialize(ParamArchive& ar) override { return entity.Serialize(ar); }
  Entity& entity;
};

// The entity saved as a class "E" of a saved game's text, and that text.
std::string SavedText(Entity& entity) {
  SavedEntity saved(entity);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("E", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Loads the class "E" of the text into the entity (the first pass only: no links).
LSError LoadSaved(const std::string& text, Entity& entity) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "E"));
  ar.SetArVersion(1);
  return entity.Serialize(ar);
}

class CameraSees : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return visible; }
  bool visible = true;
};

// Terrain at a height of its own; the sea level stays 0.
class GroundAt : public DamageServices {
public:
  float SurfaceY(float, float, float*, float*) const override { return ground; }
  float LandGrid() const override { return 50.0f; }
  int LandRange() const override { return 64; }
  void DropOperCache(int x, int z) override { dropped.push_back({x, z}); }
  float ground = 0.0f;
  std::vector<std::pair<int, int>> dropped;
};

// Records the damage the effects do instead of reaching a landscape.
class BlastRecorder : public ShotWorld {
public:
  void ExplosionDamage(Object* owner, Entity*, Object* hitEntity, const HitInfo& info, Object*, int, float,
                       float) const override {
    blasts.push_back(info.indirectHit);
    hits.push_back(info.hit);
  }
  mutable std::vector<float> blasts;
  mutable std::vector<float> hits;
};

// A building whose type lists one destruction effect.
class DescribedHouse : public Object {
public:
  explicit DescribedHouse(const DestructionEffectRecord& record)
      : Object(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f), 3, ObjectId(), true) {
    records_.Add(record);
  }
  const AutoArray<DestructionEffectRecord>* GetDestructionEffectsDescription() const override { return &records_; }

private:
  AutoArray<DestructionEffectRecord> records_;
};

class DestructionRun : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterEffectsEntityKinds();
    previousEntity_ = SetEntityServices(&camera_);
    previousDamage_ = SetDamageServices(&ground_);
    previousWorld_ = SetShotWorld(&blasts_);
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), R"(
class CfgLights { class Glow { color[] = {1, 0.6, 0.2}; ambient[] = {0, 0, 0}; brightness = "intensity"; }; };
class CfgDestructPos { class Sink { timeBeforeHiding = 2; hideDuration = "4 * lifeTime"; }; };
class CfgDamageAround { class Around { radiusRatio = 2; indirectHit = 30; }; };
)"),
              0);
  }
  void TearDown() override {
    GDamageServices().ReleaseHeld();
    SetShotWorld(previousWorld_);
    SetDamageServices(previousDamage_);
    SetEntityServices(previousEntity_);
    MainConfig().Clear();
  }

  static Ref<Object> House(const Vector3& at) {
    Ref<LODShape> shape(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f));
    shape->SetBox(Vector3(-4, -5, -4), Vector3(4, 5, 4));
    shape->SetBoundingSphere(8.0f);
    Ref<Object> o(new Object(shape, 12, ObjectId::Static(4, 6, 1), true));
    o->SetDestructionKind(DestructBuilding);
    o->SetPosition(at);
    return o;
  }
  static DestructionEffectRecord Record(const char* simulation, const char* type, float lifeTime = 1.0f) {
    DestructionEffectRecord r;
    r.simulation = simulation;
    r.type = type;
    r.intensity = 1.0f;
    r.interval = 1.0f;
    r.lifeTime = lifeTime;
    return r;
  }
  // Effects of the records on the object, with a lifeTime multiplier of 1.
  static Ref<DestructionEffects> Effects(Object* object, std::initializer_list<DestructionEffectRecord> records) {
    AutoArray<DestructionEffectRecord> list;
    for (const DestructionEffectRecord& r : records) list.Add(r);
    return Ref<DestructionEffects>(new DestructionEffects(list, nullptr, object, 1, 0.03f, 1, 0.03f, 1, nullptr, true));
  }

  CameraSees camera_;
  GroundAt ground_;
  BlastRecorder blasts_;
  EntityServices* previousEntity_ = nullptr;
  DamageServices* previousDamage_ = nullptr;
  ShotWorld* previousWorld_ = nullptr;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(DestructionRun, TheDriverRaisesThePhaseSlowlyFirstAndNeverLowersIt) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<ObjectDestructed> driver(new ObjectDestructed(house, 1.5f));
  driver->Simulate(0.75f, 0);
  // anim 0.5: 0.8 × 0.25 + 0.2 × 0.5.
  EXPECT_NEAR(house->GetDestroyPhase(), 0.3f, 1.0f / 255.0f);
  EXPECT_FALSE(driver->IsDeleted());
  driver->Simulate(0.75f, 0);
  EXPECT_EQ(house->GetDestroyPhaseByte(), 255);
  EXPECT_TRUE(driver->IsDeleted());

  // An object already further destroyed keeps its phase.
  Ref<Object> sunk = House(Vector3(0, 5, 0));
  sunk->SetDestroyed(0.8f);
  const int before = sunk->GetDestroyPhaseByte();
  Ref<ObjectDestructed> late(new ObjectDestructed(sunk, 10.0f));
  late->Simulate(1.0f, 0);
  EXPECT_EQ(sunk->GetDestroyPhaseByte(), before);

  // Far from the camera the destruction completes on the first step.
  camera_.visible = false;
  Ref<Object> far = House(Vector3(0, 5, 0));
  Ref<ObjectDestructed> unseen(new ObjectDestructed(far, 10.0f));
  unseen->Simulate(0.01f, 0);
  EXPECT_EQ(far->GetDestroyPhaseByte(), 255);
  EXPECT_TRUE(unseen->IsDeleted());

  // A driver whose object went removes itself.
  Ref<ObjectDestructed> orphan(new ObjectDestructed(House(Vector3()), 1.0f));
  orphan->Simulate(0.1f, 0);
  EXPECT_TRUE(orphan->IsDeleted());
}

TEST_F(DestructionRun, ALightShowsOnlyFromTheExplosionForItsLifeTime) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> effects = Effects(house, {Record("light", "Glow", 5.0f)});
  ASSERT_EQ(effects->Lights().Size(), 1);
  // Not exploded: nothing runs down.
  for (int i = 0; i < 10; i++) effects->Simulate(1.0f, 0);
  EXPECT_FLOAT_EQ(effects->Lights()[0].timeToLive, 5.0f);
  EXPECT_FALSE(effects->IsDeleted());
  effects->ExplodeAt(now);
  EXPECT_TRUE(effects->IsExploded());
  // It shows at once where the object holds it (no memory point named: the model's centre).
  EXPECT_EQ(effects->Lights()[0].light->GetPosition(), house->Transform() * house->GetShape()->BoundingCenter());
  for (int i = 0; i < 4; i++) effects->Simulate(1.0f, 0);
  EXPECT_NE(effects->Lights()[0].light.GetRef(), nullptr);
  EXPECT_FALSE(effects->IsDeleted());
  effects->Simulate(1.0f, 0);
  EXPECT_EQ(effects->Lights()[0].light.GetRef(), nullptr);
  EXPECT_TRUE(effects->IsDeleted());
}

TEST_F(DestructionRun, HidingWaitsItsDelayThenSinksTheObjectOverItsDuration) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> effects = Effects(house, {Record("destroy", "Sink")});
  ASSERT_EQ(effects->DestructPositions().Size(), 1);
  EXPECT_FLOAT_EQ(effects->DestructPositions()[0].hideDuration, 4.0f);
  effects->ExplodeAt(now);
  std::vector<int> phases;
  for (int i = 0; i < 6; i++) {
    effects->Simulate(1.0f, 0);
    phases.push_back(house->GetDestroyPhaseByte());
  }
  EXPECT_EQ(phases[1], 0);  // 2 s: not yet
  EXPECT_NEAR(phases[2], 64, 1);  // 3 s: a quarter
  EXPECT_LT(phases[4], 255);
  EXPECT_EQ(phases[5], 255);  // 6 s: hidden
  EXPECT_TRUE(effects->IsDeleted());
}

TEST_F(DestructionRun, UnderTheSeaNothingShowsHidesOrDamages) {
  ground_.ground = -20.0f;
  Ref<Object> house = House(Vector3(0, -10, 0));
  Ref<DestructionEffects> effects =
      Effects(house, {Record("light", "Glow", 5.0f), Record("destroy", "Sink"), Record("damageAround", "Around")});
  effects->ExplodeAt(now);
  effects->Simulate(0.2f, 0);
  EXPECT_EQ(effects->Lights()[0].light.GetRef(), nullptr);
  EXPECT_EQ(house->GetDestroyPhaseByte(), 0);
  EXPECT_TRUE(blasts_.blasts.empty());
  for (int i = 0; i < 40 && !effects->IsDeleted(); i++) effects->Simulate(0.2f, 0);
  EXPECT_EQ(house->GetDestroyPhaseByte(), 0);
  EXPECT_TRUE(effects->IsDeleted());

  // Its ruins are made all the same, and the effects stay to hold them.
  VehicleTypes().Add(new EntityType(LandClassOfModel("data\\ruin.t3d").CStr()));
  Ref<Object> sunk = House(Vector3(0, -10, 0));
  Ref<DestructionEffects> ruined = Effects(sunk, {Record("ruin", "data\\ruin"), Record("destroy", "Sink")});
  ruined->ExplodeAt(now);
  for (int i = 0; i < 40; i++) ruined->Simulate(0.2f, 0);
  ASSERT_EQ(ruined->Ruins().Size(), 1);
  EXPECT_NE(ruined->Ruins()[0].ruin.GetLink(), nullptr);
  EXPECT_EQ(sunk->GetDestroyPhaseByte(), 0);
  EXPECT_FALSE(ruined->IsDeleted());
  GDamageServices().ReleaseHeld();
  VehicleTypes().Clear();

  // On land the damage around goes off once, at the object's radius times the ratio.
  ground_.ground = 0.0f;
  Ref<Object> dry = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> burning = Effects(dry, {Record("damageAround", "Around")});
  burning->ExplodeAt(now);
  burning->Simulate(0.2f, 0);
  burning->Simulate(0.2f, 0);
  ASSERT_EQ(blasts_.blasts.size(), 1u);
  EXPECT_FLOAT_EQ(blasts_.blasts[0], 30.0f);
}

TEST_F(DestructionRun, TheExplosionIsBroughtForwardOnlyByMoreThan30Seconds) {
  Ref<DestructionEffects> effects = Effects(House(Vector3(0, 5, 0)), {});
  effects->explosionTime = now + 100.0f;
  effects->ExplodeAt(now + 90.0f);
  EXPECT_EQ(effects->GetExplosionTime(), now + 100.0f);
  effects->ExplodeAt(now + 60.0f);
  EXPECT_EQ(effects->GetExplosionTime(), now + 60.0f);
  EXPECT_FALSE(effects->IsExploded());
}

// The fuel explosion of an armed wreck: its stored explosives times a factor of 0.5 .. 1 (min
// 0.5, max 0.75) are the hit, the ammunition's indirect hit scaled alike; only above a hit of 50
// does it damage (and, for a burning wreck, flare up and burn on).
TEST_F(DestructionRun, AFuelExplosionDamagesOnlyAboveAHitOf50) {
  Ref<AmmoType> fuel(new AmmoType("FuelExplosion"));
  fuel->hit = 1000.0f;
  fuel->indirectHit = 500.0f;
  fuel->indirectHitRange = 10.0f;
  VehicleTypes().Add(fuel.GetRef());
  struct Case {
    float explosives;
    bool blast;
  };
  for (const Case c : {Case{40.0f, false}, Case{400.0f, true}}) {
    blasts_.blasts.clear();
    blasts_.hits.clear();
    Ref<EntityAIType> type(new EntityAIType("Wreck"));
    type->_secondaryExplosion = c.explosives;
    Ref<EntityAIFull> wreck(new EntityAIFull(type));
    wreck->SetPosition(Vector3(0, 1, 0));
    Ref<DestructionEffects> effects = Effects(wreck, {});
    effects->ExplodeAt(now);
    ASSERT_EQ(blasts_.hits.size(), c.blast ? 1u : 0u) << c.explosives;
    Ref<SmokeSourceOnVehicle> smoke(new SmokeSourceOnVehicle(ParamEntryPtr(), 1.0f, 1.0f, nullptr, wreck, Vector3()));
    smoke->ExplodeAt(now);
    EXPECT_EQ(smoke->Fire().IsActive(), c.blast) << c.explosives;
    if (!c.blast) continue;
    EXPECT_GE(blasts_.hits[0], 200.0f);
    EXPECT_LE(blasts_.hits[0], 400.0f);
    EXPECT_FLOAT_EQ(blasts_.blasts[0], 500.0f * blasts_.hits[0] / 1000.0f);
    // The wreck burns on for 32 to 48 s.
    EXPECT_GE(smoke->timeToLive, 32.0f);
    EXPECT_LE(smoke->timeToLive, 48.0f);
  }
  VehicleTypes().Clear();
}

// A saved game keeps the explosion's schedule, the particle sources, sounds and hiding of the
// effects, and the burning wreck's fire and smoke; lights are not saved.
TEST_F(DestructionRun, ASavedGameKeepsTheEffectsAndTheBurningWreck) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> effects = Effects(house, {Record("destroy", "Sink"), Record("light", "Glow", 5.0f)});
  effects->maxExplosionFactor = 0.9f;
  effects->explosionTime = now + 12.0f;
  effects->ExplodeAt(now + 15.0f);
  const std::string text = SavedText(*effects);
  for (const char* key : {"maxExplosionFactor=0.8999", "class destructPos", "delay=2", "duration=4", "explosionTime"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }
  Ref<DestructionEffects> loaded(new DestructionEffects(VehicleTypes().New("#destructioneffects")));
  ASSERT_EQ(LoadSaved(text, *loaded), LSOK) << text;
  EXPECT_FLOAT_EQ(loaded->maxExplosionFactor, 0.9f);
  EXPECT_EQ(loaded->GetExplosionTime(), now + 12.0f);
  EXPECT_FALSE(loaded->IsExploded());
  ASSERT_EQ(loaded->DestructPositions().Size(), 1);
  EXPECT_FLOAT_EQ(loaded->DestructPositions()[0].timeLeft, 4.0f);
  EXPECT_EQ(loaded->Lights().Size(), 0);

  Ref<SmokeSourceVehicle> wreck(new SmokeSourceVehicle(VehicleTypes().New("#smokesource")));
  wreck->timeToLive = 33.0f;
  wreck->exploded = true;
  const std::string wreckText = SavedText(*wreck);
  for (const char* key : {"_fire", "_darkFire", "_exploded=1", "timeToLive=33", "_lightTime"}) {
    EXPECT_NE(wreckText.find(key), std::string::npos) << key << "\n" << wreckText;
  }
  Ref<SmokeSourceVehicle> back(new SmokeSourceVehicle(VehicleTypes().New("#smokesource")));
  ASSERT_EQ(LoadSaved(wreckText, *back), LSOK) << wreckText;
  EXPECT_TRUE(back->IsExploded());
  EXPECT_FLOAT_EQ(back->timeToLive, 33.0f);
}

TEST_F(DestructionRun, FinishingNowLeavesTheFinalState) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> effects =
      Effects(house, {Record("light", "Glow", 5.0f), Record("destroy", "Sink"), Record("damageAround", "Around")});
  effects->FinishNow();
  EXPECT_TRUE(effects->IsExploded());
  EXPECT_EQ(effects->Lights()[0].light.GetRef(), nullptr);
  EXPECT_EQ(effects->DestructPositions()[0].timeLeft, 0.0f);
  EXPECT_EQ(house->GetDestroyPhaseByte(), 255);
  EXPECT_EQ(effects->DamageAround().Size(), 0);
  EXPECT_TRUE(effects->IsDeleted());
  EXPECT_TRUE(blasts_.blasts.empty());

  // Under the sea the object is not hidden.
  ground_.ground = -20.0f;
  Ref<Object> sunk = House(Vector3(0, -10, 0));
  Effects(sunk, {Record("destroy", "Sink")})->FinishNow();
  EXPECT_EQ(sunk->GetDestroyPhaseByte(), 0);
}

// The object's own place is cleared from the path cache once, 75 m around it, and never beyond
// the landscape's grid, wherever the object lies.
TEST_F(DestructionRun, ThePathCacheIsClearedOnceInsideTheGrid) {
  struct Case {
    float x, z;
    size_t cells;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case c : {Case{1000, 1000, 16}, Case{10, 10, 4}, Case{1e30f, -1e30f, 0}, Case{nan, 10, 0},
                       Case{3190, 3190, 4}}) {
    ground_.dropped.clear();
    Ref<Object> house = House(Vector3(c.x, 5, c.z));
    Ref<DestructionEffects> effects = Effects(house, {Record("destroy", "Sink")});
    effects->ExplodeAt(now);
    effects->Simulate(0.2f, 0);
    effects->Simulate(0.2f, 0);
    EXPECT_EQ(ground_.dropped.size(), c.cells) << c.x << " " << c.z;
    for (const auto& [x, z] : ground_.dropped) {
      EXPECT_TRUE(x >= 0 && x < 64 && z >= 0 && z < 64) << x << " " << z;
    }
  }
}

// A ruin type whose model is centred elsewhere than the house's: its entity is made with it.
class RuinType : public EntityType {
public:
  RuinType() : EntityType("Land_test_ruin"), shape_(new LODShape("data\\test_ruin.p3d", 50000.0f, "building", 4.0f)) {
    shape_->SetCenters(Vector3(1.0f, -3.0f, 0.5f), Vector3(), Vector3(), Vector3());
  }
  Object* CreateEntity(int) override { return new Entity(this, shape_.GetRef()); }

private:
  Ref<LODShape> shape_;
};

// The ruin stands so that both models' modelling origins coincide, turned as the house is.
TEST_F(DestructionRun, ARuinTakesTheHousesPlaceOriginOnOrigin) {
  Ref<RuinType> ruinType(new RuinType);
  VehicleTypes().Add(ruinType.GetRef());
  Ref<Object> house = House(Vector3(100, 5, 200));
  house->GetShape()->SetCenters(Vector3(0.0f, 2.0f, -1.0f), Vector3(), Vector3(), Vector3());
  Matrix3 turned;
  turned.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  house->SetTransform(Matrix4P(turned, house->Position()));
  Ref<DestructionEffects> effects = Effects(house, {Record("ruin", "data\\test_ruin")});
  effects->CreateRuinsNow();
  ASSERT_EQ(effects->Ruins().Size(), 1);
  Entity* ruin = effects->Ruins()[0].ruin.GetLink();
  ASSERT_NE(ruin, nullptr);
  EXPECT_EQ(ruin->GetEntityType(), ruinType.GetRef());
  EXPECT_EQ(ruin->GetDestructionKind(), DestructNo);
  const Vector3 ruinOrigin = ruin->Transform() * -ruin->GetShape()->BoundingCenter();
  const Vector3 houseOrigin = house->Transform() * -house->GetShape()->BoundingCenter();
  EXPECT_NEAR(ruinOrigin.x, houseOrigin.x, 1e-4f);
  EXPECT_NEAR(ruinOrigin.y, houseOrigin.y, 1e-4f);
  EXPECT_NEAR(ruinOrigin.z, houseOrigin.z, 1e-4f);
  EXPECT_NEAR(ruin->Transform().Direction().x, 1.0f, 1e-5f);
  ruin->SetDelete();
  VehicleTypes().Clear();
}

TEST_F(DestructionRun, ARuinWithoutATypeIsReportedAndGivenUp) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<DestructionEffects> effects = Effects(house, {Record("ruin", "data\\no_such_ruin")});
  ASSERT_EQ(effects->Ruins().Size(), 1);
  EXPECT_STREQ(effects->Ruins()[0].name.CStr(), "data\\no_such_ruin.t3d");
  effects->CreateRuinsNow();
  EXPECT_TRUE(log_.AnyContains("Failed ruin creation: no type for data\\no_such_ruin.t3d"));
  EXPECT_EQ(effects->Ruins().Size(), 0);
}

TEST_F(DestructionRun, TheCreationMessagesCarryWhatTheOtherMachinesNeed) {
  Ref<Object> house = House(Vector3(0, 5, 0));
  Ref<ObjectDestructed> driver(new ObjectDestructed(house, 1.5f));
  EXPECT_EQ(driver->GetNetworkMessageType(NMCCreate), NMTCreateObjectDestructed);
  EXPECT_EQ(driver->GetNetworkMessageType(NMCUpdatePosition), -1);
  NetworkMessageCreateObjectDestructed sent;
  MessageTransferContext sending(&sent, NMCCreate, true);
  ASSERT_EQ(driver->TransferMsg(sending), TMOK);
  EXPECT_FLOAT_EQ(sent.timeToLive, 1.5f);
  Ref<ObjectDestructed> received = CreateObjectDestructedFromMessage(sent, house);
  ASSERT_NE(received.GetRef(), nullptr);
  EXPECT_EQ(received->GetObject(), house.GetRef());
  EXPECT_FLOAT_EQ(received->GetDuration(), 1.5f);
  // A lifetime that is no number completes at once.
  sent.timeToLive = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(CreateObjectDestructedFromMessage(sent, house)->GetDuration(), 0.0f);

  Ref<DestructionEffects> effects(new DestructionEffects(AutoArray<DestructionEffectRecord>(), nullptr, house, 2, 0.06f,
                                                         3, 0.09f, 7, nullptr, true));
  EXPECT_EQ(effects->GetNetworkMessageType(NMCCreate), NMTCreateDestructionEffects);
  NetworkMessageCreateDestructionEffects message;
  MessageTransferContext out(&message, NMCCreate, true);
  ASSERT_EQ(effects->TransferMsg(out), TMOK);
  EXPECT_FLOAT_EQ(message.fireIntensity, 3.0f);
  EXPECT_FLOAT_EQ(message.lifeTime, 7.0f);
  // An object without records: the effects are made and end on their first step.
  Ref<DestructionEffects> copy = CreateDestructionEffectsFromMessage(message, house, nullptr);
  ASSERT_NE(copy.GetRef(), nullptr);
  EXPECT_EQ(copy->GetObject(), nullptr);
  // One whose type describes its effects: they show at once on the receiving machine, linked to
  // the object, and leave the damage to the machine that made them.
  Ref<Object> described(new DescribedHouse(Record("light", "Glow", 5.0f)));
  message.type = "#destructioneffects";
  Ref<DestructionEffects> shown = CreateDestructionEffectsFromMessage(message, described, nullptr);
  ASSERT_NE(shown.GetRef(), nullptr);
  EXPECT_EQ(shown->GetObject(), described.GetRef());
  EXPECT_EQ(described->GetDestructionEffects(), shown.GetRef());
  EXPECT_TRUE(shown->IsExploded());
  EXPECT_FALSE(shown->DoesDamage());
  ASSERT_EQ(shown->Lights().Size(), 1);
  EXPECT_FLOAT_EQ(shown->Lights()[0].timeToLive, 5.0f * 7.0f);
}

}  // namespace
