/*
 * Checks how a person's name, face, glasses, voice and pitch are drawn from seeds. The lowest
 * tests pin the integer mix and the float draw, then the two ways a draw becomes a list index. The
 * fixture builds on these: it parses a small configuration, makes men of a given type and works
 * out the expected identity from the same seed and index functions. An identity depends on a
 * counter and on a salt for each draw, so equal inputs give equal people, and each attempt uses up
 * one counter value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/containers/ref_array.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/units/ai_identity.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/soldier.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// From identity_seed_vectors.py, an independent model of the mix and the draw.
TEST(IdentitySeeds, MixAndDrawMatchTheReferenceBitForBit) {
  // Salts 100 to 105 are the ones identities draw with; the other rows cover negative and extreme
  // seeds. The least int32_t is written as -2147483647 - 1 because 2147483648 does not fit in an
  // int.
  const struct {
    int32_t a, b, c, mixed;
    uint32_t drawBits;
  } vectors[] = {
      {0, 0, 100, 1148715713, 0x3EE4A5C9u},
      {0, 0, 101, 559438521, 0x3F103B20u},
      {0, 1, 102, 1530512812, 0x3F702FE0u},
      {0, 7, 105, -1737276169, 0x3F2A6D55u},
      {0, 41, 103, -661671395, 0x3F0CCB1Au},
      {0, 2147483647, 100, 1822498192, 0x3F39F974u},
      {0, -1, 104, -1216803338, 0x3F190B32u},
      {0, -2147483647 - 1, 101, 178814937, 0x3F0CB519u},
      {12345, -678, 9, 1536766477, 0x3F47B78Fu},
      {-5, 3, 2147483647, -2097912150, 0x3ED2F9A6u},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(Mix3(v.a, v.b, v.c), v.mixed) << v.a << " " << v.b << " " << v.c;
    // Compares the bits of the float, so even a difference in the last place fails.
    EXPECT_EQ(std::bit_cast<uint32_t>(RandomFromSeeds(v.a, v.b, v.c)), v.drawBits) << v.a << " " << v.b << " " << v.c;
  }
}

// A draw may be exactly 1.0, and the index must then still be the last one, 4 of 5 and not 5. For
// weights, t starts as the draw times their sum, and each weight is taken off in order until t is
// no longer above zero.
TEST(IdentityDraws, IndicesStayInRangeAndWeightsPickInOrder) {
  const struct {
    float r;
    int n, index;
  } indices[] = {{0.0f, 5, 0}, {1.0f, 5, 4}, {0.5f, 2, 0} /* 0.5 ties to even */, {0.7f, 2, 1}, {0.99f, 3, 2}};
  for (const auto& c : indices) EXPECT_EQ(IdentityIndexFromDraw(c.r, c.n), c.index) << c.r << " of " << c.n;
  EXPECT_EQ(IdentityWeightedIndex(0.5f, {1, 0, 3}), 2);  // t = 2: 1 left, 1 left, -2
  EXPECT_EQ(IdentityWeightedIndex(0.5f, {2, 2}), 0);  // t reaches exactly 0 at the first
  // t = 0.75 * 4 = 3: 1 left after the first weight, -1 after the second.
  EXPECT_EQ(IdentityWeightedIndex(0.75f, {2, 2}), 1);
}

// The men made here have the identity type Head_A. That leaves FaceA and FaceC, the glasses None
// and Spectacles, and the voices Voice1 and Voice4: Voice2 is disabled and Voice3 has scope 0. Odd
// has a name without a weight and is reported and left out.
constexpr const char* kIdentityConfig =
    "class CfgFaces { class Man {"
    "  class FaceA { identityTypes[] = {\"Head_A\"}; };"
    "  class FaceB { identityTypes[] = {\"Head_B\"}; };"
    "  class FaceC { identityTypes[] = {\"Head_B\", \"Head_A\"}; };"
    "}; };"
    "class CfgGlasses {"
    "  class None { identityTypes[] = {\"Head_A\", 1, \"Head_A\", 5}; };"
    "  class Odd { identityTypes[] = {\"Head_A\"}; };"
    "  class Spectacles { identityTypes[] = {\"Head_B\", 9, \"Head_A\", 3}; };"
    "};"
    "class CfgVoice {"
    "  class Voice1 { scope = 2; identityTypes[] = {\"Head_A\"}; };"
    "  class Voice2 { scope = 2; disabled = 1; identityTypes[] = {\"Head_A\"}; };"
    "  class Voice3 { scope = 0; identityTypes[] = {\"Head_A\"}; };"
    "  class Voice4 { scope = 2; identityTypes[] = {\"Head_A\"}; };"
    "};"
    "class CfgWorlds { class GenericNames { class Men {"
    "  class FirstNames { a = \"Ann\"; b = \"Bo\"; c = \"Cy\"; };"
    "  class LastNames { x = \"Xu\"; y = \"Yates\"; };"
    "}; }; };";

class IdentityTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(config_test::ParseText(MainConfig(), kIdentityConfig), 0); }
  void TearDown() override { MainConfig().Clear(); }
  // The returned pointer stays valid because types_ and persons_ keep references to the type and
  // the man for the whole test.
  Man* MakeMan(bool woman, const char* faceType = "Man", const char* names = "Men") {
    Ref<ManType> type(new ManType(woman ? "Woman" : "Soldier"));
    type->identityTypes.Add(RStringCT("Head_A"));
    type->faceType = faceType;
    type->genericNames = names;
    type->woman = woman;
    types_.Add(type);
    Ref<Man> man(new Man(type.GetRef(), 0));
    Ref<AIUnit> unit(new AIUnit(man.GetRef()));
    man->SetBrain(unit.GetRef());
    persons_.Add(Ref<Entity>(man.GetRef()));
    return man.GetRef();
  }
  // Flattens an identity so that one comparison covers the five fields and a failure prints them
  // together.
  static std::vector<std::string> Fields(const UnitIdentity& id) {
    return {id.name.CStr(), id.face.CStr(), id.glasses.CStr(), id.speaker.CStr(), std::to_string(id.pitch)};
  }
  test_support::RecordingFrameFunctions log_;

private:
  RefArray<ManType> types_;
  RefArray<Entity> persons_;
};

TEST_F(IdentityTest, EachFieldIsDrawnFromItsListWithTheSaltsInTurn) {
  // Repeats the draw of the generator, whose first seed is 0 here; the counter tells people apart
  // and the salt tells the fields of one person apart.
  const auto r = [](int32_t counter, int salt) { return RandomFromSeeds(0, counter, salt); };
  const char* first[] = {"Ann", "Bo", "Cy"};
  const char* last[] = {"Xu", "Yates"};
  const char* voices[] = {"Voice1", "Voice4"};
  for (int32_t start : {0, 5, 41}) {
    UnitIdentity identity;
    int32_t counter = start;
    GenerateIdentity(identity, *MakeMan(false), TWest, counter);
    EXPECT_EQ(counter, start + 1);
    const std::string name = std::string(first[IdentityIndexFromDraw(r(start, 100), 3)]) + " " +
                             last[IdentityIndexFromDraw(r(start, 101), 2)];
    // FaceB lacks the type; FaceC lists it second. None takes its first matching pair's weight.
    const char* faces[] = {"FaceA", "FaceC"};
    // The weights are 1 and 3. For counter 41 the draw with salt 103 is about 0.55, so t = 2.2,
    // 1.2 is left after None, and Spectacles is taken.
    const char* glasses[] = {"None", "Spectacles"};
    EXPECT_EQ(Fields(identity),
              (std::vector<std::string>{name, faces[IdentityIndexFromDraw(r(start, 102), 2)],
                                        glasses[IdentityWeightedIndex(r(start, 103), {1, 3})],
                                        voices[IdentityIndexFromDraw(r(start, 104), 2)],
                                        std::to_string(0.95f + 0.1f * r(start, 105))}))
        << "counter " << start;
  }
  EXPECT_TRUE(log_.AnyContains("Odd.identityTypes[] - even number of items expected (pairs [name, weight])"));
}

TEST_F(IdentityTest, WithoutMatchesTheDefaultsAndEarlierSaltsAreUsed) {
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVoice {};"), 0);
  UnitIdentity identity;
  int32_t counter = 3;
  // The salt goes up by one for each draw made and is not tied to a field: without two names and a
  // voice the pitch moves from salt 105 to 102. Side 9 is reported but does not stop the rest.
  GenerateIdentity(identity, *MakeMan(false, "", "Nobody"), 9, counter);
  // No names: the face takes salt 100, glasses 101, and without voices the pitch 102.
  EXPECT_EQ(Fields(identity), (std::vector<std::string>{"", "Default", "None", "", std::to_string(0.95f + 0.1f * RandomFromSeeds(0, 3, 102))}));
  EXPECT_TRUE(log_.AnyContains("No such side"));
}

TEST_F(IdentityTest, WomenAndMenDrawFromTheirOwnCountersOfTheCentre) {
  Ref<AICenter> center(new AICenter(TWest, 3));
  center->InitMultiplayer();  // generated at once
  Man* women[] = {MakeMan(true), MakeMan(true)};
  Man* man = MakeMan(false);
  // Both women are done before the man, yet he is expected to start from counter 0, which a
  // counter shared by all would not give.
  for (Man* w : women) center->InitPersonIdentity(*w);
  center->InitPersonIdentity(*man);
  // Takes the counter by value, so the step made by GenerateIdentity stays in the copy.
  const auto expected = [&](Man& person, int32_t counter) {
    UnitIdentity identity;
    GenerateIdentity(identity, person, TWest, counter);
    return std::to_string(identity.pitch) + identity.name.CStr();
  };
  const auto applied = [](Man& person) { return std::to_string(person.GetInfo().pitch) + person.GetInfo().name.CStr(); };
  EXPECT_EQ(applied(*women[0]), expected(*women[0], 0));
  EXPECT_EQ(applied(*women[1]), expected(*women[1], 1));
  EXPECT_EQ(applied(*man), expected(*man, 0));
  EXPECT_FALSE(man->GetBrain()->IsIdentityGenerated());
  EXPECT_STREQ(man->GetBrain()->GetSpeaker().CStr(), man->GetInfo().speaker.CStr());
}

TEST_F(IdentityTest, ADeadListOfEveryNameGivesUpAfterAHundredAttempts) {
  std::vector<RStringCT> dead;
  for (const char* f : {"Ann", "Bo", "Cy"}) {
    // The second part starts with a space, giving full names such as "Ann Xu", the form in which
    // drawn names are compared. Three first and two last names make six entries, which is every
    // possible name.
    for (const char* l : {"Xu", "Yates"}) dead.push_back(RStringCT(f, (std::string(" ") + l).c_str()));
  }
  UnitIdentity identity;
  int32_t counter = 0;
  GenerateIdentity(identity, *MakeMan(false), TWest, counter, &dead);
  // Each rejected attempt uses one counter value, 0 to 99. The last attempt is kept although its
  // name is on the list, so it equals a plain identity made with counter 99, and the list is
  // emptied.
  EXPECT_EQ(counter, 100);
  EXPECT_TRUE(dead.empty());
  UnitIdentity hundredth;
  int32_t last = 99;
  GenerateIdentity(hundredth, *MakeMan(false), TWest, last);
  EXPECT_EQ(Fields(identity), Fields(hundredth));

  // A list without the first name drawn takes the first attempt.
  std::vector<RStringCT> other = {RStringCT("Nobody Here")};
  counter = 0;
  GenerateIdentity(identity, *MakeMan(false), TWest, counter, &other);
  EXPECT_EQ(counter, 1);
  // An attempt that succeeds leaves the list as it was.
  EXPECT_EQ(other.size(), 1u);
}

}  // namespace
