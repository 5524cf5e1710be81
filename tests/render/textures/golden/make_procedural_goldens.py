#!/usr/bin/env python3
# Writes procedural_goldens.inc: the texels the procedural texture tests compare against,
# computed here from the published formulas (Perlin's improved noise, the conductor Fresnel
# equations, the round point, the simulation's linear congruential generator), apart from the
# program's code. Rerun only to change the goldens on purpose:
#   python3 tests/render/textures/golden/make_procedural_goldens.py
import math, os, struct, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perlin_reference import noise

def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]

def to_byte(x):
    # round half to even, clamp to 0..255, NaN gives 0
    if not (x > 0): return 0
    if x >= 255: return 255
    return int(round(x))

def fresnel_row(w, n, k):
    out = []
    for x in range(w):
        u = x / (w - 1)
        th = math.acos(u)
        e = n*n - k*k - math.sin(th)**2
        a = math.sqrt((math.sqrt(4*n*n*k*k + e*e) + e) / 2)
        b = math.sqrt((math.sqrt(e*e + 4*n*n*k*k) - e) / 2)
        t = a*a + b*b
        c = math.cos(th)
        rs = (t - 2*a*c + c*c) / (t + 2*a*c + c*c)
        if x > 0:
            st = math.sin(th) * math.tan(th)
            rp = rs * (t - 2*a*st + st*st) / (t + 2*a*st + st*st)
        else:
            rp = rs
        out.append(to_byte(255 * (rs + rp) / 2))
    return out

def perlin(w, h, su, sv, low, high):
    return [[to_byte(255 * (low + (noise(su*(x+0.5)/w, sv*(y+0.5)/h, 0) + 1) / 2 * (high - low)))
             for x in range(w)] for y in range(h)]

def point(w, h):
    rows = []
    for y in range(h):
        v = y / (h - 1)
        rows.append([to_byte(255 * (1 - math.sqrt((2*x/(w-1) - 1)**2 + (2*v - 1)**2))) for x in range(w)])
    return rows

def random_test(count):
    seed, out = 0, []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        v = f32(float(seed)) * 2.0**-31
        if v >= 1.0: v = f32(0.99999994)
        out.append(to_byte(f32(v * 255.0)))
    return out

def table(name, values):
    return 'constexpr uint8_t %s[] = {%s};\n' % (name, ', '.join(str(v) for v in values))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'procedural_goldens.inc'), 'w') as f:
    f.write('// Written by make_procedural_goldens.py; do not edit.\n')
    f.write('// Fresnel defaults (n 0.96977, k 0.0118), 16 x 1, alpha bytes.\n')
    f.write(table('kFresnelDefault16', fresnel_row(16, 0.96977, 0.0118)))
    f.write('// "#(ai,16,16,1)perlinNoise(4,4,0,1)": level 0, row by row.\n')
    f.write(table('kPerlin16', sum(perlin(16, 16, 4.0, 4.0, 0.0, 1.0), [])))
    f.write('// "#(ai,8,8,1)point()": alpha bytes, row by row.\n')
    f.write(table('kPoint8', sum(point(8, 8), [])))
    f.write('// The random test pattern: the first 64 alpha bytes (row 0 of the 64 x 64 level).\n')
    f.write(table('kRandomTest64', random_test(64)))
