/*
 * Loads animations from configuration text or from bytes and checks which ones the holder keeps,
 * how it ties them to bones and how it poses a level. Loading gives the list of animations; the
 * per-bone lists of indices into it are filled only when the model reports its levels to the
 * holder as a load handler. Posing then walks those lists, so most index checks come after the
 * handler is added. Tests that add a holder by address remove it again before the holder is
 * destroyed, as the model keeps a pointer to it.
 */
#include "model/animation/animation_holder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../config/config_test_support.hpp"
#include "animation_fixture.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using anim_test::ExpectNear;

// A base class A with x and y, B derived from it redefining y and adding z; "off" is disabled
// and "odd" of an unknown type.
constexpr const char* kAnimations =
    "class A { class x { type=\"rotationX\"; selection=\"arm\"; axis=\"arm_axis\"; angle0=0; angle1=1; };"
    "          class y { type=\"translationY\"; selection=\"lid\"; };"
    "          class off { type=\"disabled\"; }; };"
    "class B : A { class y { type=\"translation\"; selection=\"arm\"; axis=\"arm_axis\"; offset0=0; offset1=1; };"
    "              class z { type=\"rotationZ\"; selection=\"arm\"; axis=\"arm_axis\"; angle0=0; angle1=1; };"
    "              class odd { type=\"wobble\"; }; };";

// The holder is declared after the model and so is destroyed first; a test that registers it as a
// load handler must take it off before this object goes.
struct Loaded {
  ParamFile file;
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  AnimationHolder holder;
  Loaded() {
    // A fatal assertion cannot be used in a constructor, so a parse failure is only recorded here.
    EXPECT_EQ(config_test::ParseText(file, kAnimations), 0);
    holder.Load(model, file >> "B");
  }
};

std::vector<std::string> Names(const AnimationHolder& h) {
  std::vector<std::string> out;
  for (int i = 0; i < h.Size(); i++) out.emplace_back(h[i]->GetName().CStr());
  return out;
}

// Copies the list into a vector, so that it can be compared and printed and stays valid when the
// holder changes.
std::vector<int> List(const AnimationHolder& h, int level, int bone) {
  const AutoArray<int>& l = h.BoneAnimations(level, bone);
  return std::vector<int>(l.Data(), l.Data() + l.Size());
}

TEST(AnimationHolder, InheritedEntriesComeFirstAndARedefinitionTakesTheDerivedPlace) {
  test_support::RecordingFrameFunctions log;
  Loaded t;
  // The list has x from A, then y and z from B. The disabled entry and the one of unknown type are
  // left out, so they take up no index.
  EXPECT_EQ(Names(t.holder), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(t.holder[1]->GetTypeId(), AnimTypeTranslation);
  // Found by "Z" although the class is called z: the lookup ignores case.
  EXPECT_EQ(t.holder.FindAnimation("Z"), 2);
  EXPECT_EQ(t.holder.FindAnimation("off"), -1);
  // One empty entry per level until the levels load.
  EXPECT_EQ(t.holder.NLevelEntries(), 3);
  EXPECT_EQ(t.holder.NBoneEntries(0), 0);
}

TEST(AnimationHolder, LevelsLoadIntoPerBoneListsAndPoseInListOrder) {
  Loaded t;
  // The levels are already in, so adding the handler binds them at once, with no further load
  // event.
  t.model->AddLoadHandler(&t.holder);
  // x, y and z all move the arm (bone 1) in both body levels.
  EXPECT_EQ(List(t.holder, 0, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(List(t.holder, 1, 1), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(List(t.holder, 0, 0).empty());

  // The earlier animation is applied first: M = Tz * Ty * Tx; children take the parent's.
  const float values[] = {1.0f, 1.0f, 1.0f};
  AutoArray<Matrix4P> pose;
  // The values are indexed by animation, not by bone, and the pose gets one matrix for each of the
  // four bones.
  t.holder.PoseLevel(t.model, 0, values, pose);
  ASSERT_EQ(pose.Size(), 4);
  Matrix4P tx, ty, tz;
  t.holder[0]->GetTransform(tx, 0, 1.0f);
  t.holder[1]->GetTransform(ty, 0, 1.0f);
  t.holder[2]->GetTransform(tz, 0, 1.0f);
  const Vector3 p(3, 1, 2);
  ExpectNear(pose[1].TransformPoint(p), tz.TransformPoint(ty.TransformPoint(tx.TransformPoint(p))));
  // The opposite order must land elsewhere; otherwise the check above would pass whatever order
  // the holder used.
  EXPECT_NE(pose[1].TransformPoint(p), tx.TransformPoint(ty.TransformPoint(tz.TransformPoint(p))));
  // The hand has no animations of its own and follows the arm.
  ExpectNear(pose[2].TransformPoint(p), pose[1].TransformPoint(p));
  // The lid hangs from the root, not from the arm, and has no animation in B: y moved it in A but
  // was redefined for the arm.
  EXPECT_EQ(pose[3], M4Identity);

  // Taking the handler off also unbinds the levels, so the lists are emptied.
  t.model->RemoveLoadHandler(&t.holder);
  EXPECT_TRUE(List(t.holder, 0, 1).empty());
}

// A level that stays out until the test lets it in.
class LateLevel : public ShapeRef {
public:
  explicit LateLevel(Shape* shape) : ShapeRef(shape) {}
  // Locking does nothing, so asking for the level cannot bring it in; only the flag can.
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return loaded; }
  bool IsLoaded() const override { return loaded; }
  bool Request(bool) override { return loaded; }
  bool loaded = false;
};

// A level poses once it is in and its load has reached the holder; it stops when it unloads.
// Animations on a model without a skeleton, or no animations, wait only for the level.
TEST(AnimationHolder, ALevelIsReadyOnceItIsInAndBoundToTheAnimations) {
  Loaded t;
  EXPECT_FALSE(t.holder.IsLevelReady(t.model, 0)) << "the level's load has not reached the holder";
  t.model->AddLoadHandler(&t.holder);
  EXPECT_TRUE(t.holder.IsLevelReady(t.model, 0));
  EXPECT_TRUE(t.holder.IsLevelReady(t.model, 1));
  // The model has levels 0 to 2, so -1 and 3 are just outside at either end.
  EXPECT_FALSE(t.holder.IsLevelReady(t.model, -1));
  EXPECT_FALSE(t.holder.IsLevelReady(t.model, 3));
  EXPECT_FALSE(t.holder.IsLevelReady(nullptr, 0));
  // Only the holder's binding for level 1 is dropped; the shape stays in the model and level 0
  // stays ready.
  t.model->NotifyLevelUnloaded(1);
  EXPECT_FALSE(t.holder.IsLevelReady(t.model, 1));
  EXPECT_TRUE(t.holder.IsLevelReady(t.model, 0));
  t.model->RemoveLoadHandler(&t.holder);

  Ref<LODShape> rigid(new LODShape);
  rigid->AddShape(anim_test::MakeBodyLevel(true), 1.0f);
  Ref<LateLevel> late(new LateLevel(anim_test::MakeBodyLevel(false)));
  const int level = rigid->AddLevelRef(late.GetRef(), 2.0f);
  AnimationHolder holder;
  // The holder is never added as a load handler here, so with no skeleton to bind to, readiness
  // follows the level alone.
  holder.Load(rigid, t.file >> "B");
  EXPECT_TRUE(holder.IsLevelReady(rigid, 0));
  EXPECT_FALSE(holder.IsLevelReady(rigid, level)) << "the level is still out";
  late->loaded = true;
  EXPECT_TRUE(holder.IsLevelReady(rigid, level));
  AnimationHolder none;
  // Level 1 was reported unloaded above, yet its shape is still there, and a holder without
  // animations has no binding to wait for.
  EXPECT_TRUE(none.IsLevelReady(t.model, 1)) << "nothing to bind";
}

TEST(AnimationHolder, RemovingAnAnimationRenumbersTheLists) {
  Loaded t;
  t.model->AddLoadHandler(&t.holder);
  // Takes out y. The list {0, 1, 2} loses 1, and z's index drops from 2 to 1, giving {0, 1}; a
  // stale 2 would point past the end.
  t.holder.RemoveAnimation(1);
  EXPECT_EQ(Names(t.holder), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(List(t.holder, 0, 1), (std::vector<int>{0, 1}));
  t.model->RemoveLoadHandler(&t.holder);
}

// The only entry is disabled, so even binding the levels must not create entries for them.
TEST(AnimationHolder, WithoutAnimationsThereAreNoLevelEntries) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class E { class off { type=\"disabled\"; }; };"), 0);
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  AnimationHolder holder;
  holder.Load(model, file >> "E");
  model->AddLoadHandler(&holder);
  EXPECT_EQ(holder.Size(), 0);
  EXPECT_EQ(holder.NLevelEntries(), 0);
  model->RemoveLoadHandler(&holder);
}

TEST(AnimationHolder, AModelOwnsItsHolderAndDropsAnimationsNoLevelBinds) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(
                file, "class M { class arm { type=\"rotationX\"; selection=\"arm\"; axis=\"arm_axis\"; angle0=0; angle1=1; };"
                      "          class ghost { type=\"rotationX\"; selection=\"ghost\"; axis=\"arm_axis\"; angle0=0; angle1=1; }; };"),
            0);
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // Created with new and not deleted here, because the model takes it over below.
  AnimationHolder* holder = new AnimationHolder;
  holder->Load(model, file >> "M");
  model->SetAnimationHolder(holder);
  EXPECT_EQ(holder->Size(), 2);
  // The ghost animation names a selection that is in no level, so it is bound nowhere and goes.
  // This has to follow the handover, which binds the levels; before that, no animation would be
  // bound.
  model->RemoveUnboundAnimations();
  EXPECT_EQ(holder->Size(), 1);
  EXPECT_STREQ((*holder)[0]->GetName().CStr(), "arm");
}

// ---- Binary form, written from the layout

struct HolderBytes : anim_test::RecordWriter<HolderBytes> {
  // A hide animation of that name.
  HolderBytes& Hide(const char* name) { return Int(AnimTypeHide).Str(name).Str("").Float(0).Float(1).Float(0).Float(1).Int(0).Float(1); }
};

// The version is set before reading because the layout depends on it. The stream reads straight
// from the record's bytes, which must outlive the call.
bool Read(const HolderBytes& b, AnimationHolder& holder) {
  QIStrStream in(b.data.data(), static_cast<uint32_t>(b.data.size()));
  SerializeBinStream f(&in);
  f.SetVersion(40);
  return holder.Serialize(f);
}

TEST(AnimationHolderBinary, ReadsAnimationsAndBoneListsAndWritesThemBack) {
  HolderBytes b;
  b.Int(2).Hide("a").Hide("b");
  b.Int(1).Int(2).Int(0).Int(2).Int(0).Int(1);  // one level, two bones: {} and {0, 1}
  AnimationHolder holder;
  ASSERT_TRUE(Read(b, holder));
  EXPECT_EQ(Names(holder), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(List(holder, 0, 1), (std::vector<int>{0, 1}));

  QOStrStream out;
  // The same Serialize call writes when the stream wraps an output, so the version must match the
  // one used for reading.
  SerializeBinStream w(&out);
  w.SetVersion(40);
  ASSERT_TRUE(holder.Serialize(w));
  // The length is passed explicitly because the record contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(out.str(), out.pcount()), b.data);
}

TEST(AnimationHolderBinary, RefusesUnknownTypesBadCountsAndIndices) {
  test_support::RecordingFrameFunctions log;
  struct Case {
    const char* what;
    HolderBytes bytes;
  };
  // The rows break the record at successive depths: animation count and type, level count, then
  // the index lists. Several hold a valid first animation, so a failure has to discard what was
  // already read. With one animation, 0 is the only valid index, which is why 5 is refused.
  Case cases[] = {
      {"unknown type id", HolderBytes().Int(2).Hide("a").Int(77).Int(0).Int(0).Int(0).Int(0).Int(0)},
      {"negative animation count", HolderBytes().Int(-1)},
      {"animation count beyond the data", HolderBytes().Int(1000)},
      {"too many levels", HolderBytes().Int(1).Hide("a").Int(33)},
      {"index outside the animations", HolderBytes().Int(1).Hide("a").Int(1).Int(1).Int(1).Int(5)},
      {"index count beyond the data", HolderBytes().Int(1).Hide("a").Int(1).Int(1).Int(100000)},
      {"truncated lists", HolderBytes().Int(1).Hide("a").Int(1).Int(1).Int(1)},
  };
  for (const Case& c : cases) {
    // A fresh holder for each row, so that the empty result comes from the refusal itself.
    AnimationHolder holder;
    EXPECT_FALSE(Read(c.bytes, holder)) << c.what;
    EXPECT_EQ(holder.Size(), 0) << c.what;
    EXPECT_EQ(holder.NLevelEntries(), 0) << c.what;
  }
  EXPECT_TRUE(log.AnyContains("Unknown animation type 77"));
}

}  // namespace

namespace {

TEST(AnimationHolder, AModelsOwnAnimationsComeFromItsConfigurationAndFollowItsLevels) {
  test_support::RecordingFrameFunctions log;
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, std::string(kAnimations) + " class Model { class Animations : B {}; };"
                                                                    " class Plain {};"),
            0);
  Ref<LODShape> model = anim_test::MakeSkinnedModel();
  // A class without an Animations entry gives false and leaves the model with no holder at all.
  EXPECT_FALSE(model->LoadAnimations(file >> "Plain"));
  EXPECT_EQ(model->GetAnimationHolder(), nullptr);
  // The Animations class has an empty body and only derives from B, so all three names are
  // inherited.
  ASSERT_TRUE(model->LoadAnimations(file >> "Model"));
  const AnimationHolder* holder = model->GetAnimationHolder();
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(model->HasLoadHandler(holder));
  EXPECT_EQ(Names(*holder), (std::vector<std::string>{"x", "y", "z"}));
  // Taking the holder bound the loaded levels: x, y and z all move the arm (bone 1).
  EXPECT_EQ(List(*holder, 0, 1), (std::vector<int>{0, 1, 2}));
  // Turning the model round turns the pivots its animations have bound.
  anim_test::ExpectNear((*holder)[0]->GetLevelCenter(0), Vector3(1, 0, 1));
  model->Mirror();
  // The pivot is the middle of arm_axis, (1, 0, 1). Mirroring negates x and z, and the bound
  // centre has to follow or the arm would turn about its old place.
  anim_test::ExpectNear((*holder)[0]->GetLevelCenter(0), Vector3(-1, 0, -1));
  // A later level event reaches it through the model.
  model->NotifyLevelUnloaded(0);
  EXPECT_EQ(holder->NBoneEntries(0), 0);
}

}  // namespace
