#!/usr/bin/env python3
"""The seed of move_graph_fuzz written at build time from the shipped sample moves (kept once, in
content/): the same classes with every animation file name emptied, so the fuzzer's input needs
no animation files.

usage: write_move_graph_seed.py <folder> <moves file>"""

import os
import re
import sys


def main(argv):
    folder, moves = argv[1], argv[2]
    with open(moves, encoding='latin-1') as f:
        text = f.read()
    text = re.sub(r'(\bfile\s*=\s*)"[^"]*";', r'\1"";', text)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'sample_graph.cpp'), 'w', encoding='latin-1', newline='') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
