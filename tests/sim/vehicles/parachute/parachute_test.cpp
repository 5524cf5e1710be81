// The parachute over a fixture surface: flat ground or sea at a set height under the canopy's
// centre and, optionally, one object met from below. Its opening, drag, drift, landing, the
// objects it meets, its flying start, its saved keys and its general update.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/armed/armed_model_fixture.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/parachute/parachute_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Ground (or sea) at `level` under the canopy's centre; with `other` set, that object touches
// it from below, `otherDepth` deep.
class ChuteSurface : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    queries++;
    GroundContactPoint g;
    g.water = water ? 1 : 0;
    g.position = state.Position();
    g.under = level + heightOffset - g.position.y;
    if (g.under >= 0.0f) contacts.Add(g);
    return contacts.Size();
  }
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
    if (!other) return;
    CollisionContact c;
    c.object = other;
    c.position = state.Position();
    c.direction = Vector3(0, 1, 0);
    c.under = otherDepth;
    contacts.Add(c);
  }
  float level = -1000.0f;
  bool water = false;
  Object* other = nullptr;
  float otherDepth = 0.1f;
  mutable int queries = 0;
};

class Crate : public Object {
public:
  explicit Crate(float mass) : Object(new LODShape("", mass), 1, ObjectId(), true) {}
};

class ParachuteFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterParachuteMessages();
    previous_ = SetLandscapeSurface(&surface_);
    savedNow_ = now;
    now = Time(0);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "chute.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(100.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new ParachuteType("Chute");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 50.0f;
    chute_ = NewChute();
  }
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  Ref<ParachuteAuto> NewChute() {
    Ref<ParachuteAuto> chute(new ParachuteAuto(type_.GetRef(), 0));
    chute->SetPosition(Vector3(0, 100, 0));
    chute->driftRandom = &random_;
    return chute;
  }
  void Step(float dt) {
    now = now + dt;
    chute_->Simulate(dt, 0);
  }

  ChuteSurface surface_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  RandomGenerator random_{1234u};
  Ref<ParachuteType> type_;
  Ref<ParachuteAuto> chute_;
};

TEST(ParachuteDrag, TheFactorRisesFromAFiftiethClosedToFullOpen) {
  const struct {
    float openState, factor;
  } cases[] = {{0.0f, 0.05f}, {1.0f, 0.05f}, {1.5f, 0.346875f}, {2.0f, 1.0f}, {3.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Parachute::DragFactor(c.openState), c.factor) << c.openState;
}

TEST_F(ParachuteFixture, ItOpensInAboutOnePointFourThenThreePointThreeSeconds) {
  float canopyOut = -1.0f, open = -1.0f;
  for (int i = 1; i <= 600 && open < 0.0f; i++) {
    chute_->SetPosition(Vector3(0, 100, 0));
    Step(0.01f);
    if (canopyOut < 0.0f && chute_->OpenState() >= 1.0f) canopyOut = static_cast<float>(i) * 0.01f;
    if (chute_->OpenState() >= 2.0f) open = static_cast<float>(i) * 0.01f;
  }
  EXPECT_NEAR(canopyOut, 1.43f, 0.011f);
  EXPECT_NEAR(open - canopyOut, 3.33f, 0.011f);
  EXPECT_FLOAT_EQ(chute_->OpenState(), 2.0f);
  EXPECT_EQ(chute_->backRotor, 0.0f);
}

TEST_F(ParachuteFixture, TheOpenCanopyFallsFarSlowerThanTheClosedOne) {
  // Two seconds from rest: closed the drag hardly acts; open it holds the fall at the speed where
  // 30 v^2 + 100 v balances the weight, 4.29 m/s.
  const auto fallAfter = [this](float openState) {
    chute_ = NewChute();
    for (int i = 0; i < 200; i++) {
      chute_->SetOpenState(openState);
      Step(0.01f);
    }
    return -chute_->Speed().y;
  };
  const float closed = fallAfter(0.0f), open = fallAfter(2.0f);
  EXPECT_GT(closed, 15.0f);
  EXPECT_NEAR(open, 4.287f, 0.05f);
}

TEST_F(ParachuteFixture, TheDriftIsRedrawnEveryTwoSecondsFromTheGeneratorInOrder) {
  RandomGenerator same(1234u);
  Step(1.0f);
  EXPECT_EQ(chute_->drift, Vector3(0, 0, 0));
  Step(1.5f);
  const float r1 = same.RandomValue(), r2 = same.RandomValue(), r3 = same.RandomValue();
  EXPECT_EQ(chute_->drift, Vector3((r1 - 0.5f) * 6.0f, (r2 - 0.5f) * 2.0f, (r3 - 0.5f) * 6.0f));
  const Vector3 first = chute_->drift;
  Step(1.0f);
  EXPECT_EQ(chute_->drift, first);
}

TEST_F(ParachuteFixture, WithoutADropAnimationTheFirstContactLandsAndAnEmptyChuteGoes) {
  for (const bool water : {false, true}) {
    chute_ = NewChute();
    chute_->SetOpenState(2.0f);
    surface_.water = water;
    surface_.level = 100.02f;
    Step(0.05f);
    EXPECT_EQ(chute_->IsAirborne(), water) << water;
    EXPECT_EQ(chute_->GetLandContact() != 0, !water) << water;
    EXPECT_EQ(chute_->GetWaterContact() != 0, water) << water;
    EXPECT_FLOAT_EQ(chute_->OpenState(), 3.0f) << water;
    EXPECT_TRUE(chute_->IsDeleted()) << water;
  }
}

TEST_F(ParachuteFixture, WithADropAnimationTheCanopyTakesTwoSecondsToDrop) {
  type_->hasDropAnimation = true;
  chute_->SetOpenState(2.0f);
  surface_.level = 100.02f;
  float t = 0.0f;
  while (!chute_->IsDeleted() && t < 5.0f) {
    chute_->SetPosition(Vector3(0, 100, 0));
    chute_->SetSpeed(Vector3(0, 0, 0));
    Step(0.05f);
    t += 0.05f;
  }
  EXPECT_NEAR(t, 2.0f, 0.051f);
  EXPECT_FLOAT_EQ(chute_->OpenState(), 3.0f);
}

// A canopy that bounces on touching down (ground under it every other step) still drops in
// 2 s: a bounce does not open it again, as on uneven ground the landing would never end.
TEST_F(ParachuteFixture, ABounceDoesNotOpenADroppingCanopyAgain) {
  type_->hasDropAnimation = true;
  chute_->SetOpenState(2.0f);
  float t = 0.0f;
  for (int i = 0; !chute_->IsDeleted() && t < 5.0f; i++) {
    surface_.level = i % 2 == 0 ? 100.02f : -1000.0f;
    chute_->SetPosition(Vector3(0, 100, 0));
    chute_->SetSpeed(Vector3(0, 0, 0));
    Step(0.05f);
    t += 0.05f;
    if (i % 2 == 1) {
      EXPECT_TRUE(chute_->IsAirborne());
      EXPECT_GT(chute_->OpenState(), 2.0f) << "the bounce opened the canopy again at " << t << " s";
    }
  }
  EXPECT_NEAR(t, 2.0f, 0.051f);
  EXPECT_FLOAT_EQ(chute_->OpenState(), 3.0f);
}

TEST_F(ParachuteFixture, OnceDownTheDriverIsPutOutAndAStoppingAIDriverIsStopped) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  chute_->SetDriver(driver.GetRef());
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  chute_->SetLandContact(0);
  chute_->SimulateAI(0.05f, 0);
  EXPECT_EQ(driver->GetBrain()->GetPlanningState(), AIBrain::kPlanStopping);

  chute_->SetOpenState(2.0f);
  surface_.level = 100.02f;
  Step(0.05f);
  EXPECT_FLOAT_EQ(chute_->OpenState(), 3.0f);
  EXPECT_EQ(chute_->GetDriver(), nullptr);
  EXPECT_FALSE(chute_->IsDeleted());
  // Put out, the stopping driver waits.
  EXPECT_EQ(driver->GetBrain()->GetPlanningState(), AIBrain::kPlanWait);
  chute_->SetDriver(driver.GetRef());
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  chute_->SimulateAI(0.05f, 0);
  EXPECT_EQ(driver->GetBrain()->GetPlanningState(), AIBrain::kPlanStopped);
  chute_->SetDriver(nullptr);
  // Empty, it goes in the next step.
  Step(0.05f);
  EXPECT_TRUE(chute_->IsDeleted());
}

// Touching down faster than 8.5 m/s is a crash of (impact - 8.5) x 0.6, reported to the sound
// step at that strength; a gentle touchdown is none.
TEST_F(ParachuteFixture, AHardTouchdownIsACrashHeardAtItsStrength) {
  for (const float fall : {4.0f, 12.0f}) {
    chute_ = NewChute();
    chute_->SetOpenState(2.0f);
    chute_->SetSpeed(Vector3(0, -fall, 0));
    surface_.level = 100.02f;
    now = now + 2.0f;
    Step(0.05f);
    ASSERT_TRUE(chute_->GetLandContact()) << fall;
    if (fall < 8.5f) {
      EXPECT_EQ(chute_->crashKind, 0);
      EXPECT_EQ(chute_->crashSoundKind, 0);
      continue;
    }
    EXPECT_EQ(chute_->crashKind, 1);
    EXPECT_GT(chute_->crashAmount, 0.0f);
    EXPECT_EQ(chute_->crashSoundKind, 1);
    EXPECT_FLOAT_EQ(chute_->crashSoundStrength, chute_->crashAmount);
  }
}

TEST_F(ParachuteFixture, AStepOfNoTimeTestsNoContact) {
  surface_.level = 150.0f;
  Crate crate(1000.0f);
  surface_.other = &crate;
  chute_->SetOpenState(2.0f);
  Step(0.0f);
  EXPECT_EQ(surface_.queries, 0);
  EXPECT_EQ(chute_->GetLandContact(), 0);
  EXPECT_EQ(chute_->GetObjectContact(), 0);
  EXPECT_EQ(chute_->crashKind, 0);
  EXPECT_FLOAT_EQ(chute_->OpenState(), 2.0f);
}

TEST_F(ParachuteFixture, ObjectsUnderFiftyAreMetButPushNothing) {
  const auto riseFrom = [this](Object* other) {
    chute_ = NewChute();
    chute_->SetOpenState(2.0f);
    surface_.other = other;
    Step(0.05f);
    return chute_->Speed().y;
  };
  const float free = riseFrom(nullptr);
  Crate light(40.0f), heavy(60.0f);
  const float onLight = riseFrom(&light);
  EXPECT_NE(chute_->GetObjectContact(), 0);
  const float onHeavy = riseFrom(&heavy);
  EXPECT_NE(chute_->GetObjectContact(), 0);
  EXPECT_FLOAT_EQ(onLight, free);
  // 40 m/s^2 at 0.1 m of depth (0.2 m/s in the step), less the friction of the contact.
  EXPECT_GT(onHeavy, free + 0.1f);
  EXPECT_LT(onHeavy, free + 0.21f);
}

TEST_F(ParachuteFixture, TheFlyingStartIsOpenAndFallingAtSevenMetresPerSecond) {
  chute_->SetLandContact(1);
  EXPECT_EQ(chute_->StartInAir(), 150.0f);
  EXPECT_EQ(chute_->OpenState(), 2.0f);
  EXPECT_EQ(chute_->Speed(), Vector3(0, -7, 0));
  EXPECT_EQ(chute_->GetLandContact(), 0);
  EXPECT_TRUE(chute_->IsAirborne());
}

std::string SavedChute(ParachuteAuto& chute, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(chute.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

LSError LoadedChute(ParachuteAuto& chute, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = chute.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return chute.Serialize(archive);
}

TEST_F(ParachuteFixture, TheKeysRoundTripAndAnAddOnArchiveHoldsNone) {
  chute_->SetOpenState(1.25f);
  chute_->backRotor = 0.25f;
  chute_->backRotorWanted = 0.5f;
  const std::string text = SavedChute(*chute_, 1);
  Ref<ParachuteAuto> loaded = NewChute();
  ASSERT_EQ(LoadedChute(*loaded, text), LSOK);
  EXPECT_EQ(loaded->OpenState(), 1.25f);
  EXPECT_EQ(loaded->backRotor, 0.25f);
  EXPECT_EQ(loaded->backRotorWanted, 0.5f);
  const std::string old = SavedChute(*chute_, 0x10001);
  for (const char* key : {"openState", "backRotor", "backRotorWanted"}) {
    EXPECT_NE(text.find(std::string(key) + "="), std::string::npos) << key;
    EXPECT_EQ(old.find(std::string(key) + "="), std::string::npos) << key;
  }
  // A hand-edited state stays between packed and dropped.
  ASSERT_EQ(LoadedChute(*loaded, SavedChute(*NewChute(), 1) + "openState=9;\n"), LSOK);
  EXPECT_EQ(loaded->OpenState(), 3.0f);
}

TEST_F(ParachuteFixture, TheUpdateTravelsAsBytesAndItsErrorCountsTheTailTurn) {
  chute_->backRotorWanted = 0.5f;
  NetworkMessageUpdateParachute update;
  MessageTransferContext send(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(chute_->TransferMsg(send), TMOK);
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNetworkMessageType(), NMTUpdateParachute);
  EXPECT_EQ(chute_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateParachute);
  Ref<ParachuteAuto> copy = NewChute();
  MessageTransferContext receive(back.GetRef(), NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(receive), TMOK);
  EXPECT_NEAR(copy->backRotorWanted, 0.5f, 0.01f);

  NetworkMessageUpdateParachute a, b;
  b.backRotorWanted = 0.25f;
  EXPECT_FLOAT_EQ(a.CalculateError(b), 2.5f);
  const float base = chute_->CalculateError(NMCUpdateGeneric, update, 0);
  chute_->backRotorWanted = 0.0f;
  EXPECT_FLOAT_EQ(chute_->CalculateError(NMCUpdateGeneric, update, 0) - base, 5.0f);
  // A value that is no number is not taken; a wrong record is refused.
  update.backRotorWanted = NAN;
  MessageTransferContext hostile(&update, NMCUpdateGeneric, false);
  ASSERT_EQ(copy->TransferMsg(hostile), TMOK);
  EXPECT_TRUE(std::isfinite(copy->backRotorWanted));
  NetworkMessageUpdateVehicle plain;
  MessageTransferContext wrong(&plain, NMCUpdateGeneric, false);
  EXPECT_EQ(copy->TransferMsg(wrong), TMGeneric);
}

TEST_F(ParachuteFixture, AnUpdateFromAMachineThatDoesNotOwnTheChuteIsIgnored) {
  InProcessMachine host(2, nullptr), client(3, nullptr);
  InProcessMachine::Connect(host, client);
  client.CreateVehicle(chute_.GetRef(), 0, RStringCT(""), -1);
  NetworkMessageUpdateParachute update;
  update.objectCreator = chute_->GetNetworkId().creator;
  update.objectId = chute_->GetNetworkId().id;
  update.backRotorWanted = 1.0f;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(client.ReceiveBytes(bytes.data(), bytes.size()));
  EXPECT_TRUE(log.AnyContains("Update of unknown object")) << "refused for another reason";
  EXPECT_EQ(chute_->backRotorWanted, 0.0f);
}

}  // namespace

namespace {

TEST(ParachuteCosts, TheTopSpeedsCostBySlopeClassWithoutRoadDiscount) {
  Ref<ParachuteType> type(new ParachuteType("Chute"));
  type->maxSpeed = 36.0f;
  const EntityAIType& t = *type;
  // 3.6 / 36 = 0.1 per metre; the slope class (bits 2-4) counts only when asked; the water and
  // road-kind bits (0, 5, 6) change nothing.
  const struct {
    int flags;
    bool withSlope;
    float cost;
  } terrain[] = {{0, false, 0.1f},       {7 << 2, false, 0.1f},  {0x1 | (3 << 5), true, 0.1f},
                 {1 << 2, true, 0.102f}, {2 << 2, true, 0.105f}, {5 << 2, true, 0.15f},
                 {6 << 2, true, 0.17f},  {7 << 2, true, 0.2f}};
  for (const auto& c : terrain) EXPECT_FLOAT_EQ(t.TerrainCostFactor(c.flags, false, c.withSlope), c.cost) << c.flags;
  const struct {
    float gradient, factor;
  } slopes[] = {{0.0f, 1.0f},  {0.05f, 1.02f}, {-0.1f, 1.05f}, {0.15f, 1.2f}, {0.3f, 1.3f},
                {-0.4f, 1.5f}, {0.6f, 1.7f},   {0.94f, 1.7f},  {0.95f, 2.0f}, {-3.0f, 2.0f}};
  for (const auto& c : slopes) EXPECT_FLOAT_EQ(t.SlopeCostFactor(c.gradient), c.factor) << c.gradient;
  int remainder = 0;
  EXPECT_EQ(t.TurnCost(0, remainder, false), 0.0f);
  EXPECT_FLOAT_EQ(t.TurnCost(2, remainder, false), 0.02f * 4 + 0.3f);
  EXPECT_FLOAT_EQ(t.TurnCost(-2, remainder, false), (0.02f * 4 + 0.3f) * 0.8f);
  EXPECT_EQ(t.RoadCostFactor(0x10, 1), 1.0f);
  type->maxSpeed = 0.0f;
  EXPECT_GE(t.TerrainCostFactor(0, false, false), 1e9f) << "a canopy without speed costs nearly infinite";
}

}  // namespace

#include "model/shape.hpp"
#include "tests/model/animation/rtm_fixture.hpp"

namespace {

// One skinned level of two bones (the fixture skeleton's root and arm).
Ref<LODShape> SkinnedChuteModel(Skeleton* skeleton) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : {Vector3(1, 0, 0), Vector3(0, 1, 0)}) level->AddVertex(p, Vector3(1, 0, 0), 0, 0, 0);
  AutoArray<VertexBoneWeights>& w = level->Data().boneWeights;
  w.Resize(2);
  w[0].count = 1;
  w[0].entries[0] = {0, 255};
  w[1].count = 1;
  w[1].entries[0] = {1, 255};
  level->SubSkeletonToSkeleton().Add(0);
  level->SubSkeletonToSkeleton().Add(1);
  Ref<LODShape> model = new LODShape;
  model->SetName("skinned_chute.t3d");
  model->AddShape(level, 1.0f);
  model->ScanSpecialLevels();
  model->SetSkeleton(skeleton);
  return model;
}

TEST(ParachuteAnimation, TheOpenStateChoosesTheAnimationAndItsPhase) {
  rtm_test::CacheScope cache;
  test_support::RecordingFrameFunctions log;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<LODShape> model = SkinnedChuteModel(skeleton.GetRef());
  Ref<ParachuteType> type(new ParachuteType("Chute"));
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(model.GetRef());
  // The opening: phases at 0, 0.2, 0.4, ... (root at (1, 2, 3), turning about y); the drop: a
  // second animation of the same skeleton.
  type->openAnimation = rtm_test::Load(rtm_test::Fixture("old.rtm"), skeleton.GetRef());
  type->dropAnimation = rtm_test::Load(rtm_test::Fixture("current.rtm"), skeleton.GetRef());
  // Kept loaded, as the type keeps its animations.
  type->openAnimation->Preload();
  type->dropAnimation->Preload();
  ASSERT_GT(type->openAnimation->GetPhaseCount(), 0);
  ASSERT_GT(type->dropAnimation->GetPhaseCount(), 0);
  Ref<ParachuteAuto> chute(new ParachuteAuto(type.GetRef(), 0));

  const auto pose = [&](float openState, Matrix4P* out) {
    chute->SetOpenState(openState);
    int count = 0;
    EXPECT_TRUE(chute->GetBoneMatrices(chute->CurrentState(), 0, out, 2, count)) << openState;
    EXPECT_EQ(count, 2);
  };
  const auto expected = [&](AnimationRT& animation, float phase, int bone) {
    AutoArray<Matrix4P> all;
    animation.Apply(all, phase, 1.0f);
    return all[bone];
  };
  const auto near = [](const Matrix4P& a, const Matrix4P& b) {
    return a.Position().Distance(b.Position()) < 1e-4f && a.Direction().Distance(b.Direction()) < 1e-4f &&
           a.Aside().Distance(b.Aside()) < 1e-4f;
  };
  Matrix4P out[2];
  const struct {
    float openState;
    bool drop;
    float phase;
  } cases[] = {{0.0f, false, 0.0f}, {1.2f, false, 0.2f}, {2.0f, false, 1.0f}, {2.2f, true, 0.2f}, {3.0f, true, 1.0f}};
  for (const auto& c : cases) {
    pose(c.openState, out);
    AnimationRT& animation = c.drop ? *type->dropAnimation : *type->openAnimation;
    for (int bone = 0; bone < 2; bone++) {
      EXPECT_TRUE(near(out[bone], expected(animation, c.phase, bone))) << c.openState << " bone " << bone;
    }
  }
  // The opening at 1.2 is the fixture's phase 0.2: the root stays at (1, 2, 3) but has turned.
  pose(1.2f, out);
  EXPECT_LT(out[0].Position().Distance(Vector3(1, 2, 3)), 1e-4f);
  EXPECT_GT(out[0].Direction().Distance(Vector3(0, 0, 1)), 0.1f);
  // The drop runs on: at 2.2 the root has turned less than when fully dropped.
  Matrix4P dropped[2];
  pose(3.0f, dropped);
  pose(2.2f, out);
  EXPECT_GT(out[0].Direction().Distance(dropped[0].Direction()), 0.1f);
  // Dropped without a drop animation: the entity's own pose (the type animates no bone).
  type->dropAnimation = Ref<AnimationRT>();
  pose(2.5f, out);
  EXPECT_LT(out[0].Position().Distance(Vector3(0, 0, 0)), 1e-6f);
  EXPECT_LT(out[0].Direction().Distance(Vector3(0, 0, 1)), 1e-6f);
}

}  // namespace

namespace {

// The world's side of a get-out by parachute: the parachutes it makes of the class asked for and
// the vehicles it adds, and whom the camera follows.
class ChuteWorld : public DamageServices, public ArmedViewServices {
public:
  explicit ChuteWorld(ParachuteType* type)
      : type_(type), previous_(SetDamageServices(this)), previousView_(SetArmedViewServices(this)) {}
  ~ChuteWorld() override {
    SetDamageServices(previous_);
    SetArmedViewServices(previousView_);
  }
  Entity* CreateVehicleWithID(const char* typeName) override {
    asked.push_back(typeName);
    made.emplace_back(new ParachuteAuto(type_, 0));
    return made.back().GetRef();
  }
  void AddVehicle(Entity* entity) override { added.push_back(entity); }
  void CameraFollows(Object* object) override { followed = object; }
  std::vector<std::string> asked;
  std::vector<Ref<ParachuteAuto>> made;
  std::vector<Entity*> added;
  Object* followed = nullptr;

private:
  ParachuteType* type_;
  DamageServices* previous_;
  ArmedViewServices* previousView_;
};

}  // namespace

// A soldier who leaves an aircraft in flight hangs under a parachute of his own, made where he
// left and moving as the aircraft did; an aircraft on the ground lets him step down instead.
TEST_F(ParachuteFixture, LeavingAnAircraftInFlightPutsTheSoldierIntoAParachute) {
  ChuteWorld world(type_.GetRef());
  Ref<HelicopterType> heliType(new HelicopterType("ChuteHeli"));
  for (const bool inFlight : {true, false}) {
    SCOPED_TRACE(inFlight ? "in flight" : "on the ground");
    world.made.clear();
    world.added.clear();
    world.asked.clear();
    Ref<HelicopterAuto> heli(new HelicopterAuto(heliType.GetRef(), nullptr, 1));
    heli->SetPosition(Vector3(10, 200, 20));
    heli->SetSpeed(Vector3(0, -1, 30));
    heli->SetLandContact(inFlight ? 0 : 1);
    Ref<Person> soldier(new Person());
    AIBrain* unit = new AIBrain(soldier.GetRef());
    unit->SetPlayer(true);
    soldier->SetBrain(unit);
    heli->SetDriver(soldier.GetRef());
    EXPECT_EQ(heli->LeavesByParachute(), inFlight);

    ASSERT_TRUE(heli->UnitGetOut(unit, true));
    EXPECT_EQ(heli->GetDriver(), nullptr);
    if (!inFlight) {
      EXPECT_TRUE(world.made.empty());
      EXPECT_EQ(world.followed, soldier.GetRef());
      continue;
    }
    ASSERT_EQ(world.made.size(), 1u);
    EXPECT_EQ(world.asked[0], Transport::kParachuteClass);
    ParachuteAuto* chute = world.made[0].GetRef();
    ASSERT_EQ(world.added.size(), 1u);
    EXPECT_EQ(world.added[0], chute);
    EXPECT_EQ(chute->GetDriver(), soldier.GetRef());
    EXPECT_EQ(world.followed, chute);
    EXPECT_NEAR((chute->Position() - soldier->Position()).Size(), 0.0f, 1e-3f);
    EXPECT_GT(chute->Position().y, 150.0f);
    EXPECT_NEAR(chute->Speed().z, 30.0f, 1e-4f);
    EXPECT_GT(chute->CurrentState().Orientation().Up().y, 0.999f);
  }
}

namespace {

// A driver who records how his look was turned and within which limits.
class LookingDriver : public Person {
public:
  void TurnLook(float dyaw, float dpitch, const ViewPars* limits, bool yawAllowed, bool pitchAllowed) override {
    turns++;
    yaw = dyaw;
    pitch = dpitch;
    lastLimits = limits;
  }
  int turns = 0;
  float yaw = 0.0f, pitch = 0.0f;
  const ViewPars* lastLimits = nullptr;
};

// The player's keys: he controls the driver given and holds the aiming keys set.
class AimKeys : public HeliPilotInput {
public:
  explicit AimKeys(const Entity* d) : driver(d), previous_(SetHeliPilotInput(this)) {}
  ~AimKeys() override { SetHeliPilotInput(previous_); }
  bool ControlsDriver(const Entity& e) const override { return &e == driver; }
  HeliKeys Keys() override { return keys; }
  const Entity* driver;
  HeliKeys keys;

private:
  HeliPilotInput* previous_;
};

}  // namespace

// The driver's own view limits hold in every view; in the internal one they are no wider than a
// heading of 1.8 rad, a dive of -0.7 .. 0.3 rad and a field of view of 0.3 .. 1.2, and a range
// lying wholly outside collapses onto the nearer end.
TEST_F(ParachuteFixture, TheInternalViewIsNarrowedToTheCanopysLimits) {
  constexpr float kDeg = 57.29578f;
  const struct {
    float minY, maxY, minX, maxX, minFov, maxFov;
    float wantMinY, wantMaxY, wantMinX, wantMaxX, wantMinFov, wantMaxFov;
  } cases[] = {
      {-180, 180, -90, 90, 0.1f, 2.0f, -1.8f * kDeg, 1.8f * kDeg, -0.7f * kDeg, 0.3f * kDeg, 0.3f, 1.2f},
      {-30, 30, -10, 5, 0.5f, 0.9f, -30, 30, -10, 5, 0.5f, 0.9f},
      {-30, 30, -80, -60, 1.5f, 2.0f, -30, 30, -0.7f * kDeg, -0.7f * kDeg, 1.2f, 1.2f},
  };
  Ref<Person> driver(new Person());
  chute_->SetDriver(driver.GetRef());
  for (const auto& c : cases) {
    ViewPars& pilot = type_->_viewPilot;
    pilot.minAngleY = c.minY, pilot.maxAngleY = c.maxY, pilot.minAngleX = c.minX, pilot.maxAngleX = c.maxX;
    pilot.minFov = c.minFov, pilot.maxFov = c.maxFov;
    pilot.initAngleY = pilot.initAngleX = 0.0f;
    pilot.initFov = 0.7f;
    const ViewPars* internal = chute_->SeatViewParsOf(driver.GetRef(), 0);
    ASSERT_NE(internal, nullptr);
    EXPECT_NEAR(internal->minAngleY, c.wantMinY, 1e-3f);
    EXPECT_NEAR(internal->maxAngleY, c.wantMaxY, 1e-3f);
    EXPECT_NEAR(internal->minAngleX, c.wantMinX, 1e-3f);
    EXPECT_NEAR(internal->maxAngleX, c.wantMaxX, 1e-3f);
    EXPECT_NEAR(internal->minFov, c.wantMinFov, 1e-5f);
    EXPECT_NEAR(internal->maxFov, c.wantMaxFov, 1e-5f);
    EXPECT_GE(internal->initFov, internal->minFov);
    EXPECT_LE(internal->initFov, internal->maxFov);
    // The external view keeps the driver's own limits.
    EXPECT_EQ(chute_->SeatViewParsOf(driver.GetRef(), 2), &type_->_viewPilot);
  }
}

// The player under the canopy turns his head with the aiming keys (x 3, once per frame, within
// the narrowed limits); the keys move nothing of the canopy itself.
TEST_F(ParachuteFixture, ThePlayersAimingKeysTurnOnlyHisHead) {
  type_->_viewPilot.minAngleY = -180, type_->_viewPilot.maxAngleY = 180;
  Ref<LookingDriver> driver(new LookingDriver());
  chute_->SetDriver(driver.GetRef());
  AimKeys input(driver.GetRef());
  input.keys.aimRight = 1.0f;
  input.keys.aimDown = 0.5f;
  const Vector3 speed = chute_->Speed();
  chute_->SimulateAI(0.1f, 0);
  ASSERT_EQ(driver->turns, 1);
  EXPECT_NEAR(driver->yaw, 0.3f, 1e-5f);
  EXPECT_NEAR(driver->pitch, -0.15f, 1e-5f);
  ASSERT_NE(driver->lastLimits, nullptr);
  EXPECT_NEAR(driver->lastLimits->maxAngleY, 1.8f * 57.29578f, 1e-3f);
  EXPECT_EQ(chute_->Speed(), speed);
  // Not the player's driver: no look of his is turned.
  input.driver = nullptr;
  chute_->SimulateAI(0.1f, 0);
  EXPECT_EQ(driver->turns, 1);
}

// The interior drawn around the driver is the level of resolution 1100 (within a percent).
TEST(ParachuteView, TheInsideLevelIsTheInteriorOfResolution1100) {
  auto box = [] { return landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}); };
  const struct {
    Ref<LODShape> model;
    int level;
  } cases[] = {
      {landscape_test::ModelOf("view_a.t3d", {{box(), 1.0f}, {box(), 2.0f}, {box(), 1105.0f}}), 2},
      {landscape_test::ModelOf("view_b.t3d", {{box(), 1.0f}, {box(), 1100.0f}, {box(), 1200.0f}}), 1},
      {landscape_test::ModelOf("view_c.t3d", {{box(), 1.0f}, {box(), 1120.0f}}), 0},
  };
  for (const auto& c : cases) {
    Ref<ParachuteType> type(new ParachuteType("ViewChute"));
    static_cast<EntityType*>(type.GetRef())->ShapeLoaded(c.model.GetRef());
    Ref<ParachuteAuto> chute(new ParachuteAuto(type.GetRef(), 0));
    EXPECT_EQ(chute->GetInsideLevel(0), c.level) << c.model->GetName().CStr();
  }
}

TEST(ParachuteType, ThePilotPointIsTheInteriorsElseTheMemoryLevels) {
  const auto model = [](const char* name, std::vector<armed_test::MemoryPoint> interior,
                        std::vector<armed_test::MemoryPoint> memory) {
    Ref<LODShape> shape = new LODShape;
    shape->ClearForLoad();
    shape->SetName(name);
    shape->AddShape(armed_test::MemoryLevel({{"other", {Vector3(5, 5, 5)}}}), 1.0f);
    shape->AddShape(armed_test::MemoryLevel(interior), 1100.0f);
    shape->AddShape(armed_test::MemoryLevel(memory), Resolution::kMemory);
    shape->ScanSpecialLevels();
    return shape;
  };
  const struct {
    Ref<LODShape> shape;
    Vector3 expected;
  } cases[] = {
      // Both levels have it: the interior's.
      {model("pilot_a.t3d", {{"pilot", {Vector3(0, 1.5f, 0.5f)}}}, {{"pilot", {Vector3(0, 2, 1)}}}), Vector3(0, 1.5f, 0.5f)},
      // The interior's is too near the origin: the memory level's.
      {model("pilot_b.t3d", {{"pilot", {Vector3(0.1f, 0.1f, 0.1f)}}}, {{"pilot", {Vector3(0, 2, 1)}}}), Vector3(0, 2, 1)},
      // Only the memory level has it.
      {model("pilot_c.t3d", {{"other", {Vector3(1, 1, 1)}}}, {{"pilot", {Vector3(0, 2, 1)}}}), Vector3(0, 2, 1)},
      // Neither.
      {model("pilot_d.t3d", {{"other", {Vector3(1, 1, 1)}}}, {{"other", {Vector3(1, 1, 1)}}}), Vector3(0, 0, 0)},
  };
  for (const auto& c : cases) {
    const Vector3 point = ParachuteType::PilotPoint(*c.shape, "pilot");
    EXPECT_NEAR((point - c.expected).Size(), 0.0f, 1e-5f) << c.shape->GetName().CStr();
  }
}

TEST_F(ParachuteFixture, ACanopyIsAlwaysAimedOffersNothingAndMovesUntilItTouchesLand) {
  TurretContext context;
  // Able to move (and airborne) only without land contact.
  chute_->SetLandContact(0);
  EXPECT_TRUE(chute_->IsAbleToMove());
  chute_->SetLandContact(1);
  EXPECT_FALSE(chute_->IsAbleToMove());
  EXPECT_FALSE(chute_->IsAirborne());
  chute_->SetLandContact(0);
  UIActions actions;
  chute_->GetActions(actions, nullptr, true);
  EXPECT_EQ(actions.Size(), 0);
  EXPECT_FLOAT_EQ(chute_->AimQualityAt(context, 0, nullptr), 1.0f);
  float cost = 7.0f;
  EXPECT_FLOAT_EQ(chute_->GetTargetAimQuality(context, 0, cost, nullptr), 1.0f);
  EXPECT_FLOAT_EQ(cost, 0.0f);
  const struct {
    Vector3 direction;
    float quality;
  } directions[] = {
      {Vector3(0, 0, 1), 1.0f},       {Vector3(0, -0.25f, 1), 2.0f}, {Vector3(0, -0.1f, 1), 1.4f},
      {Vector3(0, -0.3f, 1), 0.0f},   {Vector3(0, 0.01f, 1), 0.0f},  {Vector3(0, -1, 0), 0.0f},
      {Vector3(3, -0.5f, 4), 1.4f},
  };
  for (const auto& d : directions) {
    EXPECT_NEAR(chute_->GetDirectionAimQuality(context, 0, d.direction), d.quality, 1e-5f)
        << d.direction.x << " " << d.direction.y << " " << d.direction.z;
  }
  // The AI gunner: with a fire target he keeps it and his weapon; without one (none set, or
  // gone since) both are cleared.
  const struct {
    const char* what;
    bool withTarget, targetGone;
    bool keepsTarget;
    int weapon;
  } gunner[] = {
      {"a target there", true, false, true, 0},
      {"no target", false, false, false, -1},
      {"the target gone", true, true, false, -1},
  };
  for (const auto& g : gunner) {
    WeaponsState weapons;
    TurretContext seat;
    seat.weapons = &weapons;
    Ref<Crate> object(new Crate(60.0f));
    if (g.withTarget) weapons.fireTarget = SoftLink<Object>(object.GetRef());
    if (g.targetGone) object.Free();
    weapons.currentWeapon = 0;
    chute_->AIGunner(seat, 0.05f);
    EXPECT_EQ(weapons.fireTarget.GetLink() != nullptr, g.keepsTarget) << g.what;
    EXPECT_EQ(weapons.currentWeapon, g.weapon) << g.what;
  }
  EXPECT_FALSE(chute_->FireWeapon(context, 0, nullptr));
}

TEST_F(ParachuteFixture, ALivingDriverPutOutHasFinishedGettingOut) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  chute_->SetDriver(driver.GetRef());
  chute_->AddGetOutUnit(driver->GetBrain());
  ASSERT_EQ(chute_->GettingOutCount(), 1);
  chute_->SetOpenState(2.0f);
  surface_.level = 100.02f;
  Step(0.05f);
  EXPECT_EQ(chute_->GetDriver(), nullptr);
  EXPECT_EQ(chute_->GettingOutCount(), 0);
}

namespace {

// The view as the canopy's landing asks it: which object the camera is on and whose person the
// player is; whom the camera is handed to, and how.
class LandingView : public ArmedViewServices {
public:
  LandingView() : previous_(SetArmedViewServices(this)) {}
  ~LandingView() override { SetArmedViewServices(previous_); }
  const Object* CameraVehicle() const override { return camera; }
  const Entity* PlayerPerson() const override { return player; }
  void CameraFollows(Object* object) override { followed = object; }
  void CameraGetsIn(Object* object) override { tookOver = object; }
  const Object* camera = nullptr;
  const Entity* player = nullptr;
  Object* followed = nullptr;
  Object* tookOver = nullptr;

private:
  ArmedViewServices* previous_;
};

}  // namespace

// A body (a dead unit's, or a person without a brain) is put out where the driver gets out,
// facing away from the get-out direction and on the ground; the canopy stays for the step and
// goes empty in the next. The camera takes the body over (in the view mode that has no gunner's
// view) only when it was on the canopy and the body is the player's own person.
TEST_F(ParachuteFixture, ABodyIsPutOutAtTheGetOutPointAndOnlyThePlayersOwnTakesTheCamera) {
  const struct {
    const char* what;
    bool brain;
    bool viewed;
    bool players;
    bool takesCamera;
  } cases[] = {
      {"dead player under the viewed canopy", true, true, true, true},
      {"brainless player's person under the viewed canopy", false, true, true, true},
      {"dead soldier under the viewed canopy", true, true, false, false},
      {"dead player, camera elsewhere", true, false, true, false},
  };
  Crate elsewhere(10.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LandingView view;
    chute_ = NewChute();
    // Turned a quarter right and moved off the origin: the point is the canopy's, not the world's.
    Matrix4P turned;
    turned.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
    turned.SetPosition(Vector3(40, 100, -30));
    chute_->SetTransform(turned);
    chute_->SetOpenState(2.0f);
    Ref<Person> body(new Person());
    if (c.brain) {
      body->SetBrain(new AIBrain(body.GetRef()));
      body->GetBrain()->SetLifeState(AIBrain::kLifeDead);
    }
    chute_->SetDriver(body.GetRef());
    Ref<Person> someone(new Person());
    view.camera = c.viewed ? static_cast<Object*>(chute_.GetRef()) : &elsewhere;
    view.player = c.players ? body.GetRef() : someone.GetRef();
    surface_.level = 100.02f;
    Step(0.05f);
    ASSERT_FLOAT_EQ(chute_->OpenState(), 3.0f);
    EXPECT_EQ(chute_->GetDriver(), nullptr);
    EXPECT_FALSE(chute_->IsDeleted()) << "the canopy went with its body";

    // Without a memory level the driver's get-out point is (0.75 r, 1, -0.75 r) of the canopy,
    // its direction towards the canopy's origin: the body faces out along (0.75 r, 0, -0.75 r).
    const float r = chute_->GetRadius();
    const Matrix4P& at = chute_->Transform();
    const Vector3 point = at.TransformPoint(Vector3(0.75f * r, 1.0f, -0.75f * r));
    Vector3 away = at.Rotate(Vector3(1, 0, -1));
    away[1] = 0.0f;
    away.Normalize();
    const Vector3 pos = body->Position();
    EXPECT_NEAR(pos[0], point[0], 1e-3f);
    EXPECT_NEAR(pos[2], point[2], 1e-3f);
    EXPECT_NEAR(pos[1], GLandscapeSurface().RoadSurfaceY(pos, nullptr, nullptr), 1e-3f) << "left in the air";
    EXPECT_LT(body->Transform().Direction().Distance(away), 1e-3f);
    EXPECT_GT(body->Orientation().Up().y, 0.999f);

    EXPECT_EQ(view.tookOver, c.takesCamera ? body.GetRef() : nullptr);
    EXPECT_EQ(view.followed, nullptr) << "the view mode kept its gunner's view";
    // Empty, it goes in the next step.
    Step(0.05f);
    EXPECT_TRUE(chute_->IsDeleted());
  }
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "core/strings/path_utils.hpp"

namespace {

// The canopy's animations as its configuration names them: a file that is there, one that is
// not, an empty file and an empty name. Only an animation with key frames is kept; the others
// are reported, and a canopy without its drop animation still comes down and goes at the first
// touch of the ground.
TEST_F(ParachuteFixture, ABadAnimationIsReportedAndTheCanopyStillLands) {
  rtm_test::CacheScope cache;
  test_support::RecordingFrameFunctions log;
  // An empty file, under a name in lower case as the file banks know it.
  const std::string empty =
      (std::filesystem::temp_directory_path() / ("chute_empty_" + std::to_string(::getpid()) + ".rtm")).string();
  std::ofstream(empty, std::ios::binary).close();
  const std::string open = rtm_test::Fixture("old.rtm"), drop = rtm_test::Fixture("current.rtm");
  ASSERT_EQ(NormalizeAnimationName(RStringCT(empty.c_str())), RStringCT(empty.c_str()));
  const struct {
    const char* what;
    std::string open, drop;
    bool hasOpen, hasDrop;
  } cases[] = {
      {"both there", open, drop, true, true},
      {"no opening file", "no_such_open.rtm", drop, false, true},
      {"an empty drop file", open, empty, true, false},
      {"no drop name", open, "", true, false},
  };
  const Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  // A type keeps its class: the files outlive the types made of them.
  std::vector<std::unique_ptr<ParamFile>> files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    files.push_back(std::make_unique<ParamFile>());
    ParamFile& file = *files.back();
    ASSERT_EQ(config_test::ParseText(file, "class Chute { model = \"\"; animationOpen = \"" + c.open +
                                               "\"; animationDrop = \"" + c.drop + "\"; };\n"),
              0);
    const ParamEntryPtr cls = file.FindEntry("Chute");
    type_ = new ParachuteType(cls);
    type_->Load(cls);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "skinned_box_chute.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 2, 1}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    for (int i = 0; i < shape->GeometryLevel()->NVertices(); i++) masses.Add(10.0f);
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    shape->SetSkeleton(skeleton.GetRef());
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    EXPECT_EQ(type_->openAnimation.NotNull(), c.hasOpen);
    EXPECT_EQ(type_->dropAnimation.NotNull(), c.hasDrop);
    EXPECT_EQ(type_->HasDropAnimation(), c.hasDrop);
    int bad = 0;
    for (const std::string& line : log.Reports()) {
      if (line.find("used for parachute drop") == std::string::npos) continue;
      bad++;
      const std::string name = c.hasOpen ? c.drop : c.open;
      EXPECT_EQ(line, "Bad animation " + name + " used for parachute drop");
    }
    EXPECT_EQ(bad, c.hasOpen && c.hasDrop ? 0 : 1);
    // Touching down: without the drop animation the first contact ends the landing and the
    // empty canopy goes; with it the canopy drops for 2 s.
    chute_ = NewChute();
    chute_->SetOpenState(2.0f);
    surface_.level = 100.02f;
    Step(0.05f);
    EXPECT_EQ(chute_->IsDeleted(), !c.hasDrop);
    EXPECT_FLOAT_EQ(chute_->OpenState(), c.hasDrop ? 2.025f : 3.0f);
  }
  chute_ = Ref<ParachuteAuto>();
  type_ = Ref<ParachuteType>();
  std::filesystem::remove(empty);
}

}  // namespace
