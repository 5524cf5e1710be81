#!/usr/bin/env python3
"""Writes the sample sounds (".wss" files of 16-bit mono PCM) from a description of short
synthesised waves: noise bursts for steps, rattle and brushing, swept tones for cries and
screams, a swelling noise for breathing.

Description lines (# starts a comment):
  sound FILE KIND SECONDS SEED [KEY=VALUE ...]

Kinds and their keys:
  noise    a noise burst: "smooth" (0..1, the one-pole low-pass weight of each new sample;
           small is dull), "decay" (per second of the exponential fall), "attack" (seconds of
           the rise), "clicks" (count of sharp ticks spread over the burst, for rattle)
  tone     a voice-like cry: "from" and "to" (Hz of the sweep), "buzz" (0..1 of the square
           overtone), "decay" as above, "attack"
  breath   noise that swells and fades twice over its length (an in and an out breath):
           "smooth" as above
Every kind takes "gain" (0..1 of full scale, default 0.7) and "pack" (0: plain PCM, the
default; 4: four-bit deltas).

File layout (little-endian): "WSS0", the packing word (0: plain PCM, 4: four-bit deltas), the
18-byte wave format record (format 1, 1 channel, 22050 Hz, 44100 bytes a second, block 2, 16
bits, no extra bytes), then the samples: 16-bit values, or for four-bit deltas a byte per two
samples, high nibble first, each nibble indexing the steps -8192, -4096, -2048, -1024, -512,
-256, -64, 0, 64, 256, 512, 1024, 2048, 4096, 8192 that are added to a sum starting at 0 (each
sample is the sum so far, clamped to 16 bits).

The waves are made from the seed alone, so a build writes the same bytes every time.

Usage: soundbuild.py DESCRIPTION OUTPUT_FOLDER
"""
import math
import os
import random
import struct
import sys

RATE = 22050


def envelope(t, attack, decay):
    rise = min(1.0, t / attack) if attack > 0 else 1.0
    return rise * math.exp(-decay * t)


def noise(count, rng, opts):
    smooth = float(opts.get("smooth", 0.5))
    decay = float(opts.get("decay", 20))
    attack = float(opts.get("attack", 0.005))
    clicks = int(opts.get("clicks", 0))
    ticks = sorted(rng.randrange(count) for _ in range(clicks))
    out = []
    level = 0.0
    for i in range(count):
        t = i / RATE
        level += smooth * (rng.uniform(-1.0, 1.0) - level)
        value = level * envelope(t, attack, decay)
        for tick in ticks:
            if 0 <= i - tick < 60:
                value += 0.6 * math.exp(-(i - tick) / 12.0) * (1 if (i - tick) % 2 == 0 else -1)
        out.append(value)
    return out


def tone(count, rng, opts):
    start = float(opts.get("from", 600))
    end = float(opts.get("to", 400))
    buzz = float(opts.get("buzz", 0.3))
    decay = float(opts.get("decay", 3))
    attack = float(opts.get("attack", 0.02))
    out = []
    phase = 0.0
    for i in range(count):
        t = i / RATE
        f = start + (end - start) * i / max(1, count - 1)
        phase += 2.0 * math.pi * f / RATE
        s = math.sin(phase)
        square = 1.0 if s >= 0 else -1.0
        value = (1.0 - buzz) * s + buzz * square + 0.05 * rng.uniform(-1.0, 1.0)
        out.append(value * envelope(t, attack, decay))
    return out


def breath(count, rng, opts):
    smooth = float(opts.get("smooth", 0.2))
    out = []
    level = 0.0
    for i in range(count):
        x = i / max(1, count - 1)
        level += smooth * (rng.uniform(-1.0, 1.0) - level)
        # Two swells: the in breath louder than the out breath.
        swell = math.sin(math.pi * min(1.0, x * 2.0)) if x < 0.5 else 0.6 * math.sin(math.pi * (x * 2.0 - 1.0))
        out.append(level * swell)
    return out


KINDS = {"noise": noise, "tone": tone, "breath": breath}


def pcm(samples, gain):
    peak = max((abs(v) for v in samples), default=0.0)
    scale = gain * 32767.0 / peak if peak > 0 else 0.0
    return b"".join(struct.pack("<h", max(-32768, min(32767, int(round(v * scale))))) for v in samples)


STEPS4 = (-8192, -4096, -2048, -1024, -512, -256, -64, 0, 64, 256, 512, 1024, 2048, 4096, 8192)


def delta4(data):
    """The 16-bit samples as four-bit deltas: each nibble the step that brings the sum nearest."""
    values = [v for (v,) in struct.iter_unpack("<h", data)]
    if len(values) % 2:
        values.append(values[-1])
    nibbles = []
    total = 0
    for v in values:
        best = min(range(len(STEPS4)), key=lambda n: abs(total + STEPS4[n] - v))
        total += STEPS4[best]
        nibbles.append(best)
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def wss(data, pack=0):
    fmt = struct.pack("<HHIIHHH", 1, 1, RATE, RATE * 2, 2, 16, 0)
    if pack == 4:
        data = delta4(data)
    elif pack != 0:
        raise SystemExit(f"unknown packing {pack}")
    return b"WSS0" + struct.pack("<I", pack) + fmt + data


def parse(path):
    sounds = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] != "sound" or len(words) < 5:
                raise SystemExit(f"{path}:{number}: expected 'sound FILE KIND SECONDS SEED [KEY=VALUE ...]'")
            name, kind, seconds, seed = words[1], words[2], float(words[3]), int(words[4])
            if kind not in KINDS:
                raise SystemExit(f"{path}:{number}: unknown kind '{kind}'")
            if not 0.0 < seconds <= 5.0:
                raise SystemExit(f"{path}:{number}: a sound lasts more than 0 and at most 5 seconds")
            opts = {}
            for word in words[5:]:
                key, eq, value = word.partition("=")
                if not eq:
                    raise SystemExit(f"{path}:{number}: '{word}' is not KEY=VALUE")
                opts[key] = value
            sounds.append((name, kind, seconds, seed, opts))
    return sounds


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: soundbuild.py DESCRIPTION OUTPUT_FOLDER")
    description, folder = argv[1], argv[2]
    for name, kind, seconds, seed, opts in parse(description):
        rng = random.Random(seed)
        samples = KINDS[kind](int(seconds * RATE), rng, opts)
        target = os.path.join(folder, name.replace("\\", os.sep))
        os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
        with open(target, "wb") as f:
            f.write(wss(pcm(samples, float(opts.get("gain", 0.7))), int(opts.get("pack", 0))))


if __name__ == "__main__":
    main(sys.argv)
