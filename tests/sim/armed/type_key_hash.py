#!/usr/bin/env python3
# Hashes {class name, model name} keys of the vehicle-type map the way the map does, written from
# the formula alone: h = h * 33 + c (unsigned 32 bits) over the class name from 0, then over the
# model name, c the byte with A-Z folded to lower case. Prints the rows of the table in
# vehicle_type_bank_test.cpp.
import sys

def fold(b):
    return b + 32 if 65 <= b <= 90 else b

def key_hash(cls, model):
    h = 0
    for b in (cls + model).encode('latin-1'):
        h = (h * 33 + fold(b)) & 0xFFFFFFFF
    return h

keys = [("", ""), ("a", ""), ("Truck", ""), ("TRUCK", ""), ("SoldierWB", ""), ("Land_House_1", ""),
        ("Truck", "data\\truck.p3d"), ("truck", "DATA\\TRUCK.P3D"), ("#mark", ""),
        ("A_very_long_class_name_that_wraps_the_hash_around", "x"), ("\xe9t\xc9", "")]
for cls, model in keys:
    print('    {"%s", "%s", %uu},' % (cls.encode('unicode_escape').decode().replace('"', '\\"'),
                                     model.replace('\\', '\\\\'), key_hash(cls, model)))
