/*
 * Turns Direct3D 9 format and result codes into text for messages, and formats into their size in
 * bits per pixel. Each of the three lookups scans its own constant table from the top, returns at
 * the first match, and has its own answer for a code that is not listed. The two format tables are
 * independent: D3DFMT_A8B8G8R8 has a depth of 32 but no name entry, so its name comes back as
 * "OTHER". A format that needs both answers therefore needs a row in both tables.
 */
#include "d3d9/format_names.hpp"

#include <cstdio>

using namespace platform::gpu;

namespace {

// The name points at a string literal, so a caller may keep the pointer for the whole run.
struct NamedFormat {
  FormatId format;
  const char* name;
};

// The formats a message names; every other value is "OTHER".
constexpr NamedFormat kNames[] = {
    {D3DFMT_R8G8B8, "R8G8B8"},
    {D3DFMT_A8R8G8B8, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "X8R8G8B8"},
    {D3DFMT_R5G6B5, "R5G6B5"},
    {D3DFMT_X1R5G5B5, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "A4R4G4B4"},
    {D3DFMT_R3G3B2, "R3G3B2"},
    {D3DFMT_A8, "A8"},
    {D3DFMT_A8R3G3B2, "A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "A2B10G10R10"},
    {D3DFMT_G16R16, "G16R16"},
    {D3DFMT_A2R10G10B10, "A2R10G10B10"},
    {D3DFMT_A16B16G16R16, "A16B16G16R16"},
    {D3DFMT_A8P8, "A8P8"},
    {D3DFMT_P8, "P8"},
    {D3DFMT_L8, "L8"},
    {D3DFMT_A8L8, "A8L8"},
    {D3DFMT_A4L4, "A4L4"},
    {D3DFMT_V8U8, "V8U8"},
    {61, "L6V5U5"},
    {62, "X8L8V8U8"},
    {63, "Q8W8V8U8"},
    {64, "V16U16"},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE"},
    {D3DFMT_D32, "D32"},
    {D3DFMT_D15S1, "D15S1"},
    {D3DFMT_D24S8, "D24S8"},
    {D3DFMT_D24X8, "D24X8"},
    {D3DFMT_D24X4S4, "D24X4S4"},
    {D3DFMT_D16, "D16"},
    {D3DFMT_L16, "L16"},
    {D3DFMT_R16F, "R16F"},
    {D3DFMT_G16R16F, "G16R16F"},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F"},
    {D3DFMT_R32F, "R32F"},
    {D3DFMT_G32R32F, "G32R32F"},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F"},
    {D3DFMT_DXT1, "DXT1"},
    {D3DFMT_DXT2, "DXT2"},
    {D3DFMT_DXT3, "DXT3"},
    {D3DFMT_DXT4, "DXT4"},
    {D3DFMT_DXT5, "DXT5"},
    {MakeFourCC('Y', 'U', 'Y', '2'), "YUY2"},
    {MakeFourCC('U', 'Y', 'V', 'Y'), "UYVY"},
};

struct FormatDepth {
  FormatId format;
  // Counts the whole storage of a pixel, unused bits included: X8R8G8B8 is 32, not 24. For the
  // block formats it is an average: a DXT1 block holds 4 x 4 pixels in 8 bytes, and 64 / 16 gives
  // 4.
  int bits;
};

// Bits per pixel of every format the device interface defines.
constexpr FormatDepth kDepths[] = {
    {D3DFMT_R8G8B8, 24}, {D3DFMT_A8R8G8B8, 32}, {D3DFMT_X8R8G8B8, 32}, {D3DFMT_R5G6B5, 16},
    {D3DFMT_X1R5G5B5, 16}, {D3DFMT_A1R5G5B5, 16}, {D3DFMT_A4R4G4B4, 16}, {D3DFMT_R3G3B2, 8},
    {D3DFMT_A8, 8}, {D3DFMT_A8R3G3B2, 16}, {D3DFMT_X4R4G4B4, 16}, {D3DFMT_A2B10G10R10, 32},
    {D3DFMT_A8B8G8R8, 32}, {D3DFMT_X8B8G8R8, 32}, {D3DFMT_G16R16, 32}, {D3DFMT_A2R10G10B10, 32},
    {D3DFMT_A16B16G16R16, 64}, {D3DFMT_A8P8, 16}, {D3DFMT_P8, 8}, {D3DFMT_L8, 8},
    {D3DFMT_A8L8, 16}, {D3DFMT_A4L4, 8}, {D3DFMT_V8U8, 16}, {61, 16},  // L6V5U5
    {62, 32},                                                            // X8L8V8U8
    {63, 32},                                                            // Q8W8V8U8
    {64, 32},                                                            // V16U16
    {67, 32},                                                            // A2W10V10U10
    {MakeFourCC('U', 'Y', 'V', 'Y'), 16}, {MakeFourCC('R', 'G', 'B', 'G'), 16},
    {MakeFourCC('Y', 'U', 'Y', '2'), 16}, {MakeFourCC('G', 'R', 'G', 'B'), 16},
    {D3DFMT_DXT1, 4}, {D3DFMT_DXT2, 8}, {D3DFMT_DXT3, 8}, {D3DFMT_DXT4, 8}, {D3DFMT_DXT5, 8},
    {D3DFMT_D16_LOCKABLE, 16}, {D3DFMT_D32, 32}, {D3DFMT_D15S1, 16}, {D3DFMT_D24S8, 32},
    {D3DFMT_D24X8, 32}, {D3DFMT_D24X4S4, 32}, {D3DFMT_D16, 16}, {D3DFMT_D32F_LOCKABLE, 32},
    {D3DFMT_D24FS8, 32}, {D3DFMT_L16, 16}, {D3DFMT_INDEX16, 16}, {D3DFMT_INDEX32, 32},
    {110, 64},  // Q16W16V16U16
    {MakeFourCC('M', 'E', 'T', '1'), 32}, {D3DFMT_R16F, 16}, {D3DFMT_G16R16F, 32},
    {D3DFMT_A16B16G16R16F, 64}, {D3DFMT_R32F, 32}, {D3DFMT_G32R32F, 64}, {D3DFMT_A32B32G32R32F, 128},
    {117, 16},  // CxV8U8
    {118, 1},   // A1
};

struct NamedResult {
  Result result;
  const char* name;
};

// Success is listed too, so a result can be printed without testing it first.
constexpr NamedResult kResults[] = {
    {D3D_OK, "D3D_OK"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_DEVICEREMOVED, "D3DERR_DEVICEREMOVED"},
    {D3DERR_DEVICEHUNG, "D3DERR_DEVICEHUNG"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_FAIL, "E_FAIL"},
};

}  // namespace

const char* FormatName(FormatId format) {
  // The unknown format has no row in the table; without this test it would be reported as "OTHER".
  if (format == D3DFMT_UNKNOWN) return "UNKNOWN";
  for (const NamedFormat& n : kNames)
    if (n.format == format) return n.name;
  return "OTHER";
}

// Some depths are below 8, so multiply by the pixel count before dividing by 8: DXT1's 4 / 8 is
// already 0 in integers.
int FormatBitDepth(FormatId format) {
  for (const FormatDepth& d : kDepths)
    if (d.format == format) return d.bits;
  // 0 means no depth is known, which includes D3DFMT_UNKNOWN; check for it before dividing by the
  // result.
  return 0;
}

const char* ResultName(Result result) {
  for (const NamedResult& n : kResults)
    if (n.result == result) return n.name;
  // Static so that the pointer outlives the call. The next unlisted code overwrites the text, so
  // copy it if it has to last; names from the table are not affected.
  static char text[16];
  // The cast gives %x the unsigned value it expects. "0x", eight digits and the terminator take 11
  // of the 16 bytes; a result of 1 becomes "0x00000001".
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(result));
  return text;
}
