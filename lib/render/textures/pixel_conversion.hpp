#pragma once

// The pixel helpers that texture sources and textures share: a colour as one 16-bit texel, a
// level filled with one colour, and one texel of a level read back as a colour.
//
// Formats a helper does not handle are logged and answered with 0 or false. Re-entrant: used
// from the texture loading jobs as well as the main thread.

#include <cstdint>

#include "core/math/color.hpp"
#include "render/textures/pixel_format.hpp"

// AI88, RGB565, ARGB1555 or ARGB4444 texel of `c` (the top bits of each channel; AI88 takes
// alpha and (red + 2 green + blue) / 4). Other formats log "Unknown format" and give 0.
uint16_t ConvertColorToPixel(PixelFormat format, PackedColor c);

// Fills the level (its destination format, size and pitch) with `c`; writes at most
// MipmapDestinationSize(level) bytes. DXT1 levels get blocks of c with the alpha dithered by
// its top nibble (index 3 transparent). Other formats log "Unsupported fill format": false.
bool FillMipmapWithColor(const MipmapInfo& level, void* dst, PackedColor c);

// Texel (x, y) of tightly packed level data (level.width texels a row) in the level's
// destination format. P8 and formats above DXT5 log and give 0.
PackedColor GetMipmapPixel(const MipmapInfo& level, const void* data, int x, int y);
