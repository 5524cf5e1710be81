#!/usr/bin/env python3
"""Seeds of hlsl_source_fuzz written at build time from the shipped shader sources (together too
large to keep twice in the repository): for each main source and up to two of its entries, a
line "<entry> <profile>", the source, then every file it includes (directly or through others)
after a line "//@file <name>".

usage: write_hlsl_seeds.py <folder> <shader source folder>"""

import os
import re
import sys

ENTRY = re.compile(r'^\s*\w+\s+((?:VS|PS)\w+)\s*\(', re.M)
# Entries a source makes from the list of mesh-material entries: name, then the prefix and the
# suffix the source's macro puts round it.
LIST_ENTRY = re.compile(r'\w+\s+(\w*)##name(?:##(\w+))?\s*\(')
LIST_ITEM = re.compile(r'^\s*X\((\w+),', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read(folder, name):
    with open(os.path.join(folder, name), encoding='latin-1') as f:
        return f.read()


def includes(folder, text, seen):
    for name in INCLUDE.findall(text):
        if name not in seen and os.path.exists(os.path.join(folder, name)):
            seen.append(name)
            includes(folder, read(folder, name), seen)
    return seen


def main():
    out, folder = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    list_names = LIST_ITEM.findall(read(folder, 'PS.h'))
    for main_name in sorted(n for n in os.listdir(folder) if n.endswith('.hlsl')):
        text = read(folder, main_name)
        entries = ENTRY.findall(text)[:2]
        made = LIST_ENTRY.search(text)
        if not entries and made and list_names:
            entries = [made.group(1) + n + (made.group(2) or '') for n in list_names[:2]]
        files = includes(folder, text, [])
        for entry in entries:
            profile = 'vs_3_0' if entry.startswith('VS') else 'ps_3_0'
            seed = '%s %s\n%s' % (entry, profile, text)
            for name in files:
                seed += '\n//@file %s\n%s' % (name, read(folder, name))
            with open(os.path.join(out, '%s_%s' % (main_name[:-5], entry)), 'w', encoding='latin-1') as f:
                f.write(seed)


if __name__ == '__main__':
    main()
