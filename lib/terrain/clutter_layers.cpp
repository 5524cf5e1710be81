// Terrain layer masks and clutter position maps: decoded mask and colour textures, the cache
// of decoded masks, the choice of a layer at a point, the dominant-layer map, the position
// maps that fix which clutter type grows in each clutter cell and where, their memory cache
// and the texture values made from them.
//
// Main thread only (the texture reader and the generation of maps are not safe beside it).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/tools/engine_helpers.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/texture.hpp"
#include "terrain/clutter_state.hpp"

namespace {

// Stays null until SetClutterTextureReader installs one; ReadClutterTexture then leaves the
// textures without texels.
ClutterTextureReader gClutterTextureReader = nullptr;

// A result of 0 tells DecodedTexture to try the format as block-compressed instead.
int ClutterBytesPerTexel(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8: return 1;
    case PixelFormat::AI88:
    case PixelFormat::RGB565:
    case PixelFormat::ARGB1555:
    case PixelFormat::ARGB4444: return 2;
    case PixelFormat::ARGB8888: return 4;
    default: return 0;
  }
}

// Bytes per 4 x 4 block of the compressed formats, 0 for the others.
int ClutterBlockBytes(PixelFormat format) {
  switch (format) {
    case PixelFormat::DXT1: return 8;
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
    case PixelFormat::DXT4:
    case PixelFormat::DXT5: return 16;
    default: return 0;
  }
}

// Scales each channel to 0..255 with truncation, so 31 becomes 255 and 16 becomes 131. The alpha
// byte stays 0 for the caller to fill.
uint32_t ClutterExpand565(uint16_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (b * 255 / 31);
}

uint16_t ClutterRead16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One texel of a DXT block (colour block at `colour`, alpha block at `alpha` or null).
uint32_t ClutterDxtTexel(const uint8_t* block, PixelFormat format, int tx, int ty) {
  // The 16-byte formats store 8 bytes of alpha first and the colour block after them.
  const uint8_t* colour = ClutterBlockBytes(format) == 16 ? block + 8 : block;
  const uint16_t c0 = ClutterRead16(colour), c1 = ClutterRead16(colour + 2);
  const uint32_t e0 = ClutterExpand565(c0), e1 = ClutterExpand565(c1);
  // One byte per row holds four 2-bit indices, the leftmost texel in the lowest bits.
  const int index = (colour[4 + ty] >> (2 * tx)) & 3;
  auto mix = [](uint32_t a, uint32_t b, int wa, int wb, int d) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
      out |= ((ca * wa + cb * wb) / d) << s;
    }
    return out;
  };
  uint32_t rgb = 0;
  uint32_t alpha = 0xFF;
  // In DXT1 the order of the two end colours selects the mode: c0 > c1 gives four opaque colours,
  // otherwise index 2 is the midpoint and index 3 is transparent black. The other formats always
  // use four colours.
  const bool fourColour = format != PixelFormat::DXT1 || c0 > c1;
  switch (index) {
    case 0: rgb = e0; break;
    case 1: rgb = e1; break;
    case 2: rgb = fourColour ? mix(e0, e1, 2, 1, 3) : mix(e0, e1, 1, 1, 2); break;
    default:
      if (fourColour) {
        rgb = mix(e0, e1, 1, 2, 3);
      } else {
        rgb = 0;
        alpha = 0;
      }
  }
  if (format == PixelFormat::DXT2 || format == PixelFormat::DXT3) {
    // Explicit alpha has 4 bits per texel, two texels to a byte; multiplying by 17 maps 15 to
    // exactly 255.
    const int nibble = (block[ty * 2 + tx / 2] >> (4 * (tx & 1))) & 15;
    alpha = static_cast<uint32_t>(nibble * 17);
  } else if (format == PixelFormat::DXT4 || format == PixelFormat::DXT5) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    // The 16 alpha indices of 3 bits fill 48 bits and cross byte borders, so they are joined into
    // one integer first. Texel tx = 1, ty = 2 starts at bit 27.
    for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    const int ai = static_cast<int>((bits >> (3 * (ty * 4 + tx))) & 7);
    if (ai == 0) {
      alpha = a0;
    } else if (ai == 1) {
      alpha = a1;
    } else if (a0 > a1) {
      // Six values between the two ends: a0 = 200, a1 = 60 and index 3 give (5 * 200 + 2 * 60) / 7
      // = 160.
      alpha = ((8 - ai) * a0 + (ai - 1) * a1) / 7;
    } else if (ai < 6) {
      // When a0 is not above a1 there are only four steps between them, and indices 6 and 7 stand
      // for 0 and 255.
      alpha = ((6 - ai) * a0 + (ai - 1) * a1) / 5;
    } else {
      alpha = ai == 6 ? 0 : 255;
    }
  }
  return alpha << 24 | rgb;
}

}  // namespace

namespace {
ClutterPosMapTextureMaker gClutterPosMapTextureMaker = nullptr;
}  // namespace

// Returning the previous hook lets a caller put it back afterwards; the texture reader's setter
// works the same way.
ClutterPosMapTextureMaker SetClutterPosMapTextureMaker(ClutterPosMapTextureMaker maker) {
  ClutterPosMapTextureMaker previous = gClutterPosMapTextureMaker;
  gClutterPosMapTextureMaker = maker;
  return previous;
}

ClutterPosMapTextureMaker GetClutterPosMapTextureMaker() { return gClutterPosMapTextureMaker; }

ClutterTextureReader SetClutterTextureReader(ClutterTextureReader reader) {
  ClutterTextureReader previous = gClutterTextureReader;
  gClutterTextureReader = reader;
  return previous;
}

// No texture means nothing to wait for, so null counts as ready.
bool ClutterTextureReady(Texture* texture) {
  if (!texture) return true;
  return texture->HeadersLoaded() && texture->HasLoadedMipmap();
}

// Copies the texels, so the source buffer may go afterwards. The old data is dropped before any
// check, so a failed call leaves no texels behind. Width, height and pitch must fit the 16-bit
// fields they are stored in.
bool DecodedTexture::Assign(const uint8_t* bytes, size_t size, int w, int h, int rowPitch, PixelFormat f) {
  data.clear();
  if (!bytes || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
  const int bpp = ClutterBytesPerTexel(f);
  const int block = ClutterBlockBytes(f);
  size_t need = 0;
  if (bpp > 0) {
    if (rowPitch < w * bpp) return false;
    // The last row needs no padding: 3 rows of 3 texels at 4 bytes with a pitch of 16 need 16 * 2
    // + 12 = 44 bytes.
    need = static_cast<size_t>(rowPitch) * static_cast<size_t>(h - 1) + static_cast<size_t>(w) * bpp;
  } else if (block > 0) {
    // Sizes round up to whole blocks, so a width of 5 takes two blocks; the pitch here counts
    // bytes per row of blocks.
    const size_t blocksX = (static_cast<size_t>(w) + 3) / 4, blocksY = (static_cast<size_t>(h) + 3) / 4;
    if (static_cast<size_t>(rowPitch) < blocksX * block) return false;
    need = static_cast<size_t>(rowPitch) * (blocksY - 1) + blocksX * block;
  } else {
    return false;
  }
  if (rowPitch > 0xFFFF || need > size) return false;
  data.assign(bytes, bytes + need);
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  pitch = static_cast<uint16_t>(rowPitch);
  format = f;
  return true;
}

// Returns the texel as ARGB, or -1 when nothing is loaded; 64 bits keep -1 apart from every 32-bit
// colour. Coordinates are clamped to the edge texels, not wrapped: at width 4, u = 0.6 reads
// column 2 and u = 1.5 reads column 3.
int64_t DecodedTexture::TexelAt(float u, float v) const {
  if (!Loaded()) return -1;
  const float fu = std::floor(static_cast<float>(width) * u);
  const float fv = std::floor(static_cast<float>(height) * v);
  // Compared as floats first: coordinates far outside (or NaN) clamp without overflow.
  const int col = !(fu > 0.0f) ? 0 : (fu >= static_cast<float>(width) ? width - 1 : static_cast<int>(fu));
  const int row = !(fv > 0.0f) ? 0 : (fv >= static_cast<float>(height) ? height - 1 : static_cast<int>(fv));
  const int bpp = ClutterBytesPerTexel(format);
  if (bpp > 0) {
    const uint8_t* p = data.data() + static_cast<size_t>(row) * pitch + static_cast<size_t>(col) * bpp;
    switch (format) {
      case PixelFormat::ARGB8888:
        // The alpha byte is widened to unsigned before its shift, since shifting it by 24 as an
        // int could reach the sign bit.
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
      case PixelFormat::ARGB4444: {
        const uint16_t c = ClutterRead16(p);
        const uint32_t a = (c >> 12) * 17, r = ((c >> 8) & 15) * 17, g = ((c >> 4) & 15) * 17, b = (c & 15) * 17;
        return a << 24 | r << 16 | g << 8 | b;
      }
      case PixelFormat::ARGB1555: {
        const uint16_t c = ClutterRead16(p);
        const uint32_t a = (c & 0x8000) ? 255 : 0;
        const uint32_t r = ((c >> 10) & 31) * 255 / 31, g = ((c >> 5) & 31) * 255 / 31, b = (c & 31) * 255 / 31;
        return a << 24 | r << 16 | g << 8 | b;
      }
      case PixelFormat::RGB565: return 0xFF000000u | ClutterExpand565(ClutterRead16(p));
      case PixelFormat::AI88: {
        const uint32_t i = p[0], a = p[1];
        return a << 24 | i << 16 | i << 8 | i;
      }
      default: {
        // For the one-byte format the stored byte itself is returned as an opaque grey; no palette
        // is looked up.
        const uint32_t i = p[0];
        return 0xFF000000u | i << 16 | i << 8 | i;
      }
    }
  }
  const int block = ClutterBlockBytes(format);
  // Row and column are divided by 4 to find the block, and their low two bits then choose the
  // texel inside it.
  const uint8_t* b = data.data() + static_cast<size_t>(row / 4) * pitch + static_cast<size_t>(col / 4) * block;
  return ClutterDxtTexel(b, format, col & 3, row & 3);
}

void DecodeLayerWeights(uint32_t texel, int layerMask, float weights[6]) {
  TerrainLayerWeights(texel, layerMask, weights);
}

// Takes the first generator fed by world position. On -1 the callers have no way to map a ground
// point onto the mask and give up.
int WorldPosTexGen(TexMaterial& material) {
  const int n = material.NTexGens();
  for (int i = 0; i < n; i++) {
    if (material.GetTexGen(i).uvSource == UVWorldPos) return i;
  }
  return -1;
}

// Each layer takes two stages, so a last stage of 9 gives (9 - 2) / 2 = 3 layers.
int TerrainLayerCount(TexMaterial& material) { return std::clamp((material.LastStage() - 2) / 2, 0, 6); }

Texture* TerrainLayerTexture(TexMaterial& material, int layer) {
  // Layer textures sit on every second stage from 4 on, so layer 2 is stage 8.
  const int stage = 4 + 2 * layer;
  if (layer < 0 || stage >= TexMaterial::kNStages) return nullptr;
  return material.GetStageTexture(stage);
}

// Picks the layer with the greatest weight in the mask texel, the lower index on a tie. The result
// is -1 only when the mask has no texels.
int LayerMaskCacheItem::LayerAt(TexMaterial& material, float u, float v) const {
  const int64_t texel = mask.TexelAt(u, v);
  if (texel < 0) return -1;
  float w[6];
  DecodeLayerWeights(static_cast<uint32_t>(texel), material.GetTerrainLayerMask(), w);
  int best = 0;
  for (int i = 1; i < 6; i++) {
    if (w[i] > w[best]) best = i;
  }
  const int layer = ClampTerrainLayer(material, best);
  // A mask may select a layer the material does not have; the last layer stands for it (the
  // per-layer entries end there).
  const int layers = TerrainLayerCount(material);
  // With no layers at all the answer is 0, which keeps it apart from the -1 of an unreadable mask.
  return layers > 0 ? std::min(layer, layers - 1) : 0;
}

SurfaceInfo* LayerMaskCacheItem::SurfaceAt(TexMaterial& material, float u, float v) const {
  const int layer = LayerAt(material, u, v);
  Texture* texture = layer >= 0 ? TerrainLayerTexture(material, layer) : nullptr;
  return texture ? texture->GetSurfaceInfo() : EmptySurfaceInfo();
}

// Registering lets the memory manager call FreeOneItem when memory runs short.
LayerMaskCache::LayerMaskCache() { RegisterFreeOnDemandMemory(this); }

LayerMaskCache::~LayerMaskCache() { Clear(); }

void LayerMaskCache::Drop(LayerMaskCacheItem* item) {
  // The item leaves the list before its reference goes, because held_ may own the last one and
  // destroy the item.
  items_.Remove(item);
  for (int i = 0; i < held_.Size(); i++) {
    if (held_[i].GetRef() == item) {
      held_.Delete(i);
      break;
    }
  }
}

void LayerMaskCache::Clear() {
  while (LayerMaskCacheItem* item = items_.First()) items_.Remove(item);
  held_.Clear();
}

size_t LayerMaskCache::FreeOneItem() {
  LayerMaskCacheItem* item = items_.First();
  if (!item) return 0;
  // The size is read first, since Drop may destroy the item. A return of 0 tells the caller that
  // nothing was left to free.
  const size_t size = item->StoredSize();
  Drop(item);
  return size;
}

namespace {

// The result says whether the attempt is finished, not whether it worked: a failed read also
// returns true, with empty data. False comes only from a non-blocking call whose texture is not
// ready yet.
bool ReadClutterTexture(DecodedTexture& out, bool blocking) {
  if (out.Loaded() || out.texture.IsNull()) return true;
  if (!blocking && !ClutterTextureReady(out.texture.GetRef())) return false;
  if (!gClutterTextureReader || !gClutterTextureReader(*out.texture, out)) out.data.clear();
  return true;
}

}  // namespace

// A null result has two meanings, told apart by ready: true means the material has no terrain
// mask, false means the data is not there yet and the caller has to ask again.
Ref<LayerMaskCacheItem> LayerMaskCache::Get(TexMaterial* material, bool blocking, bool& ready) {
  ready = false;
  if (!material) {
    ready = true;
    return Ref<LayerMaskCacheItem>();
  }
  if (!material->IsLoaded()) {
    if (!blocking) return Ref<LayerMaskCacheItem>();
    material->Load();
  }
  Texture* maskTexture = material->GetStageTexture(1);
  if (material->GetVertexShaderID() != VSTerrain || !maskTexture) {
    ready = true;
    return Ref<LayerMaskCacheItem>();
  }
  LayerMaskCacheItem* found = nullptr;
  for (LayerMaskCacheItem* item = items_.First(); item; item = items_.Next(item)) {
    // Entries are matched by the mask texture alone, so materials that share a mask share one
    // decoded entry.
    if (item->mask.texture.GetRef() == maskTexture) {
      found = item;
      break;
    }
  }
  // This reference keeps the entry alive through the rest of the call, even if the cache lets go
  // of it meanwhile.
  Ref<LayerMaskCacheItem> item(found);
  if (found) {
    items_.Touch(found);
  } else {
    item = new LayerMaskCacheItem;
    item->mask.texture = maskTexture;
    item->color.texture = material->GetStageTexture(0);
    held_.Add(item);
    // The entry is listed with a nominal 80 bytes because its texels are not read yet; the real
    // size is set after decoding.
    items_.Add(item.GetRef(), 80);
    while (items_.ItemCount() > kMaxItems) Drop(items_.First());
  }
  // An early return leaves the entry in the cache, so the next call finds it and goes on from
  // there.
  if (!ReadClutterTexture(item->mask, blocking)) return Ref<LayerMaskCacheItem>();
  if (!ReadClutterTexture(item->color, blocking)) return Ref<LayerMaskCacheItem>();
  // The entry may have left the list by now, and only a listed one has a size to update.
  if (item->IsInFrameStore()) {
    items_.Resize(item.GetRef(), 80 + item->mask.data.capacity() + item->color.data.capacity());
  }
  ready = true;
  return item;
}

// ---- Position maps

void GroundClutterPosMap::Generate() {
  // The content depends only on the size, the seed and the type list, so a map filled again after
  // Discard comes out the same.
  if (generated) return;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  offsets.assign(2 * cells, 0.0f);
  types.assign(cells, kNoClutter);
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      const int32_t s = Mix3(c, r, seed);
      const float p = RandomFromSeed(s);
      uint8_t type = kNoClutter;
      for (int e = 0; e < list.Size(); e++) {
        // The first threshold that reaches p wins: with 0.2 and 0.6, p = 0.5 takes the second
        // entry. When none reaches it, or the entry's index is negative, the cell stays empty.
        if (list[e].probability >= p) {
          type = list[e].index < 0 ? kNoClutter : static_cast<uint8_t>(list[e].index);
          break;
        }
      }
      const size_t i = static_cast<size_t>(r) * width + c;
      types[i] = type;
      // Neighbouring seeds give the x and z offsets their own random values, stored as pairs. The
      // sum is done unsigned because signed overflow would be undefined.
      offsets[2 * i] = RandomFromSeed(static_cast<int32_t>(static_cast<uint32_t>(s) + 1u));
      offsets[2 * i + 1] = RandomFromSeed(static_cast<int32_t>(static_cast<uint32_t>(s) + 2u));
    }
  }
  generated = true;
}

// Clearing alone would keep the capacity, so the vectors are also asked to shrink. Generate fills
// the map again when needed.
void GroundClutterPosMap::Discard() {
  offsets.clear();
  offsets.shrink_to_fit();
  types.clear();
  types.shrink_to_fit();
  generated = false;
}

// Each side becomes the smallest power of two with at least three texels per cell: 10 by 20 cells
// need 30 by 60 texels and get 32 by 64.
void PosMapTextureSize(int w, int h, int& texW, int& texH, int& mips) {
  texW = 1;
  while (texW < 3 * w) texW <<= 1;
  texH = 1;
  while (texH < 3 * h) texH <<= 1;
  const int larger = std::max(texW, texH);
  // Counts the levels from the larger side down to 2, so a side of 64 gives 6.
  mips = 0;
  while ((2 << mips) <= larger) mips++;
}

void TallClutterTypes(const AutoArray<ClutterType>& types, bool tall[256]) {
  // All 256 entries are filled, so FillTexture can index the table with any type byte, kNoClutter
  // included, without a check.
  for (int t = 0; t < 256; t++) {
    const LODShape* model = t < types.Size() && t != kNoClutter ? types[t].model.GetRef() : nullptr;
    tall[t] = model && ClutterModelHeight(model) >= 0.1f;
  }
}

// Writes into each texel how close the nearest tall clutter is, measured in cells. The buffer must
// hold w * h * bytesPerTexel bytes and the map must be generated first.
void GroundClutterPosMap::FillTexture(int w, int h, int bytesPerTexel, uint8_t* out, const bool* tallTypes) const {
  auto tall = [&](uint8_t t) { return tallTypes[t]; };
  for (int ty = 0; ty < h; ty++) {
    for (int tx = 0; tx < w; tx++) {
      // The texel's centre in cell units: texel 15 of 32 across 10 cells lies at 15.5 / 32 * 10 =
      // 4.84. Rounding that to 5 makes the search cover columns 4 and 5.
      const float X = (static_cast<float>(tx) + 0.5f) / static_cast<float>(w) * static_cast<float>(width);
      const float Z = (static_cast<float>(ty) + 0.5f) / static_cast<float>(h) * static_cast<float>(height);
      const int cx = static_cast<int>(std::lrint(X)), cz = static_cast<int>(std::lrint(Z));
      float best = -1.0f;
      for (int row = cz - 1; row <= cz; row++) {
        for (int col = cx - 1; col <= cx; col++) {
          // The map repeats, so column -1 of 10 reads cell 9, while the position below keeps the
          // unwrapped column and so stays next to the texel.
          const int wc = ((col % width) + width) % width, wr = ((row % height) + height) % height;
          const uint8_t t = TypeAt(wc, wr);
          if (!tall(t)) continue;
          const float px = static_cast<float>(col) + OffsetX(wc, wr);
          const float pz = static_cast<float>(row) + OffsetZ(wc, wr);
          float dx = std::fabs(X - px), dz = std::fabs(Z - pz);
          dx = std::min({dx, std::fabs(dx - static_cast<float>(width)), std::fabs(dx + static_cast<float>(width))});
          dz = std::min({dz, std::fabs(dz - static_cast<float>(height)), std::fabs(dz + static_cast<float>(height))});
          const float d2 = dx * dx + dz * dz;
          if (best < 0.0f || d2 < best) best = d2;
        }
      }
      uint8_t value = 0;
      if (best >= 0.0f) {
        // The factor 1020 is 4 * 255, so the value stays at 255 up to a distance of 0.75 and then
        // fades to 0 at 1. A distance of 0.9 gives 102.
        const long v = std::lrint((1.0f - std::sqrt(best)) * 1020.0f);
        value = static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
      }
      std::memset(out + (static_cast<size_t>(ty) * w + tx) * bytesPerTexel, value, static_cast<size_t>(bytesPerTexel));
    }
  }
}

PosMapCache::PosMapCache() { RegisterFreeOnDemandMemory(this); }

PosMapCache::~PosMapCache() { Clear(); }

void PosMapCache::Touch(GroundClutterPosMap* map) {
  if (!map) return;
  // A map already listed only moves in the order; adding it again would put a second reference
  // into held_.
  if (map->IsInFrameStore()) {
    list_.Touch(map);
    return;
  }
  list_.Add(map, map->Bytes());
  held_.Add(Ref<GroundClutterPosMap>(map));
}

// Only the cache's hold on the map ends here; its generated data stays for other owners.
void PosMapCache::Forget(GroundClutterPosMap* map) {
  list_.Remove(map);
  for (int i = 0; i < held_.Size(); i++) {
    if (held_[i].GetRef() == map) {
      held_.Delete(i);
      break;
    }
  }
}

void PosMapCache::Clear() {
  while (GroundClutterPosMap* map = list_.First()) list_.Remove(map);
  held_.Clear();
}

size_t PosMapCache::FreeOneItem() {
  GroundClutterPosMap* map = list_.First();
  if (!map) return 0;
  const size_t size = map->StoredSize();
  // Forget may release the last reference, so this one keeps the map alive for Discard. Discarding
  // frees the memory even while others still hold the map, and they have to generate it again.
  Ref<GroundClutterPosMap> keep(map);
  Forget(map);
  map->Discard();
  return size;
}

// ---- The dominant-layer map

int Landscape::DominantLayer(int x, int z) const {
  // The difference of the two logarithms turns a terrain cell into its land square: with a shift
  // of 2, cell 13 lies in square 3. A negative shift is treated as 0.
  const int shift = terrainRangeLog_ - landRangeLog_;
  TexMaterial* material = SquareMaterial(x >> (shift > 0 ? shift : 0), z >> (shift > 0 ? shift : 0));
  if (!material) return -1;
  if (!material->IsLoaded()) material->Load();
  const int texGen = WorldPosTexGen(*material);
  if (texGen < 0) return -1;
  bool ready = false;
  Ref<LayerMaskCacheItem> item = Clutter().layerMasks->Get(material, true, ready);
  if (item.IsNull() || !item->mask.Loaded()) return -1;
  const Matrix4P& t = material->GetTexGen(texGen).uvTransform;
  const float g = terrainGrid_;
  const Vector3 a = t.TransformPoint(Vector3(static_cast<float>(x) * g, 0.0f, static_cast<float>(z) * g));
  const Vector3 b = t.TransformPoint(Vector3(static_cast<float>(x + 1) * g, 0.0f, static_cast<float>(z + 1) * g));
  // The transform may flip an axis, so the ends are sorted before the span is measured.
  const float u0 = std::min(a.x, b.x), u1 = std::max(a.x, b.x);
  const float v0 = std::min(a.y, b.y), v1 = std::max(a.y, b.y);
  const float width = item->mask.width, height = item->mask.height;
  // About one sample per mask texel across the cell, at least one: a span of 6.3 texels gives
  // lrint(5.8) = 6. The cap of 65536 keeps the conversion in range and the loop bounded.
  const int nu = std::max(1, static_cast<int>(std::lrint(std::min((u1 - u0) * width - 0.5f, 65536.0f))));
  const int nv = std::max(1, static_cast<int>(std::lrint(std::min((v1 - v0) * height - 0.5f, 65536.0f))));
  int counts[6] = {};
  float v = v0;
  for (int j = 0; j < nv; j++, v += 1.0f / height) {
    float u = u0;
    for (int i = 0; i < nu; i++, u += 1.0f / width) {
      const int layer = item->LayerAt(*material, u, v);
      if (layer >= 0 && layer < 6) counts[layer]++;
    }
  }
  int best = -1;
  for (int i = 0; i < 6; i++) {
    // A tie goes to the lower layer, and -1 remains when no sample gave a layer.
    if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
  }
  return best;
}

void Landscape::BuildLayerMap(bool compute) {
  const int n = terrainRange_;
  // Without compute the map still gets its full size, with layer 0 everywhere.
  layerIndex_.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
  if (!compute) return;
  for (int z = 0; z < n; z++) {
    for (int x = 0; x < n; x++) {
      // The entries are signed, so the -1 of a cell without a readable mask is kept.
      layerIndex_[static_cast<size_t>(z) * n + x] = static_cast<int8_t>(DominantLayer(x, z));
    }
  }
}
