#!/usr/bin/env python3
"""Seeds of edit_cursor_fuzz: link messages as the terrain editor sends them (32-bit kind, a
32-bit length for records with a text and for arrays, then the payload; little-endian).

usage: write_edit_cursor_seeds.py <folder>"""

import os
import struct
import sys


def fixed(kind, payload=b''):
    return struct.pack('<i', kind) + payload


def var(kind, payload):
    return struct.pack('<ii', kind, len(payload)) + payload


def array(kind, items, size):
    return struct.pack('<ii', kind, len(items) // size) + items


def placed(oid, x, y, z):
    return struct.pack('<i12f', oid, 1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z) + b'\0' * 16


def point(x, z, h):
    return struct.pack('<iifi', x, z, h, 0)


def seeds():
    yield 'heights', (fixed(11, point(3, 4, 12.5)) + fixed(11, point(16, 0, 1)) + fixed(11, point(-1, 0, 1)) +
                      array(28, point(5, 5, 2) + point(6, 5, -1), 16))
    grid = struct.pack('<280f', *range(280))
    yield 'import', (fixed(17, struct.pack('<4i', 0, 1, 0, 1)) +
                     var(9, placed(1, 0, 0, 0) + b'\1\0\0\0' + b'grass.kvmat\0\0\0\0') +
                     array(30, grid, 4) + array(31, struct.pack('<3i', 0, 1, 2), 4) +
                     array(32, struct.pack('<7f', 2, 2, 0.5, 1, 2, 3, 4), 4) + fixed(18))
    yield 'objects', (var(13, placed(41, 25, 0, 35) + b'\0\0\0\0' + b'\0\0\0\0') +
                      fixed(8, placed(41, 25, 0, 35) + b'\1\0\0\0') + fixed(15, placed(41, 28, 1, 36)) +
                      array(25, placed(41, 30, 0, 30), 68) + fixed(14, placed(41, 30, 0, 30)) + fixed(7))
    yield 'reset', (var(2, struct.pack('<4ifi', 32, 32, 32, 32, 10.0, 0) + b'DefaultWorld\0\0\0\0') +
                    fixed(24, struct.pack('<4f', 0, 0, 10, 10)) +
                    array(27, struct.pack('<8f', 0, 0, 5, 5, 20, 20, 30, 30), 16) + fixed(23) +
                    fixed(6, placed(0, 50, 0, 50)))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
