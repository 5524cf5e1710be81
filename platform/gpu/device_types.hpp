/*
 * Gives the device layer and the renderer one shared set of Direct3D 9 style numbers, as
 * compile-time constants with no state. The type names are plain integer aliases, so the compiler
 * does not stop a value of one group from being passed where another is expected; the prefix of
 * the name is the guide. Some groups are bit flags to be joined with |, others are enumerations
 * from which one value is picked, and the state numbers serve as table indices. Results carry
 * success or failure in their sign, which Succeeded and Failed test.
 */
#pragma once

// Values of the graphics device layer: results, formats, states and flags, under the names the
// renderer uses for them. The numbers are those the renderer's logs and stored data are read
// with (formats and results appear in messages in hexadecimal); four-character codes are built
// by MakeFourCC. Plain constants, so that the renderer's tables (format names, bit depths) can
// be switch statements over them.

#include <cstdint>

namespace platform::gpu {

using Result = int32_t;  // 0 success, 1 "not yet" (queries), negative failures

// The first character lands in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844, which
// little-endian memory holds in reading order. Casting through uint8_t first keeps a negative char
// from sign-extending over the other three bytes.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Results.
constexpr Result S_OK = 0;
// The same value as S_OK, so the two cannot both be case labels of one switch.
constexpr Result D3D_OK = 0;
// Positive, so Succeeded accepts it. Code that polls a query must compare with S_OK to tell a
// ready answer from a pending one.
constexpr Result S_FALSE = 1;
// The top bit of an HRESULT marks failure. The literal is unsigned because it exceeds the int32_t
// range, and the cast turns that bit into the sign that Failed tests.
constexpr Result E_FAIL = int32_t(0x80004005u);
constexpr Result E_NOTIMPL = int32_t(0x80004001u);
constexpr Result E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr Result E_INVALIDARG = int32_t(0x80070057u);
// The Direct3D failures share the upper half 0x8876 and keep their own code in the low 16 bits:
// D3DERR_DEVICELOST, 0x88760868, is code 0x868, or 2152.
constexpr Result D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr Result D3DERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
constexpr Result D3DERR_NOTFOUND = int32_t(0x88760866u);
// In the Direct3D 9 protocol a lost device cannot be reset yet, while D3DERR_DEVICENOTRESET says
// that Reset may now be tried. A recovery loop has to keep the two apart.
constexpr Result D3DERR_DEVICELOST = int32_t(0x88760868u);
constexpr Result D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr Result D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr Result D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr Result D3DERR_INVALIDDEVICE = int32_t(0x8876086Bu);
constexpr Result D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
constexpr Result D3DERR_WASSTILLDRAWING = int32_t(0x8876021Cu);
constexpr Result D3DERR_DEVICEREMOVED = int32_t(0x88760870u);
constexpr Result D3DERR_DEVICEHUNG = int32_t(0x88760874u);
constexpr Result D3DXERR_INVALIDDATA = int32_t(0x88760B59u);
// Success codes of Present on an extended device: the display mode changed under a windowed
// device, or the window is hidden.
constexpr Result S_PRESENT_MODE_CHANGED = 0x0876017B;
constexpr Result S_PRESENT_OCCLUDED = 0x08760168;
constexpr bool Succeeded(Result r) { return r >= 0; }
constexpr bool Failed(Result r) { return r < 0; }

// Formats (surface, texture, depth and index formats; vendor codes as four-character codes).
using FormatId = uint32_t;
constexpr FormatId D3DFMT_UNKNOWN = 0;
constexpr FormatId D3DFMT_R8G8B8 = 20;
// Channels are named from the most significant bit down. Opaque red is 0xFFFF0000 here but
// 0xFF0000FF in D3DFMT_A8B8G8R8; an X in place of A marks bits that carry no value.
constexpr FormatId D3DFMT_A8R8G8B8 = 21;
constexpr FormatId D3DFMT_X8R8G8B8 = 22;
constexpr FormatId D3DFMT_R5G6B5 = 23;
constexpr FormatId D3DFMT_X1R5G5B5 = 24;
constexpr FormatId D3DFMT_A1R5G5B5 = 25;
constexpr FormatId D3DFMT_A4R4G4B4 = 26;
constexpr FormatId D3DFMT_R3G3B2 = 27;
constexpr FormatId D3DFMT_A8 = 28;
constexpr FormatId D3DFMT_A8R3G3B2 = 29;
constexpr FormatId D3DFMT_X4R4G4B4 = 30;
constexpr FormatId D3DFMT_A2B10G10R10 = 31;
constexpr FormatId D3DFMT_A8B8G8R8 = 32;
constexpr FormatId D3DFMT_X8B8G8R8 = 33;
constexpr FormatId D3DFMT_G16R16 = 34;
constexpr FormatId D3DFMT_A2R10G10B10 = 35;
constexpr FormatId D3DFMT_A16B16G16R16 = 36;
constexpr FormatId D3DFMT_A8P8 = 40;
constexpr FormatId D3DFMT_P8 = 41;
constexpr FormatId D3DFMT_L8 = 50;
constexpr FormatId D3DFMT_A8L8 = 51;
constexpr FormatId D3DFMT_A4L4 = 52;
constexpr FormatId D3DFMT_V8U8 = 60;
constexpr FormatId D3DFMT_D16_LOCKABLE = 70;
constexpr FormatId D3DFMT_D32 = 71;
constexpr FormatId D3DFMT_D15S1 = 73;
// In the depth formats D counts depth bits, S stencil bits and X unused ones: D24X4S4 is 24 + 4 +
// 4 = 32 bits.
constexpr FormatId D3DFMT_D24S8 = 75;
constexpr FormatId D3DFMT_D24X8 = 77;
constexpr FormatId D3DFMT_D24X4S4 = 79;
constexpr FormatId D3DFMT_D16 = 80;
constexpr FormatId D3DFMT_L16 = 81;
constexpr FormatId D3DFMT_D32F_LOCKABLE = 82;
constexpr FormatId D3DFMT_D24FS8 = 83;
// Two bytes per index, reaching vertex 65535 at most; D3DFMT_INDEX32 takes four bytes.
constexpr FormatId D3DFMT_INDEX16 = 101;
constexpr FormatId D3DFMT_INDEX32 = 102;
constexpr FormatId D3DFMT_R16F = 111;
// The F formats hold floating-point channels. The 16-bit ones use the half layout that
// D3DXFloat32To16Array writes.
constexpr FormatId D3DFMT_G16R16F = 112;
constexpr FormatId D3DFMT_A16B16G16R16F = 113;
constexpr FormatId D3DFMT_R32F = 114;
constexpr FormatId D3DFMT_G32R32F = 115;
constexpr FormatId D3DFMT_A32B32G32R32F = 116;
// The DXT formats store blocks of 4 x 4 pixels, 8 bytes each for DXT1 and 16 for the others. A row
// of blocks 256 pixels wide is therefore 64 x 8 = 512 bytes in DXT1.
constexpr FormatId D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr FormatId D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr FormatId D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr FormatId D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4');
constexpr FormatId D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');
// Vendor codes: depth formats readable as textures, a colour target without storage, and the
// render-state values that switch alpha to coverage on.
constexpr FormatId FOURCC_INTZ = MakeFourCC('I', 'N', 'T', 'Z');
// Codes made of printable characters lie far above the numbered formats, which end at 116, so both
// kinds can share one switch without colliding.
constexpr FormatId FOURCC_DF16 = MakeFourCC('D', 'F', '1', '6');
constexpr FormatId FOURCC_DF24 = MakeFourCC('D', 'F', '2', '4');
constexpr FormatId FOURCC_NULL = MakeFourCC('N', 'U', 'L', 'L');
constexpr FormatId FOURCC_ATOC = MakeFourCC('A', 'T', 'O', 'C');
constexpr FormatId FOURCC_A2M0 = MakeFourCC('A', '2', 'M', '0');
constexpr FormatId FOURCC_A2M1 = MakeFourCC('A', '2', 'M', '1');

// Device types.
using DevTypeId = uint32_t;
constexpr DevTypeId D3DDEVTYPE_HAL = 1;
constexpr DevTypeId D3DDEVTYPE_REF = 2;
constexpr DevTypeId D3DDEVTYPE_SW = 3;
constexpr DevTypeId D3DDEVTYPE_NULLREF = 4;

// Resource types (format checks).
using ResourceTypeId = uint32_t;
constexpr ResourceTypeId D3DRTYPE_SURFACE = 1;
constexpr ResourceTypeId D3DRTYPE_VOLUME = 2;
constexpr ResourceTypeId D3DRTYPE_TEXTURE = 3;
constexpr ResourceTypeId D3DRTYPE_VOLUMETEXTURE = 4;
constexpr ResourceTypeId D3DRTYPE_CUBETEXTURE = 5;
constexpr ResourceTypeId D3DRTYPE_VERTEXBUFFER = 6;
constexpr ResourceTypeId D3DRTYPE_INDEXBUFFER = 7;

// Usage flags (creation and format checks).
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
constexpr uint32_t D3DUSAGE_POINTS = 0x40;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;
// The QUERY bits ask a format check whether a format supports an ability; they do not describe a
// resource to be created.
constexpr uint32_t D3DUSAGE_QUERY_SRGBREAD = 0x10000;
constexpr uint32_t D3DUSAGE_QUERY_FILTER = 0x20000;
constexpr uint32_t D3DUSAGE_QUERY_SRGBWRITE = 0x40000;
constexpr uint32_t D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000;
constexpr uint32_t D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;

// Memory pools.
using PoolId = uint32_t;
constexpr PoolId D3DPOOL_DEFAULT = 0;
// Under Direct3D 9 rules managed resources survive a device Reset, while default-pool ones must be
// released before it and made again afterwards.
constexpr PoolId D3DPOOL_MANAGED = 1;
// The pool of the CPU side of copies: GetRenderTargetData writes into it and UpdateSurface reads
// from it.
constexpr PoolId D3DPOOL_SYSTEMMEM = 2;
constexpr PoolId D3DPOOL_SCRATCH = 3;

// Lock flags.
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// A promise by the caller not to touch data that earlier draws may still read. The usual pattern
// appends to a dynamic buffer with this flag and, when it is full, starts over with
// D3DLOCK_DISCARD, which gives up the old contents.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_DONOTWAIT = 0x4000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// Device creation flags.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// Software, hardware and mixed vertex processing exclude one another: Direct3D 9 expects one of
// the three among the creation flags.
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr uint32_t D3DCREATE_DISABLE_PSGP_THREADING = 0x2000;

// Capability bits the renderer tests.
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
constexpr uint32_t D3DSTENCILCAPS_TWOSIDED = 0x100;
constexpr uint32_t D3DCURSORCAPS_COLOR = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Present parameters.
using MultiSampleId = uint32_t;
constexpr MultiSampleId D3DMULTISAMPLE_NONE = 0;
// With this type the quality level selects the sampling mode. In Direct3D 9 the values from 2 up
// are plain sample counts.
constexpr MultiSampleId D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr uint32_t D3DSWAPEFFECT_FLIP = 2;
constexpr uint32_t D3DSWAPEFFECT_COPY = 3;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
// Presents without waiting for the vertical retrace. It is the top bit of the word, so the value
// must stay in an unsigned type.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 0x1;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Primitive types.
using PrimitiveType = uint32_t;
// Draw calls count primitives, not vertices. For n primitives a line list reads 2n vertices and a
// line strip n + 1; a triangle list reads 3n, a strip or fan n + 2. Ten triangles take 30 vertices
// as a list but 12 as a strip.
constexpr PrimitiveType D3DPT_POINTLIST = 1;
constexpr PrimitiveType D3DPT_LINELIST = 2;
constexpr PrimitiveType D3DPT_LINESTRIP = 3;
constexpr PrimitiveType D3DPT_TRIANGLELIST = 4;
constexpr PrimitiveType D3DPT_TRIANGLESTRIP = 5;
constexpr PrimitiveType D3DPT_TRIANGLEFAN = 6;

// Render states (an index below kRenderStateCount).
using RenderState = uint32_t;
// Leaves room to index a table directly by state number; the highest state named below is 209. The
// numbers have gaps, so a loop over the table also meets entries without a name here.
constexpr uint32_t kRenderStateCount = 256;
constexpr RenderState D3DRS_ZENABLE = 7;
constexpr RenderState D3DRS_FILLMODE = 8;
constexpr RenderState D3DRS_SHADEMODE = 9;
constexpr RenderState D3DRS_ZWRITEENABLE = 14;
constexpr RenderState D3DRS_ALPHATESTENABLE = 15;
constexpr RenderState D3DRS_LASTPIXEL = 16;
constexpr RenderState D3DRS_SRCBLEND = 19;
constexpr RenderState D3DRS_DESTBLEND = 20;
constexpr RenderState D3DRS_CULLMODE = 22;
constexpr RenderState D3DRS_ZFUNC = 23;
constexpr RenderState D3DRS_ALPHAREF = 24;
constexpr RenderState D3DRS_ALPHAFUNC = 25;
constexpr RenderState D3DRS_DITHERENABLE = 26;
constexpr RenderState D3DRS_ALPHABLENDENABLE = 27;
constexpr RenderState D3DRS_FOGENABLE = 28;
constexpr RenderState D3DRS_SPECULARENABLE = 29;
constexpr RenderState D3DRS_FOGCOLOR = 34;
constexpr RenderState D3DRS_STENCILENABLE = 52;
constexpr RenderState D3DRS_STENCILFAIL = 53;
constexpr RenderState D3DRS_STENCILZFAIL = 54;
constexpr RenderState D3DRS_STENCILPASS = 55;
constexpr RenderState D3DRS_STENCILFUNC = 56;
constexpr RenderState D3DRS_STENCILREF = 57;
constexpr RenderState D3DRS_STENCILMASK = 58;
constexpr RenderState D3DRS_STENCILWRITEMASK = 59;
constexpr RenderState D3DRS_TEXTUREFACTOR = 60;
constexpr RenderState D3DRS_CLIPPING = 136;
constexpr RenderState D3DRS_LIGHTING = 137;
constexpr RenderState D3DRS_POINTSIZE = 154;
constexpr RenderState D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr RenderState D3DRS_MULTISAMPLEMASK = 162;
// The value is a mask of channels: 1 red, 2 green, 4 blue, 8 alpha, so 15 writes all four and 0
// none.
constexpr RenderState D3DRS_COLORWRITEENABLE = 168;
constexpr RenderState D3DRS_BLENDOP = 171;
constexpr RenderState D3DRS_SCISSORTESTENABLE = 174;
// A float state passed through a uint32_t: Direct3D 9 expects the float's bits, not its converted
// value. 1.0f must go in as 0x3F800000; a numeric cast would give 1, which reads back as almost
// zero. D3DRS_DEPTHBIAS works the same way.
constexpr RenderState D3DRS_SLOPESCALEDEPTHBIAS = 175;
constexpr RenderState D3DRS_ADAPTIVETESS_X = 180;
constexpr RenderState D3DRS_ADAPTIVETESS_Y = 181;
// When on, the D3DRS_STENCIL operations and function serve clockwise triangles and the CCW_ states
// below serve counter-clockwise ones. Reference value and masks are shared by both.
constexpr RenderState D3DRS_TWOSIDEDSTENCILMODE = 185;
constexpr RenderState D3DRS_CCW_STENCILFAIL = 186;
constexpr RenderState D3DRS_CCW_STENCILZFAIL = 187;
constexpr RenderState D3DRS_CCW_STENCILPASS = 188;
constexpr RenderState D3DRS_CCW_STENCILFUNC = 189;
constexpr RenderState D3DRS_BLENDFACTOR = 193;
constexpr RenderState D3DRS_SRGBWRITEENABLE = 194;
constexpr RenderState D3DRS_DEPTHBIAS = 195;
// While this is off, the colour blend factors and operation apply to alpha as well, and the three
// states below have no effect.
constexpr RenderState D3DRS_SEPARATEALPHABLENDENABLE = 206;
constexpr RenderState D3DRS_SRCBLENDALPHA = 207;
constexpr RenderState D3DRS_DESTBLENDALPHA = 208;
constexpr RenderState D3DRS_BLENDOPALPHA = 209;

// Render-state values.
constexpr uint32_t D3DZB_FALSE = 0;
constexpr uint32_t D3DZB_TRUE = 1;
constexpr uint32_t D3DFILL_POINT = 1;
constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DSHADE_FLAT = 1;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DCULL_NONE = 1;
// Names the winding that is thrown away, not the one that is kept.
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
// Less one, these values are a mask of the outcomes that pass: 1 less, 2 equal, 4 greater.
// D3DCMP_LESSEQUAL is 4, and 4 - 1 = 3 is less plus equal; D3DCMP_ALWAYS gives 7, all three.
constexpr uint32_t D3DCMP_NEVER = 1;
constexpr uint32_t D3DCMP_LESS = 2;
constexpr uint32_t D3DCMP_EQUAL = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;
constexpr uint32_t D3DCMP_GREATER = 5;
constexpr uint32_t D3DCMP_NOTEQUAL = 6;
constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr uint32_t D3DCMP_ALWAYS = 8;
constexpr uint32_t D3DBLEND_ZERO = 1;
constexpr uint32_t D3DBLEND_ONE = 2;
constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3DBLEND_SRCALPHA = 5;
constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t D3DBLEND_DESTALPHA = 7;
constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
// Takes its factor from the constant colour set in D3DRS_BLENDFACTOR.
constexpr uint32_t D3DBLEND_BLENDFACTOR = 14;
constexpr uint32_t D3DBLEND_INVBLENDFACTOR = 15;
constexpr uint32_t D3DBLENDOP_ADD = 1;
// Source minus destination; D3DBLENDOP_REVSUBTRACT is destination minus source.
constexpr uint32_t D3DBLENDOP_SUBTRACT = 2;
constexpr uint32_t D3DBLENDOP_REVSUBTRACT = 3;
constexpr uint32_t D3DBLENDOP_MIN = 4;
constexpr uint32_t D3DBLENDOP_MAX = 5;
constexpr uint32_t D3DSTENCILOP_KEEP = 1;
constexpr uint32_t D3DSTENCILOP_ZERO = 2;
constexpr uint32_t D3DSTENCILOP_REPLACE = 3;
// The SAT forms clamp and the plain forms wrap: with 8 stencil bits, 255 stays 255 under INCRSAT
// but becomes 0 under INCR.
constexpr uint32_t D3DSTENCILOP_INCRSAT = 4;
constexpr uint32_t D3DSTENCILOP_DECRSAT = 5;
constexpr uint32_t D3DSTENCILOP_INVERT = 6;
constexpr uint32_t D3DSTENCILOP_INCR = 7;
constexpr uint32_t D3DSTENCILOP_DECR = 8;

// Sampler states (an index below kSamplerStateCount) and their values.
using SamplerState = uint32_t;
// Covers indices 0 to 13. The states named here run from 1 to 11, so entry 0 has no name.
constexpr uint32_t kSamplerStateCount = 14;
constexpr SamplerState D3DSAMP_ADDRESSU = 1;
constexpr SamplerState D3DSAMP_ADDRESSV = 2;
constexpr SamplerState D3DSAMP_ADDRESSW = 3;
constexpr SamplerState D3DSAMP_BORDERCOLOR = 4;
constexpr SamplerState D3DSAMP_MAGFILTER = 5;
constexpr SamplerState D3DSAMP_MINFILTER = 6;
constexpr SamplerState D3DSAMP_MIPFILTER = 7;
// Another float passed as its bits, like the depth bias states.
constexpr SamplerState D3DSAMP_MIPMAPLODBIAS = 8;
// The most detailed level that may be sampled: 0 allows the full-size image, 2 leaves out the two
// largest levels.
constexpr SamplerState D3DSAMP_MAXMIPLEVEL = 9;
constexpr SamplerState D3DSAMP_MAXANISOTROPY = 10;
constexpr SamplerState D3DSAMP_SRGBTEXTURE = 11;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTADDRESS_BORDER = 4;
constexpr uint32_t D3DTADDRESS_MIRRORONCE = 5;
// As the mip filter this turns mipmapping off, so sampling stays on one level.
constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;
constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;
// Pixel-shader samplers are 0..15; vertex-shader samplers are D3DVERTEXTEXTURESAMPLER0..3.
constexpr uint32_t kPixelSamplerCount = 16;
// Vertex samplers are 257 to 260 and do not follow on from the pixel samplers, so a table needs
// them remapped: 258 - 257 = 1 is the second vertex sampler.
constexpr uint32_t D3DVERTEXTEXTURESAMPLER0 = 257;
constexpr uint32_t kVertexSamplerCount = 4;

// Vertex declarations.
constexpr uint8_t D3DDECLTYPE_FLOAT1 = 0;
constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
constexpr uint8_t D3DDECLTYPE_FLOAT4 = 3;
// Four bytes packed like an A8R8G8B8 colour, which the shader receives as red, green, blue, alpha
// from 0 to 1. D3DDECLTYPE_UBYTE4 delivers its bytes unscaled, in memory order.
constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;
constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
constexpr uint8_t D3DDECLTYPE_SHORT2 = 6;
constexpr uint8_t D3DDECLTYPE_SHORT4 = 7;
// The N types are normalised: a byte of 255, a signed short of 32767 and an unsigned short of
// 65535 each arrive as 1.0.
constexpr uint8_t D3DDECLTYPE_UBYTE4N = 8;
constexpr uint8_t D3DDECLTYPE_SHORT2N = 9;
constexpr uint8_t D3DDECLTYPE_SHORT4N = 10;
constexpr uint8_t D3DDECLTYPE_USHORT2N = 11;
constexpr uint8_t D3DDECLTYPE_USHORT4N = 12;
constexpr uint8_t D3DDECLTYPE_FLOAT16_2 = 15;
constexpr uint8_t D3DDECLTYPE_FLOAT16_4 = 16;
// Marks the closing element D3DDECL_END of a declaration and describes no data.
constexpr uint8_t D3DDECLTYPE_UNUSED = 17;
constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;
constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
constexpr uint8_t D3DDECLUSAGE_BLENDWEIGHT = 1;
constexpr uint8_t D3DDECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
constexpr uint8_t D3DDECLUSAGE_PSIZE = 4;
constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
constexpr uint8_t D3DDECLUSAGE_TANGENT = 6;
constexpr uint8_t D3DDECLUSAGE_BINORMAL = 7;
// Positions already transformed to screen space, which in Direct3D 9 bypass the vertex shader.
constexpr uint8_t D3DDECLUSAGE_POSITIONT = 9;
constexpr uint8_t D3DDECLUSAGE_COLOR = 10;
constexpr uint8_t D3DDECLUSAGE_FOG = 11;

// Queries.
using QueryType = uint32_t;
constexpr QueryType D3DQUERYTYPE_RESOURCEMANAGER = 5;
constexpr QueryType D3DQUERYTYPE_EVENT = 8;
constexpr QueryType D3DQUERYTYPE_OCCLUSION = 9;
// A timestamp counts ticks. Seconds are the difference of two divided by the TIMESTAMPFREQ answer,
// and hold good when TIMESTAMPDISJOINT reports no break in between.
constexpr QueryType D3DQUERYTYPE_TIMESTAMP = 10;
constexpr QueryType D3DQUERYTYPE_TIMESTAMPDISJOINT = 11;
constexpr QueryType D3DQUERYTYPE_TIMESTAMPFREQ = 12;
// Event and timestamp queries are issued with END alone; an occlusion query counts the draws
// between BEGIN and END.
constexpr uint32_t D3DISSUE_END = 0x1;
constexpr uint32_t D3DISSUE_BEGIN = 0x2;
constexpr uint32_t D3DGETDATA_FLUSH = 0x1;

// Shader compile flags of the compile entry (d3dx.hpp).
constexpr uint32_t D3DXSHADER_DEBUG = 0x1;
constexpr uint32_t D3DXSHADER_SKIPVALIDATION = 0x2;
constexpr uint32_t D3DXSHADER_SKIPOPTIMIZATION = 0x4;
constexpr uint32_t D3DXSHADER_PARTIALPRECISION = 0x20;

// Image file formats of the surface save and load.
constexpr uint32_t D3DXIFF_BMP = 0;
constexpr uint32_t D3DXIFF_JPG = 1;
// The one file format D3DXSaveSurfaceToFileA accepts; others get D3DERR_NOTAVAILABLE.
constexpr uint32_t D3DXIFF_PNG = 3;

}  // namespace platform::gpu
