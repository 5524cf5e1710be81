#!/usr/bin/env python3
"""Writes animation_goldens.inc: expected values for the 16-bit float encoding, keyframe
interpolation and the bone-tree walk, worked out here from the descriptions of the formats and
rules (quoted above each part) in ways of their own, not from the C++ code under test. Run it
from this folder after changing a case; the output is checked in.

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
# Encoding a float: e = its biased exponent - 112; 0 when e is not positive; the sign with 0x7FFF
# (an overflow) when the biased exponent is 144 or more; else sign | e << 10 | the top ten
# mantissa bits, truncated. Decoding: 0 is 0.0, any other value has exponent + 112 and the
# mantissa shifted up by 13. Both are worked out here on numbers (frexp / ldexp), not on bits.

def half_encode(x):
    if x == 0.0:
        return 0, False
    sign = 0x8000 if math.copysign(1.0, x) < 0 else 0
    m, ex = math.frexp(abs(x))      # |x| = m * 2^ex, 0.5 <= m < 1
    biased = ex + 126               # the float's biased exponent (normal floats)
    e = biased - 112
    if e <= 0:
        return 0, False
    if biased >= 144:
        return sign | 0x7FFF, True
    top10 = int(math.floor((2.0 * m - 1.0) * 1024.0))
    return sign | (e << 10) | top10, False


def half_decode(h):
    if h == 0:
        return 0.0
    negative = h >= 0x8000
    exponent = (h >> 10) & 0x1F     # biased by 15; the float's is exponent + 112 (bias 127)
    mantissa = h & 0x3FF
    value = math.ldexp(1.0 + mantissa / 1024.0, exponent + 112 - 127)
    return -value if negative else value


HALF_VALUES = [1.0, -1.0, 0.5, 65504.0, 65520.0, 131071.0, 131072.0, -131072.0, 1e-5, 6.103515625e-05,
               3.0517578125e-05, 3.14159265, -2.71828, 1000.3, 0.1, 1e30, 0.0]
HALF_BITS = [0x0000, 0x3C00, 0xBC00, 0x0400, 0x7BFF, 0x7FFF, 0x8001, 0x4248, 0x0001, 0x03FF]


# ---- Keyframes: the keyframe at or before the time, the keyframe after it and the factor
# between them (1 when both are the same keyframe; a time before the first keyframe gives the
# first one). With a loop origin the search starts at the first keyframe later than the origin
# minus 0.1 and wraps over a period of 1: times and differences below 0 get 1 added.

def period_fraction(x):
    """x brought into [0, 1) over a period of 1."""
    return x - math.floor(x)


def find_keyframes(times, time, origin):
    n = len(times)
    if n < 2:
        return 0, 0, 1.0
    if origin < 0:
        at_or_before = [i for i in range(n) if times[i] <= time]
        if not at_or_before:
            return 0, 0, 1.0
        k = at_or_before[-1]
        if k == n - 1:
            return k, k, 1.0
        span = times[k + 1] - times[k]
        return k, k + 1, (time - times[k]) / span if span > 0 else 1.0
    later = [i for i in range(n) if times[i] > origin - 0.1]
    start = later[0] if later else 0
    cyclic = [(start + j) % n for j in range(n)]
    at = period_fraction(time - origin)
    k = start
    for i in cyclic[1:]:
        if period_fraction(times[i] - origin) > at:
            break
        k = i
    after = (k + 1) % n
    span = times[after] - times[k]
    if span < 0:
        span += 1.0
    into = at - period_fraction(times[k] - origin)
    if into < 0:
        into += 1.0
    return k, after, into / span if span > 0 else 1.0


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


# ---- Bone walk: every used bone and its ancestors up to the root (or a bone already marked)
# are marked; a depth-first walk from the virtual root -1 writes one child-count entry per node
# visited (the root's first) and lists the visited bones, children in skeleton order.

def bone_walk(parents, used):
    marked = set()
    for b in used:
        while b >= 0 and b not in marked:
            marked.add(b)
            b = parents[b]
    children = {node: [] for node in [-1] + list(range(len(parents)))}
    for bone in sorted(marked):
        children[parents[bone]].append(bone)
    counts, order = [], []
    stack = [-1]
    while stack:
        node = stack.pop()
        counts.append(len(children[node]))
        if node >= 0:
            order.append(node)
        stack.extend(reversed(children[node]))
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
    # Included by more than one test source: in a unity batch the second include is skipped.
    out = ["// Written by make_goldens.py from the descriptions of the formats; do not edit.",
           "#pragma once", ""]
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
