// Object damage: the damage value and its record, repair, the damage entry points, the
// destroy-phase deformation of buildings, trees and tents, smoking under the sea, the start of
// destruction effects by kind, and the damage keys of the saved game.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/main/main_config.hpp"
#include "config/main/sound_pars.hpp"
#include "core/io/qo_stream.hpp"
#include "damage_test_support.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/postponed_event.hpp"
#include "entity/object.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using damage_test::AsEffect;
using damage_test::RecordingFactory;
using damage_test::RecordingServices;
using damage_test::What;

constexpr float kTolerance = 1e-4f;

// A landscape object whose model spans y -5..5 around its bounding centre (0, 5, 0): its origin
// is its ground point and it is 10 m high.
Ref<Object> LandscapeObject(const char* destruction, const Vector3& position, float mass = 20000.0f) {
  Ref<LODShape> shape(new LODShape("data\\thing.p3d", mass, destruction, 6.0f));
  shape->SetBox(Vector3(-2, -5, -2), Vector3(2, 5, 2));
  shape->SetCenters(Vector3(0, 5, 0), Vector3(0, 5, 0), Vector3(0, 1, 0), Vector3(0, 5, 0));
  shape->SetBoundingSphere(6.0f);
  Ref<Object> o(new Object(shape, 3, ObjectId::Static(1, 2, 3), true));
  o->SetPosition(position);
  return o;
}

Vector3 WorldOf(const Object& o, const Vector3& modelPoint) { return o.Transform().TransformPoint(modelPoint); }

void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, kTolerance);
  EXPECT_NEAR(a.y, b.y, kTolerance);
  EXPECT_NEAR(a.z, b.z, kTolerance);
}

TEST(ObjectDamage, TinyChangesAreIgnoredAndNoDamageDropsTheRecord) {
  Ref<Object> o = LandscapeObject("building", Vector3());
  EXPECT_FALSE(o->NeedsSaving());
  o->SetTotalDamage(0.5f);
  EXPECT_EQ(o->GetTotalDamage(), 0.5f);
  o->SetTotalDamage(0.5000005f);
  EXPECT_EQ(o->GetTotalDamage(), 0.5f);
  // Not limited to 1, but compared with the clamped value.
  o->SetTotalDamage(3.0f);
  EXPECT_EQ(o->GetTotalDamage(), 3.0f);
  EXPECT_EQ(o->GetTotalDamageClamped(), 1.0f);
  EXPECT_TRUE(o->IsDead());
  EXPECT_TRUE(o->NeedsSaving());
  o->SetTotalDamage(-1.0f);
  EXPECT_EQ(o->GetTotalDamage(), 0.0f);
  EXPECT_FALSE(o->NeedsSaving());
}

TEST(ObjectDamage, RepairBelowNineTenthsDropsTheEffectsAndTheDeformation) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("building", Vector3(0, 0, 0));
  Ref<Entity> smoke(new Entity(new EntityType("smoke")));
  o->SetTotalDamage(1.0f);
  o->SetDestructionEffects(smoke);
  o->SetDestroyed(1.0f);
  EXPECT_FALSE(o->CanSmoke());
  EXPECT_TRUE(o->IsDestroyed());
  o->Repair(0.3f);
  EXPECT_NEAR(o->GetTotalDamage(), 0.7f, 1e-6f);
  EXPECT_TRUE(smoke->IsDeleted());
  EXPECT_TRUE(o->CanSmoke());
  EXPECT_FALSE(o->IsDestroyed());
  EXPECT_EQ(o->GetDestroyPhaseByte(), 0);
  ExpectNear(o->Position(), Vector3(0, 0, 0));
  EXPECT_NEAR(o->Orientation().Up().y, 1.0f, kTolerance);
  // A negative amount adds damage; repairing an intact object changes nothing.
  o->Repair(-0.2f);
  EXPECT_NEAR(o->GetTotalDamage(), 0.9f, 1e-6f);
  o->Repair(1.0f);
  EXPECT_EQ(o->GetTotalDamage(), 0.0f);
}

TEST(ObjectDamage, ResetStatusReturnsToIntact) {
  Ref<Object> o = LandscapeObject("tree", Vector3(), 100.0f);
  o->SetTotalDamage(1.0f);
  o->SetDestroyed(0.5f);
  o->ResetStatus();
  EXPECT_EQ(o->GetTotalDamage(), 0.0f);
  EXPECT_TRUE(o->CanSmoke());
  EXPECT_FALSE(o->IsDestroyed());
  EXPECT_EQ(o->GetDestroyPhaseByte(), 0);
  EXPECT_FALSE(o->NeedsSaving());
}

TEST(ObjectDestroyPhase, SetDestroyedRoundsAndDropsThePathCacheAround) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("no", Vector3(125, 0, -10));
  o->SetDestroyed(0.5f);
  EXPECT_EQ(o->GetDestroyPhaseByte(), 128);
  EXPECT_TRUE(o->IsDestroyed());
  // The 3 × 3 squares around square (2, -1) of the 50 m grid.
  ASSERT_EQ(services.dropped.size(), 9u);
  EXPECT_EQ(services.dropped.front(), std::make_pair(1, -2));
  EXPECT_EQ(services.dropped.back(), std::make_pair(3, 0));
  o->SetDestroyed(2.0f);
  EXPECT_EQ(o->GetDestroyPhaseByte(), 255);
  EXPECT_EQ(services.dropped.size(), 9u);  // still destroyed: nothing to replan
  o->SetDestroyed(-1.0f);
  EXPECT_EQ(o->GetDestroyPhaseByte(), 0);
  EXPECT_FALSE(o->IsDestroyed());
  EXPECT_EQ(services.dropped.size(), 18u);
}

TEST(ObjectDestroyPhase, ABuildingKeepsFivePercentAndSinksByAQuarter) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("building", Vector3(100, 25, 50));
  const Vector3 ground = WorldOf(*o, Vector3(0, -5, 0));
  const Vector3 top = WorldOf(*o, Vector3(1, 5, 0));
  ASSERT_NEAR(ground.y, 20.0f, kTolerance);
  // In two steps, so that the old phase is undone on the way.
  o->SetDestroyPhase(128);
  o->SetDestroyPhase(255);
  EXPECT_TRUE(o->IsDeformedByDestruction());
  // Height 10: 0.5 m remain, and the ground point went 2.5 m down.
  ExpectNear(WorldOf(*o, Vector3(0, -5, 0)), Vector3(100, 17.5f, 50));
  ExpectNear(WorldOf(*o, Vector3(1, 5, 0)), Vector3(top.x, 18.0f, top.z));
  EXPECT_TRUE(o->IsObstacle());
  o->SetDestroyPhase(0);
  ExpectNear(WorldOf(*o, Vector3(1, 5, 0)), top);
}

TEST(ObjectDestroyPhase, ATreeFallsAboutItsFootEasingOut) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("tree", Vector3(10, 3, 10), 100.0f);
  const Vector3 foot = WorldOf(*o, Vector3(0, -5, 0));
  o->SetDestroyPhase(100);
  const float at100 = 1.5707963f * std::sin(100 * 0.006159986f);
  EXPECT_NEAR(o->Orientation().Up().y, std::cos(at100), kTolerance);
  EXPECT_NEAR(o->Orientation().Up().z, std::sin(at100), kTolerance);
  o->SetDestroyPhase(200);
  const float at200 = 1.5707963f * std::sin(200 * 0.006159986f);
  EXPECT_NEAR(o->Orientation().Up().z, std::sin(at200), kTolerance);
  o->SetDestroyPhase(255);
  ExpectNear(o->Orientation().Up(), Vector3(0, 0, 1));
  ExpectNear(WorldOf(*o, Vector3(0, -5, 0)), foot);
  o->SetDestroyed(1.0f);
  EXPECT_FALSE(o->IsObstacle());
}

TEST(ObjectDestroyPhase, ATentFlattensOntoItsGroundPointAlongTheSlope) {
  RecordingServices services;
  services.slopeX = 0.5f;
  Ref<Object> o = LandscapeObject("tent", Vector3(0, 5, 0), 50.0f);
  const Vector3 ground = WorldOf(*o, Vector3(0, -5, 0));
  o->SetDestroyPhase(255);
  ExpectNear(WorldOf(*o, Vector3(0, -5, 0)), ground);
  // The point 2 m aside stood 9 m above the slope's plane through the ground point; 10 % of that
  // remains.
  const Vector3 top = WorldOf(*o, Vector3(2, 5, 0));
  EXPECT_NEAR(top.y - (ground.y + 0.5f * 2.0f), 0.9f, kTolerance);
}

TEST(ObjectDestroyPhase, OtherKindsAreNotDeformed) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("engine", Vector3(1, 2, 3));
  o->SetDestroyPhase(255);
  EXPECT_EQ(o->GetDestroyPhaseByte(), 255);
  EXPECT_FALSE(o->IsDeformedByDestruction());
  ExpectNear(o->Position(), Vector3(1, 2, 3));
}

struct SeaCase {
  float y;
  float ground;
  bool smokes;
};

class SmokingUnderTheSea : public ::testing::TestWithParam<SeaCase> {};

TEST_P(SmokingUnderTheSea, NeedsAirAboveOrDryGround) {
  RecordingServices services;
  services.sea = 0.0f;
  services.surface = GetParam().ground;
  Ref<Object> o = LandscapeObject("building", Vector3(0, GetParam().y, 0));
  EXPECT_EQ(o->CanSmoke(), GetParam().smokes);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmokingUnderTheSea,
                         ::testing::Values(SeaCase{5, 4, true}, SeaCase{-3, -4, false}, SeaCase{-3, 1, true},
                                           SeaCase{2, -4, true}));

TEST(ObjectDamageEntry, CrashDamageBelowTheThresholdIsDropped) {
  // Inverse mass 1/1000 and the armour of a model that names none (200): an impulse of 180
  // makes 0.009, which is not applied.
  Ref<Object> o = LandscapeObject("building", Vector3(), 1000.0f);
  o->CrashHit(nullptr, 180.0f, Vector3());
  EXPECT_EQ(o->GetTotalDamage(), 0.0f);
  // 0.02 goes in as a blast of range 0.3 r at the centre.
  o->CrashHit(nullptr, 400.0f, Vector3());
  EXPECT_NEAR(o->GetTotalDamage(), 0.02f * 0.33f * (2.0f + std::pow(0.3f, 4.0f)), 1e-6f);
}

TEST(ObjectDamageEntry, AtAWorldPositionOnlyForObjectsThatTakeDamage) {
  RecordingServices services;
  Ref<Object> none = LandscapeObject("no", Vector3());
  none->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(), 0.5f, 1.0f);
  EXPECT_EQ(none->GetTotalDamage(), 0.0f);
  Ref<Object> building = LandscapeObject("building", Vector3());
  building->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(), -0.5f, 1.0f);
  EXPECT_EQ(building->GetTotalDamage(), 0.0f);
  // A blast at the centre reaching past the object's radius of 6 m: 0.99 of the hit, weighed by
  // the armour of a model that names none (200).
  building->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(), 100.0f, 10.0f);
  EXPECT_FLOAT_EQ(building->GetTotalDamage(), 0.495f);
  // A landscape object tells the other machines.
  EXPECT_EQ(services.calls, std::vector<std::string>{"apply 0.495000"});
  Ref<Object> temporary(new Object());
  temporary->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(), 0.5f, 1.0f);
  EXPECT_EQ(temporary->GetTotalDamage(), 0.0f);
}

// A landscape object that notes what its damage operation was handed.
class DamageProbe : public Object {
public:
  explicit DamageProbe(LODShape* shape) : Object(shape, 3, ObjectId::Static(1, 2, 3), true) {}
  void DoDamage(DamageAccumulator& out, const Vector3& modelPosition, float damage, float radius,
                const RStringCT& ammo, const Vector3& direction, bool byShot) override {
    at = modelPosition;
    amount = damage;
    this->radius = radius;
    Object::DoDamage(out, modelPosition, damage, radius, ammo, direction, byShot);
  }
  Vector3 at;
  float amount = 0.0f;
  float radius = 0.0f;
};

TEST(ObjectDamageEntry, AtAModelPointTheEnergyTimesTheFactorWithARadiusFromTheEnergy) {
  RecordingServices services;
  Ref<LODShape> shape(new LODShape("data\\thing.p3d", 20000.0f, "building", 6.0f));
  Ref<DamageProbe> probe(new DamageProbe(shape.GetRef()));
  Matrix4P placed = M4Identity;
  placed.SetRotationY(0.5f);
  placed.SetPosition(Vector3(100, 0, 50));
  probe->SetTransform(placed);
  probe->DamageAtModelPoint(nullptr, nullptr, Vector3(1, 2, 0), 0.0f, 1.0f);
  EXPECT_EQ(probe->amount, 0.0f);
  // Weighed once by the armour of a model that names none (200): 0.25 x 160 / 200.
  probe->DamageAtModelPoint(nullptr, nullptr, Vector3(1, 2, 0), 0.25f, 160.0f);
  // The point comes back to the model through the world.
  ExpectNear(probe->at, Vector3(1, 2, 0));
  const float amount = 0.2f;
  EXPECT_NEAR(probe->amount, amount, 1e-6f);
  EXPECT_NEAR(probe->radius, -0.27f * 0.5f, 1e-6f);
  // A direct hit reaching 0.135 m into an object of radius 6.
  EXPECT_NEAR(probe->GetTotalDamage(), amount * (0.135f / 6.0f) * (0.135f / 6.0f), 1e-7f);
  // Without a model nothing is damaged.
  Ref<DamageProbe> bare(new DamageProbe(nullptr));
  bare->SetDestructionKind(DestructBuilding);
  bare->DamageAtModelPoint(nullptr, nullptr, Vector3(), 1.0f, 1.0f);
  EXPECT_EQ(bare->GetTotalDamage(), 0.0f);
}

TEST(ObjectDamageEntry, ARemoteEntityOnlyAsksItsOwner) {
  RecordingServices services;
  Ref<Entity> e(new Entity(new EntityType("remote")));
  e->SetDestructionKind(DestructEngine);
  e->SetLocal(false);
  DamageAccumulator damage;
  damage.total = 0.25f;
  e->ApplyDamage(damage, nullptr, RStringCT());
  EXPECT_EQ(e->GetTotalDamage(), 0.0f);
  EXPECT_EQ(services.calls, std::vector<std::string>{"apply 0.250000"});
  // A local entity that is no landscape object tells nobody.
  services.calls.clear();
  e->SetLocal(true);
  e->ApplyDamage(damage, nullptr, RStringCT());
  EXPECT_EQ(e->GetTotalDamage(), 0.25f);
  EXPECT_TRUE(services.calls.empty());
}

TEST(ObjectDamageEntry, ALandscapeObjectThatDiesIsReportedDestroyed) {
  RecordingServices services;
  RecordingFactory factory;
  Ref<Object> o = LandscapeObject("tree", Vector3(), 100.0f);
  DamageAccumulator damage;
  damage.total = 1.5f;
  o->ApplyDamage(damage, nullptr, RStringCT());
  EXPECT_EQ(services.calls, (std::vector<std::string>{"apply 1.500000", "destructed"}));
  // A tree's destruction marker lasts 1.5 s; a landscape object announces nothing.
  ASSERT_EQ(services.added.Size(), 1);
  EXPECT_EQ(What(services.added[0]), "marker");
  EXPECT_EQ(AsEffect(services.added[0])->duration, 1.5f);
}

struct StartCase {
  const char* destruction;
  bool local;
  std::vector<std::string> added;
  float markerDuration;  // negative: no check
};

class DestructionStartByKind : public ::testing::TestWithParam<StartCase> {};

TEST_P(DestructionStartByKind, CreatesTheEffectsOfItsKind) {
  RecordingServices services;
  RecordingFactory factory;
  const StartCase c = GetParam();
  // A typed entity placed as a landscape object keeps its own locality.
  Ref<Entity> e(new Entity(new EntityType("thing")));
  e->SetDestructionKind(LandscapeObject(c.destruction, Vector3())->GetDestructionKind());
  e->SetLocal(c.local);
  e->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  std::vector<std::string> added;
  for (int i = 0; i < services.added.Size(); i++) added.push_back(What(services.added[i]));
  EXPECT_EQ(added, c.added);
  if (c.markerDuration >= 0.0f && !added.empty()) {
    EXPECT_EQ(AsEffect(services.added[services.added.Size() - 1])->duration, c.markerDuration);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DestructionStartByKind,
                         ::testing::Values(StartCase{"tree", true, {"marker"}, 1.5f},
                                           StartCase{"tent", true, {"marker"}, 0.75f},
                                           StartCase{"engine", true, {"smoke", "marker"}, 0.5f},
                                           StartCase{"wreck", false, {}, -1.0f},
                                           StartCase{"no", true, {}, -1.0f},
                                           StartCase{"building", true, {"marker"}, -1.0f}));

TEST(DestructionStart, ABuildingWithADescriptionMakesItsEffectsAndStartsThem) {
  RecordingServices services;
  RecordingFactory factory;
  const std::string text =
      "class Hut { class DestructionEffects { class Smoke { simulation=\"particles\"; type=\"s\"; "
      "position=\"\"; intensity=1; interval=1; lifeTime=1; }; }; };";
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  Ref<EntityType> type(new EntityType(file >> "Hut"));
  type->Load(file >> "Hut");
  Ref<Entity> e(new Entity(type));
  e->SetDestructionKind(DestructBuilding);
  e->SetPosition(Vector3(4, 0, 4));
  e->SetNetworkId(NetworkId{2, 5});
  e->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  ASSERT_EQ(services.added.Size(), 1);
  EXPECT_EQ(What(services.added[0]), "effects");
  EXPECT_EQ(AsEffect(services.added[0])->records, 1);
  EXPECT_TRUE(AsEffect(services.added[0])->started);
  EXPECT_EQ(e->GetDestructionEffects(), services.added[0].GetRef());
  EXPECT_FALSE(e->CanSmoke());
  EXPECT_EQ(services.calls, std::vector<std::string>{"create 1"});
  // Once an explosion of effects exists a second start adds nothing.
  e->StartDestructionEffects(nullptr, 1.0f, 0.05f, 0.1f);
  EXPECT_EQ(services.added.Size(), 1);
}

TEST(DestructionStart, SetDamageWithEffectsStartsOnDeathAndStopsOnRevival) {
  RecordingServices services;
  RecordingFactory factory;
  Ref<Entity> e(new Entity(new EntityType("car")));
  e->SetDestructionKind(DestructEngine);
  e->SetDamageWithEffects(1.0f);
  ASSERT_EQ(services.added.Size(), 2);
  Entity* smoke = e->GetDestructionEffects();
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(What(smoke), "smoke");
  e->SetDamageWithEffects(1.0f);
  EXPECT_EQ(services.added.Size(), 2);
  e->SetDamageWithEffects(0.5f);
  EXPECT_TRUE(smoke->IsDeleted());
  EXPECT_TRUE(e->CanSmoke());
  EXPECT_EQ(e->GetTotalDamage(), 0.5f);
}

TEST(DestructionStart, EngineSmokeIsPlacedAndLinkedBeforeTheWorldAndTheSessionSeeIt) {
  RecordingServices services;
  RecordingFactory factory;
  Ref<LODShape> shape(new LODShape("data\\truck.p3d", 8000.0f, "engine", 6.0f));
  shape->SetCenters(Vector3(), Vector3(), Vector3(0, 1, 2), Vector3());
  Ref<Entity> truck(new Entity(new EntityType("truck"), shape));
  truck->SetDestructionKind(DestructEngine);
  truck->SetNetworkId(NetworkId{2, 5});
  truck->SetPosition(Vector3(5, 0, 5));
  services.watched = truck;
  truck->SetDamageWithEffects(1.0f);
  ASSERT_EQ(services.added.Size(), 2);
  EXPECT_EQ(What(services.added[0]), "smoke");
  // At the centre of mass when the world took it, linked when the session heard of it.
  ExpectNear(services.addedAt[0], Vector3(5, 1, 7));
  EXPECT_EQ(services.calls, (std::vector<std::string>{"create 1", "linked", "create 1"}));
}

TEST(DestroySound, TreesAndTentsSoundAsTreesTheRestAsBuildings) {
  ParamFile& config = MainConfig();
  ASSERT_TRUE(config.FindEntry("CfgDestroy").IsNull());
  ASSERT_EQ(config_test::ParseText(config, "class CfgDestroy { class TreeHit { sound[] = {\"tree\", 1, 1}; };"
                                          " class BuildingHit { sound[] = {\"house\", 1, 1}; }; };"), 0);
  SoundPars pars;
  EXPECT_TRUE(LandscapeObject("tent", Vector3(), 10.0f)->DestroySound(pars));
  EXPECT_NE(std::string(pars.name.CStr()).find("tree"), std::string::npos);
  EXPECT_TRUE(LandscapeObject("wreck", Vector3())->DestroySound(pars));
  EXPECT_NE(std::string(pars.name.CStr()).find("house"), std::string::npos);
  config.Clear();
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(LandscapeObject("tree", Vector3(), 10.0f)->DestroySound(pars));
  EXPECT_TRUE(log.AnyContains("No entry"));
  EXPECT_TRUE(log.AnyContains("CfgDestroy"));
  EXPECT_TRUE(pars.name.IsEmpty());
}

// Saves the object's keys as configuration text.
std::string SaveObject(Object& o) {
  struct Saved : SerializeClass {
    explicit Saved(Object& o) : object(o) {}
    LSError Serialize(ParamArchive& ar) override { return object.Serialize(ar); }
    Object& object;
  } saved(o);
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Object", saved, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadObject(Object& o, const std::string& text, ParamArchive::Pass pass = ParamArchive::PassFirst) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Object"));
  ar.SetArVersion(1);
  ar.SetPass(pass);
  return o.Serialize(ar);
}

TEST(ObjectDamageArchive, RoundTripsTheStateOfALandscapeObject) {
  RecordingServices services;
  Ref<Object> o = LandscapeObject("building", Vector3(0, 0, 0));
  o->SetTotalDamage(0.75f);
  o->SetDestroyed(0.5f);
  const std::string text = SaveObject(*o);
  EXPECT_NE(text.find("dammage"), std::string::npos);
  EXPECT_NE(text.find("destroyPhase"), std::string::npos);
  Ref<Object> loaded = LandscapeObject("building", Vector3(0, 0, 0));
  ASSERT_EQ(LoadObject(*loaded, text), LSOK);
  EXPECT_EQ(loaded->GetTotalDamage(), 0.75f);
  EXPECT_EQ(loaded->GetDestroyPhaseByte(), 128);
  EXPECT_TRUE(loaded->IsDestroyed());
  // The loaded landscape object is deformed as the saved one was.
  ExpectNear(WorldOf(*loaded, Vector3(1, 5, 0)), WorldOf(*o, Vector3(1, 5, 0)));
}

TEST(ObjectDamageArchive, AnEntityKeepsItsPhaseWithoutDeformingAndIsRegisteredAfterItsLinks) {
  RecordingServices services;
  Ref<LODShape> shape(new LODShape("data\\car.p3d", 2000.0f, "building", 3.0f));
  shape->SetCenters(Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(0, 1, 0));
  Ref<Entity> car(new Entity(new EntityType("car"), shape));
  car->SetObjectId(ObjectId(41));
  car->SetNetworkId(NetworkId{2, 5});
  car->SetPosition(Vector3(3, 0, 4));
  car->SetTotalDamage(0.4f);
  car->SetDestroyed(0.5f);
  const std::string text = SaveObject(*car);
  // The keys in their order; the flags at their defaults are left out.
  const size_t oid = text.find("oid=41");
  const size_t isDestroyed = text.find("isDestroyed=1");
  const size_t destroyed = text.find("destroyed=");
  const size_t dammage = text.find("dammage=0.4");
  const size_t phase = text.find("destroyPhase=128");
  ASSERT_NE(phase, std::string::npos) << text;
  EXPECT_LT(oid, isDestroyed);
  EXPECT_LT(isDestroyed, destroyed);
  EXPECT_LT(destroyed, dammage);
  EXPECT_LT(dammage, phase);
  EXPECT_EQ(text.find("canSmoke"), std::string::npos);

  Ref<Entity> loaded(new Entity(new EntityType("car"), shape));
  loaded->SetNetworkId(NetworkId{2, 5});
  loaded->SetPosition(Vector3(3, 0, 4));
  const Matrix4P before = loaded->Transform();
  ASSERT_EQ(LoadObject(*loaded, text), LSOK);
  EXPECT_EQ(loaded->GetTotalDamage(), 0.4f);
  EXPECT_EQ(loaded->GetDestroyPhaseByte(), 128);
  EXPECT_TRUE(loaded->IsDestroyed());
  ExpectNear(loaded->Transform().Position(), before.Position());
  ExpectNear(loaded->Transform().Up(), before.Up());
  EXPECT_TRUE(services.calls.empty());
  // The second pass leaves the values alone and registers the object with the session.
  loaded->SetTotalDamage(0.1f);
  ASSERT_EQ(LoadObject(*loaded, text, ParamArchive::PassSecond), LSOK);
  EXPECT_EQ(loaded->GetTotalDamage(), 0.1f);
  EXPECT_EQ(services.calls, std::vector<std::string>{"loaded"});
}

TEST(ObjectDamageArchive, ADamageThatIsNoNumberIsReportedAndLeftOut) {
  Ref<Object> o = LandscapeObject("building", Vector3());
  o->SetTotalDamage(std::numeric_limits<float>::infinity());
  test_support::RecordingFrameFunctions log;
  const std::string text = SaveObject(*o);
  EXPECT_TRUE(log.AnyContains("Saving infinite damage in 3: thing.p3d"));
  EXPECT_EQ(text.find("dammage"), std::string::npos);
  Ref<Object> loaded = LandscapeObject("building", Vector3());
  ASSERT_EQ(LoadObject(*loaded, text), LSOK);
  EXPECT_EQ(loaded->GetTotalDamage(), 0.0f);
}

}  // namespace

// What one hit adds to an object's total: a blast weighed at the object's near edge, centre and
// far edge; a direct hit by the square of the depth it reaches; the strength limited to 2000.
TEST(HitDamage, BlastsDirectHitsAndTheStrengthLimit) {
  const auto p4 = [](float x) { return x * x * x * x; };
  const struct {
    const char* what;
    float strength, range, distance, radius;
    bool skipNegligible;
    float total;
  } cases[] = {
      {"blast 5 m at 10 m, radius 1", 1.0f, 5.0f, 10.0f, 1.0f, false,
       0.33f * (p4(5.0f / 9.0f) + p4(5.0f / 10.0f) + p4(5.0f / 11.0f))},
      {"blast covering the near edge", 2.0f, 5.0f, 5.5f, 1.0f, false,
       2.0f * 0.33f * (1.0f + p4(5.0f / 5.5f) + p4(5.0f / 6.5f))},
      {"inside the object", 1.0f, 0.5f, 0.2f, 1.0f, false, 0.33f * (1.0f + 1.0f + p4(0.5f / 1.2f))},
      {"direct hit 0.5 deep, radius 1", 1.0f, -0.5f, 0.0f, 1.0f, false, 0.25f},
      {"direct hit through", 3.0f, -2.0f, 0.0f, 2.0f, false, 3.0f},
      {"limited to 2000", 5000.0f, -0.5f, 0.0f, 1.0f, false, 500.0f},
      {"faint blast kept", 1.0f, 1.0f, 7.0f, 1.0f, false, 0.33f * (p4(1.0f / 6.0f) + p4(1.0f / 7.0f) + p4(1.0f / 8.0f))},
      {"faint blast dropped", 1.0f, 1.0f, 7.0f, 1.0f, true, 0.0f},
      {"no shape: whole", 0.7f, 5.0f, 10.0f, 0.0f, false, 0.7f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(HitDamageToTotal(c.strength, c.range, c.distance, c.radius, c.skipNegligible), c.total,
                1e-5f * std::max(1.0f, c.total))
        << c.what;
  }
}

TEST(HitDamage, AZeroRangeIsAnOldDirectHitThatIsReported) {
  test_support::RecordingFrameFunctions log;
  // Reaches min(2h, r): 2 x 0.25 = 0.5 of radius 1, so (0.5)^2 of the hit.
  EXPECT_FLOAT_EQ(HitDamageToTotal(0.25f, 0.0f, 0.0f, 1.0f, false), 0.0625f);
  EXPECT_FLOAT_EQ(HitDamageToTotal(4.0f, 0.0f, 0.0f, 1.0f, false), 4.0f);
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Obsolete direct damage value", "Obsolete direct damage value"}));
}

// Through the object: the model position's distance from the centre and the shape's radius (6).
TEST(HitDamage, AnObjectWeighsTheHitByItsRadius) {
  Ref<Object> o = LandscapeObject("building", Vector3());
  DamageAccumulator out;
  o->DoDamage(out, Vector3(0, 0, 10), 1.0f, 5.0f, RStringCT(), Vector3(), false);
  const auto p4 = [](float x) { return x * x * x * x; };
  EXPECT_NEAR(out.total, 0.33f * (p4(5.0f / 5.0f) + p4(5.0f / 10.0f) + p4(5.0f / 16.0f)), 1e-6f);
  out.total = 0.0f;
  o->DoDamage(out, Vector3(), 1.0f, -3.0f, RStringCT(), Vector3(), false);
  EXPECT_NEAR(out.total, 0.25f, 1e-6f);
}

// The services without a world run their own queue by the world's rule: an event that keeps
// queueing itself lets the call return, its newest copy waiting for the next call.
namespace {
struct RequeueCount {
  int runs = 0;
  bool stop = false;
};
class RequeueingEvent : public IPostponedEvent {
public:
  explicit RequeueingEvent(RequeueCount& count) : count_(count) {}
  void Execute() override {
    count_.runs++;
    if (!count_.stop) GDamageServices().AddPostponedEvent(new RequeueingEvent(count_));
  }

private:
  RequeueCount& count_;
};
}  // namespace

TEST(DamageServicesQueue, AnEventThatKeepsQueueingItselfLetsTheCallReturn) {
  DamageServices services;
  DamageServices* previous = SetDamageServices(&services);
  RequeueCount count;
  services.AddPostponedEvent(new RequeueingEvent(count));
  services.ProcessPostponedEvents();
  EXPECT_EQ(count.runs, 1 + kMaxRaisedPerPostponedRun);
  const int first = count.runs;
  count.stop = true;
  services.ProcessPostponedEvents();  // the waiting copy runs and queues nothing
  EXPECT_EQ(count.runs, first + 1);
  services.ProcessPostponedEvents();
  EXPECT_EQ(count.runs, first + 1);
  SetDamageServices(previous);
}
