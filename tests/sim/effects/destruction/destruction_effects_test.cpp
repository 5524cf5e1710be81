// Destruction end to end: a hit at a world position on a static building is computed, applied
// through the postponed damage event and, when the building dies, starts the destruction of its
// kind: the marker that deforms a plain building, or the destruction-effects entity of a
// building type with its sized, variable-fed effects.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/config/config_test_support.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

class Destruction : public ::testing::Test {
protected:
  void SetUp() override { RegisterEffectsEntityKinds(); }
  void TearDown() override {
    GDamageServices().ProcessPostponedEvents();
    GDamageServices().ReleaseHeld();
  }

  // A static building 10 m high standing on the ground at (200, 0, 300).
  static Ref<Object> StaticBuilding() {
    Ref<LODShape> shape(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f));
    shape->SetBox(Vector3(-4, -5, -4), Vector3(4, 5, 4));
    shape->SetCenters(Vector3(0, 5, 0), Vector3(0, 5, 0), Vector3(0, 2, 0), Vector3(0, 5, 0));
    shape->SetBoundingSphere(8.0f);
    Ref<Object> o(new Object(shape, 12, ObjectId::Static(4, 6, 1), true));
    o->SetPosition(Vector3(200, 5, 300));
    return o;
  }

  static Entity* LastHeld() {
    const RefArray<Entity>& held = GDamageServices().Held();
    return held.Size() > 0 ? held[held.Size() - 1].GetRef() : nullptr;
  }
};

TEST_F(Destruction, AHitOnAStaticBuildingEndsInItsCollapse) {
  Ref<Object> house = StaticBuilding();
  const int heldBefore = GDamageServices().Held().Size();
  // The hit is computed and applied, but the damage waits for the postponed events.
  // A blast at its centre whose range takes in the whole house: 0.99 of the hit, weighed by the
  // armour of a model that names none (200).
  house->DamageAtWorldPosition(nullptr, nullptr, nullptr, house->Position(), 400.0f, 100.0f);
  EXPECT_EQ(house->GetTotalDamage(), 0.0f);
  GDamageServices().ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(house->GetTotalDamage(), 1.98f);
  // A building without a description of its effects gets a destruction marker, timed by its
  // height and its landscape random value.
  ASSERT_EQ(GDamageServices().Held().Size(), heldBefore + 1);
  ObjectDestructed* marker = DynCast<ObjectDestructed>(LastHeld());
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetObject(), house.GetRef());
  const float r = GDamageServices().ObjectRandom(*house, 0);
  EXPECT_FLOAT_EQ(marker->GetDuration(), std::sqrt(13.0f) * (0.8f * r + 0.4f) * 0.44f);
  EXPECT_TRUE(marker->Position() == house->Position());
  // The marker raises the destroy phase over its duration; the building sinks into itself.
  const Vector3 ground = house->Transform().TransformPoint(Vector3(0, -5, 0));
  for (int i = 0; i < 100 && !marker->IsDeleted(); i++) marker->Simulate(0.1f, 0);
  EXPECT_TRUE(marker->IsDeleted());
  EXPECT_EQ(house->GetDestroyPhaseByte(), 255);
  EXPECT_TRUE(house->IsDestroyed());
  EXPECT_TRUE(house->IsDeformedByDestruction());
  const Vector3 top = house->Transform().TransformPoint(Vector3(0, 5, 0));
  EXPECT_NEAR(top.y, ground.y + 0.5f - 2.5f, 1e-4f);
  // A second hit on the dead building starts nothing more.
  house->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(201, 6, 300), 1.0f, 1.0f);
  GDamageServices().ProcessPostponedEvents();
  EXPECT_EQ(GDamageServices().Held().Size(), heldBefore + 1);
}

TEST_F(Destruction, ABuildingTypeStartsItsDescribedEffects) {
  const std::string text =
      "class House { simulation=\"house\"; model=\"\"; class DestructionEffects {"
      " class Smoke { simulation=\"particles\"; type=\"HouseSmoke\"; position=\"\"; intensity=2; interval=3; lifeTime=0.5; };"
      " class Fire { simulation=\"fire\"; type=\"\"; position=\"\"; intensity=1; interval=1; lifeTime=1; };"
      " class Ruin { simulation=\"destroy\"; type=\"Missing\"; position=\"\"; intensity=1; interval=1; lifeTime=1; };"
      " class Light { simulation=\"light\"; type=\"\"; position=\"\"; intensity=1; interval=1; lifeTime=2; }; }; };";
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  Ref<BuildingType> type(new BuildingType(file >> "House"));
  type->Load(file >> "House");
  Ref<Building> house(new Building(type, ObjectId(), 1));
  house->SetKind(KindPrimary);
  house->SetObjectId(ObjectId::Static(2, 2, 2));
  house->SetDestructionKind(DestructBuilding);
  house->SetPosition(Vector3(10, 0, 10));

  test_support::RecordingFrameFunctions log;
  house->DamageAtWorldPosition(nullptr, nullptr, nullptr, Vector3(10, 1, 10), 1.0f, 1.0f);
  GDamageServices().ProcessPostponedEvents();
  ASSERT_TRUE(house->IsDead());
  DestructionEffects* effects = DynCast<DestructionEffects>(house->GetDestructionEffects());
  ASSERT_NE(effects, nullptr);
  EXPECT_EQ(effects, LastHeld());
  // Started at once: exploded, though without the fuel explosion's ammunition no blast.
  EXPECT_TRUE(effects->IsExploded());
  EXPECT_TRUE(log.AnyContains("No explosion type"));
  EXPECT_TRUE(effects->DoesDamage());
  EXPECT_FALSE(house->CanSmoke());
  EXPECT_EQ(effects->GetObject(), house.GetRef());
  EXPECT_STREQ(effects->GetEntityType()->GetName().CStr(), "#destructioneffects");
  // A size-0 building: the amount is drawn, so check the relations between the five values.
  EXPECT_FLOAT_EQ(effects->Interval(), 0.03f * effects->Intensity());
  EXPECT_FLOAT_EQ(effects->FireInterval(), 0.03f * effects->FireIntensity());
  // Each effect lives its record's lifeTime times the destruction's.
  ASSERT_EQ(effects->ParticleSources().Size(), 1);
  EXPECT_FLOAT_EQ(effects->ParticleSources()[0].timeToLive, 0.5f * effects->LifeTime());
  ASSERT_EQ(effects->Lights().Size(), 1);
  EXPECT_FLOAT_EQ(effects->Lights()[0].timeToLive, 2.0f * effects->LifeTime());
  // An unknown kind and a missing destroy-position class are reported and skipped.
  EXPECT_TRUE(log.AnyContains("Unknown destruction effect fire for"));
  EXPECT_TRUE(log.AnyContains("No entry"));
  EXPECT_TRUE(log.AnyContains("Missing"));
  EXPECT_EQ(effects->DestructPositions().Size(), 0);
}

TEST_F(Destruction, AStaticOwnerIsReportedAndDropped) {
  Ref<Object> house = StaticBuilding();
  Ref<Object> owner = StaticBuilding();
  AutoArray<DestructionEffectRecord> records;
  DestructionEffectRecord r;
  r.simulation = "sound";
  records.Add(r);
  test_support::RecordingFrameFunctions log;
  Ref<DestructionEffects> effects(
      new DestructionEffects(records, owner, house, 1, 0.03f, 2, 0.06f, 10, nullptr, true));
  EXPECT_TRUE(log.AnyContains("Warning: Destruction of 12: house.p3d owned by a static object (12: house.p3d)"));
  EXPECT_EQ(effects->GetOwner(), nullptr);
  EXPECT_TRUE(effects->DoesDamage());
  EXPECT_EQ(effects->Sounds().Size(), 1);
  // Without an object nothing is built, and the first step deletes the entity.
  Ref<DestructionEffects> empty(new DestructionEffects(records, nullptr, nullptr, 1, 0.03f, 2, 0.06f, 10, nullptr, false));
  EXPECT_EQ(empty->Sounds().Size(), 0);
  empty->Simulate(0.2f, 0);
  EXPECT_TRUE(empty->IsDeleted());
}

TEST_F(Destruction, ADeadEngineSmokesFromItsCentreOfMass) {
  Ref<LODShape> shape(new LODShape("data\\truck.p3d", 8000.0f, "engine", 6.0f));
  shape->SetCenters(Vector3(), Vector3(), Vector3(0, 1, 2), Vector3());
  shape->SetBoundingSphere(6.0f);
  Ref<Entity> truck(new Entity(new EntityType("truck"), shape));
  truck->SetDestructionKind(DestructEngine);
  truck->SetPosition(Vector3(5, 0, 5));
  truck->SetDamageWithEffects(1.0f);
  SmokeSourceOnVehicle* smoke = DynCast<SmokeSourceOnVehicle>(truck->GetDestructionEffects());
  ASSERT_NE(smoke, nullptr);
  EXPECT_TRUE(smoke->Position() == Vector3(5, 1, 7));
  EXPECT_EQ(smoke->GetAttachedTo(), truck.GetRef());
  // Density and size from a third of the radius (2 m), each varied by ±20 %.
  EXPECT_GE(smoke->density, 1.6f);
  EXPECT_LE(smoke->density, 2.4f);
  EXPECT_GE(smoke->sourceSize, 1.6f);
  EXPECT_LE(smoke->sourceSize, 2.4f);
  // It rises over f seconds and burns 6 f, fading over 6 f.
  EXPECT_FLOAT_EQ(smoke->timeToLive, 6.0f * smoke->in);
  EXPECT_FLOAT_EQ(smoke->out, 6.0f * smoke->in);
  EXPECT_FLOAT_EQ(smoke->cloudletColor.r, 0.15f * smoke->cloudletColor.a);
  EXPECT_FALSE(smoke->IsExploded());
  // Besides the smoke, a marker of 0.5 s.
  ObjectDestructed* marker = DynCast<ObjectDestructed>(LastHeld());
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetDuration(), 0.5f);
  // Brought back to life, the smoke goes.
  truck->SetDamageWithEffects(0.2f);
  EXPECT_TRUE(smoke->IsDeleted());
}

}  // namespace
