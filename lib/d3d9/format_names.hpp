#pragma once

// Names and sizes of device formats and result codes, as the renderer's messages and its
// memory figures give them.

#include <cstdint>

#include "platform/gpu/device_types.hpp"

// The format's name without the "D3DFMT_" prefix for the formats the renderer names,
// "UNKNOWN" for D3DFMT_UNKNOWN and "OTHER" for every other value. Static text.
const char* FormatName(platform::gpu::FormatId format);
// Bits per pixel (4 for DXT1, 8 for DXT2..DXT5); 0 for a format not in the table.
int FormatBitDepth(platform::gpu::FormatId format);
// The name of a device result ("D3DERR_DEVICELOST"); "0x%08x" of the code for others, in a
// static buffer that the next call overwrites.
const char* ResultName(platform::gpu::Result result);
