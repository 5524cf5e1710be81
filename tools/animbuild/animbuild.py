#!/usr/bin/env python3
"""Writes the sample run-time animations (the current text form of the animation files) from a
description of their swings on the sample soldier's skeleton.

Description lines (# starts a comment):
  skeleton                           starts a bone list: the animations after it use it
  bone NAME PARENT|- X Y Z           a bone with its parent and its pivot (model space, metres)
  anim FILE STEPZ PHASES [STEPX]     an animation: forward step over one cycle, phase count,
                                     and the step to the right over the cycle (0 when absent)
  swing BONE AMPLITUDE OFFSET        the bone turns about the side axis by AMPLITUDE degrees x
                                     sin(2 pi (t + OFFSET)) around its pivot
  turn BONE DEGREES                  the bone is held turned about the side axis by DEGREES
                                     (negative forward) around its pivot, swings added to it
  ramp BONE FROM TO                  the bone turns about the side axis from FROM to TO degrees
                                     evenly over the animation, added to its turn
  roll BONE HOLD AMPLITUDE OFFSET     the bone turns about the forward axis by HOLD + AMPLITUDE
                                     degrees x sin(2 pi (t + OFFSET)) around its pivot (a
                                     wing's beat), after its turn about the side axis
  lower DY                           the whole body sits DY metres lower (crouching, lying)
  pitch DEGREES                      the whole body leans forward about the pelvis

File layout: "RTM_0101", the step (three floats x, y, z), the phase count, the bone count, the
bone names (32 bytes each, NUL-padded), then per phase its time (0..1) and per bone its name
(32 bytes) and 12 floats: the model-space matrix as aside, up, direction and position.

Usage: animbuild.py DESCRIPTION OUTPUT_FOLDER
"""
import math
import os
import struct
import sys


def rot_x(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    # Columns: aside, up, direction.
    return [[1, 0, 0], [0, c, s], [0, -s, c]]


def rot_z(deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    # Columns: aside, up, direction.
    return [[c, s, 0], [-s, c, 0], [0, 0, 1]]


def mul3(a, b):
    return [[sum(a[k][i] * b[j][k] for k in range(3)) for i in range(3)] for j in range(3)]


def apply3(m, v):
    return [m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2] for i in range(3)]


def compose(a, b):
    """a x b (b first); a transform is (columns, position)."""
    ma, pa = a
    mb, pb = b
    m = mul3(ma, mb)
    p = [apply3(ma, pb)[i] + pa[i] for i in range(3)]
    return (m, p)


def about(pivot, deg, rot=rot_x):
    r = rot(deg)
    rp = apply3(r, pivot)
    return (r, [pivot[i] - rp[i] for i in range(3)])


IDENTITY = ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, 0.0, 0.0])


def write_anim(path, bones, anim):
    names = [b[0] for b in bones]
    parent = {b[0]: b[1] for b in bones}
    pivot = {b[0]: b[2] for b in bones}
    n = anim["phases"]
    with open(path, "wb") as out:
        out.write(b"RTM_0101")
        # The file keeps the step as the skeleton's offset against its motion: a walk forward
        # stores a negative z (the moves advance the soldier by minus the step).
        out.write(struct.pack("<3f", -anim["stepx"], 0.0, -anim["step"]))
        out.write(struct.pack("<ii", n, len(names)))
        for name in names:
            out.write(name.encode().ljust(32, b"\0"))
        for k in range(n):
            t = k / (n - 1) if n > 1 else 0.0
            body = compose(([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0.0, -anim["lower"], 0.0]),
                           about(pivot.get("pelvis", [0, 0.9, 0]), anim["pitch"]))
            world = {}
            for name in names:
                angle = anim["turns"].get(name, 0.0)
                for bone, amp, offset in anim["swings"]:
                    if bone == name:
                        angle += amp * math.sin(2 * math.pi * (t + offset))
                for bone, start, end in anim["ramps"]:
                    if bone == name:
                        angle += start + (end - start) * t
                local = about(pivot[name], angle) if angle != 0.0 else IDENTITY
                roll = sum(hold + amp * math.sin(2 * math.pi * (t + offset))
                           for bone, hold, amp, offset in anim["rolls"] if bone == name)
                if roll != 0.0:
                    local = compose(local, about(pivot[name], roll, rot_z))
                up = world[parent[name]] if parent[name] in world else body
                world[name] = compose(up, local)
            out.write(struct.pack("<f", t))
            for name in names:
                m, p = world[name]
                out.write(name.encode().ljust(32, b"\0"))
                out.write(struct.pack("<12f", *(m[0] + m[1] + m[2] + p)))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    bones = []
    anims = []
    with open(sys.argv[1]) as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            try:
                if words[0] == "skeleton":
                    bones = []
                elif words[0] == "bone":
                    bones.append((words[1].lower(), "" if words[2] == "-" else words[2].lower(),
                                  [float(w) for w in words[3:6]]))
                elif words[0] == "anim":
                    anims.append({"file": words[1], "step": float(words[2]), "phases": int(words[3]),
                                  "stepx": float(words[4]) if len(words) > 4 else 0.0,
                                  "bones": bones,
                                  "swings": [], "turns": {}, "ramps": [], "rolls": [], "lower": 0.0, "pitch": 0.0})
                elif words[0] == "swing":
                    anims[-1]["swings"].append((words[1].lower(), float(words[2]), float(words[3])))
                elif words[0] == "roll":
                    anims[-1]["rolls"].append((words[1].lower(), float(words[2]), float(words[3]),
                                               float(words[4])))
                elif words[0] == "ramp":
                    anims[-1]["ramps"].append((words[1].lower(), float(words[2]), float(words[3])))
                elif words[0] == "turn":
                    anims[-1]["turns"][words[1].lower()] = float(words[2])
                elif words[0] == "lower":
                    anims[-1]["lower"] = float(words[1])
                elif words[0] == "pitch":
                    anims[-1]["pitch"] = float(words[1])
                else:
                    raise ValueError("unknown word " + words[0])
            except (IndexError, ValueError) as e:
                sys.stderr.write("%s:%d: %s\n" % (sys.argv[1], number, e))
                return 1
    for anim in anims:
        known = {b[0] for b in anim["bones"]}
        for bone in [s[0] for s in anim["swings"]] + list(anim["turns"]) + [r[0] for r in anim["ramps"]]:
            if bone not in known:
                sys.stderr.write("%s: unknown bone %s\n" % (anim["file"], bone))
                return 1
        if anim["phases"] < 1:
            sys.stderr.write("%s: no phases\n" % anim["file"])
            return 1
        path = os.path.join(sys.argv[2], anim["file"])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_anim(path, anim["bones"], anim)
    return 0


if __name__ == "__main__":
    sys.exit(main())
