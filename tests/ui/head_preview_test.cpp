// The identity displays' head preview: the head of the face (its "Default" when missing) with
// its glasses, and a face that blinks on its own head state with its lids never past open.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "ui/multiplayer/head_preview.hpp"

namespace {

// Each test starts by parsing this small configuration afresh and ends by clearing the head banks
// and the configuration, so nothing loaded for one test reaches the next. A CHead is given a face
// class, a face and glasses by name, and the tests read back the types it settled on, then step it
// through time and read its pose. The models are empty, so only names, locks and pose values are
// compared.
const char* kPreviewFaces = R"(
class CfgHeads { class PreviewHead { model = ""; }; class OtherHead { model = ""; }; };
class CfgFaces { class PreviewFaces {
  class Default { head = "PreviewHead"; texture = ""; material = ""; };
  class Other { head = "OtherHead"; texture = ""; material = ""; };
}; };
class CfgGlasses { class None { model = ""; }; class Round { model = ""; }; };
)";

class HeadPreview : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    const std::string text(kPreviewFaces);
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    ASSERT_EQ(MainConfig().ParseStream(in), 0);
  }
  void TearDown() override {
    ClearHeadBanks();
    MainConfig().Clear();
  }
};

TEST_F(HeadPreview, ShowsTheHeadOfTheFaceOrOfDefaultWithItsGlasses) {
  CHead preview;
  preview.SetFace("PreviewFaces", "Other", "Round");
  ASSERT_NE(preview.GetHeadType(), nullptr);
  EXPECT_STREQ(preview.GetHeadType()->GetName().CStr(), "OtherHead");
  EXPECT_EQ(preview.GetHeadType()->LockCount(), 1);
  EXPECT_STREQ(preview.GetGlassesType()->GetName().CStr(), "Round");
  // This reference keeps the type alive, so its lock count can still be read after the preview has
  // moved to another head.
  Ref<HeadType> other = preview.GetHeadType();
  preview.SetFace("PreviewFaces", "Missing", "");
  EXPECT_EQ(other->LockCount(), 0) << "the head shown before is let go";
  ASSERT_NE(preview.GetHeadType(), nullptr);
  EXPECT_STREQ(preview.GetHeadType()->GetName().CStr(), "PreviewHead");
  EXPECT_STREQ(preview.GetGlassesType()->GetName().CStr(), "None");
  // Here the whole face class is absent, so there is no "Default" to fall back on and the head
  // type becomes null.
  preview.SetFace("NoSuchFaces", "Other", "None");
  EXPECT_EQ(preview.GetHeadType(), nullptr);
}

TEST_F(HeadPreview, BlinksWithItsLidsNeverPastOpen) {
  CHead preview;
  preview.SetFace("PreviewFaces", "Default", "None");
  // Before the first blink the progress rests at 2: open lids, not lids opened past open.
  EXPECT_EQ(preview.Pose().lidClosure, 0.0f);
  // Both start at the opposite end of the range, so the samples themselves have to pull them
  // apart.
  float lowest = 1.0f, highest = 0.0f;
  for (int i = 0; i < 1000; i++) {
    preview.Simulate(0.02f);
    const float closure = preview.Pose().lidClosure;
    lowest = std::min(lowest, closure);
    highest = std::max(highest, closure);
  }
  EXPECT_GE(lowest, 0.0f);
  EXPECT_GT(highest, 0.8f) << "it blinks within 20 s";
  EXPECT_LE(highest, 1.0f);
  // The tolerance lies far below the value: a light rounded or cut to 0 would fail.
  preview.SetLight(0.0003f);
  EXPECT_NEAR(preview.Pose().light, 0.0003f, 1e-9f);
}

}  // namespace
