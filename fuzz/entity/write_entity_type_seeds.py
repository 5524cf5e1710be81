#!/usr/bin/env python3
"""Seeds of entity_type_fuzz: the main configuration and a 0x01 byte, then the model "m.t3d"
after its 32-bit length, then the model "chair.t3d".

usage: write_entity_type_seeds.py <folder>"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'model',
                                'binary'))
import write_models as wm  # noqa: E402


def model(proxy):
    """A binary model (the bank reads that form): a box whose first level holds one proxy of the
    model `proxy` on the selection "proxy:<proxy>.01", and its geometry level."""
    levels = [wm.box_level(1.0), wm.box_level(1e13)]
    lv = levels[0]
    lv.selections += [('proxy:' + proxy + '.01', list(range(8)), list(range(6)))]
    lv.proxies = [(proxy, [1, 0, 0, 0, 1, 0, 0, 0, 1, 1.0, 0.0, 0.0], 1, 1, -1, 0)]
    data, _ = wm.model_file(52, levels)
    return data


CONFIG = '''class CfgVehicles {
  class All { scope = 0; model = ""; };
  class Thing : All { scope = 2; simulation = "house"; model = "m";
    class AnimationSources { class Door { source = "user"; animPeriod = 1; initPhase = 0; }; };
  };
};
class CfgNonAIVehicles {
  class ProxyStand { simulation = "alwaysshow"; model = "chair"; };
  class Proxychair { simulation = "proxyinventory"; model = "chair"; };
};
'''
# The models name each other as proxies through their types (and one names itself).
RING = CONFIG.replace('class ProxyStand', 'class Proxym { simulation = "proxyinventory"; model = "m"; };\n  class ProxyStand')

# The type's own animations bind to its sources: a class of its own (user and hit), the
# standard ones, a "::" name that skips the class, and names nothing knows.
SOURCES = CONFIG.replace('''    class AnimationSources { class Door { source = "user"; animPeriod = 1; initPhase = 0; }; };''', '''    class AnimationSources { class Door { source = "user"; animPeriod = 0; initPhase = 0.5; };
      class Dent { source = "hit"; hitpoint = "HitBody"; raw = 1; }; class Odd { source = "wobble"; }; };
    class Animations {
      class Door { type = "rotationY"; source = "user"; selection = "door"; axis = "door_axis"; angle0 = 0; angle1 = 1; };
      class Lid : Door { source = "Door"; };
      class Dent : Door { source = "Dent"; };
      class Hand : Door { source = "clockHour"; }; class Min : Door { source = "clockMinute"; };
      class Sec : Door { source = "clockSecond"; }; class Wear : Door { source = "damage"; };
      class Tick : Door { source = "time"; }; class Skip : Door { source = "::Door"; };
      class Anon : Door { source = "direct"; }; class Odd : Door { source = "Odd"; };
      class Lost : Door { source = "nowhere"; }; class Blank : Door { source = ""; };
      class Off { type = "disabled"; };
    };''')


def seed(parts):
    config, first, second = parts
    return config.encode() + b'\x01' + struct.pack('<I', len(first)) + first + second


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    seeds = {
        'proxy': [CONFIG, model('chair'), model('nothing')],
        'ring': [RING, model('chair'), model('m')],
        'self': [RING, model('m'), b''],
        'sources': [SOURCES, model('chair'), model('nothing')],
    }
    for name, parts in seeds.items():
        with open(os.path.join(argv[1], name), 'wb') as f:
            f.write(seed(parts))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
