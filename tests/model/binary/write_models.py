#!/usr/bin/env python3
"""Writes binary model files (the ODOL form) for the model reader's tests and for the fuzz
seeds, straight from the file layout: all numbers little-endian, arrays
as plain, compressed (raw below 1,024 bytes, else LZSS before version 44 and LZO1X from 44 on)
or condensed (one element when all are equal) arrays, a level table with start and end
offsets, summaries of streamed levels, then the level blocks.

The compressors here are our own small ones: LZSS greedy over a 4,096-byte ring window
(references may overlap what they produce), LZO1X with literal runs and M2/M3 matches.

Beside every test model an .expect file lists what the reader must produce per level:
  L <level> <resolution> <loaded 0/1> <vertex count> <face count>
  P <x> <y> <z>                 one per vertex (loaded levels; streamed ones after loading)
  N <packed normal, hex>
  C <clip flags, hex>           as the reader keeps them (user bits cleared where it clears them)
  T <u> <v>
  U <u> <v>                     second UV set, one per vertex when the level has one
  G <packed tangent, hex> <packed tangent, hex>   one pair per vertex when the level has them
  W <count> <bone> <weight> x4  bone weights, one per vertex when the level has them
  F <n> <indices...>            one per face
  S <beg> <end> <texture index> <material name or -> <special, hex>   one per section
  X <name> <id> <selection> <bone> <section> <x> <y> <z>   one per proxy (its position)
  K <time> <point count>, then Q <x> <y> <z> per point      one per keyframe

Usage: write_models.py tests <dir> | seeds <dir>
"""

import math
import os
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def i32(v):
    return struct.pack('<i', v)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def flt(v):
    return struct.pack('<f', v)


def vec(v):
    return b''.join(flt(c) for c in v)


def cstr(s):
    return s.encode('latin-1') + b'\0'


# ---- Compressors

def lzss_compress(data):
    """Greedy LZSS: distance d back from the write position, length 3..18."""
    out = bytearray()
    items = []
    n = len(data)
    i = 0
    last = {}
    while i < n:
        best_len, best_d = 0, 0
        key = bytes(data[i:i + 3])
        cands = list(range(max(0, i - 24), i))[::-1] + last.get(key, [])[-16:][::-1]
        for j in cands:
            d = i - j
            if d < 1 or d > 4095:
                continue
            k = 0
            while k < 18 and i + k < n and data[j + k] == data[i + k]:
                k += 1
            if k > best_len:
                best_len, best_d = k, d
        if best_len >= 3:
            items.append((False, best_d, best_len))
            step = best_len
        else:
            items.append((True, data[i], 0))
            step = 1
        for p in range(i, min(i + step, n)):
            last.setdefault(bytes(data[p:p + 3]), []).append(p)
        i += step
    for g in range(0, len(items), 8):
        group = items[g:g + 8]
        flags = 0
        body = bytearray()
        for b, it in enumerate(group):
            if it[0]:
                flags |= 1 << b
                body.append(it[1])
            else:
                d, length = it[1], it[2]
                body.append(d & 0xFF)
                body.append(((d >> 8) << 4) | (length - 3))
        out.append(flags)
        out += body
    out += u32(sum(data))
    return bytes(out)


def lzo_compress(data):
    """LZO1X: literal runs, M2 (length 3..8, distance up to 2,048) and M3 matches."""
    out = bytearray()
    n = len(data)
    i = 0
    lit = 0
    state_pos = None  # the byte whose low two bits carry a following run of 1..3 literals
    at_start = True
    last = {}

    def ext(r):
        k = (r - 1) // 255
        return b'\0' * k + bytes([r - 255 * k])

    def literals(a, b):
        nonlocal state_pos, at_start
        length = b - a
        if length == 0:
            return
        if at_start:
            if length <= 238:
                out.append(17 + length)
            else:
                out.append(0)
                out.extend(ext(length - 18))
        elif state_pos is not None and length <= 3:
            out[state_pos] |= length
        elif length <= 18:
            out.append(length - 3)
        else:
            out.append(0)
            out.extend(ext(length - 18))
        out.extend(data[a:b])
        at_start = False
        state_pos = None

    while i < n:
        best_len, best_d = 0, 0
        key = bytes(data[i:i + 3])
        cands = list(range(max(0, i - 8), i))[::-1] + last.get(key, [])[-16:][::-1]
        for j in cands:
            d = i - j
            if d < 1 or d > 16384:
                continue
            k = 0
            while i + k < n and data[j + k] == data[i + k] and k < 264:
                k += 1
            if k > best_len:
                best_len, best_d = k, d
        if best_len >= 3 and i > 0:
            literals(lit, i)
            at_start = False
            d = best_d - 1
            if best_len <= 8 and best_d <= 2048:
                state_pos = len(out)
                out.append(((best_len - 1) << 5) | ((d & 7) << 2))
                out.append(d >> 3)
            else:
                if best_len - 2 <= 31:
                    out.append(32 | (best_len - 2))
                else:
                    out.append(32)
                    out.extend(ext(best_len - 2 - 31))
                state_pos = len(out)
                out.extend(struct.pack('<H', d << 2))
            step = best_len
            for p in range(i, min(i + step, n)):
                last.setdefault(bytes(data[p:p + 3]), []).append(p)
            i += step
            lit = i
        else:
            last.setdefault(key, []).append(i)
            i += 1
    literals(lit, n)
    out += b'\x11\x00\x00'
    return bytes(out)


class Writer:
    def __init__(self, version, bad_checksum=False):
        self.version = version
        self.bad_checksum = bad_checksum
        self.blocks = {'raw': 0, 'compressed': 0}

    def block(self, data):
        if len(data) < 1024:
            self.blocks['raw'] += 1
            return bytes(data)
        self.blocks['compressed'] += 1
        if self.version >= 44:
            return lzo_compress(data)
        packed = bytearray(lzss_compress(data))
        if self.bad_checksum:
            packed[-4] ^= 0x01
            self.bad_checksum = False
        return bytes(packed)

    def compressed(self, count, data):
        return i32(count) + self.block(data)

    def condensed(self, elements, size):
        """elements: list of packed byte strings of `size` bytes each."""
        if elements and all(e == elements[0] for e in elements):
            return i32(len(elements)) + b'\x01' + elements[0]
        return i32(len(elements)) + b'\x00' + self.block(b''.join(elements))


# ---- Model description

def pack_normal(v):
    def field(c):
        q = int(round(-511.0 * c))
        q = max(-511, min(511, q))
        return q & 0x3FF
    return field(v[0]) | (field(v[1]) << 10) | (field(v[2]) << 20)


def pack_uv(u, v, rng):
    minu, minv, maxu, maxv = rng

    def one(c, lo, hi):
        inv = 1.0 / (hi - lo)
        s = int(round((c - lo) * inv * 65534 - 32767))
        return max(-32767, min(32767, s))
    return struct.pack('<hh', one(u, minu, maxu), one(v, minv, maxv))


class Level:
    def __init__(self, resolution, loaded=True):
        self.resolution = resolution
        self.loaded = loaded
        self.pos = []
        self.normal = []
        self.uv = []
        self.clip = []
        self.faces = []
        self.textures = []
        self.sections = []  # (beg face, end face, texture index, special)
        self.section_bytes = {}  # section index -> (beg, end) byte offsets written instead
        self.point_to_vertex = []
        self.vertex_to_point = []
        self.selections = []  # (name, vertex indices, face indices)
        # selection index -> (face count, face bytes, point count, point bytes) written instead
        self.selection_claims = {}
        self.properties = []
        self.proxies = []  # (name, 12-float matrix, id, selection, bone, section)
        self.materials = []  # (name, binary record bytes)
        self.section_materials = {}  # section index -> material index
        self.keyframes = []  # (time, points)
        self.bone_weights = []  # per vertex: [(bone, weight byte)...] up to 4
        self.user_bits_kept = False  # the reader keeps the clip flags' user value
        self.special = 0
        self.uv1 = []  # second UV set: (u, v) per vertex
        self.tangents = False  # True: one constant pair per vertex; or a list of vector pairs
        self.bones = None  # (sub->skel list, skel->sub lists)
        self.summary_faces = None  # the face count a streamed level's summary gives

    def face_bytes(self):
        return sum(2 + 2 * len(f) for f in self.faces)

    def face_offset(self, face):
        if face > len(self.faces):
            return self.face_bytes() + 2 * (face - len(self.faces))
        return sum(2 + 2 * len(f) for f in self.faces[:face])

    def bounds(self):
        if not self.pos:
            return (0, 0, 0), (0, 0, 0), (0, 0, 0), 0.0
        mn = tuple(min(p[k] for p in self.pos) for k in range(3))
        mx = tuple(max(p[k] for p in self.pos) for k in range(3))
        c = tuple((mn[k] + mx[k]) / 2 for k in range(3))
        r = max(math.sqrt(sum((p[k] - c[k]) ** 2 for k in range(3))) for p in self.pos)
        return mn, mx, c, r

    def hints(self):
        o, a = 0, 0x0FFFFF00
        for c in self.clip:
            o |= c
            a &= c
        if not self.clip:
            return 0x0FFFFF00, 0
        return o & 0x0FFFFF00, a & 0x0FFFFF00

    def area(self):
        total = 0.0
        for f in self.faces:
            if any(x >= len(self.pos) for x in f):
                continue
            p0 = self.pos[f[0]]
            for k in range(1, len(f) - 1):
                a = [self.pos[f[k]][j] - p0[j] for j in range(3)]
                b = [self.pos[f[k + 1]][j] - p0[j] for j in range(3)]
                cr = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
                total += 0.5 * math.sqrt(sum(x * x for x in cr))
        return total

    def tangent_pairs(self):
        if self.tangents is True:
            return [((1.0, 0.0, 0.0), (0.0, 0.0, 1.0))] * len(self.pos)
        return self.tangents or []

    def kept_clip(self):
        """The clip flags as the reader keeps them: the user value (0x0FF00000) is cleared
        unless the level is drawn in a special way."""
        oh, _ = self.hints()
        if self.user_bits_kept or not self.faces or not (oh & 0x0FF00000):
            return list(self.clip)
        return [c & 0xF00FFFFF for c in self.clip]


def grid_level(resolution, count, loaded, step=0.5, cols=16, clip_tail=True):
    lv = Level(resolution, loaded)
    for i in range(count):
        x = f32((i % cols) * step)
        z = f32((i // cols) * step)
        y = f32(0.25 * ((i * 7) % 5))
        lv.pos.append((x, y, z))
        lv.normal.append((0.0, 1.0, 0.0) if i % 3 else (0.6, 0.8, 0.0))
        lv.uv.append((f32(x / 8.0), f32(z / 8.0)))
        # Mostly equal flags, so that the compressors meet long runs (back-references that
        # overlap what they produce); the last vertex differs so the array stays whole.
        lv.clip.append(0x100 if (clip_tail and i == count - 1) else 0)
    for i in range(count - cols - 1):
        if i % cols == cols - 1:
            continue
        lv.faces.append((i, i + 1, i + cols))
    lv.textures = ['data\\grid_co.paa']
    half = len(lv.faces) // 2
    lv.sections = [(0, half, 0, 0), (half, len(lv.faces), -1, 0)]
    lv.selections = [('upper', list(range(0, min(count, 20))), list(range(0, 10)))]
    lv.properties = [('lodnoshadow', '1')]
    return lv


def box_level(resolution, size=(2.0, 3.0, 4.0), center=(0.0, 1.5, 0.0), name='component01'):
    lv = Level(resolution, True)
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    cx, cy, cz = center
    for i in range(8):
        lv.pos.append((f32(cx + (hx if i & 1 else -hx)), f32(cy + (hy if i & 2 else -hy)), f32(cz + (hz if i & 4 else -hz))))
        lv.normal.append((0.0, 1.0, 0.0))
        lv.uv.append((0.0, 0.0))
        lv.clip.append(0)
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    for q in quads:
        lv.faces.append((q[0], q[1], q[2]))
        lv.faces.append((q[0], q[2], q[3]))
    lv.textures = []
    lv.sections = [(0, len(lv.faces), -1, 0)]
    lv.selections = [(name, list(range(8)), list(range(len(lv.faces))))]
    lv.properties = [('class', 'house'), ('map', 'house')]
    return lv


def uv_range(uvs):
    us = [t[0] for t in uvs]
    vs = [t[1] for t in uvs]
    mnu, mnv, mxu, mxv = min(us), min(vs), max(us), max(vs)
    return (mnu, mnv, max(mxu, mnu + 1.0), max(mxv, mnv + 1.0))


def bone_record(entries):
    out = i32(len(entries))
    for k in range(4):
        bone, weight = entries[k] if k < len(entries) else (255, 0)
        out += bytes([bone, weight])
    return out


# ---- File writing

def level_block(w, lv, skeleton):
    v = w.version
    out = bytearray()
    out += i32(len(lv.proxies))
    for name, m, pid, sel, bone, section in lv.proxies:
        out += cstr(name) + b''.join(flt(x) for x in m) + i32(pid) + i32(sel) + i32(bone)
        if v >= 40:
            out += i32(section)
    if lv.bones:
        sub, skel = lv.bones
        out += i32(len(sub)) + b''.join(i32(x) for x in sub)
        out += i32(len(skel))
        for lst in skel:
            out += i32(len(lst)) + b''.join(i32(x) for x in lst)
    else:
        out += i32(0) + i32(0)
    n = len(lv.pos)
    clip = [u32(c) for c in lv.clip]
    if v >= 50:
        out += i32(n)
    else:
        out += w.condensed(clip, 4)
    if v >= 51:
        out += flt(lv.area())
    oh, ah = lv.hints()
    out += u32(oh) + u32(ah)
    mn, mx, c, r = lv.bounds()
    out += vec(mn) + vec(mx) + vec(c) + flt(r)
    out += i32(len(lv.textures)) + b''.join(cstr(t) for t in lv.textures)
    out += i32(len(lv.materials))
    for name, record in lv.materials:
        out += cstr(name) + record
    out += w.compressed(len(lv.point_to_vertex), b''.join(struct.pack('<h', x) for x in lv.point_to_vertex))
    out += w.compressed(len(lv.vertex_to_point), b''.join(struct.pack('<h', x) for x in lv.vertex_to_point))
    out += i32(len(lv.faces)) + i32(lv.face_bytes()) + struct.pack('<H', 0)
    face_list_start = len(out) - 10
    for f in lv.faces:
        out += bytes([len(f)]) + b''.join(struct.pack('<H', x) for x in f)
    out += i32(len(lv.sections))
    for k, (beg, end, tex, special) in enumerate(lv.sections):
        beg_bytes, end_bytes = lv.section_bytes.get(k, (lv.face_offset(beg), lv.face_offset(end)))
        out += i32(beg_bytes) + i32(end_bytes) + i32(0) + i32(0) + i32(0)
        material = lv.section_materials.get(k, -1)
        out += struct.pack('<h', tex) + u32(special) + i32(material)
        if material < 0 or material >= len(lv.materials):
            out += cstr('')
        if v >= 36:
            out += i32(1) + flt(1.0)
        else:
            out += flt(1.0)
    out += i32(len(lv.selections))
    for k, (name, verts, faces) in enumerate(lv.selections):
        face_bytes = b''.join(struct.pack('<h', x) for x in faces)
        vert_bytes = b''.join(struct.pack('<h', x) for x in verts)
        face_count, face_bytes, vert_count, vert_bytes = lv.selection_claims.get(
            k, (len(faces), face_bytes, len(verts), vert_bytes))
        out += cstr(name)
        out += w.compressed(face_count, face_bytes)
        out += w.compressed(0, b'')
        if v < 13:
            out += w.compressed(0, b'')
        out += b'\x00'
        out += w.compressed(0, b'')  # sections (recomputed)
        out += w.compressed(vert_count, vert_bytes)
        out += w.compressed(0, b'')
    out += i32(len(lv.properties))
    for k, val in lv.properties:
        out += cstr(k) + cstr(val)
    out += i32(len(lv.keyframes))
    for time, points in lv.keyframes:
        out += flt(time) + i32(len(points)) + b''.join(vec(p) for p in points)
    out += u32(0xFF808080) + u32(0xFF909090)
    out += u32(lv.special)
    out += b'\x00'
    vd = vertex_data(w, lv)
    out += i32(4 + len(vd)) + vd
    return bytes(out)


def vertex_data(w, lv):
    v = w.version
    out = bytearray()
    n = len(lv.pos)
    if v >= 50:
        out += w.condensed([u32(c) for c in lv.clip], 4)
    uv_sets = [lv.uv] + ([lv.uv1] if lv.uv1 else [])
    if v >= 45:
        for k, uvs in enumerate(uv_sets):
            rng = uv_range(uvs) if n else (0.0, 0.0, 1.0, 1.0)
            out += b''.join(flt(x) for x in rng)
            out += w.condensed([pack_uv(t[0], t[1], rng) for t in uvs], 4)
            if k == 0:
                out += i32(len(uv_sets))
    else:
        for k, uvs in enumerate(uv_sets if v >= 35 else uv_sets[:1]):
            out += w.condensed([flt(t[0]) + flt(t[1]) for t in uvs], 8)
            if k == 0 and v >= 35:
                out += i32(len(uv_sets))
    out += w.compressed(n, b''.join(vec(p) for p in lv.pos))
    if v >= 45:
        # Version 45 files store their packed normals and tangents negated.
        sign = -1.0 if v == 45 else 1.0
        out += w.condensed([u32(pack_normal(tuple(sign * c for c in x))) for x in lv.normal], 4)
        pairs = lv.tangent_pairs()
        out += w.compressed(len(pairs), b''.join(u32(pack_normal(tuple(sign * c for c in a))) +
                                                  u32(pack_normal(tuple(sign * c for c in b))) for a, b in pairs))
    else:
        out += w.condensed([vec(x) for x in lv.normal], 12)
        if v >= 29:
            pairs = lv.tangent_pairs()
            out += w.compressed(len(pairs), b''.join(vec(a) + vec(b) for a, b in pairs))
    out += w.compressed(len(lv.bone_weights), b''.join(bone_record(x) for x in lv.bone_weights))
    out += w.compressed(0, b'')  # neighbours
    return bytes(out)


def model_file(version, levels, bad_checksum=False, skeleton=None, sw_animated=0, class_name='house',
               animations=False, first_shadow=None, holder=None):
    w = Writer(version, bad_checksum)
    v = version
    n = len(levels)
    head = bytearray(b'ODOL') + i32(v) + i32(n)
    head += b''.join(flt(lv.resolution) for lv in levels)
    graphical = [lv for lv in levels if lv.resolution <= 900]
    allp = [p for lv in levels for p in lv.pos]
    mn = tuple(min(p[k] for p in allp) for k in range(3))
    mx = tuple(max(p[k] for p in allp) for k in range(3))
    head += i32(0) + flt(10.0) + flt(3.0) + i32(0)
    head += u32(0) + u32(0x100)
    head += vec((0, 1, 0)) + u32(0xFF808080) + u32(0xFF909090) + flt(0.0)
    head += vec(mn) + vec(mx)
    if v >= 52:
        gmn = tuple(min(p[k] for lv in graphical for p in lv.pos) for k in range(3))
        gmx = tuple(max(p[k] for lv in graphical for p in lv.pos) for k in range(3))
        head += vec(gmn) + vec(gmx)
    head += vec((0, 0, 0)) + vec((0, 0, 0)) + vec((0, 0, 0))
    head += b''.join(flt(x) for x in (1, 0, 0, 0, 1, 0, 0, 0, 1))
    head += b'\x00\x00\x01\x01'
    if v >= 42:
        head += flt(-40.0) + flt(60.0) + flt(0.0) + flt(0.0)
    if v >= 43:
        head += flt(0.0) + flt(0.0)
    if v >= 33:
        head += b'\x00'
    if v >= 37:
        head += i32(0) + b'\x00'
    if v >= 48:
        head += flt(3.4028235e38)
    head += bytes([sw_animated])
    if skeleton:
        name, bones = skeleton
        head += cstr(name) + b'\x00' + i32(len(bones))
        for b, parent in bones:
            head += cstr(b) + cstr(parent)
        if v >= 41:
            head += cstr('')
    else:
        head += cstr('')
    head += b'\x04'  # map type
    head += w.compressed(0, b'')  # mass points
    head += flt(1000.0) + flt(0.001) + flt(200.0) + flt(0.005)
    head += b'\xff' * 6 + b'\xff' + b'\xff' * 5
    head += i32(n if first_shadow is None else first_shadow)  # first level for shadow volumes
    if v >= 38:
        head += b'\x00'
    head += cstr(class_name) + cstr('building') + b'\x00'
    if v >= 31:
        head += i32(1) + cstr('obsolete')
    if v >= 30 and holder is not None:
        head += b'\x01' + holder
    elif v >= 30 and animations:
        # An animation holder with no animations and no per-level bone lists.
        head += b'\x01' + i32(0) + i32(0)
    elif v >= 30:
        head += b'\x00'  # no animations
    # Blocks are laid out in reverse level order, so that the reader must sort by offset.
    blocks = [level_block(w, lv, skeleton) for lv in levels]
    table_size = 8 * n + n
    summaries = bytearray()
    for lv in levels:
        if lv.loaded:
            continue
        oh, ah = lv.hints()
        faces = lv.summary_faces if lv.summary_faces is not None else len(lv.faces)
        summaries += i32(faces) + u32(0xFF909090) + u32(lv.special) + u32(oh)
        if v >= 39:
            summaries += b'\x01' if lv.bones else b'\x00'
        if v >= 51:
            summaries += i32(len(lv.pos)) + flt(lv.area())
    pos = len(head) + table_size + len(summaries)
    starts, ends = [0] * n, [0] * n
    body = bytearray()
    for i in reversed(range(n)):
        starts[i] = pos + len(body)
        body += blocks[i]
        ends[i] = pos + len(body)
    table = b''.join(i32(s) for s in starts) + b''.join(i32(e) for e in ends)
    table += bytes([1 if lv.loaded else 0 for lv in levels])
    return bytes(head) + table + bytes(summaries) + bytes(body), w.blocks


def expect_text(levels):
    lines = []
    for i, lv in enumerate(levels):
        lines.append('L %d %.9g %d %d %d' % (i, lv.resolution, 1 if lv.loaded else 0, len(lv.pos), len(lv.faces)))
        for p in lv.pos:
            lines.append('P %.9g %.9g %.9g' % p)
        for x in lv.normal:
            lines.append('N %08x' % pack_normal(x))
        for c in lv.kept_clip():
            lines.append('C %08x' % c)
        for t in lv.uv:
            lines.append('T %.9g %.9g' % t)
        for t in lv.uv1:
            lines.append('U %.9g %.9g' % t)
        for a, b in lv.tangent_pairs():
            lines.append('G %08x %08x' % (pack_normal(a), pack_normal(b)))
        for entries in lv.bone_weights:
            padded = list(entries) + [(255, 0)] * (4 - len(entries))
            lines.append('W %d %s' % (len(entries), ' '.join('%d %d' % e for e in padded)))
        for f in lv.faces:
            lines.append('F %d %s' % (len(f), ' '.join(str(x) for x in f)))
        for k, (beg, end, tex, special) in enumerate(lv.sections):
            beg_bytes, end_bytes = lv.section_bytes.get(k, (lv.face_offset(beg), lv.face_offset(end)))
            m = lv.section_materials.get(k, -1)
            name = lv.materials[m][0].lower() if 0 <= m < len(lv.materials) else '-'
            lines.append('S %d %d %d %s %x' % (beg_bytes, end_bytes, tex, name, special))
        for name, m, pid, sel, bone, section in lv.proxies:
            lines.append('X %s %d %d %d %d %.9g %.9g %.9g' %
                         (name.lower(), pid, sel, bone, section, m[9], m[10], m[11]))
        for time, points in lv.keyframes:
            lines.append('K %.9g %d' % (time, len(points)))
            for p in points:
                lines.append('Q %.9g %.9g %.9g' % p)
    return '\n'.join(lines) + '\n'


def test_levels(version):
    big = grid_level(1.0, 256, True)  # 1,024-byte arrays and more: compressed
    small = grid_level(2.0, 255, False, step=0.25)  # 1,020-byte arrays: raw
    if version >= 52:
        big.tangents = True
    geometry = box_level(1e13)
    return [big, small, geometry]


MATERIAL_RECORD = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'materials', 'records', 'v10.bin')


def rich_level(resolution, loaded, seed):
    """A level with every optional part: proxies, a material from an independent binary
    record, keyframes, bone weights, a second UV set, tangents and clip flags with a user
    value."""
    lv = grid_level(resolution, 40, loaded, step=0.5 + 0.25 * seed, cols=8)
    n = len(lv.pos)
    lv.uv1 = [(f32(0.5 + 0.1 * (i % 7)), f32(-2.0 + 0.05 * i)) for i in range(n)]
    lv.tangents = [((1.0, 0.0, 0.0) if i % 2 else (0.0, 0.0, -1.0), (0.0, 1.0, 0.0) if i % 3 else (0.6, 0.0, 0.8))
                   for i in range(n)]
    lv.bone_weights = [[(i % 3, 255)] if i % 4 else [(0, 128), (1, 127)] for i in range(n)]
    lv.clip = [c | (0x00300000 if i % 5 == 0 else 0) for i, c in enumerate(lv.clip)]
    with open(MATERIAL_RECORD, 'rb') as f:
        lv.materials = [('Data\\Rich%d.kvmat' % seed, f.read())]
    lv.section_materials = {1: 0}
    matrix = [1, 0, 0, 0, 1, 0, 0, 0, 1, 1.5 + seed, 0.25, -2.0]
    lv.proxies = [('proxy:\\data\\chair%d' % seed, matrix, 7 + seed, 0, -1, 1)]
    lv.properties = [('keyframe', '1'), ('lodnoshadow', '1')]
    lv.keyframes = [(0.0, [lv.pos[0], lv.pos[1]]), (0.5, [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)])]
    return lv


def rich_levels():
    levels = [rich_level(1.0, True, 0), rich_level(2.0, False, 1), box_level(1e13)]
    # The streamed level is drawn on the surface in its own way (section flag 0x2, not all
    # vertices on the surface): the user value of its clip flags is kept.
    levels[1].special = 0x2
    levels[1].user_bits_kept = True
    return levels


def write_model(folder, name, version, levels):
    data, _ = model_file(version, levels)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def checked_files():
    """Files whose levels the reader must refuse for one bad offset or size each: section
    offsets that are not face starts (inside a face of a loaded level, inside a face of a
    streamed level, found when that level is read, past the face list) and a vertex-to-point
    map of another size than the vertices."""
    files = []
    bad = test_levels(52)
    bad[0].section_bytes[0] = (0, bad[0].face_offset(3) + 2)
    files.append(('v52_section_inside_face.t3d', 52, bad))
    bad = test_levels(52)
    bad[1].section_bytes[1] = (bad[1].face_offset(4) + 4, bad[1].face_bytes())
    files.append(('v52_streamed_section_inside_face.t3d', 52, bad))
    bad = test_levels(52)
    bad[2].vertex_to_point = list(range(len(bad[2].pos) - 1))
    files.append(('v52_bad_point_map.t3d', 52, bad))
    bad = test_levels(44)
    bad[0].section_bytes[1] = (bad[0].face_offset(2), bad[0].face_bytes() + 2)
    files.append(('v44_section_past_faces.t3d', 44, bad))
    # Selections that claim more than their level holds: 2^30 faces with no data behind them,
    # and 40,000 points of the geometry level's 8 vertices as one LZO block of zeros (a few
    # hundred bytes that would expand to 80,000, every index valid).
    bad = test_levels(52)
    sel_faces = len(bad[2].selections[0][2])
    bad[2].selection_claims[0] = (1 << 30, b'', 8, b''.join(struct.pack('<h', x) for x in range(8)))
    files.append(('v52_selection_2p30_faces.t3d', 52, bad))
    bad = test_levels(52)
    bad[2].selection_claims[0] = (sel_faces, b''.join(struct.pack('<h', x) for x in range(sel_faces)), 40000,
                                  bytes(80000))
    files.append(('v52_selection_past_vertices.t3d', 52, bad))
    return files


def write_tests(folder):
    os.makedirs(folder, exist_ok=True)
    for version in (28, 43, 44, 45, 52):
        levels = test_levels(version)
        data, blocks = model_file(version, levels)
        with open(os.path.join(folder, 'v%d.t3d' % version), 'wb') as f:
            f.write(data)
        with open(os.path.join(folder, 'v%d.expect' % version), 'w') as f:
            f.write(expect_text(levels))
    data, _ = model_file(28, test_levels(28), bad_checksum=True)
    with open(os.path.join(folder, 'v28_bad_checksum.t3d'), 'wb') as f:
        f.write(data)
    # Files with one bad index or offset each: a face vertex past the vertex count, a section
    # texture past the textures, a section's faces past the face list.
    bad = test_levels(52)
    bad[0].faces[3] = (0, 1, 9999)
    write_model(folder, 'v52_bad_face.t3d', 52, bad)
    bad = test_levels(44)
    bad[0].sections[0] = (0, 10, 5, 0)
    write_model(folder, 'v44_bad_texture.t3d', 44, bad)
    bad = test_levels(43)
    bad[2].sections[0] = (0, len(bad[2].faces) + 50, -1, 0)
    write_model(folder, 'v43_bad_section.t3d', 43, bad)
    for name, version, levels in checked_files():
        write_model(folder, name, version, levels)
    # Every optional part of a level, in the newest form and in the older one (float UVs,
    # vector normals and tangents, LZSS blocks).
    for version in (43, 52):
        levels = rich_levels()
        write_model(folder, 'v%d_rich.t3d' % version, version, levels)
        with open(os.path.join(folder, 'v%d_rich.expect' % version), 'w') as f:
            f.write(expect_text(levels))
    # Shadow-volume level choice from the summaries' face counts: the first shadow level is too
    # detailed (1,500 faces) and the next one (800) is taken; with 2,500 faces everywhere
    # shadows are off.
    for name, counts in (('v52_shadow_next.t3d', (1500, 800)), ('v52_shadow_off.t3d', (2500, 2500))):
        levels = [grid_level(1.0, 40, False), grid_level(2.0, 40, False), box_level(1e13)]
        levels[0].summary_faces, levels[1].summary_faces = counts
        data, _ = model_file(52, levels, first_shadow=0)
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    # A skinned model: a two-bone skeleton whose levels map their bones to it.
    levels = [box_level(1.0, name='arm'), box_level(1e13)]
    levels[0].bones = ([0, 1], [[0], [1]])
    levels[1].bones = ([0], [[0], []])
    data, _ = model_file(52, levels, skeleton=('testskeleton', [('root', ''), ('arm', 'root')]), animations=True)
    with open(os.path.join(folder, 'v52_skeleton.t3d'), 'wb') as f:
        f.write(data)
    for name, data in viewer_models():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    # As many levels as a model holds: 31 graphical boxes (resolutions 1 to 31, each a little
    # larger) and the geometry level.
    levels = [box_level(float(i + 1), size=(2.0 + 0.125 * i, 3.0, 4.0)) for i in range(31)] + [box_level(1e13)]
    data, _ = model_file(52, levels)
    with open(os.path.join(folder, 'v52_32_levels.t3d'), 'wb') as f:
        f.write(data)


def animation_holder(animations, level_lists, level_bindings):
    """The binary animation holder: the animations (type id, name, source, phaseBeg, phaseEnd,
    minValue, maxValue, address mode, then the two angles or offsets), the level count with
    each level's per-bone lists of animation indices, then per level and animation the bound
    bone and, for a bone >= 0, the pivot and axis."""
    out = i32(len(animations))
    for type_id, name, source, lo, hi, a0, a1 in animations:
        out += i32(type_id) + cstr(name) + cstr(source) + flt(0.0) + flt(1.0) + flt(lo) + flt(hi) + i32(0)
        out += flt(a0) + flt(a1)
    out += i32(len(level_lists))
    for bones in level_lists:
        out += i32(len(bones))
        for lst in bones:
            out += i32(len(lst)) + b''.join(i32(x) for x in lst)
    for bindings in level_bindings:
        for bone, center, axis in bindings:
            out += i32(bone)
            if bone >= 0:
                out += vec(center) + vec(axis)
    return out


def viewer_models():
    """Models for the model viewer: one moved by two vertex keyframes (every point 2 m higher
    at time 1), and a skinned one whose animations take their values from two sources ("door"
    drives a turn over 0..1 and a lift over -2..3, "hatch" a turn over 0.5..0.75), and one whose
    geometry level names the class it is shown as, and one with proxies on a visible and a
    hidden section."""
    keyed = [box_level(1.0), box_level(1e13)]
    keyed[0].properties = [('keyframe', '1')]
    keyed[0].keyframes = [(0.0, list(keyed[0].pos)), (1.0, [(p[0], f32(p[1] + 2.0), p[2]) for p in keyed[0].pos])]
    keyframes, _ = model_file(52, keyed)
    skinned = [box_level(1.0, name='arm'), box_level(1e13)]
    skinned[0].bones = ([0, 1], [[0], [1]])
    skinned[1].bones = ([0], [[0], []])
    anims = [(1, 'door', 'door', 0.0, 1.0, 0.0, 1.5), (5, 'lift', 'door', -2.0, 3.0, 0.0, 1.0),
             (3, 'hatch', 'hatch', 0.5, 0.75, 0.0, 0.5)]
    pivot = ((0.0, 1.5, 0.0), (1.0, 0.0, 0.0))
    holder = animation_holder(anims, [[[], [0, 1, 2]], [[], []]],
                              [[(1,) + pivot] * 3, [(-1, None, None)] * 3])
    skin, _ = model_file(52, skinned, skeleton=('viewerskeleton', [('root', ''), ('arm', 'root')]), holder=holder)
    # A model that asks to be shown as the vehicle class "Tank".
    tank = [box_level(1.0), box_level(1e13)]
    tank[1].properties.append(('.viewclass', 'Tank'))
    tank_file, _ = model_file(52, tank)
    # Three proxies on a box whose second half (faces 6-11) is a hidden section (0x400000):
    # "shown" on the first half, "hidden" on the second, "far" on the first half again.
    proxied = [box_level(1.0), box_level(1e13)]
    lv = proxied[0]
    lv.sections = [(0, 6, -1, 0), (6, 12, -1, 0x400000)]
    first, second = list(range(6)), list(range(6, 12))
    lv.selections += [('proxy:\\p\\shown.01', list(range(8)), first),
                      ('proxy:\\p\\hidden.01', list(range(8)), second),
                      ('proxy:\\p\\far.01', list(range(8)), first)]
    place = lambda x: [1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0.0, 0.0]
    lv.proxies = [('p\\shown', place(1.0), 1, 1, -1, 0), ('p\\hidden', place(2.0), 2, 2, -1, 1),
                  ('p\\far', place(3.0), 3, 3, -1, 0)]
    proxies_file, _ = model_file(52, proxied)
    return [('v52_viewer_keyframes.t3d', keyframes), ('v52_viewer_skinned.t3d', skin), ('v52_viewer_tank.t3d', tank_file),
            ('v52_viewer_proxies.t3d', proxies_file)]


def main(argv):
    if len(argv) >= 3 and argv[1] == 'tests':
        write_tests(argv[2])
    elif len(argv) >= 3 and argv[1] == 'seeds':
        os.makedirs(argv[2], exist_ok=True)
        for version in (28, 43, 44, 45, 52):
            data, _ = model_file(version, test_levels(version))
            with open(os.path.join(argv[2], 'v%d.t3d' % version), 'wb') as f:
                f.write(data)
        for version in (43, 52):
            write_model(argv[2], 'v%d_rich.t3d' % version, version, rich_levels())
        for name, version, levels in checked_files():
            write_model(argv[2], name, version, levels)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
