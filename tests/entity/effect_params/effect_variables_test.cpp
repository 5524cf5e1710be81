// Effect parameter expressions: the input sets of every kind, the values taken from a hit, and
// the evaluation of configured parameters (the refused polynomial form included).

#include <gtest/gtest.h>

#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Builds variable sets for effect kinds 0 to 8 and evaluates configured expressions over them. A
// kind fixes how many inputs there are, what they are called and in which order they lie, so an
// index used with Get or SetValue has a meaning only together with its kind. The later tests parse
// parameters from text through the fixture, fill the inputs by index and let the expressions find
// them by name. Input that cannot be evaluated gives 0.
struct KindCase {
  int kind;
  int count;
  const char* first;
  const char* last;
};

class EffectVariableKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(EffectVariableKinds, HaveTheirInputsInOrder) {
  const KindCase c = GetParam();
  const EffectVariables v(c.kind, 2.5f);
  // The count must hold before going on, because it bounds the loop and picks the last name below.
  ASSERT_EQ(v.Count(), c.count);
  ASSERT_EQ(EffectVariables::InputCount(c.kind), c.count);
  for (int i = 0; i < c.count; i++) EXPECT_EQ(v.Get(i), 2.5f);
  const char* const* names = EffectVariables::InputNames(c.kind);
  EXPECT_STREQ(names[0], c.first);
  EXPECT_STREQ(names[c.count - 1], c.last);
}

INSTANTIATE_TEST_SUITE_P(All, EffectVariableKinds,
                         ::testing::Values(KindCase{0, 16, "intensity", "outDirZ"}, KindCase{1, 8, "intensity", "speedZ"},
                                           KindCase{2, 8, "density", "speedZ"}, KindCase{3, 8, "density", "speedZ"},
                                           KindCase{4, 5, "damage", "positionZ"}, KindCase{5, 5, "speed", "positionZ"},
                                           KindCase{6, 2, "burning", "power"}, KindCase{7, 4, "colorR", "colorA"},
                                           KindCase{8, 1, "time", "time"}));

TEST(EffectVariables, AnUnknownKindHasNoInputs) {
  // Kinds run from 0 to 8, so 9 and -1 are the nearest values outside on either side.
  const EffectVariables v(9, 1.0f);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(EffectVariables::InputNames(-1), nullptr);
}

TEST(EffectVariables, AHitGivesSpeedsAsLengthAndDirection) {
  const EffectVariables v =
      EffectVariables::FromHit(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -10.0f, 0.0f), Vector3(3.0f, 0.0f, 4.0f), 7.0f);
  // intensity .. lifeTime keep the fill.
  for (int i = 0; i < 5; i++) EXPECT_EQ(v.Get(i), 7.0f);
  // The normal fills slots 5 to 7; each speed then takes four slots, its length first and its
  // direction after it.
  EXPECT_EQ(v.Get(6), 1.0f);   // surfNormalY
  EXPECT_EQ(v.Get(8), 10.0f);  // inSpeed
  EXPECT_EQ(v.Get(10), -1.0f); // inDirY
  EXPECT_EQ(v.Get(12), 5.0f);  // outSpeed
  // The outgoing speed (3, 0, 4) has length 5, so its direction is (3/5, 0, 4/5).
  EXPECT_FLOAT_EQ(v.Get(13), 0.6f);
  EXPECT_FLOAT_EQ(v.Get(15), 0.8f);
  // A resting hit has no direction rather than one that is not a number.
  const EffectVariables rest = EffectVariables::FromHit(Vector3(), Vector3(), Vector3(), 0.0f);
  EXPECT_EQ(rest.Get(8), 0.0f);
  EXPECT_EQ(rest.Get(9), 0.0f);
}

TEST(EffectVariables, SettersStayInsideTheKind) {
  EffectVariables v(6, 0.0f);
  // Kind 6 has two inputs, so 1 and 2 are stored and the other three values are dropped without
  // growing the set.
  v.SetFirstFive(1, 2, 3, 4, 5);
  EXPECT_EQ(v.Get(0), 1.0f);
  EXPECT_EQ(v.Get(1), 2.0f);
  EXPECT_EQ(v.Count(), 2);
  // Slot 1 is the last one: the length of the vector still fits, its direction no longer does.
  v.Set(1, Vector3(9, 9, 9), true);
  EXPECT_EQ(v.Get(1), Vector3(9, 9, 9).Size());
}

class EffectParameters : public ::testing::Test {
protected:
  void Parse(const std::string& text) {
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("effects.cpp"), 1);
    file.SetName("effects.cpp");
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(file.ParseStream(in), 0);
  }
  ParamEntryPtr Entry(const char* name) { return file.FindEntry(name); }

  ParamFile file;
};

TEST_F(EffectParameters, EvaluateOverTheKindsInputs) {
  Parse("a = \"intensity*2\"; b = \"colorA + colorR\"; c = 0.25; d = \"lifeTime\";");
  // Slot 0 of kind 1 is intensity, so "intensity*2" gives 0.5 * 2 = 1.
  EffectVariables hit(1, 0.0f);
  hit.SetValue(0, 0.5f);
  EXPECT_EQ(EvaluateEffectParameter(hit, Entry("a")), 1.0f);
  EffectVariables color(7, 0.0f);
  color.SetValue(0, 0.25f);
  color.SetValue(3, 0.5f);
  EXPECT_EQ(EvaluateEffectParameter(color, Entry("b")), 0.75f);
  EXPECT_EQ(EvaluateEffectParameter(color, Entry("c")), 0.25f);
  EffectVariables destruction(0, 0.0f);
  // lifeTime is the fifth input of kind 0, hence the last of the five arguments.
  destruction.SetFirstFive(0, 0, 0, 0, 12.0f);
  EXPECT_EQ(EvaluateEffectParameter(destruction, Entry("d")), 12.0f);
}

TEST_F(EffectParameters, ThePolynomialFormIsRefusedWithOneReport) {
  Parse("p[] = {1, 2, 3};");
  test_support::RecordingFrameFunctions log;
  EXPECT_EQ(EvaluateEffectParameter(EffectVariables(1, 1.0f), Entry("p")), 0.0f);
  ASSERT_EQ(log.Reports().size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix of the report.
  EXPECT_EQ(log.Reports()[0].rfind("Polynoms no longer supported - used in ", 0), 0u) << log.Reports()[0];
  EXPECT_NE(log.Reports()[0].find("p"), std::string::npos);
}

TEST_F(EffectParameters, ANameOfAnotherKindGivesZero) {
  Parse("x = \"colorR * 3\";");
  test_support::RecordingFrameFunctions log;
  // Kind 6 knows only burning and power, so colorR cannot be resolved and the whole expression
  // gives 0, as does a null entry.
  EXPECT_EQ(EvaluateEffectParameter(EffectVariables(6, 1.0f), Entry("x")), 0.0f);
  EXPECT_EQ(EvaluateEffectParameter(EffectVariables(6, 1.0f), ParamEntryPtr()), 0.0f);
}

}  // namespace
