// What an armed entity answers the AI and the sensors: its commander's skill, its side and
// damage state once dead, how visible and audible it is, and its path cost factor.

#include <gtest/gtest.h>

#include "armed/entity_ai.hpp"
#include "model/lod_shape.hpp"

namespace {

// An entity whose engine may run.
class Engined : public EntityAIFull {
public:
  Engined(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  bool EngineRunning() const override { return engine; }
  bool engine = false;
};

}  // namespace

TEST(EntityServices, CaseTable) {
  struct Case {
    const char* what;
    float radius, camouflage, audible, speed;
    bool engine, dead;
    float visibility, audibility;
    int side;  // -1: the entity's own side
    float damageState;
  };
  const Case cases[] = {
      // Standing: the camouflage itself; heard at 0.75 x audible with the engine on, 0.1 x off.
      {"standing, engine off", 5.0f, 1.0f, 2.0f, 0.0f, false, false, 1.0f, 0.2f, -1, 0.0f},
      {"standing, engine on", 5.0f, 1.0f, 2.0f, 0.0f, true, false, 1.0f, 1.5f, -1, 0.0f},
      // r 5 at 10 m/s, camouflage 1: min(30 / 5, 8) = 6; heard a x (1.5 + min(4, 0.6 x 2)).
      {"moving", 5.0f, 1.0f, 1.0f, 10.0f, true, false, 6.0f, 2.7f, -1, 0.0f},
      {"fast", 5.0f, 0.5f, 1.0f, 30.0f, true, false, 4.0f, 5.1f, -1, 0.0f},
      {"slow under 3s > r c", 5.0f, 1.0f, 1.0f, 1.0f, false, false, 1.0f, 1.62f, -1, 0.0f},
      // Dead: side 3 for targets, damage state 1.
      {"dead", 5.0f, 1.0f, 1.0f, 0.0f, false, true, 1.0f, 0.1f, 3, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<EntityAIType> type = new EntityAIType("ServiceTruck");
    type->camouflage = c.camouflage;
    type->audible = c.audible;
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(c.radius);
    Ref<Engined> e = new Engined(type, model);
    e->engine = c.engine;
    e->SetSpeed(Vector3(0.0f, 0.0f, c.speed));
    if (c.dead) e->SetTotalDamage(1.0f);
    EXPECT_FLOAT_EQ(e->GetVisibility(), c.visibility);
    EXPECT_FLOAT_EQ(e->GetAudibility(), c.audibility);
    e->SetTargetSide(1);
    EXPECT_EQ(e->GetSideForTargets(), c.side < 0 ? 1 : c.side);
    EXPECT_FLOAT_EQ(e->GetDamageState(), c.damageState);
    // No commander: skill 0.2, its inverse 5.
    EXPECT_FLOAT_EQ(e->GetCommanderSkill(0), 0.2f);
    EXPECT_FLOAT_EQ(e->GetCommanderSkillInverse(0), 5.0f);
  }
}

TEST(EntityServices, CostFactorByKind) {
  struct Case {
    int kind;
    bool flag;
    float factor;
  };
  const Case cases[] = {{0, true, 2.0f}, {0, false, 1.0f}, {1, true, 1.0f}, {2, false, 4.0f}, {3, true, 4.0f}};
  for (const Case& c : cases) {
    Ref<EntityAIType> type = new EntityAIType("CostThing");
    type->typeClass = c.kind;
    Ref<LODShape> model = new LODShape;
    Ref<EntityAIFull> e = new EntityAIFull(type, model);
    EXPECT_FLOAT_EQ(e->GetCostFactor(c.flag), c.factor) << c.kind << " " << c.flag;
  }
}

TEST(EntityServices, TheTypeAndSideOthersTakeItForAtAnAccuracy) {
  // All (0, side 4) <- Tank (inherits 0, side 4) <- HeavyTank (0.3, side 0): a plain type
  // between them that is not armed is passed over.
  Ref<EntityAIType> all = new EntityAIType("All");
  all->typicalSide = 4;
  Ref<EntityType> plain = new EntityType("PlainBetween", all);
  Ref<EntityAIType> tank = new EntityAIType("Tank", plain);
  tank->typicalSide = 4;
  Ref<EntityAIType> heavy = new EntityAIType("HeavyTank", tank);
  heavy->accuracy = 0.3f;
  heavy->typicalSide = 0;
  Ref<LODShape> model = new LODShape;
  Ref<EntityAIFull> e = new EntityAIFull(heavy, model);
  e->SetTrueSide(1);
  struct Case {
    float accuracy;
    const EntityAIType* type;
    int side;
  };
  const Case cases[] = {
      {0.0f, tank.GetRef(), 4},  {0.29f, tank.GetRef(), 4}, {0.3f, heavy.GetRef(), 0},
      {1.0f, heavy.GetRef(), 0}, {1.5f, heavy.GetRef(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accuracy);
    EXPECT_EQ(e->ApparentType(c.accuracy), c.type);
    EXPECT_EQ(e->ApparentSide(c.accuracy), c.side);
  }
  // A captive shows CIV only until he is made out, and not while his type shows no side (4).
  e->SetCaptive(true);
  const Case captive[] = {
      {0.0f, tank.GetRef(), 4}, {0.3f, heavy.GetRef(), 3}, {1.49f, heavy.GetRef(), 3}, {1.5f, heavy.GetRef(), 1},
  };
  for (const Case& c : captive) {
    SCOPED_TRACE(c.accuracy);
    EXPECT_EQ(e->ApparentSide(c.accuracy), c.side);
  }
}
