// Missiles over a stand-in world: flat ground at y = 0 far below, no objects, the explosions
// recorded. The missiles have no model, so their mass is 1 and they cannot spin.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot_messages.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

class MissileWorld : public ShotWorld {
public:
  MissileWorld() : previous_(SetShotWorld(this)) {}
  ~MissileWorld() override { SetShotWorld(previous_); }
  RandomGenerator& Random() const override { return random; }
  float GroundDistance(const Vector3& from, const Vector3& d, float) const override {
    if (d.y >= 0.0f) return FLT_MAX;
    return from.y / -d.y;
  }
  Vector3 GroundNormal(const Vector3&) const override { return Vector3(0, 1, 0); }
  void ObjectsAlongSegment(AutoArray<CollisionInfo>&, float, const Vector3&, const Vector3&, const Object*,
                           const Object*) const override {}
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo& info, Object*, int, float, float) const override {
    explosions.push_back(info.position);
  }
  mutable RandomGenerator random{165};
  mutable std::vector<Vector3> explosions;

private:
  ShotWorld* previous_;
};

class MissileTest : public ::testing::Test {
protected:
  MissileTest() {
    ammo_ = new AmmoType("M_Test");
    ammo_->hit = 100;
    ammo_->timeToLive = 20;
    ammo_->thrust = 200;
    ammo_->thrustTime = 5;
    ammo_->maxSpeed = 300;
    ammo_->maxControlRange = 5000;
    ammo_->maneuvrability = 8;
    ammo_->trackOversteer = 1;
    ammo_->irLock = true;
    targetType_ = new EntityAIType("T_Test");
    targetType_->irTarget = true;
  }
  Ref<EntityAI> TargetAt(const Vector3& at) {
    Ref<EntityAI> t = new EntityAI(targetType_.GetRef());
    t->SetPosition(at);
    return t;
  }
  // A missile at 1000 m flying along +z.
  Ref<Missile> Fire(Object* target, float speed) {
    Ref<Missile> m = new Missile(ammo_.GetRef(), nullptr, target);
    m->SetPosition(Vector3(0, 1000, 0));
    m->SetSpeed(Vector3(0, 0, speed));
    return m;
  }
  MissileWorld world_;
  Ref<AmmoType> ammo_;
  Ref<EntityAIType> targetType_;
};

// Without thrust time the engine goes straight from INIT to FLY and never pushes; with it, it
// burns and then coasts.
TEST_F(MissileTest, EngineRunsInitThrustFly) {
  ammo_->initTime = 0.05f;
  ammo_->thrustTime = 0;
  Ref<Missile> rocket = Fire(nullptr, 100);
  rocket->Simulate(0.1f, 0);
  EXPECT_EQ(rocket->Engine(), MissileFly);
  rocket->Simulate(0.1f, 0);
  EXPECT_EQ(rocket->Engine(), MissileFly);
  EXPECT_LE(rocket->Speed().z, 100.0f);

  ammo_->thrustTime = 0.25f;
  Ref<Missile> missile = Fire(nullptr, 100);
  missile->Simulate(0.1f, 0);
  EXPECT_EQ(missile->Engine(), MissileThrust);
  EXPECT_NEAR(missile->Speed().z, 100.0f, 1e-3f);  // no push in the step that leaves INIT
  missile->Simulate(0.1f, 0);
  EXPECT_NEAR(missile->Speed().z, 120.0f, 1e-3f);  // 200 m/s² for 0.1 s at full strength
  missile->Simulate(0.1f, 0);
  missile->Simulate(0.1f, 0);
  EXPECT_EQ(missile->Engine(), MissileFly);
}

// The motor sounds only while it thrusts, at the configured volume for a thrust of 800 m/s^2 and
// silent at 0; it stops once the motor burns out.
TEST_F(MissileTest, TheMotorSoundsWhileItThrusts) {
  ammo_->soundEngine.name = "missile_test_engine";
  ammo_->soundEngine.vol = 0.5f;
  ammo_->soundEngine.freq = 1.0f;
  ammo_->soundEngine.distance = 500.0f;
  ammo_->thrustTime = 0.25f;
  for (float thrust : {800.0f, 0.0f}) {
    SCOPED_TRACE(thrust);
    ammo_->thrust = thrust;
    Ref<Missile> missile = Fire(nullptr, 100);
    missile->Sound(false, 0.1f);
    EXPECT_EQ(missile->EngineSound(), nullptr) << "not before the motor starts";
    missile->Simulate(0.1f, 0);
    ASSERT_EQ(missile->Engine(), MissileThrust);
    missile->Sound(false, 0.1f);
    ASSERT_NE(missile->EngineSound(), nullptr);
    EXPECT_FLOAT_EQ(missile->EngineSound()->Volume(), thrust > 0.0f ? 0.5f : 0.0f);
    Ref<AbstractWave> wave(missile->EngineSound());
    for (int i = 0; i < 3; i++) missile->Simulate(0.1f, 0);
    ASSERT_EQ(missile->Engine(), MissileFly);
    missile->Sound(false, 0.1f);
    EXPECT_EQ(missile->EngineSound(), nullptr);
    EXPECT_TRUE(wave->IsTerminated());
  }
}

// Like every shot the missile has its flight sound, with or without its motor, and both stop
// when its sounds are unloaded.
TEST_F(MissileTest, TheFlightSoundPlaysBesideTheMotorAndBothUnload) {
  ammo_->soundEngine.name = "missile_test_engine";
  ammo_->soundEngine.vol = 0.5f;
  ammo_->soundFly.name = "missile_test_fly";
  ammo_->soundFly.vol = 1.0f;
  ammo_->soundFly.distance = 5000.0f;
  ammo_->thrustTime = 5;
  Ref<Missile> missile = Fire(nullptr, 100);
  missile->SetPosition(Vector3(0, 20, 0));  // within hearing of the listener at the origin
  missile->Simulate(0.1f, 0);
  ASSERT_EQ(missile->Engine(), MissileThrust);
  missile->Sound(false, 0.1f);
  ASSERT_NE(missile->EngineSound(), nullptr);
  ASSERT_NE(missile->FlightSound(), nullptr);
  Ref<AbstractWave> engine(missile->EngineSound()), flight(missile->FlightSound());
  missile->UnloadSounds();
  EXPECT_EQ(missile->EngineSound(), nullptr);
  EXPECT_EQ(missile->FlightSound(), nullptr);
  EXPECT_TRUE(engine->IsTerminated());
  EXPECT_TRUE(flight->IsTerminated());
}

// Fired without target or manual control, the missile starts with its lock lost and flies
// straight under thrust; a control range below 1 loses it as well.
TEST_F(MissileTest, NoTargetStartsLostAndFliesStraight) {
  Ref<Missile> m = Fire(nullptr, 100);
  EXPECT_EQ(m->Lock(), MissileLost);
  for (int i = 0; i < 5; i++) m->Simulate(0.1f, 0);
  EXPECT_NEAR(m->Speed().x, 0.0f, 1e-4f);
  EXPECT_GT(m->Speed().z, 150.0f);

  ammo_->manualControl = true;
  EXPECT_EQ(Fire(nullptr, 100)->Lock(), MissileLocked);
  ammo_->maxControlRange = 0.5f;
  EXPECT_EQ(Fire(nullptr, 100)->Lock(), MissileLost);
}

// An unpowered rocket takes the side force directly: slower than 30 m/s along its axis it does
// not steer though its lock holds; faster, it turns toward the target.
TEST_F(MissileTest, SteersOnlyFromThirtyMetresPerSecond) {
  ammo_->thrustTime = 0;
  ammo_->initTime = 0;
  Ref<EntityAI> target = TargetAt(Vector3(100, 1000, 500));
  Ref<Missile> slow = Fire(target.GetRef(), 29);
  slow->Simulate(0.1f, 0);
  EXPECT_EQ(slow->Lock(), MissileLocked);
  EXPECT_NEAR(slow->Speed().x, 0.0f, 1e-5f);

  Ref<Missile> fast = Fire(target.GetRef(), 100);
  fast->Simulate(0.1f, 0);
  EXPECT_EQ(fast->Lock(), MissileLocked);
  EXPECT_GT(fast->Speed().x, 0.0f);
}

// A target outside the seeker's square field (about ±56°) or behind breaks the lock at once and
// stops the spin; one the ammunition cannot lock breaks it too, and a lost lock never returns.
TEST_F(MissileTest, TargetOutOfViewOrUnlockableBreaksLock) {
  struct Case {
    Vector3 at;
    bool keeps;
  };
  const Case cases[] = {
      {Vector3(0, 1000, 500), true},
      {Vector3(500 * 1.4f, 1000, 500), true},
      {Vector3(500 * std::tan(60.0f * 3.14159265f / 180.0f), 1000, 500), false},
      {Vector3(0, 1000 + 500 * 1.6f, 500), false},
      {Vector3(0, 1000, -100), false},
  };
  for (const Case& c : cases) {
    Ref<EntityAI> target = TargetAt(c.at);
    Ref<Missile> m = Fire(target.GetRef(), 100);
    m->SetAngularMomentum(Vector3(1, 2, 3));
    m->Simulate(0.05f, 0);
    EXPECT_EQ(m->Lock() == MissileLocked, c.keeps) << c.at.x << " " << c.at.y << " " << c.at.z;
    if (!c.keeps) {
      EXPECT_EQ(m->AngularMomentum(), Vector3());
    }
  }
  Ref<EntityAI> target = TargetAt(Vector3(0, 1000, 500));
  ammo_->irLock = false;
  Ref<Missile> m = Fire(target.GetRef(), 100);
  m->Simulate(0.05f, 0);
  EXPECT_EQ(m->Lock(), MissileLost);
  ammo_->irLock = true;
  m->Simulate(0.05f, 0);
  EXPECT_EQ(m->Lock(), MissileLost);
}

// Manual control holds while the firing unit can act and stays within the control range.
TEST_F(MissileTest, ManualControlNeedsAnAbleShooterInRange) {
  ammo_->manualControl = true;
  ammo_->maxControlRange = 500;
  Ref<EntityAI> shooter = TargetAt(Vector3(0, 1000, -100));
  Ref<Missile> m = Fire(nullptr, 100);
  m->SetParent(shooter.GetRef());
  m->SetFixedTarget(Vector3(50, 1000, 1000));
  m->Simulate(0.05f, 0);
  EXPECT_EQ(m->Lock(), MissileLocked);
  shooter->SetIsDead(true);
  m->Simulate(0.05f, 0);
  EXPECT_EQ(m->Lock(), MissileLost);

  Ref<EntityAI> far = TargetAt(Vector3(0, 1000, -600));
  Ref<Missile> out = Fire(nullptr, 100);
  out->SetParent(far.GetRef());
  out->SetFixedTarget(Vector3(0, 1000, 1000));
  out->Simulate(0.05f, 0);
  EXPECT_EQ(out->Lock(), MissileLost);
}

// After a lost lock a powered missile explodes passing its still-linked target within 20 m;
// an unpowered one, or one 21 m past, flies on.
TEST_F(MissileTest, LostLockDetonatesBesideAPassedTarget) {
  struct Case {
    float thrustTime;
    Vector3 at;
    bool explodes;
  };
  const Case cases[] = {
      {5, Vector3(0, 1000, -10), true},
      {5, Vector3(0, 1000, -21), false},
      {0, Vector3(0, 1000, -10), false},
  };
  for (const Case& c : cases) {
    ammo_->thrustTime = c.thrustTime;
    world_.explosions.clear();
    Ref<EntityAI> target = TargetAt(c.at);
    Ref<Missile> m = Fire(target.GetRef(), 100);
    // The target behind breaks the lock but stays linked.
    m->Simulate(0.01f, 0);
    ASSERT_EQ(m->Lock(), MissileLost);
    EXPECT_EQ(m->Target(), target.GetRef());
    EXPECT_EQ(m->HasDetonated(), c.explodes) << c.at.z << " thrust " << c.thrustTime;
    EXPECT_EQ(world_.explosions.size(), c.explodes ? 1u : 0u);
  }
}

// "cmImmunity" is the chance that one countermeasure leaves the lock; a negative count uses
// the reciprocal power.
TEST_F(MissileTest, CountermeasuresBreakTheLockByImmunity) {
  Ref<EntityAI> target = TargetAt(Vector3(0, 1000, 500));
  for (float immunity : {0.0f, 1.0f}) {
    ammo_->cmImmunity = immunity;
    for (int i = 0; i < 20; i++) {
      Ref<Missile> m = Fire(target.GetRef(), 100);
      m->OnCounterMeasure(nullptr, 1);
      EXPECT_EQ(m->Lock() == MissileLocked, immunity == 1.0f);
      if (m->Lock() == MissileLost) {
        EXPECT_EQ(m->Target(), nullptr);
      }
    }
  }
  EXPECT_FLOAT_EQ(IntegerPower(0.5f, 3), 0.125f);
  EXPECT_FLOAT_EQ(IntegerPower(0.5f, -2), 4.0f);
  EXPECT_FLOAT_EQ(IntegerPower(0.5f, 0), 1.0f);
  EXPECT_FLOAT_EQ(IntegerPower(0.9f, 7), 0.4782969f);
  // Any count a peer may send is worked out at once, the most negative one too.
  EXPECT_EQ(IntegerPower(0.5f, 2147483647), 0.0f);
  EXPECT_EQ(IntegerPower(1.0f, -2147483647 - 1), 1.0f);
  EXPECT_EQ(IntegerPower(-1.0f, 2147483647), -1.0f);
}

// Only the machine that owns the missile explodes it: a remote copy whose life has run out,
// or that reaches the ground, only flies.
TEST_F(MissileTest, OnlyTheLocalCopyExplodes) {
  ammo_->timeToLive = 0.05f;
  for (bool local : {true, false}) {
    world_.explosions.clear();
    Ref<Missile> m = Fire(nullptr, 100);
    m->SetLocal(local);
    m->Simulate(0.1f, 0);
    EXPECT_EQ(m->HasDetonated(), local);
    EXPECT_EQ(world_.explosions.size(), local ? 1u : 0u);
  }
  ammo_->timeToLive = 20;
  world_.explosions.clear();
  Ref<Missile> diving = Fire(nullptr, 100);
  diving->SetPosition(Vector3(0, 5, 0));
  diving->SetSpeed(Vector3(0, -100, 0));
  diving->Simulate(0.1f, 0);
  ASSERT_EQ(world_.explosions.size(), 1u);
  EXPECT_NEAR(world_.explosions[0].y, 0.0f, 1e-3f);
}

class SavedMissile : public SerializeClass {
public:
  explicit SavedMissile(Missile& m) : missile(m) {}
  LSError Serialize(ParamArchive& ar) override { return missile.Serialize(ar); }
  Missile& missile;
};

// The engine and lock states are saved by name with the thrust.
TEST_F(MissileTest, SavedMissileKeepsEngineAndLock) {
  ammo_->initTime = 0;
  Ref<Missile> saved = Fire(nullptr, 100);
  saved->Simulate(0.01f, 0);
  ASSERT_EQ(saved->Engine(), MissileThrust);
  SavedMissile out(*saved);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Missile", out, 1), LSOK);
  QOStrStream stream;
  ASSERT_TRUE(save.SaveToStream(stream));
  const std::string text(stream.str(), stream.pcount());
  EXPECT_NE(text.find("\"THRUST\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"LOST\""), std::string::npos) << text;

  ammo_->thrust = 1;
  ammo_->manualControl = true;
  Ref<Missile> loaded = new Missile(ammo_.GetRef(), nullptr, nullptr);
  ASSERT_EQ(loaded->Lock(), MissileLocked);
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Missile"));
  ar.SetArVersion(1);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  EXPECT_EQ(loaded->Engine(), MissileThrust);
  EXPECT_EQ(loaded->Lock(), MissileLost);
  EXPECT_EQ(loaded->Thrust(), 200.0f);
}

}  // namespace

namespace {

// Names the one missile for the ids (1, 7), nothing for the others.
class OneMissile : public NetworkObjectFinder {
public:
  explicit OneMissile(Entity& missile) : missile_(missile) {}
  Entity* FindObject(const NetworkId& id) const override {
    return id.creator == 1 && id.id == 7 ? &missile_ : nullptr;
  }

private:
  Entity& missile_;
};

// A countermeasure launched against a missile owned elsewhere travels as message 144 and is
// applied only by the missile's owner: there it breaks a lock of "cmImmunity" 0; a copy that is
// not the owner's, or an unknown missile, refuses it and keeps the lock.
TEST_F(MissileTest, ACountermeasureFromAnotherMachineReachesOnlyTheOwnersMissile) {
  RegisterShotMessages();
  ammo_->cmImmunity = 0.0f;
  Ref<EntityAI> target = TargetAt(Vector3(0, 1000, 500));

  // The launcher's machine sends it for a missile it does not own.
  InProcessMachine launcher(2, nullptr);
  InProcessMachine owner(1, nullptr);
  InProcessMachine::Connect(launcher, owner);
  Ref<Missile> remote = Fire(target.GetRef(), 100);
  remote->SetNetworkId(NetworkId{1, 7});
  remote->SetLocal(false);
  launcher.LaunchedCounterMeasures(nullptr, remote.GetRef(), 1);
  EXPECT_EQ(launcher.SentCount(NMTLaunchedCounterMeasures), 1);

  NetworkMessageLaunchedCounterMeasures sent;
  sent.testedSystem = NetworkIdField{1, 7};
  sent.count = 1;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(sent);
  Ref<NetworkMessage> received = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->GetNetworkMessageType(), NMTLaunchedCounterMeasures);
  EXPECT_EQ(static_cast<NetworkMessageLaunchedCounterMeasures&>(*received).count, 1);

  EXPECT_FALSE(ReceiveLaunchedCounterMeasures(*received, OneMissile(*remote)));
  EXPECT_EQ(remote->Lock(), MissileLocked) << "only the owner decides";
  Ref<Missile> own = Fire(target.GetRef(), 100);
  static_cast<NetworkMessageLaunchedCounterMeasures&>(*received).testedSystem = NetworkIdField{1, 8};
  EXPECT_FALSE(ReceiveLaunchedCounterMeasures(*received, OneMissile(*own)));
  EXPECT_EQ(own->Lock(), MissileLocked) << "an unknown missile";
  static_cast<NetworkMessageLaunchedCounterMeasures&>(*received).testedSystem = NetworkIdField{1, 7};
  EXPECT_TRUE(ReceiveLaunchedCounterMeasures(*received, OneMissile(*own)));
  EXPECT_EQ(own->Lock(), MissileLost);

  // The owner's machine handles the launcher's bytes itself.
  Ref<Missile> owned = Fire(target.GetRef(), 100);
  owned->SetNetworkId(NetworkId{1, 7});
  EXPECT_TRUE(ReceiveLaunchedCounterMeasures(*received, OneMissile(*owned)));
  EXPECT_EQ(owned->Lock(), MissileLost);
}

}  // namespace
