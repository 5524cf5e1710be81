#include <gtest/gtest.h>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "render/surface_match.hpp"
#include "render_base/texture.hpp"
#include "tests/world/world_fixture.hpp"

namespace {

// The world reads the surfaces of CfgSurfaces when it is made.
class SurfaceTableTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgSurfaces {\n"
                                                   "  class Dirt { files = \"dirt_*\"; };\n"
                                                   "  class NoFiles { };\n"
                                                   "  class Grass { files = \"grass_??\"; };\n"
                                                   "  class AnyDirt { files = \"d*\"; };\n"
                                                   "};\n"),
              0);
    WorldTest::SetUp();
  }
  void TearDown() override {
    WorldTest::TearDown();
    MainConfig().Clear();
    GSurfaceInfoTable().Load(nullptr);
  }
};

TEST_F(SurfaceTableTest, TheWorldLoadsTheGroundSurfaces) {
  const SurfaceInfoTable& table = GSurfaceInfoTable();
  EXPECT_EQ(table.Size(), 4);
  const struct {
    const char* texture;
    const char* surface;
  } cases[] = {{"dirt_01", "Dirt"}, {"grass_01", "Grass"}, {"grass_001", nullptr}, {"dust", "AnyDirt"}, {"sand", nullptr}};
  for (const auto& c : cases) {
    const SurfaceInfo* s = table.Find(c.texture);
    if (!c.surface) {
      EXPECT_EQ(s, nullptr) << c.texture;
    } else {
      ASSERT_NE(s, nullptr) << c.texture;
      EXPECT_STREQ(s->GetName().CStr(), c.surface) << c.texture;
    }
  }
}

}  // namespace
