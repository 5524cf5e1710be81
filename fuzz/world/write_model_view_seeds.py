#!/usr/bin/env python3
"""Seeds of model_view_fuzz: the main configuration and a 0x01 byte, two binary models each
after its 32-bit length (the model viewer's test models), then a motion-capture file in its
text form ("RTM_0101", the step, phase and bone counts, 32-byte bone names, then per phase its
time and per bone its name and 12 floats).

usage: write_model_view_seeds.py <folder>"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'model',
                                'binary'))
import write_models as wm  # noqa: E402


def rtm(bones, phases):
    out = b'RTM_0101' + struct.pack('<3f', 0, 0, 0) + struct.pack('<2i', len(phases), len(bones))
    name = lambda n: n.encode() + b'\0' * (32 - len(n))
    for b in bones:
        out += name(b)
    for time, lift in phases:
        out += struct.pack('<f', time)
        for i, b in enumerate(bones):
            out += name(b) + struct.pack('<12f', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, lift if i == len(bones) - 1 else 0, 0)
    return out


def seed(config, first, second, animation):
    return (config.encode() + b'\x01' + struct.pack('<I', len(first)) + first + struct.pack('<I', len(second)) +
            second + animation)


TANK_CONFIG = '''class CfgVehicles {
  class All { scope = 0; model = ""; };
  class Tank : All { scope = 2; simulation = "tank"; side = 1; model = "";
    class Animations { class door { type = "rotationY"; source = "door"; selection = "arm"; axis = ""; angle0 = 0; angle1 = 1; }; };
  };
  class Flipped : Tank { reversed = 1; side = 9; };
};
class CfgNonAIVehicles { class ProxyShown { model = ""; }; };
'''


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    models = dict(wm.viewer_models())
    keyframes = models['v52_viewer_keyframes.t3d']
    skinned = models['v52_viewer_skinned.t3d']
    tank = models['v52_viewer_tank.t3d']
    proxies = models['v52_viewer_proxies.t3d']
    walk = rtm(['root', 'arm'], [(0.0, 0.0), (0.5, 1.0), (1.0, 0.0)])
    seeds = {
        # Keyframes, then the skinned model in its place, its sources set, a custom animation.
        'keyframes_then_skinned': seed('', keyframes, skinned, walk),
        # A model without a skeleton takes the custom skeleton of the animation's bones.
        'custom_skeleton': seed('', proxies, keyframes, rtm(['spine', 'head', 'hand'], [(0.0, 0.5), (1.0, 2.0)])),
        # A view class previewed as a vehicle, then shown again as that class.
        'preview_tank': seed(TANK_CONFIG, tank, tank, b''),
        # Bytes that are no model leave the view as it was; an animation without bones.
        'not_a_model': seed('', b'NOPE' + b'\0' * 40, skinned, rtm([], [(0.0, 0.0)])),
    }
    for name, data in seeds.items():
        with open(os.path.join(argv[1], name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
