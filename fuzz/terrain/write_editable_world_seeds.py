#!/usr/bin/env python3
"""Writes the editable-world fuzz seeds from the format's layout: the magic "nWVK", the header of
the version, int16 heights in 0.045 m (float in version 8), int16 material indices, the material
table (512 padded names up to version 5, counted names from version 6) and the object records of
each version.

    python3 fuzz/terrain/write_editable_world_seeds.py fuzz/terrain/corpus/editable_world_fuzz
"""
import os
import struct
import sys

LAND = 4
TERRAIN = 8


def i16(v):
    return struct.pack('<h', v)


def i32(v):
    return struct.pack('<i', v)


def f32(v):
    return struct.pack('<f', v)


def padded(s, n):
    b = s.encode()[:n - 1]
    return b + b'\0' * (n - len(b))


IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1]


def world(version, objects, materials=('', 'data\\grass.kvmat'), closing=True):
    land = TERRAIN if version <= 4 else LAND
    out = str(version).encode() + b'WVK'
    if version <= 4:
        out += i32(TERRAIN) + i32(TERRAIN)
    else:
        out += i32(LAND) + i32(LAND) + i32(TERRAIN) + i32(TERRAIN) + f32(50.0)
    for z in range(TERRAIN):
        for x in range(TERRAIN):
            h = float(x + z) - 3.0 if (x, z) != (5, 5) else 30.0
            out += f32(h) if version == 8 else i16(int(round(h / 0.045)))
    for z in range(land):
        for x in range(land):
            out += i16(1 if x else 0)
    if version <= 5:
        for i in range(512):
            out += padded(materials[i] if i < len(materials) else '', 32)
    else:
        out += i32(len(materials))
        for m in materials:
            out += i32(len(m)) + m.encode()
            if version >= 7 and m:
                out += i32(0)
    for fid, model, x, y, z in objects:
        transform = b''.join(f32(v) for v in IDENTITY + [x, y, z])
        if version == 2:
            out += f32(x / 50.0) + f32(y) + f32(z / 50.0) + f32(0.0) + padded(model, 48)
        elif version == 3:
            out += transform + padded(model, 80)
        elif version <= 5:
            out += transform + i32(fid) + padded(model, 76)
        else:
            out += transform + i32(fid) + i32(len(model)) + model.encode()
    if version >= 6 and closing:
        out += b'\0' * 56
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    objects = [(1, 'data3d\\house.t3d', 60.0, 0.0, 70.0), (2, 'data3d\\tree.t3d', 110.0, 0.0, 20.0)]
    seeds = {f'version_{v}': world(v, objects) for v in range(2, 9)}
    seeds['version_8_no_closing_record'] = world(8, objects, closing=False)
    seeds['version_6_bad_index'] = world(6, objects, materials=('',))
    seeds['version_8_no_objects'] = world(8, [])
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
