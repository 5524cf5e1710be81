#!/usr/bin/env python3
"""Independent reference for the identity generator's seeded draws.

Prints the table kept in identity_test.cpp: for each (a, b, c) the mixed seed of the
nine-step mix (wrap-around at 32 bits, arithmetic right shifts) and the bits of the
single-precision draw from it. Run it and paste the output when the table must change.
"""
import struct

M = 0xFFFFFFFF


def s32(x):
    x &= M
    return x - (1 << 32) if x & 0x80000000 else x


def sar(x, n):
    return s32(x) >> n  # Python's >> on negative ints is arithmetic


def shl(x, n):
    return s32(x << n)


def mix(a, b, c):
    a, b, c = s32(a), s32(b), s32(c)
    a = s32(a - b - c) ^ sar(b, 13)
    c = s32(c - a - b) ^ shl(a, 8)
    b = s32(b - a - c) ^ sar(c, 13)
    a = s32(a - b - c) ^ sar(b, 12)
    c = s32(c - a - b) ^ shl(a, 16)
    b = s32(b - a - c) ^ sar(c, 5)
    a = s32(a - b - c) ^ sar(b, 3)
    c = s32(c - a - b) ^ shl(a, 10)
    return s32(s32(b - a - c) ^ sar(c, 15))


def draw_bits(seed):
    seed = s32(seed)
    x = s32(seed ^ 61 ^ sar(seed, 16))
    x = s32(x * 9)
    x = s32(x ^ sar(x, 4))
    x = s32(x * 0x27D4EB2D)
    x = s32(x ^ sar(x, 15))
    # An exact quotient of two small integers rounded once to single precision (rounding
    # through double first gives the same result for a division).
    value = struct.unpack("<f", struct.pack("<f", (x & 0x7FFF) / 32767.0))[0]
    return struct.unpack("<I", struct.pack("<f", value))[0]


CASES = [(0, 0, 100), (0, 0, 101), (0, 1, 102), (0, 7, 105), (0, 41, 103), (0, 2147483647, 100),
         (0, -1, 104), (0, -2147483648, 101), (12345, -678, 9), (-5, 3, 2147483647)]

if __name__ == "__main__":
    for a, b, c in CASES:
        m = mix(a, b, c)
        print(f"      {{{a}, {b}, {c}, {m}, 0x{draw_bits(m):08X}u}},")
