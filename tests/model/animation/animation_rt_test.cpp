// Run-time animations in use: phase lookup and blending, the cache and its limits, load
// requests, streamed phase windows against a file source that delivers late, skinning of a
// level, inverse-kinematics poses and move collision capsules.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "core/files/file_buffer.hpp"
#include "model/animation/collision_capsule.hpp"
#include "model/animation/skinning.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/shape_bank.hpp"
#include "rtm_fixture.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using rtm_test::Fixture;

TEST(AnimationRT, PhaseLookupLoopsAndBlendsBetweenNeighbours) {
  rtm_test::CacheScope cache;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("current.rtm"), skeleton);
  anim->Preload();  // times 0, 0.25, 0.5, 1.0
  struct Case {
    float t;
    bool looped;
    int prev, next;
  };
  for (const Case& c : {Case{0.375f, false, 1, 2}, Case{-0.5f, false, 0, 0}, Case{2.0f, false, 3, 3},
                        Case{-0.5f, true, 2, 0}}) {
    anim->SetLooped(c.looped);
    int next, prev;
    anim->FindPhases(c.t, next, prev);
    EXPECT_EQ(prev, c.prev) << c.t;
    EXPECT_EQ(next, c.next) << c.t;
  }
  // Looping cuts the times at the first one above 0.999: at 0.75 the blend runs from phase 2
  // to phase 0 (its time taken as 1).
  anim->SetLooped(true);
  EXPECT_EQ(anim->PhaseTimes().Size(), 3);
  AnimationBlend blend;
  anim->AddToBlend(blend, 0.75f, 1.0f, 1.0f);
  ASSERT_EQ(blend.primary.Size(), 1);
  EXPECT_EQ(blend.primary[0].phaseA, anim->OwnRing().phases[1].GetRef());
  EXPECT_EQ(blend.primary[0].phaseB, anim->FirstPhase());
  EXPECT_NEAR(blend.primary[0].fraction, 0.5f, 1e-6f);
  // A negligible weight adds nothing; a negligible fraction adds one phase; a mask goes to the
  // masked list.
  AnimationBlend other;
  anim->AddToBlend(other, 0.375f, 1e-6f, 1.0f);
  EXPECT_EQ(other.primary.Size(), 0);
  anim->AddToBlend(other, 0.25f + 1e-9f, 1.0f, 1.0f);
  ASSERT_EQ(other.primary.Size(), 1);
  EXPECT_EQ(other.primary[0].phaseB, nullptr);
  AutoArray<AnimationBlendItem::BoneWeight> mask;
  mask.Add({1, 0.5f});
  anim->AddToBlend(other, 0.3f, 1.0f, 0.5f, &mask);
  ASSERT_EQ(other.secondary.Size(), 1);
  EXPECT_EQ(other.secondary[0].boneWeights.Size(), 1);
  EXPECT_EQ(anim->NearestPhase(0.3f), 1);
  EXPECT_EQ(anim->NearestPhase(0.45f), 2);
  anim->Unpreload();
}

TEST(AnimationRT, ApplyingByValuePicksOneAnimationOfAList) {
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  AnimationList list;
  list.items.Add({rtm_test::Load(Fixture("old.rtm"), skeleton), 1.0f});
  list.items.Add({rtm_test::Load(Fixture("old.rtm"), skeleton, true), 2.0f});
  list.items.Add({rtm_test::Load(Fixture("old.rtm"), skeleton), 5.0f});
  AutoArray<Matrix4P> matrices;
  EXPECT_EQ(list.ApplyByValue(matrices, 0.0f, 2.5f), 1);
  ASSERT_EQ(matrices.Size(), 4);
  // The reversed animation's root stands at (-1, 2, -3).
  anim_test::ExpectNear(matrices[0].Position(), Vector3(-1, 2, -3), 2e-3f);
  EXPECT_EQ(list.ApplyByValue(matrices, 0.0f, 10.0f), 2);
  anim_test::ExpectNear(matrices[0].Position(), Vector3(1, 2, 3), 2e-3f);
  // A weight below 0.01 leaves filled matrices alone and fills empty ones with identities.
  list.items[1].animation->Apply(matrices, 0.0f, 0.001f);
  anim_test::ExpectNear(matrices[0].Position(), Vector3(1, 2, 3), 2e-3f);
  AutoArray<Matrix4P> empty;
  list.items[1].animation->Apply(empty, 0.0f, 0.001f);
  ASSERT_EQ(empty.Size(), 4);
  EXPECT_EQ(empty[3], M4Identity);
  rtm_test::CacheScope::Clear();
}

TEST(AnimationRTCache, EvictsTheOldestAtItsCountLimit) {
  rtm_test::CacheScope scope;
  AnimationRTCache& cache = AnimationRTCache::Instance();
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  std::vector<Ref<AnimationRT>> all;
  for (int i = 0; i < AnimationRTCache::kMaxAnimations; i++) {
    all.push_back(rtm_test::Load(Fixture("current.rtm"), skeleton));
    // Its own lock and the cache's.
    ASSERT_EQ(all.back()->LockData(), 2);
    all.back()->UnlockData();  // the cache's lock keeps it loaded
  }
  EXPECT_EQ(cache.Count(), AnimationRTCache::kMaxAnimations);
  EXPECT_EQ(all[0]->LoadedPhaseCount(), 4);
  // A lock on a listed animation leaves the list in the order of loading.
  EXPECT_EQ(all[0]->LockData(), 2);
  all[0]->UnlockData();
  EXPECT_EQ(cache.Oldest(), all[0].GetRef());
  all.push_back(rtm_test::Load(Fixture("current.rtm"), skeleton));
  all.back()->LockData();
  all.back()->UnlockData();
  EXPECT_EQ(cache.Count(), AnimationRTCache::kMaxAnimations);
  EXPECT_EQ(all[0]->LoadedPhaseCount(), 1);
  EXPECT_EQ(all[0]->DataLockCount(), 0);
  EXPECT_EQ(cache.Oldest(), all[1].GetRef());
  // The heap's demand releases the oldest first, one at a time.
  EXPECT_EQ(cache.FreeOneItem(), 3u * 4 * 14);
  EXPECT_EQ(all[1]->LoadedPhaseCount(), 1);
  EXPECT_EQ(cache.Priority(), 0.1953125f);
  EXPECT_STREQ(cache.GetDebugName().CStr(), "Anim");
}

TEST(AnimationRTCache, EvictsTheOldestAtItsByteLimitAndOnDestruction) {
  rtm_test::CacheScope scope;
  AnimationRTCache& cache = AnimationRTCache::Instance();
  Ref<Skeleton> skeleton = rtm_test::ChainSkeleton();
  std::vector<Ref<AnimationRT>> all;
  while (cache.Bytes() < AnimationRTCache::kMaxBytes) {
    all.push_back(rtm_test::Load(Fixture("binary_v3.rtm"), skeleton));
    all.back()->LockData();
    all.back()->UnlockData();
  }
  const int count = cache.Count();
  EXPECT_EQ(static_cast<size_t>(count) * 11 * 76 * 14, cache.Bytes());
  all.push_back(rtm_test::Load(Fixture("binary_v3.rtm"), skeleton));
  all.back()->LockData();
  all.back()->UnlockData();
  EXPECT_EQ(cache.Count(), count);
  EXPECT_EQ(all[0]->LoadedPhaseCount(), 1);
  // An animation destroyed while listed leaves the list.
  all.back().Free();
  EXPECT_EQ(cache.Count(), count - 1);
}

// An animation whose file is missing enters the cache with no bytes: a release goes on past it
// to the next one, and at the byte limit so does the eviction; at the count limit it is the one
// that goes.
TEST(AnimationRTCache, AnEntryOfNoBytesDoesNotStopEviction) {
  rtm_test::CacheScope scope;
  test_support::RecordingFrameFunctions log;
  AnimationRTCache& cache = AnimationRTCache::Instance();
  Ref<Skeleton> text = rtm_test::TextSkeleton();
  std::vector<Ref<AnimationRT>> all;
  auto enter = [&all](const std::string& file, Skeleton* skeleton) {
    all.push_back(rtm_test::Load(file, skeleton));
    all.back()->LockData();
    all.back()->UnlockData();
  };
  const std::string absent = Fixture("absent.rtm");
  const size_t textBytes = 3u * 4 * 14;
  // The heap's demand: each release frees bytes until the list is empty.
  for (const char* file : {"absent.rtm", "current.rtm", "absent.rtm", "current.rtm"}) enter(Fixture(file), text);
  ASSERT_EQ(cache.Count(), 4);
  EXPECT_EQ(cache.FreeOneItem(), textBytes);
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache.FreeOneItem(), textBytes);
  EXPECT_EQ(cache.FreeOneItem(), 0u);
  EXPECT_EQ(cache.Count(), 0);
  for (const char* file : {"absent.rtm", "current.rtm", "current.rtm"}) enter(Fixture(file), text);
  EXPECT_EQ(cache.FreeAll(), 2 * textBytes);
  EXPECT_EQ(cache.Count(), 0);
  all.clear();

  // 0xE00000 bytes with the empty one oldest: the next insertion evicts it and the oldest that
  // holds bytes.
  Ref<Skeleton> chain = rtm_test::ChainSkeleton();
  enter(absent, chain);
  while (cache.Bytes() < AnimationRTCache::kMaxBytes) enter(Fixture("binary_v3.rtm"), chain);
  const int count = cache.Count();
  const size_t bytes = cache.Bytes();
  enter(Fixture("binary_v3.rtm"), chain);
  EXPECT_EQ(cache.Bytes(), bytes);
  EXPECT_EQ(cache.Count(), count - 1);
  EXPECT_EQ(all[1]->LoadedPhaseCount(), 1);
  EXPECT_EQ(cache.Oldest(), all[2].GetRef());
  rtm_test::CacheScope::Clear();
  EXPECT_EQ(cache.Count(), 0);
  all.clear();

  // 8,192 animations with the empty one oldest: the next insertion evicts only that one.
  enter(absent, text);
  while (cache.Count() < AnimationRTCache::kMaxAnimations) enter(Fixture("current.rtm"), text);
  enter(Fixture("current.rtm"), text);
  EXPECT_EQ(cache.Count(), AnimationRTCache::kMaxAnimations);
  EXPECT_EQ(cache.Oldest(), all[1].GetRef());
  EXPECT_EQ(all[1]->LoadedPhaseCount(), 4);
}

TEST(AnimationRTCache, LoadRequestsFromBlendsAreServedAtTheFrameStep) {
  rtm_test::CacheScope scope;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("current.rtm"), skeleton);
  AnimationBlend blend;
  anim->AddToBlend(blend, 0.5f, 1.0f, 1.0f);
  anim->AddToBlend(blend, 0.6f, 1.0f, 1.0f);  // posted once
  EXPECT_EQ(anim->RefCounter(), 2);
  EXPECT_EQ(anim->LoadedPhaseCount(), 1);
  AnimationRTCache::Instance().ProcessLoadRequests();
  EXPECT_EQ(anim->RefCounter(), 1);
  EXPECT_EQ(anim->LoadedPhaseCount(), 4);
  EXPECT_EQ(anim->DataLockCount(), 1);  // the cache's
  anim->AddToBlend(blend, 0.5f, 1.0f, 1.0f);
  AnimationRTCache::Instance().FlushLoadRequests();
  EXPECT_EQ(anim->RefCounter(), 1);
}

// A file source whose bytes arrive only when the test says so; it records what it is asked.
class LateFileBuffer : public FileBufferMemory {
public:
  LateFileBuffer(const std::string& bytes) : FileBufferMemory(bytes.data(), static_cast<uint32_t>(bytes.size())) {}
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start, uint32_t size) override {
    requests.push_back({args.priority, start, size});
    return delivered;
  }
  struct Request {
    int priority;
    int64_t start;
    uint32_t size;
  };
  std::vector<Request> requests;
  bool delivered = false;
};

TEST(PhaseStreaming, WindowsSlideAsTheFileServerDeliversTheBytes) {
  rtm_test::CacheScope scope;
  test_support::TempDir dir;
  const int bones = 2000;
  const std::string bytes = rtm_test::BinaryFile(bones, 20, 0);
  const std::string path = dir.WriteFile("long.rtm", bytes).string();
  Ref<Skeleton> skeleton = rtm_test::RootsSkeleton(bones);
  Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
  anim->SetStreaming(true);
  ASSERT_EQ(anim->LockData(), 2);
  // The memory limit keeps a window of 9 phases (1 to 9) of 20.
  ASSERT_EQ(anim->OwnRing().Size(), 9);
  ASSERT_TRUE(anim->NotFullyLoaded());
  ASSERT_NE(anim->StreamingSource(), nullptr);
  Ref<LateFileBuffer> late = new LateFileBuffer(bytes);
  anim->StreamingSource()->Open(late.GetRef());
  const uint32_t phaseSize = 14 * bones + 4;
  const float dt = 1.0f / 19;

  // A window already at its target loads nothing and asks for nothing.
  AnimationRTBufferCopyOnWrite ring;
  anim->PrepareTimeSpan(ring, 0.0f, 2 * dt);  // phase 2: first index 1
  EXPECT_EQ(ring.Get()->firstIndex, 1);
  EXPECT_TRUE(late->requests.empty());

  // Phase 12 is wanted: first index 11. Phase 10 is not there yet: the window stays, the
  // phase is asked for at priority 10 and five phases from it at priority 20.
  AnimationRTBufferCopyOnWrite shared;
  shared.Share(ring);
  anim->PrepareTimeSpan(ring, 0.0f, 12 * dt);
  EXPECT_EQ(ring.Get()->firstIndex, 1);
  ASSERT_EQ(late->requests.size(), 2u);
  EXPECT_EQ(late->requests[0].priority, 10);
  EXPECT_EQ(late->requests[0].start, anim->PhaseOffsets()[9]);
  EXPECT_EQ(late->requests[0].size, phaseSize);
  EXPECT_EQ(late->requests[1].priority, 20);
  EXPECT_EQ(late->requests[1].size, 10 * phaseSize);

  late->delivered = true;
  anim->PrepareTimeSpan(ring, 0.0f, 12 * dt);
  const AnimationRTBuffer& window = *ring.Get();
  EXPECT_EQ(window.firstIndex, 11);
  // The window holds phases 11 to 19 where the ring rule puts them, read from the file.
  for (int i = 11; i < 20; i++) {
    const int slot = (window.start + i - window.firstIndex) % window.Size();
    ASSERT_EQ(window.phases[slot]->keyframes.Size(), bones) << i;
    EXPECT_EQ(window.phases[slot]->keyframes[0].GetPosition().x, static_cast<float>(i)) << i;
  }
  AnimationBlend blend;
  anim->AddToBlend(blend, 15 * dt, 1.0f, 1.0f, nullptr, &window);
  ASSERT_EQ(blend.primary.Size(), 1);
  EXPECT_NEAR(blend.primary[0].phaseA->keyframes[0].GetPosition().x, 15.0f, 1e-3f);
  // The holder that shared the ring keeps its own window; the animation's ring is untouched.
  EXPECT_EQ(shared.Get()->firstIndex, 1);
  EXPECT_EQ(anim->OwnRing().firstIndex, 1);
  // A time past the end wants the last phase: the window starts one before it.
  anim->PrepareTimeSpan(ring, 0.0f, 5.0f);
  EXPECT_EQ(ring.Get()->firstIndex, 18);

  // What a missing phase asks for: the phases from the window's first index to its target
  // (round the end when the target lies behind it), at least five, at most those the offset
  // table has left from the missing one.
  late->delivered = false;
  SerializeBinStream f(anim->StreamingSource());
  f.SetVersion(3);
  f.UseLzo(true);
  struct Case {
    int first, slots, n;
    int missing;  // the phase after the window
    uint32_t phases;
  };
  const Case cases[] = {
      {5, 3, 8, 8, 5},     // two to go: five
      {2, 3, 18, 5, 15},   // fifteen to go, fifteen left
      {14, 3, 19, 17, 3},  // four to go, three left
      {17, 1, 2, 18, 2},   // round the end: four to go, two left
  };
  for (const Case& c : cases) {
    AnimationRTBuffer window;
    for (int i = 0; i < c.slots; i++) window.phases.Add(anim->OwnRing().phases[0]);
    window.firstIndex = c.first;
    late->requests.clear();
    EXPECT_FALSE(anim->StreamWindow(f, window, c.n)) << c.first;
    EXPECT_EQ(window.firstIndex, c.first);
    ASSERT_EQ(late->requests.size(), 2u) << c.first;
    EXPECT_EQ(late->requests[0].start, anim->PhaseOffsets()[c.missing - 1]) << c.first;
    EXPECT_EQ(late->requests[0].size, phaseSize) << c.first;
    EXPECT_EQ(late->requests[1].priority, 20) << c.first;
    EXPECT_EQ(late->requests[1].start, anim->PhaseOffsets()[c.missing - 1]) << c.first;
    EXPECT_EQ(late->requests[1].size, c.phases * phaseSize) << c.first;
  }
  anim->UnlockData();
}

TEST(PhaseStreaming, AnUnknownOffsetStopsTheWindowAndTinyRingsDoNotSlide) {
  rtm_test::CacheScope scope;
  test_support::TempDir dir;
  const int bones = 2000;
  const std::string path = dir.WriteFile("long.rtm", rtm_test::BinaryFile(bones, 20, 0)).string();
  Ref<Skeleton> skeleton = rtm_test::RootsSkeleton(bones);
  Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
  anim->SetStreaming(true);
  ASSERT_EQ(anim->LockData(), 2);
  QIFStreamB in;
  in.OpenBankOrFile(path.c_str());
  SerializeBinStream f(&in);
  f.SetVersion(3);
  f.UseLzo(true);
  // A ring of ten slots at phase 1 reaches for phase 11, whose offset is not known yet.
  AnimationRTBuffer ring;
  for (int i = 0; i < 10; i++) ring.phases.Add(anim->OwnRing().phases[i < 9 ? i : 8]);
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(anim->StreamWindow(f, ring, 5));
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Bad animation offset"});
  EXPECT_EQ(ring.firstIndex, 1);
  // A target past the last phase stops at the last one.
  AnimationRTBuffer far;
  for (int i = 0; i < 3; i++) far.phases.Add(anim->OwnRing().phases[i]);
  EXPECT_TRUE(anim->StreamWindow(f, far, 50));
  EXPECT_EQ(far.firstIndex, 19);
  // One slot: slides; no slot: nothing to fill.
  AnimationRTBuffer one;
  one.phases.Add(anim->OwnRing().phases[0]);
  EXPECT_TRUE(anim->StreamWindow(f, one, 4));
  EXPECT_EQ(one.firstIndex, 3);
  EXPECT_EQ(one.phases[0]->keyframes[0].GetPosition().x, 3.0f);
  AnimationRTBuffer none;
  Ref<AnimationRT> text = rtm_test::Load(Fixture("truncated.rtm"), rtm_test::TextSkeleton());
  EXPECT_TRUE(text->StreamWindow(f, none, 5));
  anim->UnlockData();
}

// A level of four vertices bound to bones 0 and 1 of the level's table.
Ref<Shape> SkinnedLevel(bool discrete) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 1), Vector3(2, 2, 2)}) {
    level->AddVertex(p, Vector3(1, 0, 0), 0, 0, 0);
  }
  AutoArray<VertexBoneWeights>& w = level->Data().boneWeights;
  w.Resize(4);
  w[0].count = 1;
  w[0].entries[0] = {0, 255};
  w[1].count = 2;
  w[1].entries[0] = {0, 51};
  w[1].entries[1] = {1, 204};
  w[2].count = 2;
  w[2].entries[0] = {255, 128};
  w[2].entries[1] = {1, 127};
  w[3].count = 0;
  level->SubSkeletonToSkeleton().Add(0);
  level->SubSkeletonToSkeleton().Add(1);
  if (discrete) level->SetOneBonePerVertex(true);
  return level;
}

TEST(SkinLevel, WeightedAndDiscreteLevelsFollowTheirBones) {
  Matrix4P bones[2];
  bones[0] = Matrix4P(M3Identity, Vector3(10, 0, 0));
  bones[1].SetRotationZ(1.5707964f);
  {
    Ref<Shape> level = SkinnedLevel(false);
    AnimationContext context;
    AutoArray<Vector3> normals;
    SkinLevel(nullptr, 0, *level, bones, 2, context, &normals);
    ASSERT_TRUE(context.IsActive());
    anim_test::ExpectNear(context.Positions()[0], Vector3(11, 0, 0));
    // 0.2 of (10, 1, 0) and 0.8 of (-1, 0, 0).
    anim_test::ExpectNear(context.Positions()[1], Vector3(1.2f, 0.2f, 0), 1e-4f);
    // Bone 255 keeps the point for its share: 128/255 of (0, 2, 1) and 127/255 of (-2, 0, 1).
    anim_test::ExpectNear(context.Positions()[2], Vector3(-2 * 127 / 255.0f, 2 * 128 / 255.0f, 1), 1e-4f);
    anim_test::ExpectNear(context.Positions()[3], Vector3(2, 2, 2));
    anim_test::ExpectNear(normals[1], Vector3(0.2f, 0.8f, 0), 2e-3f);
    // The level itself is not changed.
    anim_test::ExpectNear(level->Pos(0), Vector3(1, 0, 0));
  }
  {
    Ref<Shape> level = SkinnedLevel(true);
    AnimationContext context;
    SkinLevel(nullptr, 0, *level, bones, 2, context, nullptr);
    anim_test::ExpectNear(context.Positions()[1], Vector3(10, 1, 0));  // the first pair's bone only
    anim_test::ExpectNear(context.Positions()[2], Vector3(0, 2, 1));   // first bone 255
    // All identities: nothing is done.
    const Matrix4P identities[2] = {M4Identity, M4Identity};
    AnimationContext untouched;
    SkinLevel(nullptr, 0, *level, identities, 2, untouched, nullptr);
    EXPECT_FALSE(untouched.IsActive());
  }
  Ref<Shape> bare = new Shape;
  bare->AddVertex(Vector3(1, 0, 0), Vector3(1, 0, 0), 0, 0, 0);
  test_support::RecordingFrameFunctions log;
  AnimationContext context;
  SkinLevel(nullptr, 0, *bare, bones, 2, context, nullptr);
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"Error: Accessing undefined vertex bone references"});
  EXPECT_FALSE(context.IsActive());
}

// Sections follow the bone whose selection holds all their faces; the extra bone transforms
// carry a bone's matrices and the points of its vertices.
TEST(SkinLevel, SectionBonesAndExtraBoneTransforms) {
  Ref<Shape> level = new Shape;
  for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}) {
    level->AddVertex(p, Vector3(0, 0, 1), 0, 0, 0);
  }
  level->Faces().Add({0, 1, 2});
  level->Faces().Add({1, 3, 2});
  ShapeSection first, second;
  first.beg = 0;
  first.end = 8;
  second.beg = 8;
  second.end = 16;
  level->Sections().Add(first);
  level->Sections().Add(second);
  const int16_t points[] = {0, 1, 2, 3};
  const int16_t both[] = {0, 1};
  const int16_t one[] = {1};
  level->AddNamedSel(NamedSelection("root", IndexSelection(points, 4), IndexSelection(both, 2)));
  level->AddNamedSel(NamedSelection("hand", IndexSelection(points, 4), IndexSelection(one, 1)));
  for (bool discrete : {true, false}) {
    Ref<Skeleton> skeleton = new Skeleton("flag", discrete);
    skeleton->AddBone("root");
    skeleton->AddBone("arm", 0);
    skeleton->AddBone("hand", 1);
    test_support::RecordingFrameFunctions log;
    AssignSectionBones(*skeleton, *level);
    // Tried from the last bone: "hand" takes section 1 before "root" reaches it.
    EXPECT_EQ(level->Sections()[0].bone, 0);
    EXPECT_EQ(level->Sections()[1].bone, 2);
    EXPECT_EQ(log.AnyContains("No weigting supported"), !discrete);
    ClearSectionBones(*level);
    EXPECT_EQ(level->Sections()[1].bone, -1);
  }

  // Skeleton bone 1 owns level matrices 0 and 2; bone 0 owns matrix 1.
  Ref<LODShape> model = new LODShape;
  Ref<Shape> skinned = SkinnedLevel(false);
  skinned->SkeletonToSubSkeleton().Resize(3);
  skinned->SkeletonToSubSkeleton()[0].Add(1);
  skinned->SkeletonToSubSkeleton()[1].Add(0);
  skinned->SkeletonToSubSkeleton()[1].Add(2);
  skinned->SubSkeletonToSkeleton()[0] = 1;
  skinned->SubSkeletonToSkeleton()[1] = 0;
  model->AddShape(skinned, 1.0f);
  const Matrix4P shift(M3Identity, Vector3(0, 0, 4));
  for (float a : {1.0f, 0.25f}) {
    AutoArray<Matrix4P> matrices;
    for (int i = 0; i < 3; i++) matrices.Add(Matrix4P(M3Identity, Vector3(float(i), 0, 0)));
    AutoArray<BoneTransformWeight> list;
    list.Add({1, a});
    list.Add({-1, 1.0f});  // no bone: nothing
    TransformBones(*model, 0, matrices, shift, list);
    anim_test::ExpectNear(matrices[0].Position(), Vector3(0, 0, 4 * a));
    anim_test::ExpectNear(matrices[1].Position(), Vector3(1, 0, 0));
    anim_test::ExpectNear(matrices[2].Position(), matrices[0].Position());
    // Vertex 1: 51/255 on level bone 0 (skeleton bone 1, moved by a), 204/255 on level bone 1.
    const Vector3 p = TransformPointByBones(Vector3(0, 1, 0), *skinned, shift, list, 1);
    anim_test::ExpectNear(p, Vector3(0, 1, 4 * a * 51 / 255.0f), 1e-4f);
  }
  test_support::RecordingFrameFunctions log;
  Ref<Shape> bare = new Shape;
  bare->AddVertex(Vector3(1, 0, 0), Vector3(1, 0, 0), 0, 0, 0);
  anim_test::ExpectNear(TransformPointByBones(Vector3(1, 0, 0), *bare, shift, {}, 0), Vector3(1, 0, 0));
  EXPECT_TRUE(log.AnyContains("Error: Accessing undefined vertex bone references"));
}

TEST(SkinLevel, AnAnimationPosesAModelLevel) {
  rtm_test::CacheScope scope;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("old.rtm"), skeleton);
  Ref<LODShape> model = new LODShape;
  model->SetName("test\\skinned.t3d");
  Ref<Shape> level = SkinnedLevel(false);
  model->AddShape(level, 1.0f);
  model->ScanSpecialLevels();
  model->SetSkeleton(skeleton);
  AnimationContext context;
  anim->ApplyToLevel(*model, 0, 0.0f, context);
  // Vertex 0 follows the root: phase 0 puts it at (1, 2, 3) without a turn.
  anim_test::ExpectNear(context.Positions()[0], Vector3(2, 2, 3), 2e-3f);
  // Without a skeleton the model is reported and the bones stay identities.
  model->SetSkeleton(nullptr);
  test_support::RecordingFrameFunctions log;
  AnimationContext other;
  anim->ApplyToLevel(*model, 0, 0.0f, other);
  EXPECT_TRUE(log.AnyContains("Error: Skeleton not available in model test\\skinned.t3d"));
}

TEST(AnimationRTIKParam, ThePoseReplacesOrHalvesTheCurrentMatrix) {
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRTIKParam> ik = new AnimationRTIKParam;
  ik->animation = rtm_test::Load(Fixture("old.rtm"), skeleton);
  AutoArray<AutoArray<int>> map;
  map.Resize(4);
  map[1].Add(0);
  map[1].Add(2);
  map[2].Add(1);
  AutoArray<int> list;
  list.Add(1);
  list.Add(2);
  list.Add(3);  // no matrices: skipped
  // The target is the animation's own pose of the reference bone: the correction is the identity.
  const Matrix4P target = ik->animation->BoneMatrixAt(0.0f, 0);
  for (float x : {1.0f, 0.5f}) {
    AutoArray<Matrix4P> matrices;
    matrices.Resize(3);
    for (Matrix4P& m : matrices) m = Matrix4P(M3Identity, Vector3(0, 0, 0));
    ik->Apply(matrices, map, target, 0, list, x);
    const Vector3 arm = ik->animation->BoneMatrixAt(0.0f, 1).Position();
    anim_test::ExpectNear(matrices[0].Position(), arm * x, 5e-3f);
    EXPECT_EQ(matrices[2], matrices[0]);
  }
  rtm_test::CacheScope::Clear();
}

TEST(CollisionCapsule, ReshapesTheGeometryLevelOfAMove) {
  // The collision model: a geometry level with one-point selections "head" and "stray" and one
  // convex component.
  Ref<LODShape> capsuleModel = new LODShape;
  capsuleModel->SetName("test\\capsule.p3d");
  Ref<Shape> geometry = new Shape;
  geometry->AddVertex(Vector3(0, 1.8f, 0), Vector3(0, 1, 0), 0, 0, 0);
  geometry->AddVertex(Vector3(5, 5, 5), Vector3(0, 1, 0), 0, 0, 0);
  anim_test::AddSelection(*geometry, "head", {0});
  anim_test::AddSelection(*geometry, "stray", {1});
  anim_test::AddSelection(*geometry, "both", {0, 1});
  capsuleModel->AddShape(geometry, Resolution::kGeometry);
  capsuleModel->ScanSpecialLevels();
  Ref<ConvexComponents> comps = new ConvexComponents;
  comps->Add(new ConvexComponent);
  capsuleModel->SetConvexComponents(LODShape::kGeomComponents, comps);

  CollisionPattern pattern;
  pattern.vertices.Add("head");
  pattern.vertices.Add("feet");  // the model lacks it: stays zero, no message
  pattern.components.Add(0);
  pattern.components.Add(3);  // the model lacks it: off
  CollisionCapsule capsule("test\\capsule.p3d");
  test_support::RecordingFrameFunctions log;
  // Applying before loading changes nothing.
  Ref<Shape> soldier = new Shape;
  for (int i = 0; i < 3; i++) soldier->AddVertex(Vector3(9, 9, 9), Vector3(0, 1, 0), 0, 0, 0);
  AnimationContext before;
  AutoArray<int> vertexIndexes;
  vertexIndexes.Add(2);
  vertexIndexes.Add(0);
  AutoArray<int> componentIndexes;
  componentIndexes.Add(-1);
  componentIndexes.Add(1);
  capsule.Apply(before, *soldier, nullptr, vertexIndexes, componentIndexes);
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"Collision capsule test\\capsule.p3d not initialized."});
  EXPECT_FALSE(before.IsActive());

  ASSERT_TRUE(capsule.LoadFrom(*capsuleModel, pattern));
  EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Unknown selection stray in collision geometry pattern."});
  EXPECT_TRUE(capsule.LoadFrom(*capsuleModel, pattern));  // once
  EXPECT_EQ(log.Warnings().size(), 1u);
  anim_test::ExpectNear(capsule.Points()[0], Vector3(0, 1.8f, 0) + capsuleModel->BoundingCenter());
  anim_test::ExpectNear(capsule.Points()[1], Vector3(0, 0, 0));
  EXPECT_EQ(capsule.ComponentFlags()[0], 1);
  EXPECT_EQ(capsule.ComponentFlags()[1], 0);

  Ref<ConvexComponents> soldierComps = new ConvexComponents;
  soldierComps->Add(new ConvexComponent);
  soldierComps->Add(new ConvexComponent);
  AnimationContext context;
  capsule.Apply(context, *soldier, soldierComps, vertexIndexes, componentIndexes);
  anim_test::ExpectNear(context.Positions()[2], capsule.Points()[0]);
  anim_test::ExpectNear(context.Positions()[0], Vector3(0, 0, 0));
  anim_test::ExpectNear(context.Positions()[1], Vector3(9, 9, 9));
  ASSERT_EQ(context.Components().Size(), 2);
  EXPECT_EQ(context.Components()[0].enabled, 1);
  EXPECT_EQ(context.Components()[1].enabled, 0);

  // A model without a geometry level is refused with a warning.
  Ref<LODShape> empty = new LODShape;
  empty->SetName("test\\none.p3d");
  CollisionCapsule none("test\\none.p3d");
  EXPECT_FALSE(none.LoadFrom(*empty, pattern));
  EXPECT_TRUE(log.AnyContains("No geometry level found in collision shape test\\none.p3d"));
  EXPECT_FALSE(none.IsInitialized());
}

// A capsule's model is read outside the shape bank and freed after loading: it never waits in
// the bank's cache of released models.
TEST(CollisionCapsule, LoadingFreesItsTemporaryModel) {
  const FramedMemoryControlledList<LODShape>& released = ShapeBank::Global().CachedShapes();
  const int before = released.ItemCount();
  test_support::RecordingFrameFunctions log;
  CollisionPattern pattern;
  pattern.vertices.Add("head");
  CollisionCapsule capsule("test\\absent_capsule.p3d");
  EXPECT_FALSE(capsule.Load(pattern));
  EXPECT_TRUE(log.AnyContains("No geometry level found in collision shape test\\absent_capsule.p3d"));
  EXPECT_EQ(released.ItemCount(), before);
}

// The pattern of a motion type's class: read while not both arrays are filled and the class
// has a vertex pattern.
TEST(CollisionCapsule, ThePatternIsReadFromTheMotionTypesClass) {
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, R"(
class Full { collisionVertexPattern[] = {"head", "feet"}; collisionGeomCompPattern[] = {1, 3}; };
class Other { collisionVertexPattern[] = {"hand"}; collisionGeomCompPattern[] = {7}; };
class NoVertices { collisionGeomCompPattern[] = {5}; };
class OnlyVertices { collisionVertexPattern[] = {"knee"}; };
)"), 0);
  auto read = [&config](CollisionPattern& pattern, const char* cls) {
    pattern.ReadCollisionPattern(*config.FindEntry(cls));
  };
  auto names = [](const CollisionPattern& pattern) {
    std::vector<std::string> out;
    for (const RStringCT& v : pattern.vertices) out.push_back(v.CStr());
    return out;
  };
  auto indexes = [](const CollisionPattern& pattern) {
    return std::vector<int>(pattern.components.Data(), pattern.components.Data() + pattern.components.Size());
  };
  CollisionPattern full;
  read(full, "Full");
  EXPECT_EQ(names(full), (std::vector<std::string>{"head", "feet"}));
  EXPECT_EQ(indexes(full), (std::vector<int>{1, 3}));
  read(full, "Other");  // both filled: kept
  EXPECT_EQ(names(full), (std::vector<std::string>{"head", "feet"}));
  EXPECT_EQ(indexes(full), (std::vector<int>{1, 3}));

  CollisionPattern pattern;
  read(pattern, "NoVertices");  // no vertex pattern: nothing
  EXPECT_TRUE(names(pattern).empty());
  EXPECT_TRUE(indexes(pattern).empty());
  read(pattern, "OnlyVertices");
  EXPECT_EQ(names(pattern), (std::vector<std::string>{"knee"}));
  EXPECT_TRUE(indexes(pattern).empty());
  read(pattern, "Other");  // components still empty: read again
  EXPECT_EQ(names(pattern), (std::vector<std::string>{"hand"}));
  EXPECT_EQ(indexes(pattern), (std::vector<int>{7}));
}

}  // namespace

namespace {

TEST(AnimationRT, ReferencePosesAndMovedPoints) {
  rtm_test::CacheScope scope;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  // The old form is loaded whole: the first, the last and the average pose of the root.
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("old.rtm"), skeleton);
  const std::vector<rtm_test::Expected> rows = rtm_test::ReadExpect("old.expect");
  Matrix4P first, last;
  for (int i = 0; i < 12; i++) {
    first.SetElement(i, rows[0].m[i]);
    last.SetElement(i, rows[rows.size() - 4].m[i]);
  }
  ASSERT_EQ(rows[0].bone, "root");
  ASSERT_EQ(rows[rows.size() - 4].bone, "root");
  Matrix4P inverse;
  inverse.SetInvertGeneral(first);
  float a0[12];
  for (int i = 0; i < 12; i++) a0[i] = inverse.Element(i);
  rtm_test::ExpectMatrix(anim->ReferenceMatrix(2, 0.0f, 0), a0, 3e-3f, "A0");
  Matrix4P lastInverse;
  lastInverse.SetInvertGeneral(last);
  Matrix4P half;
  half.SetMultiplyScalar(inverse, 0.5f);
  half.AddMultiplied(lastInverse, 0.5f);
  const Matrix4P got = anim->ReferenceMatrix(2, 0.5f, 0);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(got.Element(i), half.Element(i), 3e-3f) << i;
  EXPECT_EQ(anim->ReferenceMatrix(7, 0.5f, 0), M4Identity);
  // The average pose is one blend of the five phases, computed for the bone it is first asked
  // for. The root turns by 0.3 i about y at (1, 2, 3) and the arm by 0.5 + 0.3 i about z at
  // (0, 1, 0) in it: the mean local matrices, the root's made orthonormal, chain to a turn by
  // the mean angle t about y and by 0.5 + t about z, at (1, 3, 3).
  float sinSum = 0.0f, cosSum = 0.0f;
  for (int i = 0; i < 5; i++) {
    sinSum += std::sin(0.3f * i);
    cosSum += std::cos(0.3f * i);
  }
  const float t = std::atan2(sinSum, cosSum);
  auto turn = [](int axis, float angle, const Vector3& at) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float y[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    const float z[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    Matrix4P m;
    for (int i = 0; i < 9; i++) m.SetElement(i, axis == 1 ? y[i] : z[i]);
    m.SetPosition(at);
    return m;
  };
  Matrix4P average = turn(1, t, Vector3(1, 2, 3)) * turn(2, 0.5f + t, Vector3(0, 1, 0));
  Matrix4P averageInverse;
  averageInverse.SetInvertGeneral(average);
  float a2[12];
  for (int i = 0; i < 12; i++) a2[i] = averageInverse.Element(i);
  rtm_test::ExpectMatrix(anim->ReferenceMatrix(3, 0.0f, 1), a2, 3e-3f, "A2");

  // Before its data is locked, the first pose stands in for the last and the average ones,
  // which are computed once it is.
  Ref<AnimationRT> unlocked = rtm_test::Load(Fixture("current.rtm"), skeleton);
  const std::vector<rtm_test::Expected> current = rtm_test::ReadExpect("current.expect");
  Matrix4P pose0, pose3;
  for (int i = 0; i < 12; i++) {
    pose0.SetElement(i, current[0].m[i]);
    pose3.SetElement(i, current[12].m[i]);
  }
  ASSERT_EQ(current[12].bone, "root");
  Matrix4P inverse0, inverse3;
  inverse0.SetInvertGeneral(pose0);
  inverse3.SetInvertGeneral(pose3);
  float want0[12], want3[12];
  for (int i = 0; i < 12; i++) {
    want0[i] = inverse0.Element(i);
    want3[i] = inverse3.Element(i);
  }
  rtm_test::ExpectMatrix(unlocked->ReferenceMatrix(2, 1.0f, 0), want0, 3e-3f, "A1 before the lock");
  rtm_test::ExpectMatrix(unlocked->ReferenceMatrix(3, 0.0f, 0), want0, 3e-3f, "A2 before the lock");
  unlocked->Preload();
  rtm_test::ExpectMatrix(unlocked->ReferenceMatrix(2, 1.0f, 0), want3, 3e-3f, "A1");
  EXPECT_GT(std::fabs(unlocked->ReferenceMatrix(3, 0.0f, 0).Element(0) - want0[0]), 0.01f);
  unlocked->Unpreload();

  // A point with two bones: half follows the root of phase 0, half stays (bone 255).
  Ref<Shape> level = new Shape;
  level->SubSkeletonToSkeleton().Add(0);
  VertexBoneWeights w;
  w.count = 2;
  w.entries[0] = {0, 128};
  w.entries[1] = {255, 127};
  AnimationBlend blend;
  anim->AddToBlend(blend, 0.0f, 1.0f, 1.0f);
  const Vector3 p(0, 0, 0);
  anim_test::ExpectNear(anim->TransformPoint(blend, p, w, *level), Vector3(1, 2, 3) * (128 / 255.0f), 3e-3f);
}

}  // namespace
