// The parameter records of the script-controlled post effects: how a list of numbers fills
// them, how a commit moves the drawn record over game time, and their saved form, including a
// save and load in the middle of a commit.

#include "d3d9/post_effect_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "post_effect_archive.hpp"

namespace {

using post_effect_testing::LoadFromClass;
using post_effect_testing::SaveAsClass;

// Sets the game clock for a test and puts it back afterwards.
class GameClock : public ::testing::Test {
protected:
  // The clock is a global shared with the other tests of the process. The framework calls this
  // even after a failed ASSERT has left the test body early.
  void TearDown() override { now = saved_; }
  // The clock counts whole milliseconds; rounding instead of truncating keeps a float just below
  // the wanted value from landing one millisecond early.
  void At(float seconds) { now = Time(static_cast<int32_t>(std::lround(seconds * 1000.0f))); }

private:
  // Initialised when the fixture is constructed, before the test body can call At, so it holds the
  // clock as the test found it.
  Time saved_ = now;
};

using PostEffectCommit = GameClock;
using PostEffectSave = GameClock;

TEST_F(PostEffectCommit, ACommitMovesTheDrawnRecordOverItsTimeAndCompletesOnlyWhenEvaluatedAfterIt) {
  At(10.0f);
  PPEParsInterpolator<RadBlurPar> interp;
  const float target[4] = {0.11f, 0.21f, 0.46f, 0.86f};
  ASSERT_EQ(interp.pars.SetFromList(target, 4), 0);
  // Until a commit the target is not drawn.
  EXPECT_FLOAT_EQ(interp.GetCurrentPars().powerX, 0.01f);
  // The blend runs from lastPars, still the defaults here, to pars. Halfway, powerX is 0.01 + 0.5
  // x (0.11 - 0.01) = 0.06 and offsetX is 0.06 + 0.5 x (0.46 - 0.06) = 0.26.
  interp.Commit(2.0f);
  EXPECT_FALSE(interp.commitDone);
  At(11.0f);
  RadBlurPar half = interp.GetCurrentPars();
  EXPECT_FLOAT_EQ(half.powerX, 0.06f);
  EXPECT_FLOAT_EQ(half.powerY, 0.11f);
  EXPECT_FLOAT_EQ(half.offsetX, 0.26f);
  EXPECT_FLOAT_EQ(half.offsetY, 0.46f);
  EXPECT_FALSE(interp.commitDone);
  // Nothing evaluates the record after its time (a disabled effect is not drawn): still pending.
  At(30.0f);
  EXPECT_FALSE(interp.commitDone);
  // Reading the record is what completes the commit: past the end time GetCurrentPars returns the
  // target, copies it to lastPars and sets commitDone. Code that polls commitDone alone would wait
  // forever.
  EXPECT_FLOAT_EQ(interp.GetCurrentPars().powerX, 0.11f);
  EXPECT_TRUE(interp.commitDone);
  EXPECT_FLOAT_EQ(interp.lastPars.offsetY, 0.86f);
}

TEST_F(PostEffectCommit, ZeroOrNegativeTimesCompleteAtOnceAndASecondCommitStartsFromTheLastCompletedRecord) {
  At(5.0f);
  for (float t : {0.0f, -5.0f}) {
    PPEParsInterpolator<DynamicBlurPar> interp;
    const float b = 3.0f;
    interp.pars.SetFromList(&b, 1);
    // No evaluation follows before the checks, so Commit itself must finish the blend, and a
    // negative time is stored as 0.
    interp.Commit(t);
    EXPECT_TRUE(interp.commitDone) << t;
    EXPECT_EQ(interp.timeRange, 0.0f);
    EXPECT_FLOAT_EQ(interp.lastPars.blurriness, 3.0f);
  }

  PPEParsInterpolator<DynamicBlurPar> interp;
  const float first = 4.0f;
  interp.pars.SetFromList(&first, 1);
  interp.Commit(2.0f);
  At(6.0f);
  EXPECT_FLOAT_EQ(interp.GetCurrentPars().blurriness, 2.0f);
  // Halfway through, a new commit jumps back to the record last completed (0).
  const float second = 8.0f;
  interp.pars.SetFromList(&second, 1);
  interp.Commit(4.0f);
  EXPECT_FLOAT_EQ(interp.GetCurrentPars().blurriness, 0.0f);
  At(7.0f);
  // One of four seconds from 0 to 8 gives 2. A blend starting from the 2 drawn at the moment of
  // the second commit would give 3.5.
  EXPECT_FLOAT_EQ(interp.GetCurrentPars().blurriness, 2.0f);
}

TEST_F(PostEffectCommit, FlagsDoNotFadeTheOldFlagHoldsUntilTheCommitCompletes) {
  At(0.0f);
  PPEParsInterpolator<ChromAberPar> interp;
  const float v[3] = {0.1f, 0.2f, 1.0f};
  interp.pars.SetFromList(v, 3);
  interp.Commit(1.0f);
  At(0.5f);
  ChromAberPar mid = interp.GetCurrentPars();
  EXPECT_FALSE(mid.aspectCorrection);
  // Numbers do blend while the flag waits: halfway from 0.005 to 0.1 is 0.0525.
  EXPECT_NEAR(mid.powerX, 0.0525f, 1e-6f);
  At(1.0f);
  // Reaching the end time exactly already counts as complete.
  EXPECT_TRUE(interp.GetCurrentPars().aspectCorrection);
}

TEST(PostEffectLists, FixedCountsRejectOtherCountsAndTheFreeFormsClampInOrder) {
  RadBlurPar blur;
  const float three[3] = {1, 2, 3};
  // The return value is 0 for an accepted list and otherwise the count the record expects. A
  // refused list leaves the record as it was.
  EXPECT_EQ(blur.SetFromList(three, 3), 4);
  EXPECT_FLOAT_EQ(blur.powerX, 0.01f);
  ColorInversionPar inv;
  const float four[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  EXPECT_EQ(inv.SetFromList(four, 4), 3);
  EXPECT_EQ(inv.invColor, Color(0, 0, 0, 0));
  EXPECT_EQ(inv.SetFromList(four, 3), 0);
  // The three numbers fill red, green and blue; alpha keeps its 0.
  EXPECT_EQ(inv.invColor, Color(0.5f, 0.6f, 0.7f, 0.0f));

  FilmGrainPar grain;
  // A short list is accepted here. Intensity is cut to 1, sharpness to 20 and grain size raised to
  // 1, while the fields without a number keep their defaults.
  const float g[3] = {2.0f, 30.0f, 0.5f};
  EXPECT_EQ(grain.SetFromList(g, 3), 0);
  EXPECT_EQ(grain.intensity, 1.0f);
  EXPECT_EQ(grain.sharpness, 20.0f);
  EXPECT_EQ(grain.grainSize, 1.0f);
  EXPECT_FLOAT_EQ(grain.intensityX0, 0.2f);
  EXPECT_TRUE(grain.monochromatic);
  // The sixth number has the opposite sense of the field: 1 asks for coloured grain and clears
  // monochromatic, 0 sets it. A seventh number is ignored.
  const float coloured[6] = {0.3f, 1, 2, 0, 1, 1.0f};
  grain.SetFromList(coloured, 6);
  EXPECT_FALSE(grain.monochromatic);
  const float mono[7] = {0.3f, 1, 2, 0, 1, 0.0f, 99.0f};
  grain.SetFromList(mono, 7);
  EXPECT_TRUE(grain.monochromatic);
  // Every ordered comparison with NaN is false, so a limit written carelessly would let it
  // through; it has to end up as the lower bound 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  grain.SetFromList(&nan, 1);
  EXPECT_EQ(grain.intensity, 0.0f);

  SSAOPar ssao;
  // This pair is a command, not parameters: it is accepted with 0, yet neither -1 nor 5 is stored
  // in the record.
  const float toggle[2] = {-1.0f, 5.0f};
  EXPECT_TRUE(SSAOPar::TogglesOcclusionDisplay(toggle, 2));
  EXPECT_EQ(ssao.SetFromList(toggle, 2), 0);
  EXPECT_EQ(ssao.intensity, 2.0f);
  EXPECT_EQ(ssao.treshold0, 0.125f);
  // The ninth number, 7.9, is limited to 4 passes. Nine numbers leave halfres off; it is set only
  // once the longer list is given.
  const float s[11] = {3, 0.5f, 0.5f, 40, 7, 0.1f, 75, -1, 7.9f, 0.001f, 1};
  EXPECT_EQ(ssao.SetFromList(s, 9), 0);
  EXPECT_EQ(ssao.ssaoblurpasses, 4.0f);
  EXPECT_FALSE(ssao.halfres);
  ssao.SetFromList(s, 11);
  EXPECT_TRUE(ssao.halfres);
  EXPECT_FALSE(ssao.blurhalfres);
  // The pass count loses its fraction and is not rounded: 2.9 becomes 2.
  const float passes = 2.9f;
  const float withPasses[9] = {3, 0.5f, 0.5f, 40, 7, 0.1f, 75, -1, passes};
  ssao.SetFromList(withPasses, 9);
  EXPECT_EQ(ssao.ssaoblurpasses, 2.0f);
}

TEST_F(PostEffectSave, ASaveInTheMiddleOfACommitContinuesWithTheTimeItHadLeft) {
  At(100.0f);
  PPEParsInterpolator<ColorPar> interp;
  float v[15] = {2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0.3f, 0.6f, 0.1f, 1};
  ASSERT_EQ(interp.pars.SetFromList(v, 15), 0);
  interp.Commit(2.0f);
  At(101.0f);
  const std::string text = SaveAsClass(interp);
  EXPECT_NE(text.find("saveTime"), std::string::npos) << text;
  // The all-zero lerp colour is left out; the timings are relative to the save.
  EXPECT_EQ(text.find("lerpColor"), std::string::npos) << text;
  // The commit began one second before the save and ends one second after it. Loading at 500
  // therefore places it from 499 to 501, whatever the clock showed when saving.
  EXPECT_NE(text.find("startTime=-1"), std::string::npos) << text;
  EXPECT_NE(text.find("endTime=1"), std::string::npos) << text;

  // Loaded at another game time: one second of the commit is left.
  At(500.0f);
  PPEParsInterpolator<ColorPar> loaded;
  // Filled with junk so that the check below proves a colour missing from the text is loaded as
  // zero and does not keep its earlier value.
  loaded.pars.lerpColor = Color(9, 9, 9, 9);
  ASSERT_EQ(LoadFromClass(loaded, text), LSOK);
  EXPECT_FALSE(loaded.commitDone);
  EXPECT_EQ(loaded.pars.lerpColor, Color(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(loaded.pars.rgbWeights.r, 0.3f);
  EXPECT_FLOAT_EQ(loaded.GetCurrentPars().brightness, 1.5f);
  At(500.5f);
  // 1.5 of the 2 seconds have passed, so brightness is 1 + 0.75 x (2 - 1) = 1.75.
  EXPECT_FLOAT_EQ(loaded.GetCurrentPars().brightness, 1.75f);
  At(501.0f);
  EXPECT_FLOAT_EQ(loaded.GetCurrentPars().brightness, 2.0f);
  EXPECT_TRUE(loaded.commitDone);
}

TEST(PostEffectRecords, VectorsAreAlwaysWrittenAndShortArraysLoadAsZero) {
  ParsExt<WetDistortPar> wet;
  // Both fields are set to zero to show the difference: the vector is written all the same, the
  // scalar is left out.
  wet.waveAmps = Vector4();
  wet.powerBottom = 0.0f;
  const std::string text = SaveAsClass(wet);
  EXPECT_NE(text.find("waveAmps[]={0,0,0,0}"), std::string::npos) << text;
  EXPECT_EQ(text.find("powerBottom"), std::string::npos) << text;
  ParsExt<WetDistortPar> loaded;
  // waveSpeeds has only three numbers, so the whole vector becomes zero, including the x that was
  // given. Entries missing altogether, such as powerTop and waveAmps, also load as zero.
  ASSERT_EQ(LoadFromClass(loaded, "class State { blurriness=0.5; waveSpeeds[]={1,2,3}; phaseCoefs[]={1,2,3,4}; };"),
            LSOK);
  EXPECT_EQ(loaded.blurriness, 0.5f);
  EXPECT_EQ(loaded.powerTop, 0.0f);
  EXPECT_EQ(loaded.waveSpeeds.x, 0.0f);
  EXPECT_EQ(loaded.waveAmps.x, 0.0f);
  EXPECT_EQ(loaded.phaseCoefs.w, 4.0f);
  // A colour of fewer than four numbers takes those it has.
  ParsExt<ColorInversionPar> inv;
  // Unlike a vector, a short colour is used: red and green come from the text and the other two
  // channels are 0.
  ASSERT_EQ(LoadFromClass(inv, "class State { invColor[]={0.5,0.25}; };"), LSOK);
  EXPECT_EQ(inv.invColor, Color(0.5f, 0.25f, 0.0f, 0.0f));
}

}  // namespace
