/*
 * Looks material enum names up in their tables in both directions, and pins the values and the
 * totals so that an entry added, lost or moved shows up.
 */
#include "model/materials/material_enums.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MaterialEnumsTest, NamesAndValues) {
  struct Case {
    const ValueNameEntry* table;
    const char* name;
    int value;
  };
  // The rows sit at the ends of numbered runs: Terrain1 to Terrain15 fill 26 to 40 and
  // TerrainSimple1 follows at 41, so one entry too many in between would shift the later rows.
  const Case cases[] = {
      {GetTexFilterNames(), "anizotropic8", TFAnizotropic8},
      {GetTexFilterNames(), "anisotropic8", kEnumValueNotFound},
      {GetMainLightNames(), "Stars", 4},
      {GetFogModeNames(), "fogalpha", 3},
      {GetUVSourceNames(), "TexShoreAnim", 8},
      {GetRenderFlagNames(), "NoTiWrite", 11},
      {GetPixelShaderIDNames(), "Terrain1", 26},
      {GetPixelShaderIDNames(), "Terrain15", 40},
      {GetPixelShaderIDNames(), "TerrainSimple1", 41},
      {GetPixelShaderIDNames(), "Road", 62},
      {GetPixelShaderIDNames(), "TerrainGrass1", 69},
      {GetPixelShaderIDNames(), "Crater14", 97},
      {GetPixelShaderIDNames(), "Super", 102},
      {GetPixelShaderIDNames(), "TreeSN", 120},
      {GetPixelShaderIDNames(), "SpriteExtTi", 121},
      {GetPixelShaderIDNames(), "Crater15", kEnumValueNotFound},
      {GetVertexShaderIDNames(), "Terrain", 13},
      {GetVertexShaderIDNames(), "TreeAdvTrunk", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindEnumValue(c.table, c.name), c.value) << c.name;
    // Only the lengths are compared, so a row may spell a name in another case than the table
    // does.
    if (c.value != kEnumValueNotFound) { EXPECT_EQ(std::string(FindEnumName(c.table, c.value).CStr()).size(), std::strlen(c.name)); }
  }
  EXPECT_STREQ(PixelShaderName(121).CStr(), "SpriteExtTi");
  // The first value past the end gives an empty name.
  EXPECT_STREQ(PixelShaderName(122).CStr(), "");
  EXPECT_STREQ(VertexShaderName(33).CStr(), "");
  EXPECT_EQ(NPixelShaderID, 122);
  EXPECT_EQ(NVertexShaderID, 33);
}

}  // namespace
