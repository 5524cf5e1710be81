#pragma once

// CreateLandscapeObject: the one factory of the objects that stand in the landscape (static
// objects of the world file, replaced objects, proxies). The model's "class" property chooses
// the object class; building-like classes ("house", "vehicle", "tower", "church") and street
// lamps are created by the entity types bound to their models, which live above the terrain:
// the library that owns the type bank installs a creator for them. Without one, and for every
// class not recognised, the object is a plain one.
//
// Main thread only.

#include "core/containers/object_id.hpp"
#include "core/strings/rstring.hpp"

class EntityType;
class LODShape;
class Object;
class Vector3;

// Creates the object of a typed model class ("house", "vehicle", "tower", "church",
// "streetlamp"; lower case) or returns null for a plain object.
using TypedLandscapeObjectCreator = Object* (*)(LODShape* model, const RStringCT& modelClass, int objectNumber,
                                                ObjectId id);
void SetTypedLandscapeObjectCreator(TypedLandscapeObjectCreator creator);

// A new object of the model's class (counted by the caller); never null.
Object* CreateLandscapeObject(LODShape* model, int objectNumber, ObjectId id);

// Whether the entity type of a land class ("Land_" and the model's file title) must keep its
// cell loaded for the whole game. The type bank that answers lives above the terrain and
// installs the test; without one no type does.
using LandTypeKeepLoadedTest = bool (*)(const char* landClass);
void SetLandTypeKeepLoadedTest(LandTypeKeepLoadedTest test);
bool LandTypeKeepsCellLoaded(const char* landClass);
// The land class of a model: "Land_" followed by the model's file name without folder and
// extension, spaces replaced by '_'.
RStringCT LandClassOfModel(const char* modelName);
// The model test of the landscape's object loading (the type bank answers with it too): the
// model (cut to 255 characters, folded to lower case) is in the shape bank with the load flags
// and its class property is empty or one of "treehard", "treesoft", "bushhard", "bushsoft".
bool IsPlainOrVegetationModel(const char* modelName, int loadFlags);
// The object types' test of a position for the landscape's road records (Landscape::
// RebuildRoadParts): positive where an object of the type standing there wants the world's
// calls of every frame. The entity types have no such query of their own, so start-up
// installs none and no type asks for them; a library that owns types may install one.
using RoadPartPositionTest = float (*)(const EntityType& type, const Vector3& position);
void SetRoadPartPositionTest(RoadPartPositionTest test);
// The installed test's answer, 0 without one.
float TestRoadPartPosition(const EntityType& type, const Vector3& position);
