// Frame names of animated textures and the animations the bank builds from the files found.

#include "render_base/texture_names.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "render_base/texture_bank.hpp"
#include "support/temp_dir.hpp"

namespace {

// AnimatedFrameIndex is the strict check and SplitFrameName the lenient one: "data\fire.7b.taa" is
// no frame (-1) but still splits, with 7 read from the leading digits. An empty number, as in
// "data\fire..taa", counts as frame 0 for both.
TEST(TextureFrameNames, FrameIndexAndSplit) {
  struct Case {
    const char* name;
    int index;
    int split;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {"data\\fire.07.taa", 7, 7, "data\\fire.", ".taa"},
      {"data\\fire..taa", 0, 0, "data\\fire.", ".taa"},
      {"data\\fire.7b.taa", -1, 7, "data\\fire.", ".taa"},
      {"fire.07.taa", -1, -1, "fire.07.taa", ""},
      {"data\\fire.taa", -1, -1, "data\\fire.taa", ""},
      {"data.x\\fire", -1, -1, "data.x\\fire", ""},
      {"#color(1,1,1,1)\\a.01.taa", -1, 1, "#color(1,1,1,1)\\a.", ".taa"},
      {"a\\b.10000.taa", 10000, 10000, "a\\b.", ".taa"},
      // Numbers past the int range: no frame name, and the split saturates.
      {"a\\b.99999999999999.taa", -1, INT_MAX, "a\\b.", ".taa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnimatedFrameIndex(c.name), c.index);
    // Both strings start filled so that the checks below prove they are overwritten even when the
    // split returns -1: the prefix then gets the whole name and the suffix becomes empty.
    std::string prefix = "old", suffix = "old";
    EXPECT_EQ(SplitFrameName(c.name, prefix, suffix), c.split);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(suffix, c.suffix);
  }
  // Numbers are padded to at least two digits and never cut: 3 becomes "03", 123 stays as it is.
  EXPECT_EQ(FrameName("data\\fire.", 3, ".taa"), "data\\fire.03.taa");
  EXPECT_EQ(FrameName("data\\fire.", 123, ".taa"), "data\\fire.123.taa");
}

// Frame files on disk under a temporary folder; the names use a backslash before the file name
// as content does.
class AnimatedTextures : public ::testing::Test {
protected:
  std::string Frame(const char* file) const { return dir_.Str() + "\\" + file; }
  void Write(std::initializer_list<const char*> files) const {
    for (const char* f : files) dir_.WriteFile(f, "frame");
  }
  // A frame name goes through its animation and gives frame 0 of it, whichever frame was asked
  // for; any other name is loaded directly. The result is null when no animation could be made.
  Ref<Texture> Load(const char* file) {
    const std::string name = Frame(file);
    if (AnimatedFrameIndex(name.c_str()) < 0) return bank_.Load(name.c_str());
    AnimatedTexture* animation = bank_.FindOrCreateAnimation(name.c_str());
    return animation ? animation->Get(0) : nullptr;
  }
  // The folder is stripped from each name because the temporary path differs between runs. The
  // texture must not be null.
  std::vector<std::string> Frames(Texture* t) const {
    std::vector<std::string> names;
    for (int i = 0; i < t->AnimationFrameCount(); i++) {
      const std::string name = t->GetAnimationFrame(i)->GetName().CStr();
      names.push_back(name.substr(name.rfind('\\') + 1));
    }
    return names;
  }
  test_support::TempDir dir_;
  PlainTextBank bank_;
};

// Asked for 03, the walk down ends at 02 because 01 is missing, and the walk up ends at 05. Frame
// 07 lies behind the gap at 06 and is left out.
TEST_F(AnimatedTextures, AnyFrameGivesTheLowestFrameOfOneAnimation) {
  Write({"fire.02.taa", "fire.03.taa", "fire.04.taa", "fire.05.taa", "fire.07.taa"});
  Ref<Texture> first = Load("fire.03.taa");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Frames(first), (std::vector<std::string>{"fire.02.taa", "fire.03.taa", "fire.04.taa", "fire.05.taa"}));
  AnimatedTexture* animation = first->GetAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->GetBank(), &bank_);
  EXPECT_EQ(Load("fire.05.taa").GetRef(), first.GetRef());
  EXPECT_EQ(bank_.AnimationCount(), 1);
  EXPECT_EQ(first->GetAnimationFrame(2)->GetAnimation(), animation);
}

// From 02 the walk reaches 01 and leaves a.00 out although the file exists. Frame 00 is included
// only when it is the one asked for, as with b.
TEST_F(AnimatedTextures, TheWalkDownStopsAtFrameOne) {
  Write({"a.00.taa", "a.01.taa", "a.02.taa", "a.03.taa", "b.00.taa", "b.01.taa", "b.02.taa"});
  EXPECT_EQ(Frames(Load("a.02.taa")), (std::vector<std::string>{"a.01.taa", "a.02.taa", "a.03.taa"}));
  EXPECT_EQ(Frames(Load("b.00.taa")), (std::vector<std::string>{"b.00.taa", "b.01.taa", "b.02.taa"}));
}

// 10000 is a valid index for AnimatedFrameIndex, yet the file is not added to the animation.
TEST_F(AnimatedTextures, TheWalkUpEndsAfterFrame9999) {
  Write({"n.9998.taa", "n.9999.taa", "n.10000.taa"});
  EXPECT_EQ(Frames(Load("n.9998.taa")), (std::vector<std::string>{"n.9998.taa", "n.9999.taa"}));
}

// The search builds two-digit names, so it looks for "s.02.taa" and misses "s.2.taa" on disk.
TEST_F(AnimatedTextures, SingleDigitFramesAreNotFoundAndTheAskedNameStandsAlone) {
  Write({"s.1.taa", "s.2.taa"});
  Ref<Texture> one = Load("s.1.taa");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(Frames(one), std::vector<std::string>{"s.1.taa"});
  ASSERT_NE(one->GetAnimation(), nullptr);
  // Frame 1's prefix ("s.") is shared by every s name: frame 2 finds the same animation.
  EXPECT_EQ(Load("s.2.taa").GetRef(), one.GetRef());
}

TEST_F(AnimatedTextures, NamesThatAreNoFramesStayPlainTextures) {
  Ref<Texture> plain = bank_.Load("fire.07.taa");
  EXPECT_EQ(bank_.FindOrCreateAnimation("fire.07.taa"), nullptr);
  // This name does split, with number 1, but its frame index is -1, so no animation is made.
  EXPECT_EQ(bank_.FindOrCreateAnimation("#color(1,1,1,1)\\a.01.taa"), nullptr);
  EXPECT_EQ(bank_.AnimationCount(), 0);
  EXPECT_EQ(plain->AnimationFrameCount(), 1);
  EXPECT_EQ(plain->GetAnimationFrame(0), plain.GetRef());
  EXPECT_TRUE(plain->IsFrameReady(0, 0));
  EXPECT_EQ(plain->NearestReadyFrame(0), plain.GetRef());
}

TEST_F(AnimatedTextures, ReadinessAndTheNearestLoadedFrame) {
  Write({"r.01.taa", "r.02.taa", "r.03.taa", "r.04.taa", "r.05.taa"});
  Ref<Texture> first = Load("r.01.taa");
  ASSERT_EQ(first->AnimationFrameCount(), 5);
  // The bank of plain textures has a texture's data unless it is kept unloaded.
  for (int i : {0, 2, 4}) first->GetAnimationFrame(i)->SetKeptUnloaded(true);
  EXPECT_TRUE(first->IsFrameReady(1, 0));
  EXPECT_FALSE(first->IsFrameReady(2, 0));
  EXPECT_EQ(first->NearestReadyFrame(3), first->GetAnimationFrame(3));
  EXPECT_EQ(first->NearestReadyFrame(2), first->GetAnimationFrame(1));  // 1 and 3 tie: the lower
  EXPECT_EQ(first->NearestReadyFrame(4), first->GetAnimationFrame(3));
  first->GetAnimationFrame(1)->SetKeptUnloaded(true);
  first->GetAnimationFrame(3)->SetKeptUnloaded(true);
  // With no frame ready, the asked frame itself comes back instead of null.
  EXPECT_EQ(first->NearestReadyFrame(2), first->GetAnimationFrame(2));
}

TEST_F(AnimatedTextures, ClearCacheReleasesOnlyAnimationsNobodyHolds) {
  Write({"k.01.taa", "k.02.taa", "f.01.taa", "f.02.taa"});
  Ref<Texture> held = Load("k.01.taa");
  // The returned reference ends with this statement and the raw pointer holds nothing, so the f
  // animation has no outside holder. It still counts until ClearCache runs.
  Texture* freeFirst = Load("f.01.taa");
  ASSERT_NE(freeFirst, nullptr);
  ASSERT_EQ(bank_.AnimationCount(), 2);
  bank_.ClearCache();
  EXPECT_NE(bank_.GetAnimation(0), nullptr);
  // The released animation leaves an empty slot, so the indices of the others do not shift.
  EXPECT_EQ(bank_.GetAnimation(1), nullptr);
  // The free slot is taken by the next animation.
  Write({"g.01.taa"});
  Load("g.01.taa");
  EXPECT_EQ(bank_.AnimationCount(), 2);
  EXPECT_NE(bank_.GetAnimation(1), nullptr);
  // The frames of the released animation became plain cached textures.
  EXPECT_EQ(bank_.Load(Frame("f.02.taa").c_str())->GetAnimation(), nullptr);
}

TEST(TextureLoadByName, EmptyAndUserInterfaceNames) {
  EXPECT_EQ(LoadTextureByName(""), nullptr);
  EXPECT_EQ(LoadTextureByName(nullptr), nullptr);
  // The usage type belongs to the shared texture: a later plain load of the same name returns this
  // object with the type already raised.
  Ref<Texture> ui = LoadTextureUI("ui\\panel.taa");
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->GetUsageType(), TextureUsageUI);
  ui->SetUsageType(TextureUsageDefault);  // never lowered
  EXPECT_EQ(ui->GetUsageType(), TextureUsageUI);
  EXPECT_EQ(LoadTextureByName("ui\\panel.taa").GetRef(), ui.GetRef());
}

}  // namespace
