#pragma once

// Small HLSL sources of the test's own under the file names of the renderer's source folder:
// every file of the three groups' dependency lists exists, a few of them hold entries that
// compile (with includes through the folder and a define choosing a variant).

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace shader_cache_testing {

inline const std::map<std::string, std::string>& FixtureSources() {
  static const std::map<std::string, std::string> files = {
      {"common.h", "#define COMMON_SCALE 0.5\n"},
      {"psvs.h", "#include \"common.h\"\n#define PSVS_LEVEL 1\n"},
      {"PS.h", "#include \"psvs.h\"\n"},
      {"VS.h", "#include \"psvs.h\"\nfloat4x4 ViewProjection : register(c0);\n"},
      {"PS.hlsl",
       "#include \"PS.h\"\n"
       "float4 PSWhite(float4 c : COLOR0) : COLOR0 {\n"
       "#ifdef WHITE_FULL\n  return float4(1, 1, 1, 1);\n#else\n  return c * COMMON_SCALE;\n#endif\n}\n"
       "float4 PSRed(float4 c : COLOR0) : COLOR0 { return float4(c.r, 0, 0, SHADER_MODEL / 768.0); }\n"},
      {"PSBasic.hlsl",
       "#include \"PS.h\"\n"
       "sampler2D Diffuse : register(s0);\n"
       "float4 PSBasic(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(Diffuse, uv) * COMMON_SCALE; }\n"},
      {"PSBasicSSSM.hlsl", "#include \"PS.h\"\n"},
      {"PSSR_Default.hlsl", "#include \"PS.h\"\n"},
      {"PSSR_nVidia.hlsl", "#include \"PS.h\"\n"},
      {"PSThermal.hlsl", "#include \"PS.h\"\n"},
      {"FPShaders.hlsl",
       "#include \"psvs.h\"\n"
       "struct VSOut { float4 pos : SV_Position; float4 colour : COLOR0; };\n"
       "VSOut VSNonTL(float4 pos : POSITIONT, float4 colour : COLOR0) {\n"
       "  VSOut o; o.pos = float4(pos.xy, 0.5, 1); o.colour = colour; return o;\n}\n"},
      {"VS.hlsl",
       "#include \"VS.h\"\n"
       "struct VSOut { float4 pos : SV_Position; float4 colour : COLOR0; };\n"
       "VSOut VSBasic(float4 pos : POSITION0) {\n"
       "  VSOut o; o.pos = mul(pos, ViewProjection); o.colour = float4(1, 1, 1, 1) * COMMON_SCALE; return o;\n}\n"},
      {"VSTerrain.hlsl", "#include \"VS.h\"\n"},
      {"VSTerrainGrass.hlsl", "#include \"VS.h\"\n"},
      {"VSSprite.hlsl", "#include \"VS.h\"\n"},
      {"VSPoint.hlsl", "#include \"VS.h\"\n"},
      {"VSWater.hlsl", "#include \"VS.h\"\n"},
      {"VSShore.hlsl", "#include \"VS.h\"\n"},
      {"VSShadowVolume.hlsl", "#include \"VS.h\"\n"},
      {"VSCalmWater.hlsl", "#include \"VS.h\"\n"},
  };
  return files;
}

inline void WriteFixtureSources(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : FixtureSources()) std::ofstream(folder / name, std::ios::binary) << text;
}

// A group's compile requests in their fixed order: file, entry, the variant's define (or null).
struct FixtureRequest {
  const char* file;
  const char* entry;
  const char* define;
};

inline const std::vector<FixtureRequest>& PixelRequests() {
  static const std::vector<FixtureRequest> requests = {
      {"PS.hlsl", "PSWhite", nullptr},
      {"PS.hlsl", "PSWhite", "WHITE_FULL"},
      {"PS.hlsl", "PSRed", nullptr},
      {"PSBasic.hlsl", "PSBasic", nullptr},
  };
  return requests;
}

}  // namespace shader_cache_testing
