#!/usr/bin/env python3
"""Independent reference for the aeroplane's lift coefficient over its envelope.

Prints one line per case: the envelope's name, forward speed s (m/s), angle of attack (rad),
flap position, ground-effect bonus, the maximum speed (m/s) and the lift coefficient. Every
operation is rounded to single precision as the program computes in floats. airplane_type_test
runs this script and compares each line with AirplaneType::GetLiftCoefficient.

The rules:
  g = 0.8 s / m; flap weight h = 1 below g 0.22, 0 above 0.4, else 1 - (g - 0.22) x 5.5555553;
  l = angle + 2 deg + f x 1 deg + h x f x 4 deg; past 18 deg l = 36 deg - l (not below 0);
  then at least -10 deg; p = (n - 1) g, i = p - 0.5 rounded to nearest (halves up);
  i < 0: 0; i < n - 1: the interpolated value times l / 18 deg; else envelope[n - 2] with no
  angle factor (envelope[0] for a one-item envelope, 0 for an empty one); a lift that is not
  negative is raised by (1 + e).
"""
import math
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def lift(envelope, s, angle, m, flaps, bonus):
    n = len(envelope)
    if n == 0 or not m > 0.0:
        return 0.0
    g = f32(f32(f32(0.8) * s) / m)
    if g < f32(0.22):
        h = 1.0
    elif g > f32(0.4):
        h = 0.0
    else:
        h = f32(1.0 - f32(f32(g - f32(0.22)) * f32(5.5555553)))
    l = f32(angle + f32(0.034906585))
    l = f32(l + f32(flaps * f32(0.017453292)))
    l = f32(l + f32(f32(h * flaps) * f32(0.06981317)))
    if l > f32(0.31415927):
        l = max(f32(f32(0.62831855) - l), 0.0)
    l = max(l, f32(-0.17453294))
    p = f32(float(n - 1) * g)
    # Nearest with halves up: the exact end of the table (p = n - 1) is past it.
    i = math.floor(f32(p - 0.5) + 0.5)
    if i < 0:
        return 0.0
    if i < n - 1:
        e = f32(envelope[i] + f32(f32(envelope[i + 1] - envelope[i]) * f32(p - i)))
        c = f32(f32(e * l) * f32(3.1830988))
    else:
        c = envelope[n - 2] if n >= 2 else envelope[0]
    if c >= 0.0:
        c = f32(c * f32(1.0 + bonus))
    return c


ENVELOPES = {
    "wing": [0.0, 0.2, 0.9, 2.1, 2.5, 3.3, 3.5, 3.6, 3.7, 3.8, 3.8, 3.0],
    "two": [0.5, 2.0],
    "one": [1.25],
    "none": [],
}

DEG = 0.017453292


def cases():
    m = 100.0
    speeds = [0.0, 10.0, 25.0, 31.0, 40.0, 62.5, 90.0, 120.0, 124.0, 125.0, 200.0]
    angles = [-0.3, -0.1, 0.0, 0.1 * DEG * 10, 15 * DEG, 17 * DEG, 20 * DEG, 27 * DEG - 2 * DEG, 40 * DEG]
    for name, envelope in ENVELOPES.items():
        for s in speeds:
            for angle in angles:
                yield name, envelope, s, angle, m, 0.0, 0.0
        # The flaps weigh fully below g 0.22, fall off to nothing at 0.4.
        for s in [10.0, 27.5, 31.0, 40.0, 50.0, 60.0]:
            for flaps in [0.5, 1.0]:
                yield name, envelope, s, 0.05, m, flaps, 0.0
        # The ground effect raises a positive lift and leaves a negative one.
        for angle in [-0.3, 0.1]:
            yield name, envelope, 40.0, angle, m, 0.0, 0.1


def main():
    for name, envelope, s, angle, m, flaps, bonus in cases():
        c = lift(envelope, f32(s), f32(angle), f32(m), f32(flaps), f32(bonus))
        print(f"{name} {f32(s)!r} {f32(angle)!r} {f32(flaps)!r} {f32(bonus)!r} {f32(m)!r} {c!r}")


if __name__ == "__main__":
    main()
