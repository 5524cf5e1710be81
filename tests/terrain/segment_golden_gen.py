#!/usr/bin/env python3
"""Writes what each level of one small land segment holds, for the land segment tests.

A stand-alone generator written from the building rules alone (it shares no code with the
builder). The world has 8 x 8 landscape squares of 50 m; the segment (2, 1)-(4, 3) is built at
levels 0, 1 and 2: its grid vertices, its skirts, its faces per material and its shore faces.
Roads are not part of the dump.
- golden/land_segment_levels.txt: 32 x 32 terrain points of 12.5 m (four terrain squares a
  landscape square), so every level has its own grid.
- golden/land_segment_clamped.txt (argument "clamped"): 16 x 16 terrain points of 25 m (two a
  square); without merged materials level 2 is built with level 1's grid (one step never spans
  more than a landscape square).
- golden/land_segment_road.txt (argument "road"): the first world with one straight road piece
  6 m wide from (140, 70) to (140, 110) crossing the segment, laid onto each level. The order of
  the cut faces and of their vertices is the cutter's own, so the dump lists the distinct vertex
  positions (sorted) with their heights: the piece's corners, where its edges and its diagonal
  cross the level's grid lines and the diagonals that split its cells into the two triangles of
  the surface, and where the grid lines cross inside it.

Arithmetic is single precision: every operation is done in double and rounded to float, which
gives the float result for +, -, *, / and sqrt. Floats are written with nine significant digits,
so they read back bit for bit.

Run: python3 tests/terrain/segment_golden_gen.py > tests/terrain/golden/land_segment_levels.txt
     python3 tests/terrain/segment_golden_gen.py clamped > tests/terrain/golden/land_segment_clamped.txt
     python3 tests/terrain/segment_golden_gen.py road > tests/terrain/golden/land_segment_road.txt
"""

import math
import struct
import sys

CLAMPED = sys.argv[1:] == ["clamped"]
TERRAIN = 16 if CLAMPED else 32
LAND = 8
LAND_GRID = 50.0
PER_LAND_LOG = 1 if CLAMPED else 2  # s: terrain squares per landscape square = 2^s
RECT = (2, 1, 4, 3)  # x0, z0, x1, z1 in landscape squares
SEGMENT_SIZE = 4


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def fmt(v):
    return "%.9g" % f32(v)


TERRAIN_GRID = f32(LAND_GRID / (1 << PER_LAND_LOG))
EDGE_SHIFT = f32(0.0001)
HALF_SQRT2 = f32(0.70710677)
SMALLEST_NORMAL = 2.0 ** -126


# ---- The fixed world (every value exactly a float)

def height(x, z):
    """Heights on the grid: a coast running along z, rising 1 m per 12.5 m in x."""
    if CLAMPED:
        return fine_height(2 * x, 2 * z)
    return fine_height(x, z)


def fine_height(x, z):
    return float(x - 12) + 0.25 * ((x * 7 + z * 13) % 5) - 1.0


def grass(x, z):
    if CLAMPED:
        x, z = 2 * x, 2 * z
    return ((x * 3 + z) % 4) * 20


def material(x, z):
    """Landscape square materials: 2 at square (2, 2), 1 elsewhere."""
    return 2 if (x, z) == (2, 2) else 1


def grid_height(x, z):
    x = min(max(x, 0), TERRAIN - 1)
    z = min(max(z, 0), TERRAIN - 1)
    return height(x, z)


# ---- Vector helpers in float

def add(a, b):
    return tuple(f32(p + q) for p, q in zip(a, b))


def sub(a, b):
    return tuple(f32(p - q) for p, q in zip(a, b))


def scale(a, s):
    return tuple(f32(p * s) for p in a)


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def cross(a, b):
    return (f32(f32(a[1] * b[2]) - f32(a[2] * b[1])),
            f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0])))


def normalise(v):
    sq = dot(v, v)
    if sq <= SMALLEST_NORMAL:
        return v
    length = f32(math.sqrt(sq))
    return tuple(f32(c / length) for c in v)


def pack(v):
    """10:10:10 direction: round(-511 c), ties to even, clamped; two's complement fields."""
    packed = 0
    for axis, c in enumerate(v):
        field = round(f32(-511.0 * c))
        field = min(max(field, -511), 511)
        packed |= (field & 0x3FF) << (10 * axis)
    return packed


# ---- Heights of the coarser levels

def level_height(k, i, x, z):
    if i <= k:
        return grid_height(x, z)
    a = 1 << i
    bx, bz = x & -a, z & -a
    f = f32((z % a) / a)
    g = f32((x % a) / a)
    b = grid_height(bx, bz)
    c = grid_height(bx, bz + a)
    d = grid_height(bx + a, bz)
    e = grid_height(bx + a, bz + a)
    if f32(f + g) <= 1.0:
        return f32(f32(b + f32(f32(c - b) * f)) + f32(f32(d - b) * g))
    return f32(f32(f32(f32(c + d) - e) + f32(f32(e - c) * g)) + f32(f32(e - d) * f))


def build_level(k):
    x0, z0, x1, z1 = RECT
    s = PER_LAND_LOG
    # Merged materials are off: a level whose step would span more than a landscape square is
    # built at the landscape square's level.
    k = min(k, s)
    step = 1 << k
    per = 1 << (s - k)  # vertex steps per landscape square
    tx0, tx1, tz0, tz1 = x0 << s, x1 << s, z0 << s, z1 << s
    columns = ((x1 - x0) << s >> k) + 1
    rows = ((z1 - z0) << s >> k) + 1
    tcx, tcz = (tx0 + tx1) >> 1, (tz0 + tz1) >> 1
    cx, cz = x0 + SEGMENT_SIZE // 2, z0 + SEGMENT_SIZE // 2

    vertices = []
    for j in range(rows):
        z = tz0 + j * step
        for i in range(columns):
            x = tx0 + i * step
            px = f32((x - tcx) * TERRAIN_GRID)
            pz = f32((z - tcz) * TERRAIN_GRID)
            if x == tx0:
                px = f32(px - EDGE_SHIFT)
            elif x == tx1:
                px = f32(px + EDGE_SHIFT)
            if z == tz0:
                pz = f32(pz - EDGE_SHIFT)
            elif z == tz1:
                pz = f32(pz + EDGE_SHIFT)
            position = (px, f32(grid_height(x, z)), pz)
            n = (f32(grid_height(x + 1, z) - grid_height(x - 1, z)), f32(-TERRAIN_GRID),
                 f32(grid_height(x, z + 1) - grid_height(x, z - 1)))
            n = normalise(n)
            on_grid = 0 <= x < TERRAIN and 0 <= z < TERRAIN
            detail = f32(f32(grass(x, z) * f32(0.01)) * 1.0) if on_grid else 0.0
            if not detail > 0.0:
                detail = f32(-0.1)
            extra = (level_height(k, 1, x, z), level_height(k, 2, x, z), detail)
            u = f32(float(x0 - cx) + f32(i / per))
            v = f32(float(z0 - cz) + f32(j / per))
            a = (1.0, 0.0, 1.0)
            t = normalise(sub(a, scale(n, dot(n, a))))
            w = cross(t, n)
            tan_s = scale(add(w, t), HALF_SQRT2)
            tan_t = scale(sub(t, w), HALF_SQRT2)
            vertices.append({"pos": position, "extra": extra, "uv": (u, v), "normal": pack(n),
                             "s": pack(tan_s), "t": pack(tan_t)})

    def skirt(source):
        src = vertices[source]
        p = src["pos"]
        e = src["extra"]
        copy = dict(src)
        copy["pos"] = (p[0], f32(p[1] - 2.0), p[2])
        copy["extra"] = tuple(f32(c - 2.0) for c in e)
        copy["source"] = source
        vertices.append(copy)
        return len(vertices) - 1

    grid_count = len(vertices)
    faces = {}  # material -> faces in build order
    shore = []
    for sz in range(z1 - z0):
        for sx in range(x1 - x0):
            square = faces.setdefault(material(x0 + sx, z0 + sz), [])
            for r in range(per):
                for q in range(per):
                    i, j = sx * per + q, sz * per + r
                    p = j * columns + i
                    o = p + columns
                    pair = [(p + 1, p, o), (p + 1, o, o + 1)]
                    square.extend(pair)
                    ys = [vertices[c]["pos"][1] for c in (p, p + 1, o, o + 1)]
                    if min(ys) < 2.75 and max(ys) > -2.25:
                        shore.extend(pair)
                    if i == 0:
                        a_, b_ = skirt(p), skirt(o)
                        square.extend([(o, p, a_), (o, a_, b_)])
                    if i == columns - 2:
                        c_, d_ = skirt(p + 1), skirt(o + 1)
                        square.extend([(p + 1, o + 1, d_), (p + 1, d_, c_)])
                    if j == 0:
                        e_, f_ = skirt(p), skirt(p + 1)
                        square.extend([(p, p + 1, f_), (p, f_, e_)])
                    if j == rows - 2:
                        g_, h_ = skirt(o), skirt(o + 1)
                        square.extend([(o + 1, o, g_), (o + 1, g_, h_)])
    assert len(vertices) == grid_count + 4 * ((columns - 1) + (rows - 1))
    assert len(vertices) < 65536  # 16-bit face indices
    return columns, rows, vertices, faces, shore


def main(out):
    out.write("# Land segment levels: one small segment, written by segment_golden_gen.py.\n")
    out.write("# world <terrain points a side> <landscape squares a side> <landscape grid m>\n")
    out.write("world %d %d %s\n" % (TERRAIN, LAND, fmt(LAND_GRID)))
    out.write("segment %d %d %d %d\n" % RECT)
    out.write("heights\n")
    for z in range(TERRAIN):
        out.write(" ".join(fmt(height(x, z)) for x in range(TERRAIN)) + "\n")
    out.write("grass\n")
    for z in range(TERRAIN):
        out.write(" ".join(str(grass(x, z)) for x in range(TERRAIN)) + "\n")
    out.write("materials\n")
    for z in range(LAND):
        out.write(" ".join(str(material(x, z)) for x in range(LAND)) + "\n")
    for k in range(3):
        columns, rows, vertices, faces, shore = build_level(k)
        out.write("level %d columns %d rows %d\n" % (k, columns, rows))
        out.write("# vertex: index x y z h1 h2 detail u v normal tangentS tangentT\n")
        out.write("vertices %d\n" % len(vertices))
        for index, v in enumerate(vertices):
            out.write("%d %s %s %s %s %s %s %s %s 0x%08x 0x%08x 0x%08x\n" % (
                (index,) + tuple(fmt(c) for c in v["pos"] + v["extra"] + v["uv"]) +
                (v["normal"], v["s"], v["t"])))
        for m in sorted(faces):
            out.write("faces material %d %d\n" % (m, len(faces[m])))
            for f in faces[m]:
                out.write("%d %d %d\n" % f)
        out.write("faces shore %d\n" % len(shore))
        for f in shore:
            out.write("%d %d %d\n" % f)
    out.write("end\n")


# ---- The road piece

ROAD = (140.0, 70.0, 140.0, 110.0)  # the piece's two ends (world x, z), along z
ROAD_HALF_WIDTH = 3.0
ROAD_LIFT = 0.0  # no engine: no depth bias


def surface(x, z, i):
    """Height of level i's surface at world (x, z): the cell's two triangles as for the vertices."""
    tx, tz = x / TERRAIN_GRID, z / TERRAIN_GRID
    a = 1 << i
    bx, bz = math.floor(tx / a) * a, math.floor(tz / a) * a
    g, f = (tx - bx) / a, (tz - bz) / a
    b = grid_height(bx, bz)
    c = grid_height(bx, bz + a)
    d = grid_height(bx + a, bz)
    e = grid_height(bx + a, bz + a)
    if f + g <= 1.0:
        return b + (c - b) * f + (d - b) * g
    return c + d - e + (e - c) * g + (e - d) * f


def road_vertices(k):
    kk = min(k, PER_LAND_LOG)
    step = TERRAIN_GRID * (1 << kk)
    xa, xb = ROAD[0] - ROAD_HALF_WIDTH, ROAD[0] + ROAD_HALF_WIDTH
    za, zb = ROAD[1], ROAD[3]
    lines_x = [n * step for n in range(int(xa // step) + 1, int(math.ceil(xb / step)))]
    lines_z = [n * step for n in range(int(za // step) + 1, int(math.ceil(zb / step)))]
    xs = sorted(set([xa, xb] + lines_x))
    zs = sorted(set([za, zb] + lines_z))
    points = set()

    def keep(x, z):
        if xa - 1e-9 <= x <= xb + 1e-9 and za - 1e-9 <= z <= zb + 1e-9:
            points.add((round(x, 6) + 0.0, round(z, 6) + 0.0))

    for x in xs:
        for z in zs:
            keep(x, z)
    # The piece is two triangles split along its diagonal from (xa, za) to (xb, zb).
    slope = (zb - za) / (xb - xa)
    for x in lines_x:
        keep(x, za + slope * (x - xa))
    for z in lines_z:
        keep(xa + (z - za) / slope, z)
    # Each cell of the level is two triangles split along x + z = constant (the f + g <= 1 split
    # of the heights): the piece is cut along those lines as well, so that it lies on the surface.
    for n in range(int((xa + za) // step) + 1, int(math.ceil((xb + zb) / step))):
        c = n * step
        for x in (xa, xb):
            keep(x, c - x)
        for z in (za, zb):
            keep(c - z, z)
        # with the piece's own diagonal z = za + slope (x - xa)
        x = (c - za + slope * xa) / (1.0 + slope)
        keep(x, c - x)
    rows = []
    for x, z in sorted(points):
        y = surface(x, z, kk) + ROAD_LIFT
        h = [y if i <= kk else surface(x, z, i) for i in (1, 2)]
        rows.append((x, z, y, h[0], h[1]))
    return kk, rows


def main_road(out):
    out.write("# A road piece on the land segment's levels, written by segment_golden_gen.py.\n")
    out.write("world %d %d %s\n" % (TERRAIN, LAND, fmt(LAND_GRID)))
    out.write("segment %d %d %d %d\n" % RECT)
    out.write("heights\n")
    for z in range(TERRAIN):
        out.write(" ".join(fmt(height(x, z)) for x in range(TERRAIN)) + "\n")
    out.write("# road <x0> <z0> <x1> <z1> <width>\n")
    out.write("road %s %s %s %s %s\n" % (tuple(fmt(c) for c in ROAD) + (fmt(2 * ROAD_HALF_WIDTH),)))
    for k in range(3):
        kk, rows = road_vertices(k)
        out.write("# level <k> grid <level laid on>; vertex: world x z, y h1 h2 (centre y is 0)\n")
        out.write("level %d grid %d vertices %d\n" % (k, kk, len(rows)))
        for r in rows:
            out.write(" ".join("%.6f" % c for c in r) + "\n")
    out.write("end\n")


if __name__ == "__main__":
    if sys.argv[1:] == ["road"]:
        main_road(sys.stdout)
    else:
        main(sys.stdout)
