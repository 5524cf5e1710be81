#!/usr/bin/env python3
"""Seeds of entity_type_fuzz: the main configuration, the model "m.t3d" and the model
"chair.t3d", joined by 0x01 bytes.

usage: write_entity_type_seeds.py <folder>"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'model',
                                'editable'))
import write_editable as we  # noqa: E402


def model(proxy):
    """A box and a proxy triangle in the selection "proxy:<proxy>.01", a door selection."""
    v = we.Level('T3DM', 1.0)
    we.box_level(v, 2.0)
    n = v.normal(0, 1, 0)
    a, b, c = v.point(0, 0, 0), v.point(0, 1, 0), v.point(0, 0, 2)
    v.face([(a, n, 0, 0), (b, n, 0, 1), (c, n, 1, 0)])
    v.selection('proxy:' + proxy + '.01', [0] * 8 + [1, 1, 1], [0] * 12 + [1])
    v.selection('door', [1] * 8 + [0, 0, 0], [1] * 12 + [0])
    return we.nlod([v])


CONFIG = '''class CfgVehicles {
  class All { scope = 0; model = ""; };
  class Thing : All { scope = 2; simulation = "house"; model = "m";
    class AnimationSources { class Door { source = "user"; animPeriod = 1; initPhase = 0; }; };
  };
  class Proxychair : All { scope = 2; simulation = "house"; model = "chair"; };
};
class CfgNonAIVehicles { class ProxyStand { simulation = "alwaysshow"; model = "chair"; }; };
'''
# The models name each other as proxies through their types (and one names itself).
RING = CONFIG.replace('class Proxychair : All', 'class Proxym : All { scope = 2; simulation = "house"; model = "m"; };\n'
                      '  class Proxychair : All')


def seed(parts):
    return b'\x01'.join(p.encode() if isinstance(p, str) else p for p in parts)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    seeds = {
        'proxy': [CONFIG, model('chair'), model('nothing')],
        'ring': [RING, model('chair'), model('m')],
        'self': [RING, model('m'), b''],
    }
    for name, parts in seeds.items():
        with open(os.path.join(argv[1], name), 'wb') as f:
            f.write(seed(parts))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
