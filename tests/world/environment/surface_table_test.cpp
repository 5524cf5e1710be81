#include <gtest/gtest.h>

#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "tests/world/world_fixture.hpp"

namespace {

// The world's ground textures take the surfaces of CfgSurfaces that the engine's start (as the
// program does it, right after the engine is made) loaded into the texture bank.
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
    FixtureEngine().LoadDebugFont();
  }
  void TearDown() override {
    WorldTest::TearDown();
    MainConfig().Clear();
    GSurfaceInfoTable().Load(nullptr);
  }
};

TEST_F(SurfaceTableTest, TheEnginesStartLoadsTheGroundSurfaces) {
  const SurfaceInfoTable& table = GSurfaceInfoTable();
  EXPECT_EQ(table.Size(), 4);
  EXPECT_STREQ(table.Get(0)->GetName().CStr(), "#Dirt");
  const struct {
    const char* texture;
    const char* surface;
  } cases[] = {{"dirt_01", "Dirt"}, {"grass_01", "Grass"}, {"grass_001", "AnyDirt"}, {"dust", "AnyDirt"}, {"sand", "AnyDirt"}};
  // "grass_001" and "sand" match nothing: they take the surface whose files match "default".
  for (const auto& c : cases) {
    EXPECT_STREQ(table.FindSurfaceForTexture(c.texture)->GetClassName().CStr(), c.surface) << c.texture;
  }
}

}  // namespace
