#!/usr/bin/env python3
"""Seeds of bank_check_fuzz: a slices byte, a 32-bit length and a bank file laid out from the
bank format (entries of name, method, three zero words and size; an optional version entry with
properties; the data; a separator and the SHA-1 trailer), then request records of four bytes
(operation, bank index, level, kind).

usage: write_bank_check_seeds.py <folder>"""

import hashlib
import os
import struct
import sys


def entry(name, method, size):
    return name.encode() + b'\0' + struct.pack('<5I', method, 0, 0, 0, size)


def bank(files, properties=(), separator=0):
    header = b''
    if properties:
        header += entry('', 0x56657273, 0)
        for k, v in properties:
            header += k.encode() + b'\0' + v.encode() + b'\0'
        header += b'\0'
    for name, data in files:
        header += entry(name, 0, len(data))
    header += entry('', 0, 0)
    data = b''.join(d for _, d in files)
    if separator == 0:
        return header + data + b'\0' + hashlib.sha1(header + data).digest()
    return header + data + bytes([separator]) + hashlib.sha1(data + header).digest()


def seed(slices, bank_bytes, records):
    out = bytes([slices]) + struct.pack('<I', len(bank_bytes)) + bank_bytes
    for op, index, level, kind in records:
        out += struct.pack('<Bbbb', op, index, level, kind)
    return out


FILES = [('one.sqf', b'first'), ('Two.txt', b't' * 5000), ('body.t3d', b'MODEL'), ('three.cfg', b'third')]
ASK, FRAME, REMOUNT, PERIODIC = 0, 2, 3, 4
DEEP = (ASK, 0, 2, 2)


def main(argv):
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        # Shallow levels answered at once, a deep one hashed over three frames, an unknown bank.
        'answer_and_hash': seed(2, bank(FILES), [(ASK, 0, 0, 0), (ASK, 0, 1, 2), DEEP, (ASK, 5, 2, 2),
                                                 (ASK, -1, 0, 0), (FRAME, 0, 0, 0), (FRAME, 0, 0, 0),
                                                 (FRAME, 0, 0, 0)]),
        # More deep checks than the cap, periodic ones among them.
        'over_cap': seed(7, bank(FILES, [('prefix', 'a\\b')]),
                         [DEEP] * 3 + [(PERIODIC, 0, 2, 2)] * 3 + [(FRAME, 0, 0, 0)] * 4 + [DEEP]),
        # The bank unmounted and mounted again while its job runs.
        'remount_mid_job': seed(3, bank(FILES), [DEEP, (FRAME, 0, 0, 0), (REMOUNT, 0, 0, 0), (FRAME, 0, 0, 0),
                                                 DEEP, (FRAME, 0, 0, 0)]),
        # The checksum over the data first, then the header.
        'data_first': seed(0, bank(FILES, separator=1), [DEEP, (ASK, 0, 0, 2)]),
        # Only excluded content: the content hash of nothing.
        'no_content': seed(1, bank([('a.t3d', b'X'), ('b.paa', b'YY')]), [DEEP, (ASK, 0, 2, 1)]),
        # An entry that claims more bytes than the file holds.
        'short_file': seed(1, bank(FILES)[:60], [DEEP, (FRAME, 0, 0, 0)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv)
