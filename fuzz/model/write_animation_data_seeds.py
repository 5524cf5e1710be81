#!/usr/bin/env python3
"""Writes the animation-data fuzz seeds that sit at the readers' limits, from the layout of the
animation holder in model files (little-endian 32-bit integers and floats, NUL-terminated texts).

The first byte picks the reader: 0 is the holder at file version 40 without LZO.

    python3 fuzz/model/write_animation_data_seeds.py fuzz/model/corpus/animation_data_fuzz
"""
import os
import struct
import sys

MAX_LEVELS = 32  # levels a model holds; the holder refuses more
HIDE = 9         # the "hide" animation type id
UNKNOWN = 10     # one past the last type id


def i32(v):
    return struct.pack('<i', v)


def f32(v):
    return struct.pack('<f', v)


def text(s):
    return s.encode() + b'\0'


def hide_animation(name):
    # id, name, source, phaseBeg, phaseEnd, minValue, maxValue, sourceAddress, hideValue
    return (i32(HIDE) + text(name) + text('user') + f32(0) + f32(1) + f32(0) + f32(1) + i32(0) +
            f32(1))


def lists(levels, bones, indices):
    out = i32(levels)
    for _ in range(levels):
        out += i32(bones)
        for _ in range(bones):
            out += i32(len(indices)) + b''.join(i32(i) for i in indices)
    return out


def holder(animations, level_lists, level_bones=None):
    out = b'\0' + i32(len(animations)) + b''.join(animations) + level_lists
    if level_bones is not None:
        out += b''.join(i32(b) for b in level_bones)  # each level's bone of every animation
    return out


def seeds():
    one = [hide_animation('lid')]
    return {
        # Every level a model can have, each with the animation on its last bone.
        'holder_level_limit': holder(one, lists(MAX_LEVELS, 4, [0]), [3] * MAX_LEVELS),
        # One level more than a model holds.
        'holder_level_over': holder(one, lists(MAX_LEVELS + 1, 1, [0])),
        # A bone list naming an animation past the list, and a list longer than the animations.
        'holder_index_over': holder(one, lists(1, 1, [1])),
        'holder_list_over': holder(one, lists(1, 1, [0, 0])),
        # An animation count no stream can hold, and a type id past the table.
        'holder_count_huge': b'\0' + i32(0x7FFFFFFF),
        'holder_unknown_type': b'\0' + i32(1) + i32(UNKNOWN) + hide_animation('lid')[4:] + lists(0, 0, []),
    }


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus',
                                                                 'animation_data_fuzz')
    for name, data in seeds().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
