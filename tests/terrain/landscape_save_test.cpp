// The landscape's part of a saved game over a streamed world file written here from the format:
// the static objects changed during play (destroyed, damaged, moved) are saved in the class
// "Objects" and restored in a fresh landscape of the same world, found again by their ids; a
// save without changes has no such class; a missing item leaves the others; an "items" count
// beyond the items present costs nothing and a negative one is refused; an object's own save
// test decides whether it is saved.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/world_file_writer.hpp"

namespace {

namespace wfw = world_file_writer;

class LandscapeSave : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(config, "class CfgWorlds { class Plain { LandGrid = 50; }; };"), 0);
    wfw::World world;
    world.landRange = 8;
    world.terrainRange = 8;
    world.models = {""};
    world.classEntries.clear();
    world.roads.clear();
    world.objects = {wfw::ObjectAt(1, 0, 60, 0, 70), wfw::ObjectAt(2, 0, 310, 0, 120), wfw::ObjectAt(3, 0, 320, 0, 110),
                     wfw::ObjectAt(4, 0, 330, 0, 130)};
    world.lastObjectId = 4;
    const wfw::Bytes bytes = wfw::Write(world);
    path = dir.WriteFile("save.qtr", std::string(bytes.begin(), bytes.end())).string();
  }
  std::unique_ptr<Landscape> Load() {
    auto land = std::make_unique<Landscape>(nullptr, nullptr);
    EXPECT_EQ(land->LoadWorld(path.c_str(), config.FindEntryPath("CfgWorlds/Plain")), 0);
    EXPECT_TRUE(land->IsObjectStreaming());
    return land;
  }
  static Object* Find(Landscape& land, int fileId) { return land.FindObject(fileId, 6, 2); }
  static std::string Save(Landscape& land) {
    ParamArchiveSave save(1);
    EXPECT_EQ(save.Serialize("Landscape", land, 1), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
  // Both passes of a load, as the game's load runs them; the first error.
  static LSError Restore(Landscape& land, const std::string& text) {
    ParamFile file;
    EXPECT_EQ(config_test::ParseText(file, text), 0) << text;
    for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Landscape"));
      ar.SetArVersion(1);
      ar.SetPass(pass);
      if (LSError e = land.Serialize(ar)) return e;
    }
    return LSOK;
  }

  test_support::TempDir dir;
  ParamFile config;
  std::string path;
};

TEST_F(LandscapeSave, DestroyedDamagedAndMovedStaticObjectsComeBackInAFreshLandscape) {
  auto played = Load();
  Find(*played, 2)->SetDestroyed(1.0f);
  Find(*played, 3)->SetTotalDamage(0.25f);
  Matrix4P moved = Find(*played, 4)->Transform();
  moved.SetPosition(Vector3(334, 0, 127));
  played->MoveObject(Find(*played, 4), moved);
  played->AdvanceObjectId();
  const std::string text = Save(*played);
  EXPECT_NE(text.find("items=3"), std::string::npos) << text;

  auto restored = Load();
  ASSERT_EQ(Restore(*restored, text), LSOK);
  EXPECT_EQ(restored->NextObjectId(), 5);
  EXPECT_TRUE(Find(*restored, 2)->IsDestroyed());
  EXPECT_FLOAT_EQ(Find(*restored, 3)->GetTotalDamage(), 0.25f);
  EXPECT_FALSE(Find(*restored, 3)->IsDestroyed());
  EXPECT_EQ(Find(*restored, 4)->Position().x, 334.0f);
  EXPECT_EQ(Find(*restored, 4)->Position().z, 127.0f);
  // The untouched object is as the file made it; the moved one is saved again next time.
  EXPECT_EQ(Find(*restored, 1)->GetTotalDamage(), 0.0f);
  EXPECT_NE(Save(*restored).find("items=3"), std::string::npos);
}

TEST_F(LandscapeSave, WithoutChangesThereIsNoObjectsClassAndAnOldSaveGivesNoCounter) {
  auto played = Load();
  Find(*played, 1);  // loaded, unchanged
  const std::string text = Save(*played);
  EXPECT_EQ(text.find("class Objects"), std::string::npos) << text;
  auto restored = Load();
  ASSERT_EQ(Restore(*restored, text), LSOK);
  EXPECT_FALSE(Find(*restored, 1)->IsDestroyed());
  // A save from before the counter: -1.
  ASSERT_EQ(Restore(*restored, "class Landscape {};"), LSOK);
  EXPECT_EQ(restored->NextObjectId(), -1);
}

TEST_F(LandscapeSave, AMissingItemLeavesTheOthersAndADamagedCountCostsNothing) {
  auto played = Load();
  for (int id : {1, 2, 3}) Find(*played, id)->SetDestroyed(1.0f);
  const std::string text = Save(*played);
  // Item 1 (the second saved) taken out: its class is gone, the count still says 3.
  const size_t at = text.find("class Item1");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string missing = text.substr(0, at) + text.substr(text.find("};", at) + 2);
  int destroyed = 0;
  {
    test_support::RecordingFrameFunctions log;
    auto restored = Load();
    ASSERT_EQ(Restore(*restored, missing), LSOK);
    for (int id : {1, 2, 3}) destroyed += Find(*restored, id)->IsDestroyed() ? 1 : 0;
    EXPECT_TRUE(log.AnyContains("Objects: 3 items saved, 2 present")) << ::testing::PrintToString(log.Logs());
  }
  EXPECT_EQ(destroyed, 2);
  // A count far beyond the items present: the walk ends with the last item present.
  std::string huge = text;
  huge.replace(huge.find("items=3"), 7, "items=2000000000");
  auto again = Load();
  ASSERT_EQ(Restore(*again, huge), LSOK);
  for (int id : {1, 2, 3}) EXPECT_TRUE(Find(*again, id)->IsDestroyed()) << id;
  // A negative count is refused.
  std::string negative = text;
  negative.replace(negative.find("items=3"), 7, "items=-3");
  EXPECT_NE(Restore(*Load(), negative), LSOK);
}

// A static object whose class keeps state of its own (its save test says it changed) is saved
// though it is neither damaged nor moved; its unchanged twin is not.
class StatefulObject : public Object {
public:
  using Object::Object;
  bool changed = false;
  bool NeedsSaving() const override { return changed || Object::NeedsSaving(); }
};

TEST_F(LandscapeSave, AnObjectsOwnSaveTestDecidesWhetherItIsSaved) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 50.0f);
  StatefulObject* objects[2];
  for (int i = 0; i < 2; i++) {
    Ref<StatefulObject> o = new StatefulObject(nullptr, i + 1, ObjectId::Static(1, 1, i + 1), true);
    o->SetKind(KindPrimary);
    objects[i] = o.GetRef();
    land.AddObjectToCell(o, 1, 1, false);
  }
  EXPECT_EQ(Save(land).find("class Objects"), std::string::npos);
  objects[1]->changed = true;
  const std::string text = Save(land);
  EXPECT_NE(text.find("items=1"), std::string::npos) << text;
  EXPECT_EQ(text.find("class Item1"), std::string::npos) << text;
}

}  // namespace
