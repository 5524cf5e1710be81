#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "rtm_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using rtm_test::Fixture;

TEST(AnimationRTFile, TheCurrentTextFormKeepsItsFirstPhaseUntilLocked) {
  rtm_test::CacheScope cache;
  test_support::RecordingFrameFunctions log;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("current.rtm"), skeleton);
  EXPECT_TRUE(log.Reports().empty());
  EXPECT_EQ(anim->GetPhaseCount(), 4);
  EXPECT_EQ(anim->LoadedPhaseCount(), 1);
  EXPECT_EQ(anim->DataLockCount(), 0);
  anim_test::ExpectNear(anim->GetStep(), Vector3(0.5f, 0, 2));
  // "tail" is not in the skeleton: the found bones are numbered without gaps, in file order;
  // the 32-character name (no terminator in the file) is found.
  std::vector<std::string> names;
  for (const RStringPooled& n : anim->BoneNames()) names.push_back(n.CStr());
  EXPECT_EQ(names, (std::vector<std::string>{"root", "arm", "hand", rtm_test::kLongBone}));
  EXPECT_EQ(std::vector<int>(anim->BoneMap().Data(), anim->BoneMap().Data() + 4), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(anim->FirstPhase()->keyframes.Size(), 4);

  anim->Preload();
  EXPECT_EQ(anim->LoadedPhaseCount(), 4);
  EXPECT_EQ(AnimationRTCache::Instance().Count(), 1);
  EXPECT_EQ(AnimationRTCache::Instance().Bytes(), 3u * 4 * 14);
  rtm_test::ExpectPoses(*anim, *skeleton, "current.expect", 2e-3f);

  anim->Unpreload();
  AnimationRTCache::Instance().FreeAll();
  EXPECT_EQ(anim->LoadedPhaseCount(), 1);
  EXPECT_EQ(anim->PhaseTimes().Size(), 1);
}

TEST(AnimationRTFile, TheOldFormIsLoadedWholeWithAZStep) {
  rtm_test::CacheScope cache;
  test_support::RecordingFrameFunctions log;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  const std::string file = Fixture("old.rtm");
  Ref<AnimationRT> anim = rtm_test::Load(file, skeleton);
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"Old format used in animation " + file});
  EXPECT_EQ(anim->LoadedPhaseCount(), 5);
  EXPECT_EQ(anim->DataLockCount(), 1);
  anim_test::ExpectNear(anim->GetStep(), Vector3(0, 0, 4.5f));
  rtm_test::ExpectPoses(*anim, *skeleton, "old.expect", 2e-3f);
  EXPECT_EQ(AnimationRTCache::Instance().Count(), 0);
}

TEST(AnimationRTFile, AReversedAnimationIsTurnedAboutTheUpAxis) {
  rtm_test::CacheScope cache;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  Ref<AnimationRT> anim = rtm_test::Load(Fixture("current.rtm"), skeleton, true);
  anim->Preload();
  // Every pose is the file's turned by 180 degrees about y: D x M x D with D = diag(-1, 1, -1),
  // element (row r, column c) of the orientation times d[r] d[c], the position times d[r].
  const float d[3] = {-1, 1, -1};
  const std::vector<rtm_test::Expected> rows = rtm_test::ReadExpect("current.expect");
  ASSERT_EQ(rows.size(), 16u);
  for (const rtm_test::Expected& e : rows) {
    float want[12];
    for (int c = 0; c < 3; c++) {
      for (int r = 0; r < 3; r++) want[3 * c + r] = d[r] * e.m[3 * c + r] * d[c];
    }
    for (int r = 0; r < 3; r++) want[9 + r] = d[r] * e.m[9 + r];
    const int bone = skeleton->FindBone(e.bone.c_str());
    ASSERT_GE(bone, 0) << e.bone;
    rtm_test::ExpectMatrix(anim->BoneMatrixAt(e.time, bone), want, 2e-3f, e.bone + " phase " + std::to_string(e.phase));
  }
  // The root of phase 0 stands at (1, 2, 3) in the file.
  anim_test::ExpectNear(anim->BoneMatrixAt(0.0f, 0).Position(), Vector3(-1, 2, -3), 2e-3f);
  anim->Unpreload();
}

std::string FixtureBytes(const char* name) {
  std::ifstream in(Fixture(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A phase cut short reads as an empty one with time 0 and "Broken animation file", whether it
// is read at construction or when the data is locked later.
TEST(AnimationRTFile, ATruncatedPhaseIsEmptyWithTimeZero) {
  rtm_test::CacheScope cache;
  test_support::TempDir dir;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  const std::string current = FixtureBytes("current.rtm");  // 4 phases of 404 bytes from 188
  std::string onlyPhase = current.substr(0, 188 + 404 - 30);
  onlyPhase[20] = 1;  // the phase count
  struct Case {
    const char* what;
    std::string bytes;
    int phases;
    int broken;  // the phase cut short
  };
  const Case cases[] = {
      {"second of two", FixtureBytes("truncated.rtm"), 2, 1},
      {"last of four, read when locked", current.substr(0, current.size() - 30), 4, 3},
      {"the only one", onlyPhase, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.WriteFile(std::string(c.what) + ".rtm", c.bytes).string();
    test_support::RecordingFrameFunctions log;
    Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
    anim->LockData();
    EXPECT_EQ(log.Reports(), std::vector<std::string>{"Broken animation file"});
    EXPECT_EQ(anim->GetPhaseCount(), c.phases);
    ASSERT_EQ(anim->PhaseTimes().Size(), c.phases);
    EXPECT_EQ(anim->PhaseTimes()[c.broken], 0.0f);
    const AnimationRTPhase* broken = c.broken == 0 ? anim->FirstPhase() : anim->OwnRing().phases[c.broken - 1].GetRef();
    EXPECT_EQ(broken->keyframes.Size(), 0);
    if (c.broken > 0) { EXPECT_EQ(anim->FirstPhase()->keyframes.Size(), 4); }
    anim->UnlockData();
  }
}

// Phases missing from the end of the file: the ones present load, each missing one is empty at
// time 0 and reported; a count far beyond the data is a bad file.
TEST(AnimationRTFile, MissingPhasesAreReportedAndThePhasesPresentLoad) {
  rtm_test::CacheScope cache;
  test_support::TempDir dir;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  const std::string current = FixtureBytes("current.rtm");  // 4 phases of 404 bytes from 188
  const std::string twoOfFour = current.substr(0, 188 + 2 * 404);
  {
    test_support::RecordingFrameFunctions log;
    Ref<AnimationRT> anim = rtm_test::Load(dir.WriteFile("two.rtm", twoOfFour).string(), skeleton);
    anim->LockData();
    EXPECT_EQ(log.Reports(), std::vector<std::string>(2, "Broken animation file"));
    EXPECT_EQ(anim->GetPhaseCount(), 4);
    ASSERT_EQ(anim->PhaseTimes().Size(), 4);
    EXPECT_GT(anim->PhaseTimes()[1], 0.0f);
    EXPECT_EQ(anim->OwnRing().phases[0]->keyframes.Size(), 4);
    for (int i = 2; i < 4; i++) {
      EXPECT_EQ(anim->PhaseTimes()[i], 0.0f);
      EXPECT_EQ(anim->OwnRing().phases[i - 1]->keyframes.Size(), 0);
    }
    anim->UnlockData();
  }
  std::string hostile = twoOfFour;
  const int32_t count = 1000000;
  std::memcpy(&hostile[20], &count, 4);
  test_support::RecordingFrameFunctions log;
  const std::string path = dir.WriteFile("hostile.rtm", hostile).string();
  Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
  EXPECT_EQ(anim->GetPhaseCount(), 0);
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"Bad animation file format in file '" + path + "'."});
}

TEST(AnimationRTFile, BinarizedFilesOfBothVersionsGiveTheWrittenPoses) {
  rtm_test::CacheScope cache;
  Ref<Skeleton> skeleton = rtm_test::ChainSkeleton();
  // Version 3 (LZO blocks) without a preload count waits for a lock; version 2 (LZSS blocks)
  // with one is loaded whole.
  Ref<AnimationRT> v3 = rtm_test::Load(Fixture("binary_v3.rtm"), skeleton);
  Ref<AnimationRT> v2 = rtm_test::Load(Fixture("binary_v2.rtm"), skeleton);
  EXPECT_EQ(v3->BinarizedVersion(), 3);
  EXPECT_EQ(v3->LoadedPhaseCount(), 1);
  EXPECT_EQ(v2->BinarizedVersion(), 2);
  EXPECT_EQ(v2->LoadedPhaseCount(), 12);
  EXPECT_EQ(v2->DataLockCount(), 1);
  anim_test::ExpectNear(v3->GetStep(), Vector3(0, 0, 1.5f));
  // Names come in reverse order, with one the skeleton lacks: the map gives each its place.
  EXPECT_EQ(v3->BoneMap()[0], 74);
  EXPECT_EQ(v3->BoneMap()[74], 0);
  ASSERT_EQ(v3->LockData(), 2);  // its own lock and the cache's
  EXPECT_EQ(v3->LoadedPhaseCount(), 12);
  EXPECT_EQ(AnimationRTCache::Instance().Bytes(), 11u * 76 * 14);
  rtm_test::ExpectPoses(*v3, *skeleton, "binary_v3.expect", 0.03f);
  rtm_test::ExpectPoses(*v2, *skeleton, "binary_v2.expect", 0.03f);
  v3->UnlockData();
}

TEST(AnimationRTFile, MissingAndMalformedFilesAreReportedAndTheProgramGoesOn) {
  test_support::TempDir dir;
  Ref<Skeleton> skeleton = rtm_test::TextSkeleton();
  const std::string good = FixtureBytes("current.rtm");
  struct Case {
    const char* what;
    std::string bytes;
    const char* report;
    int phases;
  };
  anim_test::RecordBytes wrongVersion;
  wrongVersion.Int(0x52544D42).Int(4);
  anim_test::RecordBytes hugeNames;
  hugeNames.Int(0x52544D42).Int(3);
  hugeNames.data += '\0';
  hugeNames.Float(0).Float(0).Float(0).Int(1).Int(0).Int(0).Int(0x7FFFFFFF);
  // More phases than 4-byte phase counts fit in the bytes left, though the times block could
  // expand to them: refused before the times are sized.
  anim_test::RecordBytes manyPhases;
  manyPhases.Int(0x52544D42).Int(3);
  manyPhases.data += '\0';
  manyPhases.Float(0).Float(0).Float(0).Int(1 << 22).Int(0).Int(0).Int(0).Int(1 << 22);
  manyPhases.data += std::string(65536, '\0');
  const Case cases[] = {
      {"more phases than the bytes left hold", manyPhases.data, "Animation phases: count 4194304 exceeds the data left", 0},
      {"unknown magic", "RTM_0200 and more", "Bad animation file format in file '%s'.", 0},
      {"bad version", wrongVersion.data, "Bad animation file format in file '%s'.", 0},
      {"name count past the end", hugeNames.data, "Bad animation file format in file '%s'.", 0},
      {"phase count past the end", good.substr(0, 20) + std::string("\xFF\xFF\xFF\x0F", 4) + good.substr(24),
       "Bad animation file format in file '%s'.", 0},
      {"empty", "", "Animation %s not found or empty", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.WriteFile(std::string(c.what) + ".rtm", c.bytes).string();
    test_support::RecordingFrameFunctions log;
    Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
    char expected[512];
    std::snprintf(expected, sizeof(expected), c.report, path.c_str());
    EXPECT_TRUE(log.AnyContains(expected));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(anim->GetPhaseCount(), c.phases);
    // Neither adds anything to a blend.
    AnimationBlend blend;
    anim->AddToBlend(blend, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(blend.primary.Size(), 0);
    EXPECT_EQ(anim->BoneMatrixAt(0.0f, 1), M4Identity);
  }
  rtm_test::CacheScope::Clear();
}

// The packer against the independent one of write_rtm.py.
// The bone names a file lists, read without a skeleton: the text forms' table and the
// binarized name list, each name once in file order and lower case; nothing from a file that
// is missing or no animation.
TEST(AnimationRTFile, TheBoneNamesOfAFileAreReadWithoutASkeleton) {
  struct Case {
    const char* file;
    int count;
    std::vector<std::string> first;
  };
  const Case cases[] = {{"current.rtm", 5, {"root", "tail", "arm", "hand", rtm_test::kLongBone}},
                        {"old.rtm", 5, {"root", "tail", "arm", "hand", rtm_test::kLongBone}},
                        {"binary_v3.rtm", 76, {"b74", "b73"}},
                        {"binary_v2.rtm", 76, {"b74", "b73"}}};
  for (const Case& c : cases) {
    AutoArray<RStringPooled> names;
    ASSERT_TRUE(AnimationRT::ReadFileBoneNames(Fixture(c.file).c_str(), names)) << c.file;
    ASSERT_EQ(names.Size(), c.count) << c.file;
    for (size_t i = 0; i < c.first.size(); i++) EXPECT_STREQ(names[static_cast<int>(i)].CStr(), c.first[i].c_str()) << c.file;
    if (c.count == 76) { EXPECT_STREQ(names[75].CStr(), "ghost"); }
  }
  test_support::RecordingFrameFunctions log;
  AutoArray<RStringPooled> names;
  EXPECT_FALSE(AnimationRT::ReadFileBoneNames(Fixture("missing.rtm").c_str(), names));
  const char junk[] = "RTM_0101\0\0\0\0";
  QIStrStream in(junk, sizeof junk);
  EXPECT_FALSE(AnimationRT::ReadFileBoneNames(in, names));
  EXPECT_EQ(names.Size(), 0);
}

TEST(PackTransform, MatchesTheIndependentPacker) {
  std::ifstream in(Fixture("packed_transforms.txt"));
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    float m[12];
    for (float& v : m) s >> v;
    std::string arrow;
    s >> arrow;
    int q[4];
    for (int& v : q) s >> v;
    unsigned p[3];
    for (unsigned& v : p) s >> std::hex >> v;
    Matrix4P matrix;
    for (int i = 0; i < 12; i++) matrix.SetElement(i, m[i]);
    test_support::RecordingFrameFunctions log;
    const RTMKeyframe key = PackTransform(matrix);
    for (int i = 0; i < 4; i++) EXPECT_EQ(key.rotation[i], q[i]) << line << " component " << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(key.position[i], p[i]) << line << " position " << i;
    const bool overflow = std::fabs(m[9]) >= 131072.0f || std::fabs(m[10]) >= 131072.0f;
    EXPECT_EQ(log.AnyContains("Overflow"), overflow) << line;
    // The orientation comes back through the keyframe decoding, its uniform scale included.
    const Quaternion r = key.GetRotation();
    const float tolerance = 2e-3f * (1.0f + r.Dot(r));
    const Matrix4P back = key.GetTransform();
    for (int i = 0; i < 9; i++) EXPECT_NEAR(back.Element(i), m[i], tolerance) << line << " element " << i;
    rows++;
  }
  EXPECT_EQ(rows, 10);
}

TEST(AnimationRTFile, TheMemoryLimitLeavesLongPhasesForLater) {
  struct Case {
    int bones;
    int phases;
    int read;
    bool notFully;
  };
  test_support::TempDir dir;
  for (const Case& c : {Case{100, 20, 19, false}, Case{2000, 20, 9, true}}) {
    const std::string path = dir.WriteFile("limit" + std::to_string(c.bones), rtm_test::BinaryFile(c.bones, c.phases, 0)).string();
    Ref<Skeleton> skeleton = rtm_test::RootsSkeleton(c.bones);
    Ref<AnimationRT> anim = rtm_test::Load(path, skeleton);
    ASSERT_EQ(anim->GetPhaseCount(), c.phases);
    QIFStreamB in;
    in.OpenBankOrFile(path.c_str());
    SerializeBinStream f(&in);
    f.SetVersion(3);
    f.UseLzo(true);
    ASSERT_TRUE(anim->LoadPhases(f, c.phases, true));
    EXPECT_EQ(anim->OwnRing().Size(), c.read) << c.bones;
    EXPECT_EQ(anim->NotFullyLoaded(), c.notFully) << c.bones;
    EXPECT_EQ(anim->PhaseOffsets().Size(), c.phases);
    // Offsets are known for the phases read and the one after them.
    EXPECT_GT(anim->PhaseOffsets()[c.read - 1], anim->PhaseOffsets()[0]);
    if (c.notFully) { EXPECT_EQ(anim->PhaseOffsets()[c.read + 1], -1); }
    // Phase 5 stands where the file put it.
    EXPECT_NEAR(anim->BoneMatrixAt(5.0f / (c.phases - 1), 0).Position().x, 5.0f, 1e-3f);
  }
  rtm_test::CacheScope::Clear();
}

}  // namespace

// Written binarized and read again, both a text animation and a binarized one pose as their
// files say; a streamed animation refuses to be written.
TEST(AnimationRTFile, TheBinarizedWriterKeepsThePoses) {
  rtm_test::CacheScope cache;
  test_support::TempDir dir;
  struct Case {
    const char* file;
    const char* expect;
    Ref<Skeleton> skeleton;
    int phases;
    float tolerance;
  };
  const Case cases[] = {{"current.rtm", "current.expect", rtm_test::TextSkeleton(), 4, 2e-3f},
                        {"binary_v3.rtm", "binary_v3.expect", rtm_test::ChainSkeleton(), 12, 0.03f}};
  for (const Case& c : cases) {
    Ref<AnimationRT> source = rtm_test::Load(Fixture(c.file), c.skeleton);
    QOStrStream out;
    SerializeBinStream w(&out);
    ASSERT_TRUE(source->SaveBinarized(w)) << c.file;
    EXPECT_EQ(source->DataLockCount(), 1) << c.file;  // only the cache's lock is left
    const std::string path = dir.WriteFile(std::string(c.file) + ".bin", std::string(out.str(), out.pcount())).string();
    Ref<AnimationRT> again = rtm_test::Load(path, c.skeleton);
    EXPECT_EQ(again->BinarizedVersion(), 3) << c.file;
    EXPECT_EQ(again->GetPhaseCount(), c.phases) << c.file;
    anim_test::ExpectNear(again->GetStep(), source->GetStep());
    ASSERT_GE(again->LockData(), 1) << c.file;
    EXPECT_EQ(again->LoadedPhaseCount(), c.phases) << c.file;
    rtm_test::ExpectPoses(*again, *c.skeleton, c.expect, c.tolerance);
    again->UnlockData();

    source->SetStreaming(true);
    if (!source->IsStreaming()) continue;  // only binarized animations stream
    QOStrStream refused;
    SerializeBinStream r(&refused);
    EXPECT_FALSE(source->SaveBinarized(r));
    EXPECT_NE(r.GetError(), LSOK);
  }
}
