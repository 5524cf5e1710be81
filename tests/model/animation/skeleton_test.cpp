#include "model/skeleton.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "animation_fixture.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/animation/skinning.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"
#include "rtm_fixture.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// The skeleton classes of a model configuration, parsed into the main configuration under
// `Skeletons` (the global `CfgSkeletons` and `CfgSkeletonParameters` may sit beside it).
class SkeletonTest : public ::testing::Test {
protected:
  void TearDown() override {
    SkeletonSourceBank::Clear();
    MainConfig().Clear();
  }
  const ParamEntry* Parse(const std::string& text) {
    EXPECT_EQ(config_test::ParseText(MainConfig(), text), 0);
    return MainConfig().FindEntry("Skeletons").GetPointer();
  }
  static std::vector<std::string> Bones(const SkeletonSource& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.NBones(); i++) {
      out.push_back(std::string(s.GetBone(i).name.CStr()) + "<" + std::to_string(s.GetParent(i)));
    }
    return out;
  }
};

TEST_F(SkeletonTest, DefinitionsAreReadWithTheirProblemsReported) {
  struct Case {
    const char* what;
    const char* classes;
    const char* name;
    std::vector<std::string> bones;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"odd entry count", "class Man { skeletonBones[] = {\"Pelvis\", \"\", \"Spine\", \"pelvis\", \"head\"}; };", "Man",
       {"pelvis<-1", "spine<0"}, {"Error: Bad entry count in test.cpp/Skeletons/Man/ skeleton"}},
      {"self inheritance", "class Man { skeletonInherit = \"man\"; skeletonBones[] = {\"a\", \"\"}; };", "Man", {},
       {"Error: Infinite inheritance recursion in test.cpp/Skeletons/Man/"}},
      // A chain that returns to its start ends at the class that closes it, whose bones are
      // not read; the classes before it are.
      {"inheritance loop",
       "class A { skeletonInherit = \"B\"; skeletonBones[] = {\"a\", \"\"}; };"
       "class B { skeletonInherit = \"C\"; skeletonBones[] = {\"b\", \"a\"}; };"
       "class C { skeletonInherit = \"A\"; skeletonBones[] = {\"c\", \"\"}; };",
       "A", {"a<-1", "b<0"}, {"Error: Infinite inheritance recursion in test.cpp/Skeletons/C/"}},
      // A loop that does not pass through the start ends alike at the class that closes it.
      {"inheritance loop behind the start",
       "class A { skeletonInherit = \"B\"; skeletonBones[] = {\"a\", \"b\"}; };"
       "class B { skeletonInherit = \"c\"; skeletonBones[] = {\"b\", \"\"}; };"
       "class C { skeletonInherit = \"b\"; skeletonBones[] = {\"c\", \"\"}; };",
       "A", {"b<-1", "a<0"}, {"Error: Infinite inheritance recursion in test.cpp/Skeletons/C/"}},
      {"bases first", "class Base { skeletonBones[] = {\"root\", \"\"}; };"
                      "class Man { skeletonInherit = \"Base\"; skeletonBones[] = {\"arm\", \"root\"}; };",
       "Man", {"root<-1", "arm<0"}, {}},
      // The hierarchy keeps the roots in list order, so the base's bones stand first only when
      // they are read first: here each class holds a root of its own and the derived class's
      // bone hangs from the base's.
      {"bases first, two roots",
       "class Base { skeletonBones[] = {\"pelvis\", \"\", \"spine\", \"pelvis\"}; };"
       "class Man { skeletonInherit = \"Base\"; skeletonBones[] = {\"head\", \"\", \"neck\", \"spine\"}; };",
       "Man", {"pelvis<-1", "spine<0", "neck<1", "head<-1"}, {}},
      {"duplicates and self parents",
       "class Man { skeletonBones[] = {\"a\", \"\", \"b\", \"a\", \"A\", \"b\", \"c\", \"c\"}; };", "Man",
       {"a<-1", "b<0"},
       {"Warning: bone a already listed in test.cpp/Skeletons/Man/ skeleton", "Error: bone c is parent of itself"}},
      // A missing parent makes a root, reported each time the parents are computed.
      {"missing parent", "class Man { skeletonBones[] = {\"a\", \"ghost\", \"b\", \"a\"}; };", "Man",
       {"a<-1", "b<0"},
       {"Man: Invalid parent bone 'ghost' for 'a'", "Man: Invalid parent bone 'ghost' for 'a'"}},
      {"cycle", "class Man { skeletonBones[] = {\"r\", \"\", \"x\", \"y\", \"y\", \"x\", \"k\", \"r\"}; };", "Man",
       {"r<-1", "k<0"}, {"Skeleton Man contains bones unaccessible by hierarchy chain (cycles?)"}},
      {"pre-order", "class Man { skeletonBones[] = {\"hand\", \"arm\", \"root\", \"\", \"arm\", \"root\", \"leg\", \"root\"}; };",
       "Man", {"root<-1", "arm<0", "hand<1", "leg<0"}, {}},
      {"built-in", "", "$builtin", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParamEntry* list = Parse(std::string("class Skeletons {") + c.classes + "};");
    test_support::RecordingFrameFunctions log;
    const SkeletonSource source(list, c.name);
    EXPECT_EQ(Bones(source), c.bones);
    EXPECT_EQ(log.Reports(), c.reports);
    MainConfig().Clear();
  }
}

TEST_F(SkeletonTest, TheHierarchyCountsChildrenInPreOrder) {
  const ParamEntry* list =
      Parse("class Skeletons { class Man { isDiscrete = 1; skeletonBones[] = {\"root\", \"\", \"arm\", \"root\", "
            "\"hand\", \"arm\", \"leg\", \"root\", \"other\", \"\"}; }; };");
  const SkeletonSource source(list, "Man");
  EXPECT_TRUE(source.IsDiscrete());
  const std::vector<uint8_t> walk(source.Hierarchy().Data(), source.Hierarchy().Data() + source.Hierarchy().Size());
  // Virtual root (2: root, other), root (2), arm (1), hand, leg, other.
  EXPECT_EQ(walk, (std::vector<uint8_t>{2, 2, 1, 0, 0, 0}));
}

TEST_F(SkeletonTest, AnOldGlobalClassIsReadWithAWarning) {
  Parse("class CfgSkeletons { class Old { skeletonBones[] = {\"a\", \"\"}; }; };");
  test_support::RecordingFrameFunctions log;
  const SkeletonSource source(nullptr, "Old");
  EXPECT_EQ(Bones(source), std::vector<std::string>{"a<-1"});
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"Obsolete CfgSkeletons for Old, move to model.cfg"});
}

TEST_F(SkeletonTest, ABinarizedSourceReadsByItsModelVersion) {
  struct Case {
    int version;
    bool discreteByte;
    bool extraName;
    bool discrete;
  };
  for (const Case& c : {Case{22, false, false, true}, Case{23, true, false, false}, Case{41, true, true, false}}) {
    anim_test::RecordBytes w;
    if (c.discreteByte) w.data += '\0';
    w.Int(2).Str("Hand").Str("arm").Str("arm").Str("");
    if (c.extraName) w.Str("extra");
    QIStrStream in(w.data.data(), static_cast<uint32_t>(w.data.size()));
    SerializeBinStream f(&in);
    f.SetVersion(c.version);
    const SkeletonSource source("bin", f);
    EXPECT_EQ(f.GetError(), LSOK) << c.version;
    EXPECT_EQ(source.IsDiscrete(), c.discrete) << c.version;
    EXPECT_EQ(Bones(source), (std::vector<std::string>{"arm<-1", "hand<0"})) << c.version;
    EXPECT_EQ(in.RestSize(), 0) << c.version;
  }
  // A count that the stream cannot hold is refused before it sizes anything.
  anim_test::RecordBytes bad;
  bad.data += '\1';
  bad.Int(0x10000000);
  QIStrStream in(bad.data.data(), static_cast<uint32_t>(bad.data.size()));
  SerializeBinStream f(&in);
  f.SetVersion(41);
  test_support::RecordingFrameFunctions log;
  const SkeletonSource source("bad", f);
  EXPECT_NE(f.GetError(), LSOK);
  EXPECT_EQ(source.NBones(), 0);
}

TEST_F(SkeletonTest, ASkeletonTakesPivotsFromItsModelsMemoryPoints) {
  const ParamEntry* list =
      Parse("class CfgSkeletonParameters { class Man { pivotsModel = \"test\\pivots\"; weaponBone = \"Arm\"; }; };"
            "class Skeletons { class Man { skeletonBones[] = {\"root\", \"\", \"arm\", \"root\", \"hand\", \"arm\", "
            "\"lid\", \"\"}; }; };");
  ShapeBank& bank = ShapeBank::Global();
  test_support::RecordingFrameFunctions log;
  {
    // The bank's model of that name, given a memory level in memory: points for root and arm.
    Ref<LODShapeWithShadow> pivots = bank.New("test\\pivots", ShapeBank::kReversed);
    Ref<Shape> memory = new Shape;
    memory->AddVertex(Vector3(0, 1, 0), Vector3(0, 1, 0), 0, 0, 0);
    memory->AddVertex(Vector3(1, 2, 3), Vector3(0, 1, 0), 0, 0, 0);
    anim_test::AddSelection(*memory, "root", {0});
    anim_test::AddSelection(*memory, "arm", {1});
    pivots->AddShape(memory, Resolution::kMemory);
    pivots->ScanSpecialLevels();
    Ref<Skeleton> skeleton = Skeleton::FromBank(list, "Man");
    ASSERT_EQ(skeleton->NBones(), 4);
    ASSERT_EQ(skeleton->Pivots().Size(), 4);
    anim_test::ExpectNear(skeleton->Pivots()[0], Vector3(0, 1, 0));
    anim_test::ExpectNear(skeleton->Pivots()[1], Vector3(1, 2, 3));
    anim_test::ExpectNear(skeleton->Pivots()[2], Vector3(1, 2, 3));  // the parent's
    anim_test::ExpectNear(skeleton->Pivots()[3], Vector3(0, 0, 0));  // a root without a point
    EXPECT_EQ(skeleton->WeaponBone(), 1);
    EXPECT_EQ(skeleton->FindBone("HAND"), 2);
    EXPECT_EQ(skeleton->FindBone("tail"), -1);
    EXPECT_TRUE(log.AnyContains("Error: Bone tail doesn't exist in some skeleton "));
    EXPECT_EQ(skeleton->FindBonePooled(RStringPooled("hand")), 2);
    // The source is read once, and its skeleton is shared while anyone holds it.
    EXPECT_EQ(Skeleton::FromBank(list, "man").GetRef(), skeleton.GetRef());
    EXPECT_EQ(SkeletonBank::NewByName("MAN").GetRef(), skeleton.GetRef());
    EXPECT_EQ(SkeletonBank::New(nullptr).GetRef(), nullptr);
  }
  {
    // The last holder gone, the next lookup builds it again from the same source.
    const SkeletonSource* source = SkeletonSourceBank::Find("man");
    Ref<Skeleton> again = Skeleton::FromBank(list, "Man");
    EXPECT_EQ(again->GetSource(), source);
    EXPECT_EQ(again->NBones(), 4);
  }
  // Without a memory level there are no pivots.
  SkeletonSourceBank::Clear();
  MainConfig().Clear();
  list = Parse("class CfgSkeletonParameters { class Car { pivotsModel = \"test\\nomemory\"; }; };"
               "class Skeletons { class Car { skeletonBones[] = {\"wheel\", \"\"}; }; };");
  Ref<Skeleton> car = Skeleton::FromBank(list, "Car");
  EXPECT_EQ(car->Pivots().Size(), 0);
  EXPECT_TRUE(log.AnyContains("Missing Memory level in skeleton pivots file test\\nomemory."));
  EXPECT_TRUE(Skeleton::FromBank(list, "")->IsDiscrete());
  bank.ReleaseAll();
}

// Reading with pivots moves each bone's position to its pivot's place; the binarized writer
// stores them without, so a written animation poses its bones as the one it was written from.
TEST_F(SkeletonTest, AnAnimationWrittenWithPivotsPosesAlike) {
  const ParamEntry* list =
      Parse("class CfgSkeletonParameters { class Man { pivotsModel = \"test\\pivots\"; }; };"
            "class Skeletons { class Man { skeletonBones[] = {\"root\", \"\", \"arm\", \"root\", \"hand\", "
            "\"arm\"}; }; };");
  ShapeBank& bank = ShapeBank::Global();
  test_support::RecordingFrameFunctions log;
  rtm_test::CacheScope cache;
  test_support::TempDir dir;
  {
    Ref<LODShapeWithShadow> pivots = bank.New("test\\pivots", ShapeBank::kReversed);
    Ref<Shape> memory = new Shape;
    memory->AddVertex(Vector3(0, 1, 0), Vector3(0, 1, 0), 0, 0, 0);
    memory->AddVertex(Vector3(1, 2, 3), Vector3(0, 1, 0), 0, 0, 0);
    anim_test::AddSelection(*memory, "root", {0});
    anim_test::AddSelection(*memory, "arm", {1});
    pivots->AddShape(memory, Resolution::kMemory);
    pivots->ScanSpecialLevels();
    Ref<Skeleton> skeleton = Skeleton::FromBank(list, "Man");
    ASSERT_EQ(skeleton->Pivots().Size(), 3);
    Ref<AnimationRT> text = rtm_test::Load(rtm_test::Fixture("current.rtm"), skeleton);
    ASSERT_NE(text->Pivots(), nullptr);
    QOStrStream out;
    SerializeBinStream w(&out);
    ASSERT_TRUE(text->SaveBinarized(w));
    const std::string path = dir.WriteFile("pivoted.bin", std::string(out.str(), out.pcount())).string();
    Ref<AnimationRT> again = rtm_test::Load(path, skeleton);
    ASSERT_GE(again->LockData(), 1);
    ASSERT_GE(text->LockData(), 1);
    for (float t : text->PhaseTimes()) {
      for (int bone = 0; bone < 3; bone++) {
        const Matrix4P want = text->BoneMatrixAt(t, bone);
        const Matrix4P got = again->BoneMatrixAt(t, bone);
        for (int i = 0; i < 12; i++) EXPECT_NEAR(got.Element(i), want.Element(i), 0.02f) << t << " bone " << bone;
      }
    }
    again->UnlockData();
    text->UnlockData();
  }
  bank.ReleaseAll();
}

// A source whose bones are set anew gets a new banked skeleton; models bound to the old one
// keep theirs. Sources are found by their exact name only through GetExact.
TEST_F(SkeletonTest, BonesSetAnewGiveANewSkeletonOfTheSource) {
  SkeletonSource* source = SkeletonSourceBank::GetExact("$Custom");
  EXPECT_EQ(SkeletonSourceBank::GetExact("$Custom"), source);
  EXPECT_NE(SkeletonSourceBank::GetExact("$custom"), source);
  AutoArray<RStringPooled> names;
  for (const char* n : {"Pelvis", "spine", "", "pelvis"}) names.Add(RStringPooled(n));
  source->SetBones(names);
  ASSERT_EQ(source->NBones(), 2);
  EXPECT_EQ(source->GetParent(1), -1);
  const Ref<Skeleton> first = SkeletonBank::New(source);
  EXPECT_EQ(SkeletonBank::New(source), first);
  ASSERT_EQ(first->NBones(), 2);
  EXPECT_STREQ(first->GetBone(0).CStr(), "pelvis");
  names.Clear();
  names.Add(RStringPooled("head"));
  source->SetBones(names);
  const Ref<Skeleton> second = SkeletonBank::New(source);
  EXPECT_NE(second, first);
  ASSERT_EQ(second->NBones(), 1);
  EXPECT_STREQ(second->GetBone(0).CStr(), "head");
  EXPECT_EQ(first->NBones(), 2);
  EXPECT_EQ(SkeletonBank::New(source), second);
}

TEST(NormalizeVertexWeights, TheFirstWeightTakesTheRemainder) {
  struct Case {
    int count;
    std::vector<int> in;
    std::vector<int> out;
    bool sumZero;
  };
  const Case cases[] = {
      {2, {100, 50}, {170, 85}, false}, {1, {7}, {255}, false},          {3, {85, 85, 85}, {85, 85, 85}, false},
      {3, {1, 1, 1}, {85, 85, 85}, false}, {2, {0, 0}, {0, 0}, true},    {0, {}, {}, false},
      {4, {200, 200, 200, 200}, {63, 64, 64, 64}, false},
  };
  for (const Case& c : cases) {
    VertexBoneWeights w;
    w.count = c.count;
    for (size_t i = 0; i < c.in.size(); i++) w.entries[i].weight = static_cast<uint8_t>(c.in[i]);
    test_support::RecordingFrameFunctions log;
    NormalizeVertexWeights(w);
    for (size_t i = 0; i < c.out.size(); i++) EXPECT_EQ(w.entries[i].weight, c.out[i]) << c.in[0] << " " << i;
    EXPECT_EQ(log.AnyContains("Sum zero"), c.sumZero);
  }
  VertexBoneWeights negative;
  negative.count = -1;
  test_support::RecordingFrameFunctions log;
  NormalizeVertexWeights(negative);
  EXPECT_TRUE(log.AnyContains("Sum zero"));
}

}  // namespace
