// The particle commands as a mission script meets them (registered by the world): "drop" puts a
// particle into the world's effect list, the source commands set a particle source made by the
// entity factory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/support/bank_sprite_model.hpp"

namespace {

// A ParticleArray with its shape and position in place, and `extra` after the 19 elements.
std::string Array(const std::string& shape, const std::string& position, const std::string& extra = "") {
  return "[" + shape + R"(, "", "Billboard", 1, 2, )" + position +
         R"(, [0, 0, 1], 0, 1, 0.8, 0, [1, 3], [[1, 1, 1, 1]], [1], 0, 0, "", "", "")" + extra + "]";
}

class ParticleCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    test_support::BankSpriteModel("particles_test\\puff.t3d", 1);
    test_support::BankSpriteModel("particles_test\\two_levels.t3d", 2);
    ns_ = new GameDataNamespace(nullptr, "", false);
    hold_ = ns_;
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    state_.SetError(EvalOK);
    state_.EndContext();
    vars_.Clear();
    hold_.Free();
    WorldTest::TearDown();
  }
  void Run(const std::string& text) {
    state_.SetError(EvalOK);
    state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
  }
  EvalError Error() const { return state_.GetErrorCode(); }
  std::string ErrorText() const { return state_.GetLastErrorText().CStr(); }
  int Particles() const {
    int n = 0;
    for (int i = 0; i < world_->GetTransients().Size(); i++) n += DynCast<CParticle>(world_->GetTransients()[i].GetRef()) ? 1 : 0;
    return n;
  }
  // A particle source made as a mission script makes one.
  CParticleSource* MakeSource() {
    Run(R"(_source = "#particlesource" createVehicle [10, 20, 0])");
    GameValue v;
    vars_.VarGet("_source", v);
    return DynCast<CParticleSource>(GetObjectFromValue(v));
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

TEST_F(ParticleCommandsTest, DropPutsOneParticleIntoTheWorldsEffectList) {
  Run("drop " + Array(R"("particles_test\puff")", "[10, 20, 3]"));
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  ASSERT_EQ(Particles(), 1);
  const CParticle* particle = DynCast<CParticle>(world_->GetTransients()[0].GetRef());
  // Script positions are [x, y, height]: the particle stands 3 m above the ground at (10, 20).
  EXPECT_NEAR(particle->GetParticlePosition().x, 10.0f, 1e-5f);
  EXPECT_NEAR(particle->GetParticlePosition().z, 20.0f, 1e-5f);
  EXPECT_NEAR(particle->GetParticlePosition().y, landscape_->SurfaceY(10.0f, 20.0f) + 3.0f, 1e-4f);
  // Script vectors have z up.
  EXPECT_EQ(particle->GetVelocity(), Vector3(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(particle->IsBillboard());

  // The world steps it every frame until its 2 s are over.
  for (int i = 0; i < 30 && Particles() > 0; i++) world_->SimulateTransients(0.1f);
  EXPECT_EQ(Particles(), 0);
}

// Wrong arrays report the evaluator's errors and drop nothing; a model of two levels cannot be
// a billboard.
TEST_F(ParticleCommandsTest, BadArraysReportTheirErrorsAndDropNothing) {
  struct Case {
    std::string text;
    EvalError error;
    std::string message;
  };
  const Case cases[] = {
      {R"(drop ["a", "", "Billboard", 1, 2, [1, 2], [0, 0, 1], 0, 1, 0.8, 0, [1], [], [1], 0, 0, "", ""])", EvalDim,
       "18 elements provided, 19 expected"},
      {"drop " + Array(R"("particles_test\puff")", "[10, 20, 3]", R"(, 0, false, 1)"), EvalDim,
       "22 elements provided, 19 expected"},
      {"drop " + Array("7", "[10, 20, 3]"), EvalType, ""},
      {"drop " + Array(R"(["particles_test\puff", 1, 0])", "[10, 20, 3]"), EvalDim, "3 elements provided, 4 expected"},
      {"drop " + Array(R"("particles_test\puff")", "[10, 20, 3, 4]"), EvalGen, ""},
      {"drop " + Array(R"("")", "[10, 20, 3]"), EvalOK, ""},
  };
  for (const Case& c : cases) {
    Run(c.text);
    EXPECT_EQ(Error(), c.error) << c.text;
    if (!c.message.empty()) {
      EXPECT_NE(ErrorText().find(c.message), std::string::npos) << ErrorText();
    }
  }
  EXPECT_EQ(Particles(), 0);

  log_.Clear();
  Run("drop " + Array(R"("particles_test\two_levels")", "[10, 20, 3]"));
  EXPECT_EQ(Error(), EvalOK);
  EXPECT_EQ(Particles(), 0);
  EXPECT_TRUE(log_.AnyContains(
      "Error: Model particles_test\\two_levels.t3d cannot be used as a sprite - it has not just one LOD level"));
}

// The source commands set the source; wrong counts report DIM and leave it as it was; any
// other object is left alone without a report.
TEST_F(ParticleCommandsTest, TheSourceCommandsSetAParticleSource) {
  CParticleSource* source = MakeSource();
  ASSERT_NE(source, nullptr) << ErrorText();
  // A script-made entity that is not an armed one lives in the world's animals list.
  EXPECT_TRUE(world_->GetAnimals().Contains(source));
  Run("_source setParticleParams " + Array(R"(["particles_test\puff", 4, 1, 8])", "[0, 0, 2]") +
      "; _source setDropInterval 0.05; _source setParticleCircle [2, [0, 0, 1]];"
      "_source setParticleRandom [0.5, [1, 1, 1], [0, 0, 0], 0, 0.2, [0, 0, 0, 0], 0, 0]");
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  ASSERT_NE(source->params.type, nullptr);
  // A source's position is a plain offset [x, y, z] with z up.
  EXPECT_EQ(source->params.type->position, Vector3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(source->params.ntieth, 4);
  EXPECT_EQ(source->params.index, 1);
  EXPECT_EQ(source->params.frameCount, 8);
  EXPECT_NE(source->params.shape, nullptr);
  EXPECT_EQ(source->interval, 0.05f);
  EXPECT_EQ(source->circleRadius, 2.0f);
  EXPECT_EQ(source->circleVelocity, Vector3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(source->random.lifeTimeVar, 0.5f);
  EXPECT_EQ(source->random.sizeVar, 0.2f);
  EXPECT_EQ(source->random.angleVar, 0.0f);

  Run("_source setParticleRandom [1, [1, 1, 1], [0, 0, 0], 0, 0.2, [0, 0, 0, 0], 0]");
  EXPECT_EQ(Error(), EvalDim);
  EXPECT_NE(ErrorText().find("7 elements provided, 8 expected"), std::string::npos) << ErrorText();
  EXPECT_EQ(source->random.lifeTimeVar, 0.5f);
  Run("_source setParticleCircle [3]");
  EXPECT_EQ(Error(), EvalDim);
  EXPECT_EQ(source->circleRadius, 2.0f);
  Run("_source setParticleRandom [1, [1, 1], [0, 0, 0], 0, 0.2, [0, 0, 0, 0], 0, 0, 0.5]");
  EXPECT_EQ(Error(), EvalGen);
  EXPECT_EQ(source->random.lifeTimeVar, 0.5f);

  // Not a particle source: nothing happens and nothing is reported.
  Ref<EntityType> plain = VehicleTypes().New("#smoke");
  Ref<Object> smoke = plain->CreateEntity(0);
  ASSERT_NE(smoke, nullptr);
  vars_.VarSet("_smoke", CreateGameObject(smoke.GetRef()), false);
  Run("_smoke setDropInterval 0.5; _smoke setParticleParams " + Array(R"("particles_test\puff")", "[0, 0, 2]"));
  EXPECT_EQ(Error(), EvalOK) << ErrorText();
}

// A source near the camera emits on a machine that draws; a dedicated server draws nothing, so
// its sources emit nothing.
TEST_F(ParticleCommandsTest, ASourceEmitsNearTheCameraButNotOnADedicatedServer) {
  CParticleSource* source = MakeSource();
  ASSERT_NE(source, nullptr);
  Run("_source setParticleParams " + Array(R"("particles_test\puff")", "[0, 0, 2]") + "; _source setDropInterval 0.05");
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  ASSERT_NE(TheScene->GetCamera(), nullptr);
  source->SetPosition(TheScene->GetCamera()->Position() + Vector3(0.0f, 0.0f, 5.0f));
  const bool wasServer = IsDedicatedServer();
  SetDedicatedServer(true);
  for (int i = 0; i < 10; i++) source->Simulate(0.1f, 0);
  EXPECT_EQ(Particles(), 0);
  SetDedicatedServer(false);
  for (int i = 0; i < 10; i++) source->Simulate(0.1f, 0);
  SetDedicatedServer(wasServer);
  EXPECT_NEAR(Particles(), 20, 1);
}

}  // namespace

namespace {

// An effect between the particles of the list that draws a random number each step.
class DrawingProbe final : public Entity {
public:
  DrawingProbe() : Entity(VehicleTypes().New("#particle")) {}
  void Simulate(float, int) override { draws.push_back(CRand()); }
  std::vector<int> draws;
};

}  // namespace

// The world steps the particles of its effect list in batches around the other members: every
// member's random draws come in the list's order as when each is stepped on its own, and a
// particle's frame, left for drawing, is the same once brought up to date.
TEST_F(ParticleCommandsTest, TheEffectListStepsParticlesInBatchesKeepingTheListsOrder) {
  ParticleParams params;
  params.shapeName = RStringCT("particles_test\\puff.t3d");
  ASSERT_TRUE(LoadParticleShape(params.shapeName, true, params.shape));
  params.type = new CParticleType();
  params.type->lifeTime = 10.0f;
  params.type->weight = 1.0f;
  params.type->rubbing = 0.2f;
  params.type->rotationVelocity = 0.3f;
  params.type->randomDirectionPeriod = 0.05f;
  params.type->randomDirectionIntensity = 0.5f;
  params.type->size.Add(1.0f);
  params.type->size.Add(2.0f);
  // Particles, the probe between them, then particles again; the same set stepped one by one.
  auto make = [&](std::vector<Ref<Entity>>& list, Ref<DrawingProbe>& probe) {
    CSRand(5);
    for (int i = 0; i < 6; i++) {
      if (i == 3) {
        probe = new DrawingProbe;
        list.push_back(probe.GetRef());
      }
      ParticleInit init = ParticleInit::FromType(*params.type);
      init.position = Vector3(10.0f + float(i), 5.0f, 20.0f);
      list.push_back(new CParticle(params, init, 1.0f));
    }
  };
  std::vector<Ref<Entity>> inWorld, alone;
  Ref<DrawingProbe> worldProbe, aloneProbe;
  make(inWorld, worldProbe);
  make(alone, aloneProbe);
  for (const Ref<Entity>& e : inWorld) world_->AddTransient(e.GetRef());

  for (int step = 0; step < 4; step++) {
    CSRand(50 + step);
    world_->SimulateTransients(0.05f);
    CSRand(50 + step);
    for (const Ref<Entity>& e : alone) e->Simulate(0.05f, 1);
  }
  EXPECT_EQ(worldProbe->draws, aloneProbe->draws);
  ASSERT_EQ(worldProbe->draws.size(), 4u);
  for (size_t i = 0; i < inWorld.size(); i++) {
    CParticle* a = DynCast<CParticle>(alone[i].GetRef());
    CParticle* w = DynCast<CParticle>(inWorld[i].GetRef());
    if (!a) continue;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetParticlePosition(), a->GetParticlePosition()) << i;
    EXPECT_EQ(w->GetVelocity(), a->GetVelocity()) << i;
    EXPECT_TRUE(w->IsVisualStale()) << i;
    w->UpdateVisual();
    EXPECT_EQ(std::memcmp(&w->Transform(), &a->Transform(), sizeof(Matrix4P)), 0) << i;
  }
}
