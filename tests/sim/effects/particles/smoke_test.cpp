#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/particles/blood_pool.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

float Alpha(const Object& o) { return o.GetConstantColor().a; }

// Steps until the entity deletes itself; the seconds that took (at most `limit`).
float StepUntilDeleted(Entity& e, float dt, float limit) {
  float t = 0.0f;
  while (!e.IsDeleted() && t < limit) {
    e.Simulate(dt, 0);
    t += dt;
  }
  return t;
}

class SmokeTest : public ::testing::Test {
protected:
  Ref<EntityType> type_ = new EntityPlainType("smoke");
};

// Without fades a smoke shows its whole first loop of 2 s at full strength, then deletes itself.
TEST_F(SmokeTest, ASmokeWithoutFadesShowsItsFirstLoopThenDeletesItself) {
  Ref<Smoke> smoke = new Smoke(type_, 2.0f, 0.0f);
  EXPECT_EQ(Alpha(*smoke), 0.0f);
  for (int i = 0; i < 19; i++) smoke->Simulate(0.1f, 0);
  EXPECT_FALSE(smoke->IsDeleted());
  EXPECT_EQ(Alpha(*smoke), 1.0f);
  smoke->Simulate(0.1f, 0);
  smoke->Simulate(0.1f, 0);
  EXPECT_TRUE(smoke->IsDeleted());
}

// A fade-in of 1 s rises linearly; Disappear(0.5) 0.4 s into it (0.6 s of fade-in left) fades
// from the strength reached, 0.4, to nothing in 0.5 s.
TEST_F(SmokeTest, DisappearDuringTheFadeInFadesFromTheCurrentStrength) {
  Ref<Smoke> smoke = new Smoke(type_, 100.0f, 10.0f);
  smoke->SetFade(1.0f, 3.0f);
  smoke->Simulate(0.2f, 0);
  smoke->Simulate(0.2f, 0);
  // The strength shown lags one step behind the time left.
  EXPECT_NEAR(smoke->GetFadeValue(), 0.2f, 1e-5f);
  smoke->Disappear(0.5f);
  smoke->Simulate(0.125f, 0);
  EXPECT_NEAR(smoke->GetFadeValue(), 0.4f, 1e-5f);
  smoke->Simulate(0.125f, 0);
  EXPECT_NEAR(smoke->GetFadeValue(), 0.3f, 1e-5f);
  EXPECT_NEAR(StepUntilDeleted(*smoke, 0.125f, 5.0f), 0.375f, 1e-4f);
}

// A slop of 4 s grows over 0.44 s, holds 3 s at full strength and fades over 1 s.
TEST_F(SmokeTest, ASlopGrowsHoldsAndFades) {
  Ref<Slop> slop = new Slop(type_, Matrix4P(M3Identity, Vector3(1.0f, 2.0f, 3.0f)), 4.0f, 2.0f);
  const float dt = 0.02f;
  float t = 0.0f;
  float grownAt = -1.0f, fadingAt = -1.0f;
  while (!slop->IsDeleted() && t < 10.0f) {
    slop->Simulate(dt, 0);
    t += dt;
    if (grownAt < 0.0f && slop->GetGrow() == 1.0f) grownAt = t;
    if (fadingAt < 0.0f && slop->GetFadeValue() < 1.0f && t > 1.0f) fadingAt = t;
  }
  EXPECT_NEAR(grownAt, 0.46f, 0.021f);
  EXPECT_NEAR(fadingAt, 3.02f, 0.041f);
  EXPECT_NEAR(t, 4.02f, 0.041f);
  EXPECT_NEAR(slop->Transform().Orientation().Aside().Size(), 2.0f, 1e-4f);
  EXPECT_EQ(slop->Position(), Vector3(1.0f, 2.0f, 3.0f));
}

// The colour table blends between its items: red at 1 and blue at 2 give purple at 1.5.
TEST_F(SmokeTest, TheCloudletColourTableBlendsBetweenItems) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Puff { class Table { class T0 { maxT = 1; color[] = {1, 0, 0, 1}; };"
                                         " class T1 { maxT = 2; color[] = {0, 0, 1, 1}; }; }; };"),
            0);
  Ref<CloudletTTable> table = LoadCloudletTable(file >> "Puff");
  ASSERT_EQ(table->items.Size(), 2);
  struct Case {
    float t, r, b;
  };
  for (const Case& c : {Case{0.5f, 1.0f, 0.0f}, Case{1.5f, 0.5f, 0.5f}, Case{3.0f, 0.0f, 1.0f}}) {
    const Color colour = table->GetColor(c.t);
    EXPECT_FLOAT_EQ(colour.r, c.r) << c.t;
    EXPECT_FLOAT_EQ(colour.b, c.b) << c.t;
  }
  EXPECT_EQ(LoadCloudletTable(ParamEntryPtr())->GetColor(1.0f).g, 1.0f);

  // A cloudlet falls no faster than its lowest vertical speed and takes the table's colour.
  Ref<Cloudlet> cloudlet = new Cloudlet(type_, 1.0f, 5.0f);
  cloudlet->SetVertical(-0.8f, -1.0f, 5.0f);
  cloudlet->SetColorTable(1.5f, 0.0f, table.GetRef());
  for (int i = 0; i < 40; i++) cloudlet->Simulate(0.1f, 0);
  EXPECT_FLOAT_EQ(cloudlet->Speed().y, -1.0f);
  EXPECT_FLOAT_EQ(cloudlet->GetConstantColor().r, 0.5f);
  EXPECT_FLOAT_EQ(cloudlet->GetConstantColor().b, 0.5f);
}

// A crater of life 20 is full after 0.1 s, holds 20 s, fades over 12 s and deletes itself; a
// step at a precision above 1 deletes it at once.
TEST_F(SmokeTest, ACraterFadesInHoldsAndFadesOut) {
  Ref<Crater> crater = new Crater(type_, RStringCT(), 0.1f, 20.0f, 1.0f);
  const float dt = 0.05f;
  crater->Simulate(dt, 0);
  crater->Simulate(dt, 0);
  crater->Simulate(dt, 0);
  EXPECT_FLOAT_EQ(crater->GetFadeValue(), 1.0f);
  float t = 3 * dt;
  while (crater->GetFadeValue() == 1.0f && t < 40.0f) {
    crater->Simulate(dt, 0);
    t += dt;
  }
  EXPECT_NEAR(t, 20.15f, 0.11f);
  t += StepUntilDeleted(*crater, dt, 40.0f);
  EXPECT_NEAR(t, 32.15f, 0.16f);

  Ref<Crater> dropped = new Crater(type_);
  dropped->Simulate(dt, 2);
  EXPECT_TRUE(dropped->IsDeleted());
}

// The world's list of vehicle-attached objects and the one vehicle a save names (id 7).
class AttachedListServices : public EntityServices {
public:
  void AddVehicleAttached(AttachedOnVehicle* object) override { attached.push_back(object); }
  void RemoveVehicleAttached(AttachedOnVehicle* object) override {
    attached.erase(std::remove(attached.begin(), attached.end(), object), attached.end());
  }
  std::vector<AttachedOnVehicle*> attached;
};
class OneVehicleDamageServices : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    return SoftLink<Object>(id == ObjectId(7) ? vehicle : nullptr);
  }
  Object* vehicle = nullptr;
};

class SavedCrater : public SerializeClass {
public:
  explicit SavedCrater(Crater& c) : crater(c) {}
  LSError Serialize(ParamArchive& ar) override { return crater.Serialize(ar); }
  Crater& crater;
};

// A crater on a vehicle rides on it through the world's list of vehicle-attached objects: placed
// at once, moved with the vehicle by the list's update (not by its own step), let go when it
// is destroyed; a save keeps the vehicle, the model point and the normal, and a load rides on
// the vehicle again. A normal along the vehicle's up axis takes the vehicle's direction as up.
TEST_F(SmokeTest, ACraterOnAVehicleRidesOnItAndKeepsItsPlaceInASave) {
  AttachedListServices services;
  OneVehicleDamageServices damage;
  struct Installed {
    Installed(EntityServices* e, DamageServices* d) : entity(SetEntityServices(e)), damage(SetDamageServices(d)) {}
    ~Installed() {
      SetDamageServices(damage);
      SetEntityServices(entity);
    }
    EntityServices* entity;
    DamageServices* damage;
  } installed(&services, &damage);
  Ref<Object> vehicle = new Object();
  vehicle->SetObjectId(ObjectId(7));
  damage.vehicle = vehicle.GetRef();
  vehicle->SetPosition(Vector3(10.0f, 0.0f, 10.0f));
  std::string text;
  {
    Ref<CraterOnVehicle> crater = new CraterOnVehicle(type_);
    CraterEffect effect;
    effect.lifetime = 10.0f;
    effect.size = 0.5f;
    crater->SetEffect(effect, vehicle.GetRef(), Vector3(0.0f, 1.0f, 2.0f), Vector3(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(services.attached.size(), 1u);
    EXPECT_EQ(services.attached[0], static_cast<AttachedOnVehicle*>(crater.GetRef()));
    EXPECT_EQ(crater->Position(), Vector3(10.0f, 1.0f, 12.0f));
    vehicle->SetPosition(Vector3(20.0f, 0.0f, 10.0f));
    crater->Simulate(0.05f, 0);
    EXPECT_EQ(crater->Position(), Vector3(10.0f, 1.0f, 12.0f));
    services.attached[0]->Update();
    EXPECT_EQ(crater->Position(), Vector3(20.0f, 1.0f, 12.0f));
    EXPECT_NEAR(crater->Transform().Orientation().Direction().Size(), 0.5f, 1e-5f);

    SavedCrater saved(*crater);
    ParamArchiveSave save(1);
    ASSERT_EQ(save.Serialize("Crater", saved, 1), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    text = std::string(out.str(), out.pcount());
  }
  EXPECT_TRUE(services.attached.empty());
  const size_t link = text.find("class Entity");
  ASSERT_NE(link, std::string::npos) << text;
  EXPECT_LT(link, text.find("effectsType")) << text;
  EXPECT_NE(text.find("dir[]={0,0,1}"), std::string::npos) << text;

  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0) << text;
  Ref<CraterOnVehicle> loaded = new CraterOnVehicle(type_);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Crater"));
  ar.SetArVersion(1);
  ar.SetPass(ParamArchive::PassFirst);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  ar.SetPass(ParamArchive::PassSecond);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  EXPECT_EQ(loaded->GetHitObject(), vehicle.GetRef());
  EXPECT_EQ(loaded->GetModelPosition(), Vector3(0.0f, 1.0f, 2.0f));
  EXPECT_EQ(loaded->GetSize(), 0.5f);
  EXPECT_EQ(loaded->Position(), Vector3(20.0f, 1.0f, 12.0f));
  ASSERT_EQ(services.attached.size(), 1u);

  // Straight up along the vehicle's up axis: the crater faces up, its up hint the vehicle's
  // direction.
  loaded->Attach(vehicle.GetRef(), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(services.attached.size(), 1u);
  const Matrix3& o = loaded->Transform().Orientation();
  EXPECT_NEAR(o.Direction().y, 0.5f, 1e-5f);
  EXPECT_NEAR(o.Up().z, 0.5f, 1e-5f);
  loaded.Free();
  EXPECT_TRUE(services.attached.empty());
}


// The effect kinds install the soldier's blood pool: a slop of "#slop" at the transform, at the
// opacity, held by the world, living as long as asked.
TEST_F(SmokeTest, TheInstalledBloodPoolIsASlopOnTheGroundHeldByTheWorld) {
  RegisterEffectsEntityKinds();
  const Man::BloodPoolMaker maker = Man::SetBloodPoolMaker(nullptr);
  Man::SetBloodPoolMaker(maker);
  ASSERT_NE(maker, nullptr);
  GDamageServices().ReleaseHeld();
  Matrix3 turn;
  turn.SetRotationY(1.0f);
  ASSERT_TRUE(maker(Matrix4P(turn, Vector3(4.0f, 0.5f, -3.0f)), 400.0f, 0.7f));
  ASSERT_EQ(GDamageServices().Held().Size(), 1);
  Slop* pool = DynCast<Slop>(GDamageServices().Held()[0].GetRef());
  ASSERT_NE(pool, nullptr);
  EXPECT_STREQ(pool->GetEntityType()->GetName().CStr(), "#slop");
  EXPECT_FLOAT_EQ(pool->GetAlpha(), 0.7f);
  EXPECT_FLOAT_EQ(pool->GetTimeToLive(), 300.0f);  // 0.75 of its life at full strength
  pool->Simulate(0.1f, 0);
  EXPECT_FLOAT_EQ(Alpha(*pool), 0.7f);
  EXPECT_FLOAT_EQ(pool->Position().y, 0.5f);
  EXPECT_NEAR(pool->Transform().Orientation().Direction().x, turn.Direction().x * 0.1f, 1e-5f) << "grows from a tenth";
  GDamageServices().ReleaseHeld();
}

}  // namespace
