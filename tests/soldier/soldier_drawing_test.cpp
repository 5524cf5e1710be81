// The soldier's drawing rules: the pain flash over his own view, his sinking into grass far from
// the camera, the goggles' texture frame and the weapons a vehicle seat hides.

#include <cmath>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "soldier/soldier_drawing.hpp"
#include "soldier_fixture.hpp"

namespace soldier_test {
namespace {

TEST(SoldierDrawingRules, ThePainFlashPeaksAtPointSixSecondsAndIsGoneAtTwoPointSix) {
  struct Case {
    float since, strength;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.29f, 0.0f}, {0.45f, 0.5f}, {0.6f, 1.0f},
                        {1.6f, 0.5f}, {2.59f, 0.005f}, {2.6f, 0.0f}, {3.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(PainFlashStrength(c.since), c.strength, 1e-3f) << c.since;
  }
  EXPECT_NEAR(kPainFlashAlpha * PainFlashStrength(0.6f), 0.2f, 1e-4f);
}

TEST(SoldierDrawingRules, GrassSinksAFarSoldierAndSparesANearOne) {
  // Near 50 m, far 100 m, drawn to 80 m: the fade runs from 50 m to 80 m.
  struct Case {
    float distance, grass, wanted;
  };
  const Case cases[] = {
      {-1.0f, 0.6f, 0.0f},  {50.0f, 0.6f, 0.0f},   {65.0f, 0.6f, 0.175f}, {90.0f, 0.6f, 0.35f},
      {90.0f, 0.4f, 0.28f}, {90.0f, -0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CoverGrassWanted(c.distance, c.grass, 50.0f, 100.0f, 80.0f), c.wanted, 1e-4f)
        << c.distance << " m in " << c.grass << " m";
  }
  // A near distance beyond the draw distance starts the fade at 0.7 of it.
  EXPECT_NEAR(CoverGrassWanted(70.0f, 0.6f, 150.0f, 100.0f, 80.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(CoverGrassWanted(68.0f, 0.6f, 60.0f, 100.0f, 40.0f), 0.35f, 1e-4f);
}

TEST(SoldierDrawingRules, GrassCatchesUpAtMostSevenCentimetresAStep) {
  EXPECT_NEAR(CoverGrassStep(0.0f, 0.35f, 1.0f), 0.07f, 1e-6f);
  EXPECT_NEAR(CoverGrassStep(0.35f, 0.0f, 1.0f), 0.28f, 1e-6f);
  EXPECT_NEAR(CoverGrassStep(0.3f, 0.35f, 0.5f), 0.325f, 1e-6f);
}

TEST(SoldierDrawingRules, TheGogglesShowFiveFramesOfFiftyMilliseconds) {
  struct Case {
    int64_t ms;
    int frame;
  };
  const Case cases[] = {{0, 0}, {49, 0}, {50, 1}, {249, 4}, {250, 0}, {2499, 4}, {2500, 0}, {2650, 3}};
  for (const Case& c : cases) EXPECT_EQ(NightVisionFrame(c.ms), c.frame) << c.ms;
}

TEST(SoldierDrawingRules, EachSeatHidesWeaponsByItsOwnFlag) {
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kCargo, false, false, true));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kCargo, true, true, false));
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kDriver, true, false, false));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kDriver, false, true, true));
  EXPECT_TRUE(SeatHidesWeapons(SeatKind::kTurret, false, true, false));
  EXPECT_FALSE(SeatHidesWeapons(SeatKind::kTurret, true, false, true));
}

// The recording engine, with the full-screen fades it was asked for.
class PainFlashEngine : public EngineRecording {
public:
  void DrawFullScreenAlpha(PackedColor rgb, float alpha) override {
    fades.push_back(alpha);
    colour = rgb.Value();
  }
  std::vector<float> fades;
  uint32_t colour = 0;
};

class SoldierDrawing : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    previousEngine_ = TheEngine;
    TheEngine = &engine_;
  }
  void TearDown() override {
    TheEngine = previousEngine_;
    SoldierFixture::TearDown();
  }
  PainFlashEngine engine_;
  Engine* previousEngine_ = nullptr;
};

TEST_F(SoldierDrawing, HisViewFlashesRedAfterAScream) {
  man_->DrawExtra();
  EXPECT_TRUE(engine_.fades.empty()) << "no scream yet";
  const Time scream = now;
  man_->whenScreamed = scream;
  now = scream + 0.6f;
  man_->DrawExtra();
  ASSERT_EQ(engine_.fades.size(), 1u);
  EXPECT_NEAR(engine_.fades[0], 0.2f, 1e-4f);
  EXPECT_EQ(engine_.colour & 0xFFFFFFu, 0x800000u);
  now = scream + 2.6f;
  man_->DrawExtra();
  EXPECT_EQ(engine_.fades.size(), 1u) << "gone at 2.6 s";
}

TEST_F(SoldierDrawing, AFarSoldierSinksIntoGrassStepByStepAndANearOneStandsAtOnce) {
  // Near 50 m, far 100 m, drawn to 80 m; 0.6 m of grass under him 90 m away wants 0.35 m.
  const float standing = man_->GetRenderTransform().Position().y;
  for (int i = 0; i < 3; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_NEAR(man_->coverGrassHeightWanted, 0.35f, 1e-4f);
  EXPECT_NEAR(man_->coverGrassHeight, 0.21f, 1e-4f) << "at most 0.07 m a step";
  for (int i = 0; i < 10; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_NEAR(man_->coverGrassHeight, 0.35f, 1e-3f);
  EXPECT_NEAR(man_->GetRenderTransform().Position().y, standing - 0.35f, 1e-3f);
  EXPECT_NEAR(man_->Position().y, standing, 1e-6f) << "only the drawn frame sinks";
  // Within the near clutter distance (or with no camera) he is drawn at full height at once.
  man_->StepCoverGrass(0.01f, 40.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
  EXPECT_NEAR(man_->GetRenderTransform().Position().y, standing, 1e-6f);
  for (int i = 0; i < 3; i++) man_->StepCoverGrass(1.0f, 90.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  man_->StepCoverGrass(0.01f, -1.0f, 0.6f, 50.0f, 100.0f, 80.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
  // The step without a camera leaves him standing.
  man_->coverGrassHeight = 0.2f;
  Step(1.0f);
  EXPECT_EQ(man_->coverGrassHeight, 0.0f);
}

}  // namespace
}  // namespace soldier_test
