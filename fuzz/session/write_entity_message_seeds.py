#!/usr/bin/env python3
"""Writes the seed inputs of entity_messages_fuzz from the entity message layouts.

Each input is a sequence of messages, each a 16-bit little-endian length and the message: the
message type and time (int32), then the items of its format in order, little-endian: bool 1
byte, int32, float32, vector 3 floats, matrix 9 floats (aside, up, direction), string and
float array a 16-bit count and the bytes or floats, network id 2 int32.
"""
import os
import struct
import sys

def i32(v): return struct.pack('<i', v)
def f32(v): return struct.pack('<f', v)
def vec(x, y, z): return f32(x) + f32(y) + f32(z)
def u8(v): return struct.pack('<B', v)
def text(s): return struct.pack('<H', len(s)) + s.encode()
def floats(values): return struct.pack('<H', len(values)) + b''.join(f32(v) for v in values)
IDENTITY = vec(1, 0, 0) + vec(0, 1, 0) + vec(0, 0, 1)

def shared(creator, oid, pos=(0, 0, 0)):
    return i32(creator) + i32(oid) + vec(*pos) + u8(0)

def create(creator, oid, list_type=0, type_name='Truck', shape='', name='', id_vehicle=-1, pos=(0, 0, 0)):
    return (i32(68) + i32(0) + shared(creator, oid, pos) + i32(list_type) + text(type_name) + text(shape) +
            vec(*pos) + IDENTITY + text(name) + i32(id_vehicle) + i32(0) + i32(0))

def update(creator, oid, side=1, animations=(0.5,)):
    return i32(69) + i32(100) + shared(creator, oid) + u8(1) + f32(0) + i32(side) + floats(animations)

def position(creator, oid, pos, speed=(0, 0, 0), prec=0):
    return (i32(70) + i32(200) + shared(creator, oid) + vec(*pos) + IDENTITY + vec(*speed) + vec(0, 0, 0) +
            i32(prec))

def damage(creator, oid, hits=(0.25, 1.0), total=0.5):
    return i32(225) + i32(300) + shared(creator, oid) + u8(0) + f32(total) + floats(hits)

def framed(*messages):
    return b''.join(struct.pack('<H', len(m)) + m for m in messages)

SEEDS = {
    'updates_of_the_held_copy': framed(update(2, 1), position(2, 1, (3, 0, 4), (1, 0, 0)), damage(2, 1)),
    'create_then_update': framed(create(2, 5, 6, 'Crate', 'data\\crate.p3d', 'crate1', 3, (10, 0, 10)),
                                 position(2, 5, (12, 0, 10), (2, 0, 0)), position(2, 5, (40, 0, 10))),
    'reset_and_jump': framed(position(2, 1, (5, 0, 0), (1, 0, 0), 0x42), position(2, 1, (500, 0, 0), (1, 0, 0))),
    'refused_creations': framed(create(2, 6, 9), create(2, 7, 0, 'Crate', '..\\..\\secret'),
                                create(2, 8, 0, 'Crate', '', '', 1 << 30)),
    'long_items': framed(create(2, 9, 0, 'T' * 1024, 'm' * 1024, 'n' * 1024),
                         update(2, 1, 1, [0.1] * 1024), damage(2, 1, [0.5] * 1024)),
    'unknown_object': framed(position(7, 7, (1, 1, 1)), damage(9, 9)),
}

def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus',
                                                            'entity_messages_fuzz')
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)

if __name__ == '__main__':
    main()
