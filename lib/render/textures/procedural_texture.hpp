#pragma once

// Procedural texture names: "#(" format "," width "," height "," mipmaps ")" type "(" arguments
// ")", for instance "#(argb,1,1,1)color(0.5,0.5,1,1)" (a flat normal map) or
// "#(ai,64,64,5)point()" (a round spot). Format and type names ignore case (the tables of
// texture_source_names.hpp); sizes are powers of two no larger than the engine's largest
// texture size whose level fits in 2 GiB, and the larger side must hold every mipmap level.
// Numbers in the arguments are decimal and start with a digit.
//
// Pure functions and a data-less factory: any thread.

#include <cstdint>
#include <string>

#include "render/textures/texture_source.hpp"

// The head of a parsed name.
struct ProcTextureParams {
  int32_t width = 0;
  int32_t height = 0;
  int32_t mipmaps = 0;
  PixelFormat format = PixelFormat::AI88;
  std::string arguments;
};

// The value of the procedural type tables ("Irradiance" 0 ... "Fresnel" 9), and 10 for an
// invalid name.
constexpr int kProcTextureInvalid = 10;

// The procedural type of a name (0 to 9) with its head in params, or kProcTextureInvalid.
int ParseProcName(const char* name, ProcTextureParams& params);
// A new source of that type from the head and its arguments, or null when an argument is
// missing or malformed (or the type is unknown: "Unsupported procedural texture type").
ITextureSource* CreateProcSource(int type, const ProcTextureParams& params);

// The largest width or height a procedural texture may have: the engine's largest texture
// size, at most 16384 (a level's size is 16 bits).
int MaxProcTextureSize();

// The sources other parts of the program make without a name.
// A 1 x 1 ARGB8888 colour of the automatic texture type.
ITextureSource* CreateColorTextureSource(const Color& color);
// The AI88 64 x 64 random test pattern with 7 levels.
ITextureSource* CreateRandomTestTextureSource();
// AI88 Perlin noise of the given size and levels, scaled to low..high.
ITextureSource* CreatePerlinTextureSource(int width, int height, int mipmaps, float scaleU, float scaleV, float low,
                                          float high);

class TextureSourceProcFactory : public ITextureSourceFactory {
public:
  // The program's one instance (the procedural slot of InstalledTextureSourceFactories).
  static TextureSourceProcFactory& Instance();

  bool Check(const char* name) override;
  // Nothing to read: tells the handler at once and gives true.
  bool PreloadHeaders(const char* name, RequestableObject* handler, void* context) override;
  ITextureSource* Create(const char* name, MipmapInfo* levels, int maxLevels) override;
  // The source's answers; a name that does not parse gives type 0 and point filtering.
  TextureType GetTextureType(const char* name) override;
  TexFilter GetMaxFilter(const char* name) override;
};
