#!/usr/bin/env python3
"""Writes the animation files used as test fixtures and fuzz seeds, from the file layout alone.

Text forms ("RTM_0101" current, "RTM_0100" old): magic[8]; step (current: 3 floats, old: one
float z); int32 phase count P; int32 bone count B; B names of 32 bytes, NUL-padded (a name of 32
characters has no terminator); P phases of {float time; B records of a 32-byte name and 12
floats: orientation aside, up, direction, then position}. The matrices are model-space.

Binarized form: int32 0x52544D42; int32 version (2 or 3); byte reversed; 3 floats step; int32
phase count; int32 preload count; int32 transforms per phase; int32 name count and NUL-ended
names; int32 time count and the times as one block; then per phase an int32 transform count
and 14 bytes per transform as one block. A block of 1,024 bytes or more is compressed: LZO1X
for version 3, the system's LZSS for version 2. This writer stores every byte as a literal
(valid streams of both formats, written from their descriptions).

A packed transform: quaternion x, y, z, w as int16 (value * 16384) carrying the square root of
the uniform scale, position as three 16-bit halves (bias 15, mantissa truncated, no infinities,
0 below the smallest normal). The quaternion's matrix, read back with its scale, is
aside = (x2 + w2 - y2 - z2, 2(xy - wz), 2(xz + wy)), up = (2(xy + wz), w2 - x2 + y2 - z2,
2(yz - wx)), direction = (2(xz - wy), 2(yz + wx), w2 - x2 - y2 + z2). Float arithmetic is done
in single precision (every step rounded to float32), as the reader does.

Run it from anywhere: it rewrites tests/model/animation/rtm/*.rtm, their *.expect sidecars
(phase, time, bone, the 12 floats of the bone's model-space matrix), packed_transforms.txt and
the seeds in fuzz/model/corpus/rtm_text_fuzz (the form byte, 1 for "RTM_0101", then the
file after its magic; one seed of 300 bones for the fuzz target's skeleton) and rtm_binary_fuzz
(whole files).
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
SEEDS_TEXT = os.path.join(ROOT, "fuzz", "model", "corpus", "rtm_text_fuzz")
SEEDS_BIN = os.path.join(ROOT, "fuzz", "model", "corpus", "rtm_binary_fuzz")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


# ---- matrices: 12 floats, m[3c + r] is row r of column c (aside, up, direction), m[9..11] position


def rot(axis, angle, pos=(0.0, 0.0, 0.0), scale=1.0):
    c, s = math.cos(angle), math.sin(angle)
    if axis == "x":
        cols = [(1, 0, 0), (0, c, s), (0, -s, c)]
    elif axis == "y":
        cols = [(c, 0, -s), (0, 1, 0), (s, 0, c)]
    else:
        cols = [(c, s, 0), (-s, c, 0), (0, 0, 1)]
    m = [v * scale for col in cols for v in col]
    return [f32(v) for v in m] + [f32(p) for p in pos]


def mul(a, b):
    """a * b (apply b first)."""
    out = [0.0] * 12
    for c in range(3):
        for r in range(3):
            out[3 * c + r] = sum(a[3 * k + r] * b[3 * c + k] for k in range(3))
    for r in range(3):
        out[9 + r] = sum(a[3 * k + r] * b[9 + k] for k in range(3)) + a[9 + r]
    return out


# ---- the packer


def half(x):
    u = f32_bits(x)
    sign = (u >> 16) & 0x8000
    biased = (u >> 23) & 0xFF
    e = biased - 112
    if e <= 0:
        return 0
    if biased >= 144:
        return sign | 0x7FFF
    return sign | (e << 10) | ((u >> 13) & 0x3FF)


def clamp16(v):
    return max(-32768, min(32767, v))


def pack(m):
    n = [f32(v) for v in m[:9]]
    total = 0.0
    for v in n:
        total = f32(total + f32(v * v))
    s2 = f32(total / 3.0)
    k = f32(1.0 / f32(math.sqrt(s2)))
    k = f32(k * f32(1.5 - f32(f32(f32(0.5 * s2) * k) * k)))
    n = [f32(v * k) for v in n]
    q = [0.0] * 4
    trace = f32(f32(n[0] + n[4]) + n[8])
    if trace > 0:
        r = f32(math.sqrt(f32(trace + 1.0)))
        h = f32(0.5 / r)
        q[3] = f32(r * 0.5)
        q[0] = f32(f32(n[7] - n[5]) * h)
        q[1] = f32(f32(n[2] - n[6]) * h)
        q[2] = f32(f32(n[3] - n[1]) * h)
    else:
        c = 1 if n[0] < n[4] else 0
        d = 2 if n[8] > n[4 * c] else c
        e = (d + 1) % 3
        f = (e + 1) % 3
        r = f32(math.sqrt(f32(f32(n[4 * d] - f32(n[4 * f] + n[4 * e])) + 1.0)))
        h = r if r == 0 else f32(0.5 / r)
        q[d] = f32(r * 0.5)
        q[e] = f32(f32(n[3 * d + e] + n[3 * e + d]) * h)
        q[f] = f32(f32(n[3 * d + f] + n[3 * f + d]) * h)
        q[3] = f32(f32(n[3 * f + e] - n[3 * e + f]) * h)
    scale = math.sqrt(k * s2)
    ints = []
    for v in q:
        c16 = clamp16(round(f32(v * 16384.0)))
        ints.append(clamp16(round(c16 * scale)))
    return ints + [half(m[9]), half(m[10]), half(m[11])]


def packed_bytes(m):
    p = pack(m)
    return struct.pack("<4h3H", *p)


# ---- compressed blocks, every byte a literal


def lzo_literals(data):
    n = len(data)
    if n == 0:
        return b""
    if n <= 238:
        head = bytes([17 + n])
    else:
        rest = n - 18
        zeros = (rest - 1) // 255
        head = b"\x00" + b"\x00" * zeros + bytes([rest - 255 * zeros])
    return head + data + b"\x11\x00\x00"


def lzss_literals(data):
    out = bytearray()
    for i in range(0, len(data), 8):
        group = data[i:i + 8]
        out.append((1 << len(group)) - 1)
        out += group
    out += struct.pack("<I", sum(data) & 0xFFFFFFFF)
    return bytes(out)


def block(data, version):
    if len(data) < 1024:
        return data
    return lzo_literals(data) if version > 2 else lzss_literals(data)


# ---- writers


def name32(text):
    raw = text.encode()
    assert len(raw) <= 32
    return raw + b"\x00" * (32 - len(raw))


def write_text(path, old, step, file_bones, phases, cut=None):
    """phases: list of (time, {bone: matrix}) with a matrix for every file bone."""
    out = bytearray(b"RTM_0100" if old else b"RTM_0101")
    if old:
        out += struct.pack("<f", step[2])
    else:
        out += struct.pack("<3f", *step)
    out += struct.pack("<ii", len(phases), len(file_bones))
    for b in file_bones:
        out += name32(b)
    for time, mats in phases:
        out += struct.pack("<f", time)
        for b in file_bones:
            out += name32(b.upper() if b == "arm" else b) + struct.pack("<12f", *mats[b])
    if cut is not None:
        out = out[: len(out) - cut]
    if path is not None:
        with open(path, "wb") as f:
            f.write(out)
    return bytes(out)


def write_binary(path, version, preload, step, names, times, phases, reversed_flag=0):
    """phases: list of lists of local matrices, one per name."""
    out = bytearray(struct.pack("<ii", 0x52544D42, version))
    out.append(reversed_flag)
    out += struct.pack("<3f", *step)
    out += struct.pack("<iii", len(phases), preload, len(names))
    out += struct.pack("<i", len(names))
    for n in names:
        out += n.encode() + b"\x00"
    out += struct.pack("<i", len(times))
    out += block(struct.pack("<%df" % len(times), *times), version)
    for mats in phases:
        out += struct.pack("<i", len(mats))
        out += block(b"".join(packed_bytes(m) for m in mats), version)
    with open(path, "wb") as f:
        f.write(out)
    return bytes(out)


def write_expect(path, rows):
    with open(path, "w") as f:
        for phase, time, bone, m in rows:
            f.write("%d %.9g %s %s\n" % (phase, time, bone, " ".join("%.9g" % v for v in m)))


LONG = "abcdefghijklmnopqrstuvwxyz012345"  # 32 characters: no terminator in the file


def text_pose(phase):
    """Model-space matrices of root, arm (child of root), hand (child of arm), the 32-character
    bone (child of root) and a bone no skeleton has ("tail")."""
    a = 0.3 * phase
    root = rot("y", a, (1.0, 2.0, 3.0))
    arm = mul(root, rot("z", 0.5 + a, (0.0, 1.0, 0.0)))
    hand = mul(arm, rot("x", -0.25 * phase, (0.5, 0.0, 0.25)))
    long_bone = mul(root, rot("x", 0.1, (0.0, 0.0, -1.0)))
    tail = rot("z", 1.0, (9.0, 9.0, 9.0))
    return {"root": root, "arm": arm, "hand": hand, LONG: long_bone, "tail": tail}


def main():
    os.makedirs(SEEDS_TEXT, exist_ok=True)
    os.makedirs(SEEDS_BIN, exist_ok=True)
    bones = ["root", "tail", "arm", "hand", LONG]
    times4 = [0.0, 0.25, 0.5, 1.0]

    def rows_of(times, skip=()):
        rows = []
        for i, t in enumerate(times):
            pose = text_pose(i)
            for b in ("root", "arm", "hand", LONG):
                rows.append((i, t, b, pose[b]))
        return rows

    phases = [(t, text_pose(i)) for i, t in enumerate(times4)]
    seeds = []
    seeds.append(write_text(os.path.join(HERE, "current.rtm"), False, (0.5, 0.0, 2.0), bones, phases))
    write_expect(os.path.join(HERE, "current.expect"), rows_of(times4))
    times5 = [0.0, 0.2, 0.4, 0.6, 1.0]
    phases5 = [(t, text_pose(i)) for i, t in enumerate(times5)]
    seeds.append(write_text(os.path.join(HERE, "old.rtm"), True, (0.0, 0.0, 4.5), bones, phases5))
    write_expect(os.path.join(HERE, "old.expect"), rows_of(times5))
    # Two phases, the second cut 30 bytes short.
    times2 = [0.0, 1.0]
    phases2 = [(t, text_pose(i)) for i, t in enumerate(times2)]
    seeds.append(write_text(os.path.join(HERE, "truncated.rtm"), False, (0.0, 0.0, 0.0), bones, phases2, cut=30))
    # A seed only (the fuzz target's skeleton): 300 bones, more than the reader's matrix list
    # holds without the heap; root, arm, hand, the 32-character bone and b4 .. b299 under root.
    many = ["root", "arm", "hand", LONG] + ["b%d" % i for i in range(4, 300)]
    many_phases = []
    for p in range(2):
        pose = text_pose(p)
        mats = {b: pose[b] for b in ("root", "arm", "hand", LONG)}
        for i in range(4, 300):
            mats["b%d" % i] = mul(pose["root"], rot("xyz"[i % 3], 0.001 * i * (p + 1), (0.0, 0.01 * i, 0.0)))
        many_phases.append((float(p), mats))
    seeds.append(write_text(None, False, (0.0, 0.0, 1.0), many, many_phases))

    # Binarized: a chain of 75 bones b0 <- b1 <- ... (phase blocks of 1,050 bytes, compressed),
    # names in reverse order plus one unknown name; 12 phases.
    chain = ["b%d" % i for i in range(75)]
    names = list(reversed(chain)) + ["ghost"]
    times12 = [i / 11.0 for i in range(12)]
    local = []
    for p in range(12):
        mats = []
        for name in names:
            if name == "ghost":
                mats.append(rot("x", 2.0, (7.0, 7.0, 7.0)))
                continue
            i = int(name[1:])
            mats.append(rot("xyz"[i % 3], 0.01 * (i + 1) * (p + 1), (0.0, 0.125, 0.0)))
        local.append(mats)
    expect = []
    for p in range(12):
        model = None
        by_name = dict(zip(names, local[p]))
        for i, b in enumerate(chain):
            model = by_name[b] if model is None else mul(model, by_name[b])
            if i in (0, 1, 2, 37, 74):
                expect.append((p, times12[p], b, model))
    for version, preload in ((3, 0), (2, 1)):
        name = "binary_v%d.rtm" % version
        seeds_bin = write_binary(os.path.join(HERE, name), version, preload, (0.0, 0.0, 1.5), names, times12, local)
        write_expect(os.path.join(HERE, name.replace(".rtm", ".expect")), expect)
        with open(os.path.join(SEEDS_BIN, "binary_v%d" % version), "wb") as f:
            f.write(seeds_bin)

    # The packer table: 12 floats -> the 7 stored 16-bit numbers.
    table = [
        rot("x", 0.0),
        rot("y", math.pi / 2, (1.0, -2.0, 0.5)),
        rot("z", 2.5, (0.001, 65504.0, -3.0)),
        rot("x", math.pi, (0.0, 0.0, 0.0)),
        rot("y", -math.pi * 0.9, (131008.0, 0.0, 1e-5)),
        rot("z", 0.7, (1.0, 1.0, 1.0), scale=2.0),
        rot("x", -1.2, (-0.75, 0.0, 12.0), scale=0.5),
        mul(rot("x", 0.4), rot("y", 2.9)),
        mul(rot("z", 3.0), rot("x", 2.9, (3.0, 4.0, 5.0))),
        rot("x", 1.0, (200000.0, -200000.0, 0.0)),
    ]
    with open(os.path.join(HERE, "packed_transforms.txt"), "w") as f:
        for m in table:
            p = pack(m)
            f.write(" ".join("%.9g" % v for v in m) + " -> " + " ".join("%d" % v for v in p[:4]) +
                    " " + " ".join("0x%04x" % v for v in p[4:]) + "\n")

    # A text seed is the form byte (1: "RTM_0101", 0: "RTM_0100") and the file after its magic.
    for i, data in enumerate(seeds):
        with open(os.path.join(SEEDS_TEXT, "text_%d" % i), "wb") as f:
            f.write(bytes([1 if data[:8] == b"RTM_0101" else 0]) + data[8:])


if __name__ == "__main__":
    main()
