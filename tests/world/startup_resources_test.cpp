// What the program's wiring prepares around the engine and the world: the texture bank's
// surface list once the engine exists, the always-loaded materials and textures once the world
// exists, and their release by the shut-down order while the engine still exists.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/entry_point.hpp"
#include "app/shell_services.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "game_services.hpp"
#include "render/surface_match.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render_base/texture.hpp"
#include "support/temp_dir.hpp"

namespace {

const char* const kResourcesConfig =
    "class CfgCoreData {\n"
    "  textureDefault = \"#(argb,8,8,3)color(0.5,0.5,0.5,1)\";\n"
    "  textureTrack = \"#(argb,8,8,3)color(0,0,0,1)\";\n"
    "};\n"
    "class CfgSurfaces {\n"
    "  class Sand { files = \"sand_*\"; rough = 0.2; };\n"
    "  class Water { files = \"sea_*\"; isWater = 1; };\n"
    "};\n";

// Run in a process of its own: the start-up's globals are filled once, and the shut-down ends
// what the process holds.
int StartPrepareAndShutDown() {
  test_support::TempDir dir;
  dir.WriteFile("config.cpp", kResourcesConfig);
  if (MainConfig().Parse((dir.Str() + "/config.cpp").c_str()) != 0) return 2;
  InstallGameServices();
  AppStarted = true;
  ShellServices& services = GetShellServices();

  // The engine's creation builds the surface list from CfgSurfaces.
  if (GSurfaceInfoTable().Size() != 0) return 3;
  if (!services.CreateNoDeviceEngine()) return 4;
  if (GSurfaceInfoTable().Size() != 2) return 5;

  // The world's resources: the built-in materials and every always-loaded texture, the full
  // list (the track textures are beyond the core ones).
  if (!services.CreateWorld(false)) return 6;
  if (PreloadedTextures().Size() != 0 || PreloadedMaterials().Size() != 0) return 7;
  services.PrepareWorldResources();
  if (PreloadedMaterials().Size() != kPreloadedMaterialCount || !GetPreloadedMaterial(0)) return 8;
  if (PreloadedTextures().Size() != kPreloadedTextureCount) return 9;
  Texture* fallback = GetPreloadedTexture(PreloadedTextureDefault);
  if (!fallback || std::string(fallback->GetName().CStr()) != "#(argb,8,8,3)color(0.5,0.5,0.5,1)") return 10;
  if (!GetPreloadedTexture(PreloadedTextureTrack)) return 11;
  // A value the configuration lacks leaves its entry empty.
  if (GetPreloadedTexture(PreloadedTextureHalf)) return 12;

  // The shut-down order empties both lists.
  Shutdown();
  return PreloadedTextures().Size() == 0 && PreloadedMaterials().Size() == 0 ? 0 : 13;
}

TEST(StartupResources, TheEngineLoadsItsSurfacesAndTheWorldsResourcesLiveUntilShutDown) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(StartPrepareAndShutDown()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
