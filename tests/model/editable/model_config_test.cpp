#include "model/editable/model_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// A data tree in a temporary folder that is the working folder while the test runs (model
// paths are relative to the data root).
class ModelConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    MainConfig().Clear();
  }
  void Write(const std::string& path, const std::string& text) { dir_.WriteFile(path, text); }
  static std::string Text(const ParamEntryPtr& cls, const char* name) {
    const ParamEntryPtr e = cls.IsNull() ? ParamEntryPtr() : cls->FindEntry(name);
    return e.IsNull() ? std::string("<none>") : std::string(e->GetValue().CStr());
  }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
  std::filesystem::path previous_;
};

// Each file of the chain sets `who` (so the last merged wins) and a key of its own.
std::string ModelClass(const char* who, const char* key) {
  return std::string("class CfgModels { class tank { who = \"") + who + "\"; " + key + " = \"" + who + "\"; }; };\n";
}

TEST_F(ModelConfigTest, ChainMergesRootFirstAndOwnFileLast) {
  Write("model.cfg", ModelClass("root", "fromRoot") + "class CfgSkeletons { class s {}; };\n");
  Write("data/model.cfg", ModelClass("data", "fromData"));
  Write("data/veh/veh.cfg", ModelClass("veh", "fromVeh"));
  // The folder's title-named file has entries, so its model.cfg is never read.
  Write("data/veh/model.cfg", ModelClass("vehModel", "fromVehModel"));
  Write("data/veh/tank.cfg", ModelClass("own", "fromOwn"));

  ModelConfig config("data\\veh\\tank.t3d", nullptr);
  ASSERT_TRUE(config.ModelClass().NotNull());
  EXPECT_EQ(Text(config.ModelClass(), "who"), "own");
  EXPECT_EQ(Text(config.ModelClass(), "fromRoot"), "root");
  EXPECT_EQ(Text(config.ModelClass(), "fromData"), "data");
  EXPECT_EQ(Text(config.ModelClass(), "fromVeh"), "veh");
  EXPECT_EQ(Text(config.ModelClass(), "fromOwn"), "own");
  EXPECT_EQ(Text(config.ModelClass(), "fromVehModel"), "<none>");
  EXPECT_EQ(std::string(config.ModelsClass()->GetName().CStr()), "CfgModels");
  ASSERT_TRUE(config.SkeletonsClass().NotNull());
  EXPECT_TRUE(config.SkeletonsClass()->FindEntry("s").NotNull());
  // Missing files (data/data.cfg) are no error.
  EXPECT_FALSE(log_.AnyContains("not found"));
}

TEST_F(ModelConfigTest, MiddleOrderWithoutOwnFile) {
  Write("model.cfg", ModelClass("root", "fromRoot"));
  Write("data/data.cfg", ModelClass("dataTitle", "fromData"));
  Write("data/model.cfg", ModelClass("dataModel", "fromDataModel"));
  Write("data/veh/model.cfg", ModelClass("vehModel", "fromVeh"));
  ModelConfig config("data\\veh\\tank.t3d", nullptr);
  EXPECT_EQ(Text(config.ModelClass(), "who"), "vehModel");
  EXPECT_EQ(Text(config.ModelClass(), "fromData"), "dataTitle");
  EXPECT_EQ(Text(config.ModelClass(), "fromDataModel"), "<none>");
  EXPECT_EQ(Text(config.ModelClass(), "fromRoot"), "root");
}

TEST_F(ModelConfigTest, RootEntryEndsTheClimb) {
  Write("model.cfg", ModelClass("root", "fromRoot"));
  Write("data/model.cfg", "root = 1;\n" + ModelClass("data", "fromData"));
  Write("data/veh/model.cfg", ModelClass("veh", "fromVeh"));
  ModelConfig config("data\\veh\\tank.t3d", nullptr);
  EXPECT_EQ(Text(config.ModelClass(), "who"), "veh");
  EXPECT_EQ(Text(config.ModelClass(), "fromData"), "data");
  EXPECT_EQ(Text(config.ModelClass(), "fromRoot"), "<none>");
}

// A path that starts with backslashes climbs to the data root and stops there.
TEST_F(ModelConfigTest, LeadingBackslashesEndAtTheDataRoot) {
  Write("model.cfg", ModelClass("root", "fromRoot"));
  for (const char* path : {"\\tank.t3d", "\\\\tank.t3d", "\\data\\tank.t3d"}) {
    ModelConfig config(path, nullptr);
    EXPECT_EQ(Text(config.ModelClass(), "fromRoot"), "root") << path;
  }
}

TEST_F(ModelConfigTest, PathsLongerThanAnyFixedBuffer) {
  std::string folder, disk;
  for (int i = 0; i < 6; i++) {
    const std::string part(200, static_cast<char>('a' + i));
    folder += part + "\\";
    disk += part + "/";
  }
  Write(disk + "tank.cfg", ModelClass("own", "fromOwn"));
  Write(disk + "model.cfg", ModelClass("deep", "fromDeep"));
  const std::string path = folder + "tank.t3d";
  ASSERT_GT(path.size(), 1024u);
  ModelConfig config(path.c_str(), nullptr);
  EXPECT_EQ(Text(config.ModelClass(), "who"), "own");
  EXPECT_EQ(Text(config.ModelClass(), "fromDeep"), "deep");
}

// A model 10,000 folders deep climbs to the data root (the files of folders nearer the root
// are read; the deep ones, whose names no file system takes, are not asked for).
TEST_F(ModelConfigTest, AChainThousandsOfFoldersDeepReachesTheRoot) {
  Write("model.cfg", ModelClass("root", "fromRoot"));
  Write("f/model.cfg", ModelClass("first", "fromFirst"));
  std::string path;
  for (int i = 0; i < 10000; i++) path += "f\\";
  path += "tank.t3d";
  ModelConfig config(path.c_str(), nullptr);
  EXPECT_EQ(Text(config.ModelClass(), "who"), "first");
  EXPECT_EQ(Text(config.ModelClass(), "fromRoot"), "root");
}

TEST_F(ModelConfigTest, ClassLookupPrefersTheChainThenMainThenDefaults) {
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgModels { class default { who = \"mainDefault\"; };"
                                   " class tank { who = \"main\"; }; class jeep { who = \"mainJeep\"; }; };"),
            0);
  Write("model.cfg", "class CfgModels { class default { who = \"chainDefault\"; }; class tank { who = \"chain\"; }; };");
  {
    ModelConfig config("veh\\tank.t3d", nullptr);
    EXPECT_EQ(Text(config.ModelClass(), "who"), "chain");
    EXPECT_EQ(config.ModelsClass().GetClass()->GetFile(), &config);
  }
  {
    // Not in the chain: the main configuration's class.
    ModelConfig config("veh\\jeep.t3d", nullptr);
    EXPECT_EQ(Text(config.ModelClass(), "who"), "mainJeep");
    EXPECT_EQ(config.ModelsClass().GetClass()->GetFile(), &MainConfig());
  }
  {
    // Nowhere: the chain's default wins over the main one.
    ModelConfig config("veh\\boat.t3d", nullptr);
    EXPECT_EQ(Text(config.ModelClass(), "who"), "chainDefault");
  }
  std::filesystem::remove(dir_.Path() / "model.cfg");
  {
    ModelConfig config("veh\\boat.t3d", nullptr);
    EXPECT_EQ(Text(config.ModelClass(), "who"), "mainDefault");
    EXPECT_TRUE(config.SkeletonsClass().IsNull());
  }
  MainConfig().Clear();
  {
    ModelConfig config("veh\\boat.t3d", nullptr);
    EXPECT_TRUE(config.ModelClass().IsNull());
    EXPECT_TRUE(config.ModelsClass().IsNull());
  }
  {
    ModelConfig empty("", nullptr);
    EXPECT_TRUE(empty.ModelClass().IsNull());
  }
}

}  // namespace
