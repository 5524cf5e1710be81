#!/usr/bin/env python3
"""Writes animation_goldens.inc: expected values for the 16-bit float encoding, keyframe
interpolation and the bone-tree walk, computed here from their descriptions and independent of
the C++ code under test. Run it from this folder after changing a case; the output is checked in.

    python3 make_goldens.py > animation_goldens.inc
"""

import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def from_bits(u):
    return struct.unpack('<f', struct.pack('<I', u))[0]


# ---- 16-bit float: sign bit 15, exponent bits 10..14 biased by 15, mantissa bits 0..9.

def half_encode(x):
    u = bits(x)
    sign = (u >> 16) & 0x8000
    biased = (u >> 23) & 0xFF
    e = biased - 112
    if e <= 0:
        return 0, False
    if biased >= 144:
        return sign | 0x7FFF, True
    return sign | (e << 10) | ((u >> 13) & 0x3FF), False


def half_decode(h):
    if h == 0:
        return 0.0
    sign = (h & 0x8000) << 16
    exponent = ((h >> 10) & 0x1F) + 112
    mantissa = (h & 0x3FF) << 13
    return from_bits(sign | (exponent << 23) | mantissa)


HALF_VALUES = [1.0, -1.0, 0.5, 65504.0, 65520.0, 131071.0, 131072.0, -131072.0, 1e-5, 6.103515625e-05,
               3.0517578125e-05, 3.14159265, -2.71828, 1000.3, 0.1, 1e30, 0.0]
HALF_BITS = [0x0000, 0x3C00, 0xBC00, 0x0400, 0x7BFF, 0x7FFF, 0x8001, 0x4248, 0x0001, 0x03FF]


# ---- Keyframes: the frame at or before the time and the one after it; looping from an origin
# over a period of 1.

def wrap(t):
    t = t - float(int(t))
    return t + 1.0 if t < 0.0 else t


def find_keyframes(times, time, origin):
    n = len(times)
    if n < 2:
        return 0, 0, 1.0
    if origin < 0:
        if not time >= times[0]:
            return 0, 0, 1.0
        k = 0
        while k + 1 < n and times[k + 1] <= time:
            k += 1
        if k + 1 >= n:
            return k, k, 1.0
        span = times[k + 1] - times[k]
        return k, k + 1, (time - times[k]) / span if span > 0 else 1.0
    start = 0
    while start < n and not times[start] > origin - 0.1:
        start += 1
    if start >= n:
        start = 0
    at = wrap(time - origin)
    k = start
    for step in range(1, n):
        nxt = (start + step) % n
        if wrap(times[nxt] - origin) > at:
            break
        k = nxt
    second = (k + 1) % n
    span = times[second] - times[k]
    if span < 0:
        span += 1.0
    into = at - wrap(times[k] - origin)
    if into < 0:
        into += 1.0
    return k, second, into / span if span > 0 else 1.0


KEY_TIMES = [0.0, 0.25, 0.5, 0.9]
KEY_POINTS = [[(0.0, 0.0, 0.0), (1.0, 2.0, 3.0)],
              [(4.0, 0.0, 0.0), (1.0, 2.0, 5.0)],
              [(4.0, 8.0, 0.0), (-1.0, 2.0, 3.0)],
              [(0.0, 8.0, 2.0), (1.0, -2.0, 3.0)]]
KEY_QUERIES = [(-0.5, -1.0), (0.0, -1.0), (0.1, -1.0), (0.25, -1.0), (0.4, -1.0), (0.7, -1.0), (0.9, -1.0),
               (2.0, -1.0), (0.95, 0.0), (1.1, 0.0), (0.3, 0.5), (0.45, 0.5), (0.2, 0.5), (-0.05, 0.0)]


def keyframe_positions(time, origin):
    # The inputs as the float32 values the C++ side sees.
    a, b, f = find_keyframes([f32(t) for t in KEY_TIMES], f32(time), f32(origin))
    return [tuple(p + (q - p) * f for p, q in zip(KEY_POINTS[a][v], KEY_POINTS[b][v])) for v in range(2)]


# ---- Bone walk: marks the used bones and their ancestors, then a pre-order walk from the
# virtual root -1 writing each node's child count and the visited bones.

def bone_walk(parents, used):
    marks = [False] * len(parents)
    for b in used:
        while b >= 0 and not marks[b]:
            marks[b] = True
            b = parents[b]
    counts, order = [], []

    def visit(node):
        slot = len(counts)
        counts.append(0)
        if node >= 0:
            order.append(node)
        children = [i for i in range(len(parents)) if marks[i] and parents[i] == node]
        for c in children:
            visit(c)
        counts[slot] = len(children)

    visit(-1)
    return counts, order


WALKS = [
    # name, parents, used bones
    ("leaf_only", [-1, 0, 1, 2, 0, 4], [3]),
    ("two_roots", [-1, -1, 0, 1, 2, 2], [5, 3, 1]),
    ("all", [-1, 0, 0, 1, 1, 2, -1, 6], list(range(8))),
    ("none", [-1, 0], []),
]


def cfloat(x):
    """A C++ float literal of x rounded to float32."""
    text = "%.9g" % f32(x)
    if not any(c in text for c in ".en"):
        text += ".0"
    return text + "f"


def main():
    out = ["// Written by make_goldens.py from the descriptions of the formats; do not edit.", ""]
    out.append("struct HalfEncodeGolden { uint32_t floatBits; uint16_t half; bool overflow; };")
    out.append("const HalfEncodeGolden kHalfEncode[] = {")
    for v in HALF_VALUES:
        h, o = half_encode(f32(v))
        out.append("    {0x%08Xu, 0x%04X, %s},  // %r" % (bits(f32(v)), h, "true" if o else "false", f32(v)))
    out.append("};")
    out.append("struct HalfDecodeGolden { uint16_t half; uint32_t floatBits; };")
    out.append("const HalfDecodeGolden kHalfDecode[] = {")
    for h in HALF_BITS:
        out.append("    {0x%04X, 0x%08Xu},  // %r" % (h, bits(half_decode(h)), half_decode(h)))
    out.append("};")
    out.append("const float kKeyTimes[] = {%s};" % ", ".join(cfloat(t) for t in KEY_TIMES))
    out.append("const float kKeyPoints[][2][3] = {")
    for frame in KEY_POINTS:
        out.append("    {%s}," % ", ".join("{%s}" % ", ".join(cfloat(c) for c in p) for p in frame))
    out.append("};")
    out.append("struct KeyframeGolden { float time; float origin; float points[2][3]; };")
    out.append("const KeyframeGolden kKeyframes[] = {")
    for t, o in KEY_QUERIES:
        pts = keyframe_positions(t, o)
        out.append("    {%s, %s, {%s}}," % (cfloat(t), cfloat(o), ", ".join("{%s}" % ", ".join(cfloat(c) for c in p) for p in pts)))
    out.append("};")
    out.append("struct BoneWalkGolden { const char* name; std::vector<int> parents; std::vector<int> used;")
    out.append("                        std::vector<int> counts; std::vector<int> order; };")
    out.append("const BoneWalkGolden kBoneWalks[] = {")
    for name, parents, used in WALKS:
        counts, order = bone_walk(parents, used)
        fmt = lambda xs: "{" + ", ".join(str(x) for x in xs) + "}"
        out.append("    {\"%s\", %s, %s, %s, %s}," % (name, fmt(parents), fmt(used), fmt(counts), fmt(order)))
    out.append("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
