#!/usr/bin/env python3
"""Large seeds written at build time (too large to keep in the repository).

  write_texture_seeds.py texture <folder>        texture files for texture_file_fuzz: a slack
      byte, then the texture layout (a 16-bit format tag, a palette count of 0, levels of 16-bit
      width and height and a 24-bit byte count with their data, ended by a level of 0 x 0):
      DXT1 1024 x 1024 with every mipmap down to 4 x 4, DXT5 1024 x 1024 and 512 x 512, and
      ARGB4444 512 x 512 and 256 x 256 in the literal form of the 16-bit sliding-window code.
  write_texture_seeds.py copy <folder> <file>... the given files (for texture_jpeg_fuzz: the
      large JPEG seeds of texture_jpeg_file_fuzz, kept once in the repository)."""

import os
import shutil
import struct
import sys


def level(width, height, data):
    return struct.pack('<HH', width, height) + struct.pack('<I', len(data))[:3] + data


def texture(tag, levels, slack=0):
    return bytes([slack]) + struct.pack('<HH', tag, 0) + b''.join(levels) + struct.pack('<HH', 0, 0)


def dxt_blocks(width, height, block_bytes, salt):
    # Every block different from its neighbours, so that a decode error shows in the image.
    out = bytearray()
    for by in range(max(1, height // 4)):
        for bx in range(max(1, width // 4)):
            v = (bx * 7 + by * 13 + salt) & 0xFFFF
            block = struct.pack('<HH', v, v ^ 0xFFFF) + struct.pack('<I', (v * 2654435761) & 0xFFFFFFFF)
            out += block if block_bytes == 8 else struct.pack('<HHI', v, ~v & 0xFFFF, v * 40503 & 0xFFFFFFFF) + block
    return bytes(out)


def lzss_literals(data):
    # Groups of up to eight literals behind a flag byte, then the signed byte sum.
    out = bytearray()
    total = 0
    for i in range(0, len(data), 8):
        chunk = data[i:i + 8]
        out.append((1 << len(chunk)) - 1)
        out += chunk
        total += sum(b - 256 if b > 127 else b for b in chunk)
    return bytes(out) + struct.pack('<I', total & 0xFFFFFFFF)


def argb4444(width, height):
    return b''.join(struct.pack('<H', 0xF000 | ((x >> 4) & 0xF) << 8 | ((y >> 4) & 0xF) << 4 | ((x ^ y) & 0xF))
                    for y in range(height) for x in range(width))


def write_textures(folder):
    chain = []
    size = 1024
    while size >= 4:
        chain.append(level(size, size, dxt_blocks(size, size, 8, size)))
        size //= 2
    seeds = {
        'dxt1_1024_mipmaps': texture(0xFF01, chain),
        'dxt5_1024_512': texture(0xFF05, [level(s, s, dxt_blocks(s, s, 16, s)) for s in (1024, 512)], slack=2),
        'argb4444_512_256_lzss': texture(0x4444, [level(s, s, lzss_literals(argb4444(s, s))) for s in (512, 256)],
                                         slack=1),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if mode == 'texture':
        write_textures(folder)
    elif mode == 'copy':
        for path in sys.argv[3:]:
            shutil.copy(path, folder)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
