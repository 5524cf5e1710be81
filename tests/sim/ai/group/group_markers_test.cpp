// How the map draws a group: icons by id from "cfgGroupIcons", the parameters, and the group's
// saved "groupIcons" class (archive defaults for missing keys).

#include <gtest/gtest.h>

#include <string>

#include "config/archive/param_archive.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group/group_markers.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

class GroupMarkersTest : public ::testing::Test {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(),
                                     "class cfgGroupIcons {"
                                     "  class Infantry { icon=\"\"; size=26; shadow=1; };"
                                     "  class Armour { icon=\"\"; size=32; shadow=0; }; };"),
              0);
  }
  void TearDown() override { MainConfig().Clear(); }

  // Loads `text` (a saved group's archive) in both passes into a new group.
  static Ref<AIGroup> Load(const std::string& text) {
    Ref<AIGroup> group(new AIGroup());
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.LoadStream(in));
    for (auto pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
      load.SetPass(pass);
      EXPECT_EQ(group->Serialize(load), LSOK);
    }
    return group;
  }
  static std::string Save(AIGroup& group) {
    ParamArchiveSave save(6);
    EXPECT_EQ(group.Serialize(save), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
};

TEST_F(GroupMarkersTest, IconsTakeGrowingIdsAndTheirClassesSizeAndShadow) {
  GroupMarkers markers;
  EXPECT_EQ(markers.AddIcon("Infantry", 0.5f, -1.0f), 1);
  EXPECT_EQ(markers.AddIcon("Armour", 0.0f, 0.0f), 2);
  const GroupIcon* first = markers.FindIcon(1);
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->size, 26.0f);
  EXPECT_EQ(first->shadow, 1);
  EXPECT_FLOAT_EQ(first->offsetY, -1.0f);

  // Replacing takes the new class's values; an unknown class has size 1 and no shadow.
  EXPECT_TRUE(markers.SetIcon(1, "Armour", 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(markers.FindIcon(1)->size, 32.0f);
  EXPECT_FLOAT_EQ(markers.FindIcon(1)->offsetX, 2.0f);
  EXPECT_TRUE(markers.SetIcon(2, "NoSuchIcon", 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(markers.FindIcon(2)->size, 1.0f);
  EXPECT_EQ(markers.FindIcon(2)->shadow, 0);
  EXPECT_FALSE(markers.SetIcon(7, "Armour", 0.0f, 0.0f));

  // A removed id is not given again.
  EXPECT_TRUE(markers.RemoveIcon(1));
  EXPECT_FALSE(markers.RemoveIcon(1));
  EXPECT_EQ(markers.FindIcon(1), nullptr);
  EXPECT_EQ(markers.AddIcon("Infantry", 0.0f, 0.0f), 3);
  EXPECT_EQ(markers.Icons().Size(), 2);
}

// A saved group written by hand: its icons name their classes, whose size and shadow come from
// the configuration (not from the save); keys left out load the archive's defaults, which
// differ from a new group's for "showIcon" and "waypointColor".
TEST_F(GroupMarkersTest, TheGroupsSaveKeepsTheMarkersAndMissingKeysLoadTheArchiveDefaults) {
  const std::string saved =
      "version=6;\n"
      "id=1;\n"
      "class groupIcons {\n"
      "  IDcounter=4;\n"
      "  scale=2.5;\n"
      "  waypoints=1;\n"
      "  class textures { items=2;\n"
      "    class Item0 { offsetX=0.25; offsetY=-0.5; ID=2; textureName=\"Infantry\"; };\n"
      "    class Item1 { ID=4; textureName=\"Armour\"; };\n"
      "  };\n"
      "  markerColor[]={255,0,0,128};\n"
      "  text=\"Alpha\";\n"
      "};\n"
      "class MainSubgroup {};\n";
  Ref<AIGroup> group = Load(saved);
  const GroupMarkers& m = group->GetMarkers();
  EXPECT_FALSE(m.ShowIcon());
  EXPECT_EQ(m.IdCounter(), 4);
  EXPECT_FLOAT_EQ(m.Scale(), 2.5f);
  EXPECT_TRUE(m.ShowWaypoints());
  ASSERT_EQ(m.Icons().Size(), 2);
  EXPECT_FLOAT_EQ(m.FindIcon(2)->offsetX, 0.25f);
  EXPECT_FLOAT_EQ(m.FindIcon(2)->size, 26.0f);
  EXPECT_EQ(m.FindIcon(2)->shadow, 1);
  EXPECT_FLOAT_EQ(m.FindIcon(4)->size, 32.0f);
  EXPECT_FLOAT_EQ(m.MarkerColour()[0], 255.0f);
  EXPECT_FLOAT_EQ(m.MarkerColour()[1], 0.0f);
  EXPECT_FLOAT_EQ(m.MarkerColour()[3], 128.0f);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(m.WaypointColour()[i], 0.0f) << i;
  EXPECT_STREQ(m.Text().CStr(), "Alpha");

  // Saved and loaded again, nothing changes; the next icon continues the counter.
  Ref<AIGroup> again = Load(Save(*group));
  const GroupMarkers& n = again->GetMarkers();
  EXPECT_EQ(n.IdCounter(), 4);
  ASSERT_EQ(n.Icons().Size(), 2);
  EXPECT_STREQ(n.FindIcon(4)->textureName.CStr(), "Armour");
  EXPECT_FLOAT_EQ(n.FindIcon(2)->offsetY, -0.5f);
  EXPECT_FLOAT_EQ(n.MarkerColour()[3], 128.0f);
  EXPECT_FLOAT_EQ(n.WaypointColour()[0], 0.0f);
  EXPECT_STREQ(n.Text().CStr(), "Alpha");
  EXPECT_EQ(again->GetMarkers().AddIcon("Infantry", 0.0f, 0.0f), 5);

  // A group saved without the class loads every default.
  Ref<AIGroup> bare = Load("version=6;\nid=2;\nclass MainSubgroup {};\n");
  EXPECT_FALSE(bare->GetMarkers().ShowIcon());
  EXPECT_EQ(bare->GetMarkers().Icons().Size(), 0);
  EXPECT_FLOAT_EQ(bare->GetMarkers().MarkerColour()[2], 255.0f);
}

// A new group shows its icon with white waypoint lines: it differs from the archive's defaults
// and so its markers are written and come back as they were.
TEST_F(GroupMarkersTest, ANewGroupsMarkersSurviveTheSave) {
  Ref<AIGroup> group(new AIGroup());
  const std::string text = Save(*group);
  EXPECT_NE(text.find("groupIcons"), std::string::npos) << text;
  Ref<AIGroup> loaded = Load(text);
  EXPECT_TRUE(loaded->GetMarkers().ShowIcon());
  EXPECT_FLOAT_EQ(loaded->GetMarkers().WaypointColour()[1], 255.0f);
}

}  // namespace
