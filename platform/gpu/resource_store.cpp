/*
 * Sizes and holds texture levels and buffers in CPU memory, hands out pointers to them under lock
 * rules, and fills tables of Direct3D 9 default states. The format helpers turn a format and a
 * size into bytes per row and number of rows; TextureStore::Init builds the mip chain from them,
 * and Lock uses them again to find a rectangle. A successful Lock must be followed by Unlock
 * before the same level or buffer can be locked again. Unlock records what changed: a flag per
 * texture level, one merged byte range per buffer, which TakeDirty hands over and clears.
 */
#include "platform/gpu/resource_store.hpp"

#include <algorithm>
#include <cstring>

namespace platform::gpu {

bool IsCompressedFormat(FormatId format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// The FOURCC entries are depth formats that shaders can sample as textures; they count as depth
// here too.
bool IsDepthFormat(FormatId format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8: case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: case D3DFMT_D16: case D3DFMT_D32F_LOCKABLE: case D3DFMT_D24FS8: case FOURCC_INTZ:
    case FOURCC_DF16: case FOURCC_DF24:
      return true;
    default:
      return false;
  }
}

namespace {

// Bits per pixel of the uncompressed formats the layer stores; 0 for the others.
uint32_t PixelBits(FormatId format) {
  switch (format) {
    case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_P8: case D3DFMT_R3G3B2: case D3DFMT_A4L4:
      return 8;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8: case D3DFMT_A8R3G3B2: case D3DFMT_V8U8: case D3DFMT_L16: case D3DFMT_R16F: case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case FOURCC_DF16: case D3DFMT_INDEX16:
      return 16;
    case D3DFMT_R8G8B8:
      return 24;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A8B8G8R8: case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: case D3DFMT_G16R16: case D3DFMT_G16R16F: case D3DFMT_R32F:
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: case D3DFMT_D32: case D3DFMT_D24FS8:
    case D3DFMT_D32F_LOCKABLE: case FOURCC_INTZ: case FOURCC_DF24: case D3DFMT_INDEX32:
      return 32;
    case D3DFMT_A16B16G16R16: case D3DFMT_A16B16G16R16F: case D3DFMT_G32R32F:
      return 64;
    case D3DFMT_A32B32G32R32F:
      return 128;
    default:
      return 0;
  }
}

}  // namespace

// Rows are tightly packed, without alignment padding. Block formats round up to whole 4 x 4 blocks
// of 8 or 16 bytes, so a DXT1 level 5 wide has 2 blocks and a pitch of 16. The minimum of one
// block applies even to width 0, which Lock has to allow for. An unknown format gives 0.
uint32_t FormatPitch(FormatId format, uint32_t width) {
  if (format == D3DFMT_DXT1) return std::max(1u, (width + 3) / 4) * 8;
  if (IsCompressedFormat(format)) return std::max(1u, (width + 3) / 4) * 16;
  return width * PixelBits(format) / 8;
}

// Counts rows of storage, not of pixels: a compressed level 6 high has 2 rows of blocks. An
// unknown format gives 0, so its levels get no bytes.
uint32_t FormatRows(FormatId format, uint32_t height) {
  if (IsCompressedFormat(format)) return std::max(1u, (height + 3) / 4);
  return PixelBits(format) ? height : 0;
}

// Halves both sides, each held at 1, until both are 1: 256 x 64 gives 9 levels.
uint32_t FullLevelCount(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++n;
  }
  return n;
}

void TextureStore::Init(uint32_t width, uint32_t height, uint32_t levels, FormatId format, bool cpuCopy) {
  format_ = format;
  const uint32_t full = FullLevelCount(width, height);
  // Zero asks for the full chain, and a count beyond the 1 x 1 level is cut to it.
  if (levels == 0 || levels > full) levels = full;
  levels_.assign(levels, LevelStore{});
  for (uint32_t i = 0; i < levels; ++i) {
    LevelStore& l = levels_[i];
    l.width = width;
    l.height = height;
    l.pitch = FormatPitch(format, width);
    l.rows = FormatRows(format, height);
    // Without a CPU copy the level keeps its sizes but no bytes, which is how Lock knows to refuse
    // it.
    if (cpuCopy) l.bytes.assign(size_t(l.pitch) * l.rows, 0);
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
}

// Computed from pitch and rows rather than from the stored bytes, so levels without a CPU copy
// count as well.
uint64_t TextureStore::ByteSize() const {
  uint64_t n = 0;
  for (const LevelStore& l : levels_) n += uint64_t(l.pitch) * l.rows;
  return n;
}

Result TextureStore::Lock(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (level >= levels_.size() || !locked) return D3DERR_INVALIDCALL;
  LevelStore& l = levels_[level];
  // One lock per level at a time; different levels may be locked together.
  if (l.locked || l.bytes.empty()) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        uint32_t(rect->right) > l.width || uint32_t(rect->bottom) > l.height)
      return D3DERR_INVALIDCALL;
    const bool blocks = IsCompressedFormat(format_);
    const uint32_t x = blocks ? uint32_t(rect->left) / 4 : uint32_t(rect->left);
    const uint32_t y = blocks ? uint32_t(rect->top) / 4 : uint32_t(rect->top);
    // For block formats x and y count blocks, rounded down, and x * 4 turns back into pixels for
    // FormatPitch. In a DXT1 level 16 wide (pitch 32), a rectangle at left 8, top 4 gives x = 2, y
    // = 1 and offset 32 + 16 = 48.
    offset = size_t(y) * l.pitch + size_t(FormatPitch(format_, blocks ? x * 4 : x));
    // FormatPitch returns one block for width 0, which would shift a rectangle at the left edge by
    // 8 or 16 bytes.
    if (blocks && x == 0) offset = size_t(y) * l.pitch;
  }
  l.locked = true;
  locked->Pitch = int32_t(l.pitch);
  locked->pBits = l.bytes.data() + offset;
  return D3D_OK;
}

// The caller decides whether the lock counts as a write. The dirty flag is only ever set here, so
// an unlock without markDirty keeps an earlier change pending.
Result TextureStore::Unlock(uint32_t level, bool markDirty) {
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  levels_[level].locked = false;
  if (markDirty) levels_[level].dirty = true;
  return D3D_OK;
}

void TextureStore::MarkAllDirty() {
  for (LevelStore& l : levels_)
    if (!l.bytes.empty()) l.dirty = true;
}

bool TextureStore::AnyDirty() const {
  return std::any_of(levels_.begin(), levels_.end(), [](const LevelStore& l) { return l.dirty; });
}

Result BufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data || locked_) return D3DERR_INVALIDCALL;
  // Offset 0 with size 0 means the whole buffer.
  if (offset == 0 && size == 0) size = Size();
  // Subtracting after the offset check keeps the test free of the wraparound that offset + size
  // could have.
  if (offset > Size() || size > Size() - offset) return D3DERR_INVALIDCALL;
  locked_ = true;
  readOnly_ = (flags & D3DLOCK_READONLY) != 0;
  lockBegin_ = offset;
  lockEnd_ = offset + size;
  *data = bytes_.data() + offset;
  return D3D_OK;
}

Result BufferStore::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // Read-only and empty locks leave the dirty range alone. Equal ends mean nothing is dirty;
  // otherwise the range grows to cover both, gap included: writes to 0-16 and 64-80 give 0-80.
  if (!readOnly_ && lockEnd_ > lockBegin_) {
    if (dirtyEnd_ == dirtyBegin_) {
      dirtyBegin_ = lockBegin_;
      dirtyEnd_ = lockEnd_;
    } else {
      dirtyBegin_ = std::min(dirtyBegin_, lockBegin_);
      dirtyEnd_ = std::max(dirtyEnd_, lockEnd_);
    }
  }
  return D3D_OK;
}

// Returns false and leaves the outputs untouched when nothing is dirty.
bool BufferStore::TakeDirty(uint32_t* begin, uint32_t* end) {
  if (dirtyEnd_ == dirtyBegin_) return false;
  *begin = dirtyBegin_;
  *end = dirtyEnd_;
  dirtyBegin_ = dirtyEnd_ = 0;
  return true;
}

}  // namespace platform::gpu

namespace platform::gpu {

void DefaultRenderStates(uint32_t (&s)[kRenderStateCount], bool autoDepth) {
  for (uint32_t& v : s) v = 0;
  const float one = 1.0f;
  uint32_t oneBits;
  // Render states are 32-bit integers, so float states are stored as their bit pattern: 1.0
  // becomes 0x3F800000.
  std::memcpy(&oneBits, &one, 4);
  // Depth testing starts on only when the device has an automatic depth buffer.
  s[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
  s[D3DRS_FILLMODE] = D3DFILL_SOLID;
  s[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  s[D3DRS_ZWRITEENABLE] = 1;
  s[D3DRS_LASTPIXEL] = 1;
  s[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  s[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  s[D3DRS_CULLMODE] = D3DCULL_CCW;
  s[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  s[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_STENCILFAIL] = s[D3DRS_STENCILZFAIL] = s[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  s[D3DRS_CCW_STENCILFAIL] = s[D3DRS_CCW_STENCILZFAIL] = s[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  s[D3DRS_STENCILFUNC] = s[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_STENCILMASK] = s[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  s[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  s[D3DRS_CLIPPING] = 1;
  s[D3DRS_LIGHTING] = 1;
  s[D3DRS_POINTSIZE] = oneBits;
  s[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  s[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  s[D3DRS_COLORWRITEENABLE] = 0xF;
  s[D3DRS_BLENDOP] = s[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  s[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  s[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  s[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
}

void DefaultSamplerStates(uint32_t (&s)[kSamplerStateCount]) {
  for (uint32_t& v : s) v = 0;
  s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
  s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
  // With no mip filter, only the top level in use is sampled until the state is changed.
  s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  s[D3DSAMP_MAXANISOTROPY] = 1;
}

}  // namespace platform::gpu
