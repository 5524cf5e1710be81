#!/usr/bin/env python3
"""Writes the binary material records used as test fixtures and as fuzz seeds.

The bytes follow the record layout field by field (little-endian int32 and float32, strings
NUL-terminated), independently of the reader under test:

  version; emissive, ambient, diffuse, forcedDiffuse, specular, specular again (4 floats each);
  specularPower; pixel shader, vertex shader, main light, fog mode (int32);
  version 3 only: one unused byte; version 6 on: surface name;
  version 4 on: flag word count n and n flag words;
  version 7 on: stage count s; version 8 on: generator count g;
  version 9 on: s stages then g generators; older: generator i then stage i for each index
  (from index 1 before version 2);
  version 10 on: the thermal-imaging stage.
  A stage: filter (version 5 on), texture name, texGen (version 8 on).
  A generator: uvSource, then 12 floats (aside, up, dir, pos).

Run it from anywhere: it rewrites tests/model/materials/records/*.bin and the record seeds
fuzz/model/corpus/material_fuzz/record_* (a seed is the byte 0x01, which picks the binary
reader, followed by the record).
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
SEEDS = os.path.join(ROOT, "fuzz", "model", "corpus", "material_fuzz")

# Enumeration values the fixtures use.
PS_NORMAL_MAP, PS_TERRAIN5, PS_TERRAIN_X = 2, 30, 104
VS_NORMAL_MAP, VS_TERRAIN = 1, 13
ML_SKY = 2
FM_FOG_ALPHA = 3
UV_TEX, UV_POS = 1, 3
TF_LINEAR, TF_ANIZOTROPIC = 1, 3
RF_ADD_BLEND = 6

IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def text(s):
    return s.encode("ascii") + b"\0"


def stage_bytes(version, filt, texture, tex_gen):
    out = b""
    if version >= 5:
        out += i32(filt)
    out += text(texture)
    if version >= 8:
        out += i32(tex_gen)
    return out


def gen_bytes(uv_source, transform):
    return i32(uv_source) + b"".join(f32(x) for x in transform)


def record(version, stages, gens, ps=PS_NORMAL_MAP, vs=VS_NORMAL_MAP, surface="wood",
           flags=(1 << RF_ADD_BLEND,), stage_ti=(TF_ANIZOTROPIC, "ti.paa", 0),
           stage_count=None, gen_count=None):
    """stages: (filter, texture, texGen); gens: (uvSource, 12 floats), same length before v9."""
    colours = [(0.1, 0, 0, 1), (0.2, 0.2, 0.2, 1), (0.3, 0.3, 0.3, 1), (0.4, 0, 0, 0),
               (9, 9, 9, 9), (0.5, 0.5, 0.5, 1)]
    out = i32(version)
    for c in colours:
        out += b"".join(f32(x) for x in c)
    out += f32(12)
    out += i32(ps) + i32(vs) + i32(ML_SKY) + i32(FM_FOG_ALPHA)
    if version == 3:
        out += b"\x7f"
    if version >= 6:
        out += text(surface)
    if version >= 4:
        out += i32(len(flags)) + b"".join(struct.pack("<I", w) for w in flags)
    s = len(stages) if stage_count is None else stage_count
    g = len(gens) if gen_count is None else gen_count
    if version >= 7:
        out += i32(s)
    if version >= 8:
        out += i32(g)
    if version >= 9:
        out += b"".join(stage_bytes(version, *st) for st in stages)
        out += b"".join(gen_bytes(*gen) for gen in gens)
    else:
        first = 1 if version < 2 else 0
        for i in range(first, len(stages)):
            out += gen_bytes(*gens[i]) + stage_bytes(version, *stages[i])
    if version >= 10:
        out += stage_bytes(version, *stage_ti)
    return out


def four_stages(version):
    """Stage i: Linear, "tex<i>.paa", generator i; generator 2 is Pos; pos x of generator i is i."""
    stages = [(TF_LINEAR, "Tex%d.paa" % i, i) for i in range(4)]
    gens = []
    for i in range(4):
        transform = list(IDENTITY)
        transform[9] = float(i)
        gens.append((UV_POS if i == 2 else UV_TEX, transform))
    return record(version, stages, gens)


def terrain_x():
    """TerrainX with stages 0 to 10 stored and textures on stages 0, 4 and 8 only."""
    names = {0: "sat.paa", 4: "layer0.paa", 8: "layer2.paa"}
    stages = [(TF_ANIZOTROPIC, names.get(i, ""), 0) for i in range(11)]
    return record(10, stages, [(UV_TEX, IDENTITY)], ps=PS_TERRAIN_X, vs=VS_TERRAIN)


def terrain5():
    """Terrain5 (layers 0 and 2) with stages 0 to 8 filled, in the source layout."""
    stages = [(TF_ANIZOTROPIC, "s%d.paa" % i, 0) for i in range(9)]
    return record(10, stages, [(UV_TEX, IDENTITY)], ps=PS_TERRAIN5, vs=VS_TERRAIN)


def main():
    records = {"v%d" % v: four_stages(v) for v in (1, 2, 3, 7, 8, 9, 10)}
    records["terrainx"] = terrain_x()
    records["terrain"] = terrain5()
    os.makedirs(SEEDS, exist_ok=True)
    for name, data in sorted(records.items()):
        with open(os.path.join(HERE, name + ".bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(SEEDS, "record_" + name), "wb") as f:
            f.write(b"\x01" + data)


if __name__ == "__main__":
    main()
