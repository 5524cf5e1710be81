/*
 * Chooses the factory for a texture name and derives the texture type from the suffix of the file
 * name. The factory choice looks at a leading '#' first and then at the extension.
 * ClassifyTextureName cuts out the suffix, settles the two cases that depend on the rest of the
 * name, and leaves the others to the table behind TextureTypeOfSuffix.
 */
#include "render/textures/texture_source.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "render/textures/procedural_texture.hpp"
#include "render/textures/texture_file.hpp"
#include "render/textures/texture_jpeg.hpp"
#include "render/textures/texture_video.hpp"

namespace {

struct SuffixType {
  const char* suffix;
  TextureType type;
};

constexpr SuffixType kSuffixTypes[] = {
    {"_co.", 0},       {"_ca.", 0},      {"_sky.", 1},   {"_lco.", 1},    {"_detail.", 2}, {"_cdt.", 2},
    {"_dt.", 2},       {"_mco.", 2},     {"_no.", 3},    {"_non.", 3},    {"_nopx.", 3},   {"_noex.", 3},
    {"_nohq.", 3},     {"_novhq.", 3},   {"_nofhq.", 3}, {"_nof.", 3},    {"_nofex.", 3},  {"_ns.", 3},
    {"_nsex.", 3},     {"_nshq.", 3},    {"_normalmap.", 3}, {"_mc.", 7}, {"_as.", 8},     {"_sm.", 9},
    {"_smdi.", 9},     {"_dtsmdi.", 11}, {"_mask.", 12},
};

// The text need not end at length, so the lengths are compared first; this also keeps "_no." from
// matching the start of "_nohq.".
bool Equals(const char* text, int length, const char* literal) {
  return static_cast<int>(std::strlen(literal)) == length && std::memcmp(text, literal, static_cast<size_t>(length)) == 0;
}

}  // namespace

TextureSourceFactories& InstalledTextureSourceFactories() {
  // Filled once, on the first call; callers get a reference to the shared object, so a pointer
  // changed through it affects every later lookup.
  static TextureSourceFactories factories = [] {
    TextureSourceFactories installed;
    installed.procedural = &TextureSourceProcFactory::Instance();
    installed.jpeg = &TextureSourceJPEGFactory::Instance();
    installed.video = &TextureSourceVideoFactory::Instance();
    return installed;
  }();
  return factories;
}

ITextureSourceFactory* FindTextureSourceFactory(const char* name) {
  if (!name) return nullptr;
  if (name[0] == '#') return InstalledTextureSourceFactories().procedural;
  const char* ext = GetFileExtension(name);
  if (std::strcmp(ext, ".tac") == 0 || std::strcmp(ext, ".taa") == 0) return &TextureSourcePacFactory::Instance();
  if (std::strcmp(ext, ".ogg") == 0 || std::strcmp(ext, ".ogv") == 0) return InstalledTextureSourceFactories().video;
  if (std::strcmp(ext, ".jpg") == 0 || std::strcmp(ext, ".jpeg") == 0) return InstalledTextureSourceFactories().jpeg;
  ReportMessage("Unrecognized texture type '%s': '%s'", ext, name);
  return nullptr;
}

TextureType TextureTypeOfSuffix(const char* suffix, int length) {
  for (const SuffixType& entry : kSuffixTypes) {
    if (Equals(suffix, length, entry.suffix)) return entry.type;
  }
  return 0;
}

TextureType ClassifyTextureName(const char* name) {
  if (!name) return 0;
  const char* file = GetFileNameFromPath(name);
  const char* ext = GetFileExtension(file);
  if (ext == file) return 0;
  const char* underscore = nullptr;
  // Scanning backwards finds the last underscore, so "wall_ca_co.taa" is classified by "_co.".
  for (const char* p = ext - 1; p >= file; p--) {
    if (*p == '_') {
      underscore = p;
      break;
    }
  }
  if (!underscore) return 0;
  // The suffix runs up to and including the extension's '.' (when there is one).
  const int length = static_cast<int>(ext - underscore) + (*ext == '.' ? 1 : 0);
  // For "wall_co.taa" the length is 3 + 1 = 4, covering "_co.". A name without an extension has no
  // final '.', so it matches no entry.
  if (Equals(underscore, length, "_lco.")) {
    // Land tiles named "s_" + seven characters + "_lco" are ordinary colour maps.
    const bool tile = underscore - file == 9 && file[0] == 's' && file[1] == '_';
    return tile ? 0 : 1;
  }
  if (Equals(underscore, length, "_ca.")) {
    // The distance test keeps the comparison from reading before the file name. "x_ti_ca.taa"
    // gives 13, "wall_ca.taa" gives 0.
    const bool ti = underscore - file >= 3 && std::memcmp(underscore - 3, "_ti", 3) == 0;
    return ti ? 13 : 0;
  }
  return TextureTypeOfSuffix(underscore, length);
}
