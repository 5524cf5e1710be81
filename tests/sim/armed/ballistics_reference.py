#!/usr/bin/env python3
"""Reference flight times and aim heights for ballistics_test.cpp, worked out in double
precision from the prediction rules: the high arc of a drag-free parabola, a shot stepped in
0.2 s steps with drag and scaled gravity, and a rocket stepped through its motor's phases in
the frame that looks at the target with the world's up. Run it to print the table rows."""

import math

G = 9.8066
STEP = 0.2
UNREACHABLE = None


def closed(target, shooter, v):
    dx, dz = target[0] - shooter[0], target[2] - shooter[2]
    x = math.hypot(dx, dz)
    y = target[1] - shooter[1]
    d = v ** 4 - G * (G * x * x + 2 * y * v * v)
    if d < 0 or v <= 0:
        return UNREACHABLE
    theta = math.atan((v * v + math.sqrt(d)) / (G * x))
    return x / (v * math.cos(theta)), x * math.tan(theta) - y


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def norm(a):
    return math.sqrt(dot(a, a))


def stepped_shot(target, shooter, init_speed, ttl, friction, coef_g):
    off = sub(target, shooter)
    n = norm(off)
    d = [c / n for c in off]
    vel = [c * init_speed for c in d]
    pos = list(shooter)
    elapsed, life = 0.0, ttl
    while True:
        along = dot(vel, d)
        if along < 0.01 * init_speed or life < 0:
            return UNREACHABLE
        r = dot(sub(target, pos), d)
        if r < STEP * along:
            break
        pos = [pos[i] + vel[i] * STEP for i in range(3)]
        elapsed += STEP
        life -= STEP
        f = 1 + norm(vel) * friction * STEP
        vel = [c * f for c in vel]
        vel[1] -= coef_g * G * STEP
    t = r / along
    arrival = pos[1] + t * (vel[1] - t * coef_g * G)
    return elapsed + t, target[1] - arrival


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def stepped_rocket(target, shooter, init_speed, ttl, coef_g, init_time, thrust_time, thrust, side_friction):
    off = sub(target, shooter)
    dist = norm(off)
    fwd = [c / dist for c in off]
    side = cross([0, 1, 0], fwd)
    side = [c / norm(side) for c in side]
    up = cross(fwd, side)
    grav = [0, -coef_g * G, 0]
    g = [dot(grav, side), dot(grav, up), dot(grav, fwd)]
    pos, vel, acc = [0.0] * 3, [0.0, 0.0, init_speed], [0.0] * 3
    k = -0.1 * side_friction
    init_left, thrust_left, life, elapsed = init_time, thrust_time, ttl, 0.0
    while True:
        step, thrusting = STEP, False
        if init_left > 0:
            step = min(step, init_left)
        elif thrust_left > 0:
            step = min(step, thrust_left)
            thrusting = True
        for i in range(2):
            s = vel[i]
            acc[i] = g[i] + s * (10 + 10 * abs(s) + 0.0005 * s * s) * k
        s = vel[2]
        acc[2] = g[2] + s * (2 + 0.01 * abs(s) + 0.00001 * s * s) * k
        if thrusting:
            acc[2] += thrust * min(1.0, 4 * thrust_left / thrust_time)
        if vel[2] < 0.01 * (init_speed + 1) or life < 0:
            return UNREACHABLE
        if dist - pos[2] < vel[2] * step:
            break
        for i in range(3):
            pos[i] += vel[i] * step + 0.5 * acc[i] * step * step
            vel[i] += acc[i] * step
        elapsed += step
        life -= step
        if init_left > 0:
            init_left -= step
        elif thrust_left > 0:
            thrust_left -= step
    t = (dist - pos[2]) / vel[2]
    return elapsed + t, -(pos[1] + vel[1] * t + 0.5 * acc[1] * t * t)


def row(name, result):
    if result is UNREACHABLE:
        print('{"%s", kUnreachable, 0.0},' % name)
    else:
        print('{"%s", %.6f, %.6f},' % (name, result[0], result[1]))


if __name__ == "__main__":
    row("closed 100 m at 40", closed((100, 0, 0), (0, 0, 0), 40))
    row("closed 100 m at 20", closed((100, 0, 0), (0, 0, 0), 20))
    row("closed uphill", closed((300, 50, 400), (0, 2, 0), 200))
    row("rifle 400 m", stepped_shot((0, 1, 400), (0, 1.5, 0), 900, 3, -0.0005, 1))
    row("rifle 900 m downhill", stepped_shot((600, -40, 672), (0, 0, 0), 850, 5, -0.0008, 1))
    row("slow shot decays", stepped_shot((0, 0, 3000), (0, 0, 0), 100, 100, -0.05, 1))
    row("shell out of time", stepped_shot((0, 0, 5000), (0, 0, 0), 300, 3, -0.0005, 1))
    row("rocket 800 m", stepped_rocket((800, 5, 0), (0, 1, 0), 40, 20, 1, 0.1, 1.5, 300, 1))
    row("rocket inside initTime", stepped_rocket((0, 0, 10), (0, 0, 0), 50, 20, 1, 0.5, 1.5, 300, 1))
