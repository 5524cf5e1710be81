#include "render/textures/texture_sampler.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/diagnostics/app_frame_functions.hpp"
#include "render/textures/clutter_texture_source.hpp"
#include "render/textures/texture_source.hpp"
#include "render_base/texture_bank.hpp"
#include "render_base/texture.hpp"
#include "terrain/clutter.hpp"

Ref<TextureSampler> DecodeTextureSampler(const char* name) {
  Ref<TextureSampler> sampler(new TextureSampler());
  ITextureSourceFactory* factory = FindTextureSourceFactory(name);
  if (!factory || !factory->Check(name)) {
    WarningMessage("Unknown sampler texture type %s.", name ? name : "");
    return sampler;
  }
  MipmapInfo levels[TextureSampler::kMaxLevels];
  std::unique_ptr<ITextureSource> source(factory->Create(name, levels, TextureSampler::kMaxLevels));
  if (!source) {
    WarningMessage("Cannot load sampler texture %s.", name);
    return sampler;
  }
  int count = source->GetMipmapCount();
  if (count > TextureSampler::kMaxLevels) count = TextureSampler::kMaxLevels;
  for (int i = 0; i < count; i++) {
    MipmapInfo header = levels[i];
    TextureSampler::Level level;
    level.width = header.width;
    level.height = header.height;
    level.format = header.sourceFormat;
    const int size = header.width > 0 && header.height > 0
                         ? PixelFormatLevelSize(header.sourceFormat, header.width, header.height)
                         : 0;
    level.pitch = header.height > 0 ? size / header.height : 0;
    header.pitch = static_cast<int16_t>(level.pitch);
    header.destinationFormat = header.sourceFormat;
    // A level record holds a 16-bit pitch; the decoders may write whole DXT block rows.
    const bool readable = size > 0 && level.pitch <= INT16_MAX;
    const int64_t room = readable ? std::max<int64_t>(size, MipmapDestinationSize(header)) : 0;
    level.data.assign(static_cast<size_t>(room), 0);
    if (readable && !source->GetMipmapData(level.data.data(), header, i, 0)) level.data.assign(level.data.size(), 0);
    level.data.resize(static_cast<size_t>(size > 0 ? size : 0));
    sampler->AddLevel(std::move(level));
  }
  return sampler;
}

namespace {

// The ground clutter reads the top level of layer-mask and colour-map textures through this.
bool ReadClutterTextureTopLevel(Texture& texture, DecodedTexture& out) {
  Ref<TextureSampler> sampler = DecodeTextureSampler(texture.GetName().CStr());
  if (sampler->GetLevelCount() == 0) return false;
  const TextureSampler::Level& level = sampler->GetLevel(0);
  return out.Assign(level.data.data(), level.data.size(), level.width, level.height, level.pitch, level.format);
}

[[maybe_unused]] const bool kClutterTextureReaderInstalled =
    (SetClutterTextureReader(&ReadClutterTextureTopLevel), true);

// The texture of a clutter position map: the procedural source over the map, on the engine's
// bank. The bank without a device keeps no data and takes no source: no texture there.
Ref<Texture> MakeClutterPosMapTexture(GroundClutterPosMap& map, PosMapCache& cache, const AutoArray<ClutterType>& types) {
  if (CurrentTextBank() == DefaultTextBank()) return Ref<Texture>();
  return CreateTextureFromSource(new GroundClutterTextureSource(map, cache, types));
}

[[maybe_unused]] const bool kClutterPosMapTextureMakerInstalled =
    (SetClutterPosMapTextureMaker(&MakeClutterPosMapTexture), true);

}  // namespace
