#!/usr/bin/env python3
"""Writes editable model files for the editable-model reader's tests and for its fuzz seeds,
straight from the file layout (all numbers little-endian):

  file      "NLOD" + level count (i32) + levels
            "MLOD" + version (u32, major in bits 8-15) + level count (i32) + levels
            or one bare level
  level     head:   "T3DM" | "ST3X": magic, head size (u32), version (u32), points, normals,
                    faces (i32 each), one unused u32 (28 bytes; a longer head is skipped)
                    "ST3D": magic, points, normals, faces (16 bytes)
            points: x, y, z (f32) [+ flags (u32) except ST3D]
            normals: x, y, z (f32)
            faces:  T3DM: corners (i32), 4 x {point i32, normal i32, u f32, v f32}, flags (u32),
                          texture and material as zero-terminated texts
                    ST3X: texture (32 bytes), corners, 4 corners, flags
                    ST3D: texture (32 bytes), corners, 4 corners
            "TAGG", tags, resolution (f32)
  tag       new form: byte 1, name + NUL, body size (u32), body
            old form: name in a 64-byte field, body size (u32), body
            ends with the tag "#EndOfFile#" (size 0)

Usage: write_editable.py tests <dir> | seeds <dir>
The tests read the files by name; what each holds is described beside its writer below.
"""

import os
import struct
import sys


def i32(v):
    return struct.pack('<i', v)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f32(v):
    return struct.pack('<f', v)


def cstr(s):
    return s.encode('latin-1') + b'\0'


def field(s, n):
    b = s.encode('latin-1')
    return b + b'\0' * (n - len(b))


class Level:
    """One editable level. points: (x, y, z, flags); normals: (x, y, z); faces: dicts with
    corners [(point, normal, u, v)], flags, texture, material; tags: (name, body, old form)."""

    def __init__(self, kind='T3DM', resolution=1.0, version=0x100, head_size=None):
        self.kind = kind
        self.resolution = resolution
        self.version = version
        self.head_size = head_size
        self.points = []
        self.normals = []
        self.faces = []
        self.tags = []
        self.corner_count = None  # a face's stored corner count when it is to lie

    def point(self, x, y, z, flags=0):
        self.points.append((x, y, z, flags))
        return len(self.points) - 1

    def normal(self, x, y, z):
        self.normals.append((x, y, z))
        return len(self.normals) - 1

    def face(self, corners, texture='', material='', flags=0, count=None):
        self.faces.append(dict(corners=corners, texture=texture, material=material, flags=flags,
                               count=len(corners) if count is None else count))

    def tag(self, name, body, old=False):
        self.tags.append((name, body, old))

    def selection(self, name, point_bytes, face_bytes, old=False):
        self.tag(name, bytes(point_bytes) + bytes(face_bytes), old)

    def encode(self):
        out = bytearray()
        np, nn, nf = len(self.points), len(self.normals), len(self.faces)
        if self.kind == 'ST3D':
            out += b'ST3D' + i32(np) + i32(nn) + i32(nf)
        else:
            head = self.head_size or 28
            out += self.kind.encode() + u32(head) + u32(self.version) + i32(np) + i32(nn) + i32(nf) + u32(0)
            out += b'\0' * (head - 28)
        for (x, y, z, flags) in self.points:
            out += f32(x) + f32(y) + f32(z)
            if self.kind != 'ST3D':
                out += u32(flags)
        for (x, y, z) in self.normals:
            out += f32(x) + f32(y) + f32(z)
        for f in self.faces:
            corners = list(f['corners']) + [(0, 0, 0.0, 0.0)] * (4 - len(f['corners']))
            cbytes = b''.join(i32(p) + i32(n) + f32(u) + f32(v) for (p, n, u, v) in corners[:4])
            if self.kind == 'T3DM':
                out += i32(f['count']) + cbytes + u32(f['flags']) + cstr(f['texture']) + cstr(f['material'])
            elif self.kind == 'ST3X':
                out += field(f['texture'], 32) + i32(f['count']) + cbytes + u32(f['flags'])
            else:
                out += field(f['texture'], 32) + i32(f['count']) + cbytes
        out += b'TAGG'
        for (name, body, old) in self.tags + [('#EndOfFile#', b'', False)]:
            if old:
                out += field(name, 64) + u32(len(body)) + body
            else:
                out += b'\x01' + cstr(name) + u32(len(body)) + body
        out += f32(self.resolution)
        return bytes(out)


def nlod(levels):
    return b'NLOD' + i32(len(levels)) + b''.join(l.encode() for l in levels)


def mlod(version, levels):
    return b'MLOD' + u32(version) + i32(len(levels)) + b''.join(l.encode() for l in levels)


def prop(name, value):
    return field(name, 64) + field(value, 64)


def uvset(index, pairs):
    return i32(index) + b''.join(f32(u) + f32(v) for (u, v) in pairs)


# ---- The test files

def bare_quad():
    """A bare T3DM level (no container head), resolution 1.0:
    points 0-3 a unit square at y 0 (flags 0), point 4 at (5, 5, 5) with flags 0x00050000 and no
    face; one normal up; face 0 the quad 0,1,2,3 (uv (0,0) (1,0) (1,1) (0,1)) textured
    "Data\\Rock.TAA"; face 1 the triangle 0,1,2 (the same uv) textured "data\\rock_co.taa".
    Tags in order: selection "door" (point bytes 255,1,0,0,0; face bytes 1,0); "bad" of the wrong
    size; "-hidden" of the right size; "#Property#" Map = House and autocenter = 0;
    "#MaterialIndex#" with ambient
    0xff808080, diffuse 0x11223344, specular 0, emissive 0xffffffff; "#UVSet#" 1: face 0 pairs
    (0.5,0.5) (0.6,0.5) (0.6,0.6) (0.5,0.6), face 1 pairs (0.9,0.9) (0.6,0.5) (0.6,0.6) (point 0
    has two different pairs); "#UVSet#" 2 (unsupported); the old-form selection "oldsel" (point
    bytes 0,0,1,1,0; face bytes 0,1)."""
    l = Level('T3DM', 1.0)
    for (x, z) in [(0, 0), (1, 0), (1, 1), (0, 1)]:
        l.point(x, 0, z)
    l.point(5, 5, 5, 0x00050000)
    n = l.normal(0, 1, 0)
    uv = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
    l.face([(i, n, uv[i][0], uv[i][1]) for i in range(4)], texture='Data\\Rock.TAA')
    l.face([(i, n, uv[i][0], uv[i][1]) for i in range(3)], texture='data\\rock_co.taa')
    l.selection('door', [255, 1, 0, 0, 0], [1, 0])
    l.tag('bad', bytes(3))
    l.selection('-hidden', [1, 1, 1, 1, 1], [1, 1])
    l.tag('#Property#', prop('Map', 'House'))
    l.tag('#Property#', prop('autocenter', '0'))
    l.tag('#MaterialIndex#', u32(0xff808080) + u32(0x11223344) + u32(0) + u32(0xffffffff))
    l.tag('#UVSet#', uvset(1, [(0.5, 0.5), (0.6, 0.5), (0.6, 0.6), (0.5, 0.6), (0.9, 0.9), (0.6, 0.5), (0.6, 0.6)]))
    l.tag('#UVSet#', uvset(2, [(0.0, 0.0)] * 7))
    l.selection('oldsel', [0, 0, 1, 1, 0], [0, 1], old=True)
    return l.encode()


def st3d():
    """NLOD, one "ST3D" level of resolution 2: three points (no flags), one normal, the
    triangle 0,1,2 textured "st3d.pac" (100-byte record, no face flags)."""
    l = Level('ST3D', 2.0)
    l.point(0, 0, 0)
    l.point(1, 0, 0)
    l.point(0, 0, 1)
    n = l.normal(0, 1, 0)
    l.face([(0, n, 0, 0), (1, n, 1, 0), (2, n, 0, 1)], texture='st3d.pac')
    return nlod([l])


def st3x_head32():
    """NLOD, one "ST3X" level of resolution 3 with a 32-byte head (four bytes to skip): points
    0-2 with flags 0x11 (clip 0x13f, user value 200), point 3 with flags 0x400 (invalid: clip
    0x3f); face 0 the triangle 0,1,2 with face flags 0x1 (lighting 200: the corners get user
    value 220); face 1 the triangle 1,3,2 with face flags 0."""
    l = Level('ST3X', 3.0, version=0, head_size=32)
    l.point(0, 0, 0, 0x11)
    l.point(1, 0, 0, 0x11)
    l.point(0, 0, 1, 0x11)
    l.point(1, 0, 1, 0x400)
    n = l.normal(0, 1, 0)
    l.face([(0, n, 0, 0), (1, n, 1, 0), (2, n, 0, 1)], texture='a.pac', flags=0x1)
    l.face([(1, n, 1, 0), (3, n, 1, 1), (2, n, 0, 1)], texture='a.pac')
    return nlod([l])


def box_level(level, size, normal_out=True, texture='', material=''):
    """A closed box of 8 points and 12 triangles centred on the origin."""
    s = size / 2.0
    base = len(level.points)
    for i in range(8):
        level.point(s if i & 1 else -s, s if i & 2 else -s, s if i & 4 else -s)
    n = level.normal(0, 1, 0)
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    for (a, b, c, d) in quads:
        for tri in ((a, b, c), (a, c, d)):
            level.face([(base + p, n, 0.25 * k, 0.5) for k, p in enumerate(tri)], texture=texture, material=material)


def mlod_model():
    """MLOD version 1.01 with three levels:
    level 0, resolution 1: a box of side 2 textured "box.pac" and the proxy triangle (0,0,0),
      (0,1,0), (0,0,2) (points 8-10, face 12) in the selection "proxy:data\\ammo.01";
    level 1, resolution 1e13 (geometry): a box of side 2 with uv (0.25 k, 0.5) and a normal
      (0, 0, 1); "#Mass#" of 10 per point (80 in all); properties "canbeoccluded" = "0",
      "class" = "house", "dammage" = "tree", "autocenter" = "0";
    level 2, resolution 10000 (shadow volume): a box of side 2."""
    v = Level('T3DM', 1.0)
    box_level(v, 2.0, texture='box.pac')
    n = v.normal(0, 1, 0)
    a = v.point(0, 0, 0)
    b = v.point(0, 1, 0)
    c = v.point(0, 0, 2)
    v.face([(a, n, 0, 0), (b, n, 0, 1), (c, n, 1, 0)], texture='box.pac')
    v.selection('proxy:data\\ammo.01', [0] * 8 + [1, 1, 1], [0] * 12 + [1])
    g = Level('T3DM', 1e13)
    box_level(g, 2.0)
    g.normals[0] = (0.0, 0.0, 1.0)
    g.tag('#Mass#', b''.join(f32(10.0) for _ in range(8)))
    g.tag('#Property#', prop('canbeoccluded', '0'))
    g.tag('#Property#', prop('class', 'house'))
    g.tag('#Property#', prop('dammage', 'tree'))
    g.tag('#Property#', prop('autocenter', '0'))
    s = Level('T3DM', 10000.0)
    box_level(s, 2.0)
    return mlod(0x0101, [v, g, s])


def mlod_v0200():
    """MLOD version 2.00 (refused) with one level."""
    l = Level('T3DM', 1.0)
    l.point(0, 0, 0)
    return mlod(0x0200, [l])


def nlod_zero():
    """NLOD with a level count of 0 (refused)."""
    return b'NLOD' + i32(0)


def repairs():
    """A bare T3DM level of resolution 1 with eight repairs of the kinds the five-message budget
    counts: point 0 has the invalid flags 0x400; faces 0-6 each use a normal of their own of
    (9, 9, 9) (invalid), and face 0's unused fourth corner slot holds uv 1e9 (not a corner: no
    message); face 7 has two corners with invalid uv (1e6) (one message). Then face 8 has uv 150
    at one corner (a warning outside the budget)."""
    l = Level('T3DM', 1.0)
    l.point(0, 0, 0, 0x400)
    l.point(1, 0, 0)
    l.point(0, 0, 1)
    good = l.normal(0, 1, 0)
    for f in range(7):
        bad = l.normal(9, 9, 9)
        junk = [(0, bad, 1e9, 0)] if f == 0 else []
        l.face([(0, bad, 0, 0), (1, bad, 1, 0), (2, bad, 0, 1)] + junk, count=3)
    l.face([(0, good, 1e6, 0), (1, good, 1e6, 1e6), (2, good, 0, 1)])
    l.face([(0, good, 150, 0), (1, good, 1, 0), (2, good, 0, 1)])
    return l.encode()


def bad_corners():
    """NLOD, one T3DM level whose only face claims 5 corners."""
    l = Level('T3DM', 1.0)
    for i in range(3):
        l.point(i, 0, 0)
    n = l.normal(0, 1, 0)
    l.face([(0, n, 0, 0), (1, n, 0, 0), (2, n, 0, 0)], count=5)
    return nlod([l])


def bad_index(point, normal):
    """NLOD, one T3DM level of 3 points and 1 normal whose face names, at its second corner, the
    given point and normal."""
    l = Level('T3DM', 1.0)
    for i in range(3):
        l.point(i, 0, 0)
    n = l.normal(0, 1, 0)
    l.face([(0, n, 0, 0), (point, normal, 0, 0), (2, n, 0, 0)])
    return nlod([l])


def keyframes_mirror():
    """NLOD, one T3DM level of resolution 1: points (1,2,3), (4,5,6), (7,8,9); normal
    (0.6, 0, 0.8); one triangle; "#Animation#" at time 0.5 with the points moved by +1 in x;
    no "keyframe" property (a report line); "autocenter" = 0."""
    l = Level('T3DM', 1.0)
    l.point(1, 2, 3)
    l.point(4, 5, 6)
    l.point(7, 8, 9)
    n = l.normal(0.6, 0, 0.8)
    l.face([(0, n, 0, 0), (1, n, 1, 0), (2, n, 0, 1)])
    l.tag('#Property#', prop('autocenter', '0'))
    l.tag('#Animation#', f32(0.5) + f32(2) + f32(2) + f32(3) + f32(5) + f32(5) + f32(6) + f32(8) + f32(8) + f32(9))
    return nlod([l])


def skinned():
    """NLOD, one T3DM level of resolution 1: two triangles on points of their own (0-2 at
    x 0..1, 3-5 at x 2..3); the bone selections "b0" (points 0-2, face 0) and "b1" (points 3-5,
    face 1); "autocenter" = 0."""
    l = Level('T3DM', 1.0)
    n = l.normal(0, 1, 0)
    for base in (0.0, 2.0):
        a = l.point(base, 0, 0)
        b = l.point(base, 0, 1)
        c = l.point(base + 1, 0, 0)
        l.face([(a, n, 0, 0), (b, n, 0, 1), (c, n, 1, 0)])
    l.selection('b0', [1, 1, 1, 0, 0, 0], [1, 0])
    l.selection('b1', [0, 0, 0, 1, 1, 1], [0, 1])
    l.tag('#Property#', prop('autocenter', '0'))
    return nlod([l])


def boxes(size, properties):
    """NLOD: a visual box (resolution 1) and a geometry box (1e13) of the given side, the
    geometry's one convex component "Component01" and the given geometry-level properties."""
    v = Level('T3DM', 1.0)
    box_level(v, size)
    g = Level('T3DM', 1e13)
    box_level(g, size)
    g.selection('Component01', [1] * 8, [1] * 12)
    for (name, value) in properties:
        g.tag('#Property#', prop(name, value))
    return nlod([v, g])


def uv2_near_normals():
    """NLOD of one T3DM level, resolution 1.0: points 0 and 1 both at the origin, 2 at (1, 0, 0), 3 at
    (0, 0, 1), 4 at (1, 0, 1); normal 0 (0, 1, 0), normal 1 (0.006, 0.999982, 0) (0.006 from the
    first); faces A = 0, 2, 3 and B = 0, 4, 2 on normal 0, C = 1, 2, 4 with normal 1 at point 1;
    uv (0, 0) at points 0 and 1, (1, 0) at 2, (0, 1) at 3, (1, 1) at 4. "#UVSet#" 1: point 0 has
    (0.1, 0.1) in A and (0.9, 0.9) in B, point 1 (0.1, 0.1) in C, every other corner (0.5, 0.5).
    The vertex of point 0 keeps B's pair; A's corner finds point 1's vertex: same place, first
    UVs and second pair, its normal within 0.01."""
    l = Level('T3DM', 1.0)
    for (x, z) in [(0, 0), (0, 0), (1, 0), (0, 1), (1, 1)]:
        l.point(x, 0, z)
    up = l.normal(0, 1, 0)
    near = l.normal(0.006, 0.999982, 0)
    uv = {0: (0.0, 0.0), 1: (0.0, 0.0), 2: (1.0, 0.0), 3: (0.0, 1.0), 4: (1.0, 1.0)}
    for points, normals in (((0, 2, 3), (up, up, up)), ((0, 4, 2), (up, up, up)), ((1, 2, 4), (near, up, up))):
        l.face([(p, n, uv[p][0], uv[p][1]) for p, n in zip(points, normals)])
    half = (0.5, 0.5)
    l.tag('#UVSet#', uvset(1, [(0.1, 0.1), half, half, (0.9, 0.9), half, half, (0.1, 0.1), half, half]))
    return nlod([l])


def box_at(level, size, centre):
    """box_level moved to centre; returns the indices of its 8 points."""
    base = len(level.points)
    box_level(level, size)
    for i in range(base, base + 8):
        x, y, z, flags = level.points[i]
        level.points[i] = (x + centre[0], y + centre[1], z + centre[2], flags)
    return list(range(base, base + 8))


def soldier_hitpoints():
    """NLOD of a standing figure with hit points:
    level 0, resolution 1: a box of side 0.6 at (0, 1, 0);
    level 1, resolution 7e15 (fire geometry): the components "Component01", a box of side 0.3 at
      (0, 1.7, 0), and "Component02", a box of side 0.6 at (0, 1, 0); the selections "head" and
      "body" hold the same points;
    level 2, resolution 5e15 (hit points): points (0, 1.6, 0), (0, 1.8, 0), (0.1, 1.7, 0) in the
      selection "head" (points 0-2) and (0, 0.8, 0), (0, 1.2, 0), (0.2, 1, 0) in "body" (3-5)."""
    v = Level('T3DM', 1.0)
    box_at(v, 0.6, (0, 1.0, 0))
    f = Level('T3DM', 7e15)
    box_at(f, 0.3, (0, 1.7, 0))
    box_at(f, 0.6, (0, 1.0, 0))
    head, body = [1] * 8 + [0] * 8, [0] * 8 + [1] * 8
    head_faces, body_faces = [1] * 12 + [0] * 12, [0] * 12 + [1] * 12
    f.selection('Component01', head, head_faces)
    f.selection('Component02', body, body_faces)
    f.selection('head', head, head_faces)
    f.selection('body', body, body_faces)
    h = Level('T3DM', 5e15)
    for p in ((0, 1.6, 0), (0, 1.8, 0), (0.1, 1.7, 0), (0, 0.8, 0), (0, 1.2, 0), (0.2, 1.0, 0)):
        h.point(*p)
    h.selection('head', [1, 1, 1, 0, 0, 0], [])
    h.selection('body', [0, 0, 0, 1, 1, 1], [])
    return nlod([v, f, h])


TESTS = {
    'soldier_hitpoints.t3d': soldier_hitpoints,
    'uv2_near_normals.t3d': uv2_near_normals,
    'big_box.t3d': lambda: boxes(12.0, []),
    'big_box_no_occlusion.t3d': lambda: boxes(12.0, [('canocclude', '0'), ('canbeoccluded', '0')]),
    'small_box.t3d': lambda: boxes(1.0, []),
    'skinned.t3d': skinned,
    'bare_quad.t3d': bare_quad,
    'st3d.t3d': st3d,
    'st3x_head32.t3d': st3x_head32,
    'mlod_model.t3d': mlod_model,
    'mlod_v0200.t3d': mlod_v0200,
    'nlod_zero.t3d': nlod_zero,
    'repairs.t3d': repairs,
    'bad_corners.t3d': bad_corners,
    'bad_point.t3d': lambda: bad_index(7, 0),
    'bad_normal.t3d': lambda: bad_index(1, 3),
    'keyframes.t3d': keyframes_mirror,
}


def long_tag_name():
    """A level whose one selection name runs past the 1,024 characters a tag name keeps."""
    l = Level('T3DM', 1.0)
    l.point(0, 0, 0)
    l.selection('s' * 1100, [1], [])
    return nlod([l])


def long_texture_name():
    """A level whose face texture name runs past the 4,095 characters a text keeps."""
    l = Level('T3DM', 1.0)
    for i in range(3):
        l.point(i, 0, 0)
    n = l.normal(0, 1, 0)
    l.face([(0, n, 0, 0), (1, n, 0, 0), (2, n, 0, 0)], texture='t' * 4200)
    return nlod([l])


def many_points():
    """A level of 2,100 points and 700 triangles (past the 2,048 points of the inline buffers)."""
    l = Level('T3DM', 1.0)
    n = l.normal(0, 1, 0)
    for i in range(700):
        a = l.point(i, 0, 0)
        b = l.point(i, 0, 1)
        c = l.point(i + 1, 0, 0)
        l.face([(a, n, 0, 0), (b, n, 0, 1), (c, n, 1, 0)])
    return nlod([l])


def huge_counts():
    """A T3DM head claiming 2^31 - 1 points, normals and faces over a few bytes of data."""
    return b'NLOD' + i32(1) + b'T3DM' + u32(28) + u32(0x100) + i32(0x7FFFFFFF) * 3 + u32(0) + bytes(64)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('tests', 'seeds'):
        print(__doc__)
        return 2
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    files = dict(TESTS)
    if sys.argv[1] == 'seeds':
        files = {k.replace('.t3d', ''): v for k, v in TESTS.items()}
        files.update({'long_tag_name': long_tag_name, 'long_texture_name': long_texture_name,
                      'many_points': many_points, 'huge_counts': huge_counts})
    for name, make in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(make())
    return 0


if __name__ == '__main__':
    sys.exit(main())
