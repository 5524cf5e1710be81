#!/usr/bin/env python3
"""Seeds of model_config_fuzz: the configuration files around an editable model, the main
configuration, two material files and the model, joined by 0x01 bytes in the target's order.

usage: write_model_config_seeds.py <folder>"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'model',
                                'editable'))
import write_editable as we  # noqa: E402


def model(material_a='veh\\tank\\a.kvmat', material_b='#stone', texture='veh\\tank\\hull.paa'):
    """Two bone selections on two triangles, a box with faces of both materials, a memory level
    with an axis."""
    l = we.Level('T3DM', 1.0)
    n = l.normal(0, 1, 0)
    for k, base in enumerate((0.0, 2.0)):
        a = l.point(base, 0, 0)
        b = l.point(base, 0, 1)
        c = l.point(base + 1, 0, 0)
        l.face([(a, n, 0, 0), (b, n, 0, 1), (c, n, 1, 0)], texture=texture,
               material=material_a if k == 0 else material_b)
    l.selection('turret', [1, 1, 1, 0, 0, 0], [1, 0])
    l.selection('gun', [0, 0, 0, 1, 1, 1], [0, 1])
    l.tag('#Property#', we.prop('class', 'tank'))
    memory = we.Level('T3DM', 1e15)
    p0 = memory.point(0, 0, 0)
    p1 = memory.point(0, 1, 0)
    memory.selection('osa_veze', [1, 1], [])
    memory.selection('turret', [1, 0], [])
    return we.nlod([l, memory])


ROOT = 'class CfgSkeletons { class Base { isDiscrete = 1; skeletonBones[] = {}; }; };\n'
VEH = ('class CfgSkeletons { class Vehicle : Base { skeletonInherit = "Base"; '
       'skeletonBones[] = {"turret", "", "gun", "turret"}; }; };\n'
       'class CfgModels { class default { sections[] = {}; }; class Vehicle : default { sections[] = {"turret"}; }; };\n')
TANK = 'root = 1; class CfgModels { class Vehicle; };\n'
OWN = ('class CfgModels { class Vehicle; class m : Vehicle { skeletonName = "Vehicle"; htMin = 60; '
       'sectionsInherit = "Vehicle"; sections[] = {"gun"};\n'
       '  class Animations { class Turn { type = "rotationY"; source = "turret"; selection = "turret"; '
       'axis = "osa_veze"; minValue = -1; maxValue = 1; angle0 = -3.14; angle1 = 3.14; memory = 1; };\n'
       '    class Lift : Turn { type = "rotationX"; selection = "gun"; axis = ""; begin = "turret"; end = "gun"; }; '
       '}; }; };\n')
MAIN = ('class CfgMaterials { class Stone { pixelShaderID = "Detail"; nextPass = "#Foam"; }; '
        'class Foam { fogMode = "None"; nextPass = "veh\\tank\\b.kvmat"; }; };\n'
        'class CfgTextureToMaterial { class Hull { textures[] = {"veh\\tank\\hull.paa"}; material = "#Stone"; }; };\n'
        'class CfgSkeletonParameters { class Vehicle { pivotsModel = "veh\\tank\\m.t3d"; weaponBone = "gun"; }; };\n')
MAT_A = 'pixelShaderID = "Detail"; nextPass = "veh\\tank\\b.kvmat"; renderFlags[] = {"NoZWrite"};\n'
MAT_B = 'fogMode = "None"; class Stage1 { texture = "veh\\tank\\nm.paa"; uvSource = "tex"; };\n'

SKELETONS = ('root = 1; class CfgSkeletons { class Base { isDiscrete = 0; skeletonBones[] = {"turret", ""}; }; '
             'class Vehicle : Base { skeletonInherit = "Base"; skeletonBones[] = {"gun", "turret"}; }; };\n')
OWN_TYPES = ('class CfgModels { class m { skeletonName = "Vehicle"; sections[] = {"turret", "gun"};\n'
             '  class Animations { class Turn { type = "rotation"; source = "turret"; selection = "turret"; '
             'axis = "osa_veze"; angle0 = 0; angle1 = 1; };\n'
             '    class Swing : Turn { axis = ""; begin = "turret"; end = "gun"; }; \n'
             '    class Slide { type = "translation"; source = "gun"; selection = "gun"; begin = "turret"; '
             'end = "osa_veze"; offset0 = 0; offset1 = 2; };\n'
             '    class Push : Slide { axis = "osa_veze"; };\n'
             '    class Rise : Slide { type = "translationY"; axis = ""; };\n'
             '    class Free { type = "direct"; source = "gun"; selection = "gun"; axisDir[] = {0, 1, 0}; '
             'axisPos[] = {0, 0, 0}; axisOffset = 0.5; angle = 90; };\n'
             '    class Off { type = "disabled"; };\n'
             '    class Odd { type = "wobble"; };\n'
             '}; }; };\n')


def seed(parts):
    return b'\x01'.join(p.encode() if isinstance(p, str) else p for p in parts)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        'chain': [ROOT, VEH, TANK, OWN, MAIN, MAT_A, MAT_B, model()],
        # The folder chain climbs to the root (no "root" entry) and the own file is empty.
        'climb': [ROOT, VEH, 'class CfgModels { class Vehicle; class m : Vehicle { skeletonName = "Vehicle"; }; };',
                  '', MAIN, MAT_A, MAT_B, model()],
        # Two material files naming each other, a class material naming itself.
        'pass_ring': [ROOT, VEH, TANK, OWN,
                      'class CfgMaterials { class Stone { nextPass = "#Stone"; }; };', 'nextPass = "veh\\tank\\b.kvmat";',
                      'nextPass = "veh\\tank\\a.kvmat";', model()],
        # Skeleton classes that inherit in a ring, a bone that is its own parent, a missing parent.
        'skeleton_ring': ['', 'class CfgSkeletons { class A { skeletonInherit = "B"; skeletonBones[] = {"x", "y"}; }; '
                          'class B { skeletonInherit = "A"; skeletonBones[] = {"y", "y", "z", "w"}; }; };',
                          TANK, 'class CfgModels { class m { skeletonName = "A"; class Animations { class H { '
                          'type = "hide"; source = "s"; selection = "turret"; hideValue = 0.5; }; }; }; };',
                          '', '', '', model()],
        # The chain stops at the vehicle folder's file, which holds the skeleton classes: the
        # bones are read along the inheritance chain; rotations and translations about an axis
        # or between two points, a direct animation, and a face with a texture but no material
        # that takes the material of the texture table.
        'skeleton_read': ['', SKELETONS, '', OWN_TYPES, MAIN, MAT_A, MAT_B, model(material_b='')],
        # The same skeleton classes inheriting in a ring, read through the folder chain.
        'skeleton_ring_read': ['', 'root = 1; class CfgSkeletons { class A { skeletonInherit = "B"; '
                               'skeletonBones[] = {"x", "y"}; }; class B { skeletonInherit = "A"; '
                               'skeletonBones[] = {"y", "y", "z", "w"}; }; };', '',
                               'class CfgModels { class m { skeletonName = "A"; }; };', '', '', '', model()],
    }
    for name, parts in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(seed(parts))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
