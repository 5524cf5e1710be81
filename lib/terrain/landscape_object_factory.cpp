/*
 * Turns a model's class string into a concrete landscape object, and answers related questions
 * about land classes, models and positions. Three function pointers at file scope start out null
 * and are replaced by the setters; the code that uses them checks for null first, so it works
 * before a setter has run. Class strings are compared without regard to case against the terrain
 * tables, and a class that matches nothing ends as an ObjectPlain.
 */
#include "terrain/landscape_object_factory.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/strings/path_utils.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/road.hpp"
#include "terrain/terrain_tables.hpp"

namespace {

TypedLandscapeObjectCreator typedCreator = nullptr;
LandTypeKeepLoadedTest keepLoadedTest = nullptr;
RoadPartPositionTest roadPartTest = nullptr;

bool IsClass(const RStringCT& modelClass, terrain_tables::LandscapeObjectClass c) {
  return strcasecmp(modelClass.CStr(), terrain_tables::LandscapeObjectClassNames()[c].CStr()) == 0;
}

}  // namespace

void SetTypedLandscapeObjectCreator(TypedLandscapeObjectCreator creator) { typedCreator = creator; }

void SetLandTypeKeepLoadedTest(LandTypeKeepLoadedTest test) { keepLoadedTest = test; }

bool LandTypeKeepsCellLoaded(const char* landClass) { return keepLoadedTest && keepLoadedTest(landClass); }

RStringCT LandClassOfModel(const char* modelName) {
  char title[256];
  GetFileTitle(title, modelName ? modelName : "", sizeof(title));
  std::string name = std::string("Land_") + title;
  // A title of "old barn" gives "Land_old_barn"; the prefix holds no spaces, so the replacement
  // changes the title alone.
  std::replace(name.begin(), name.end(), ' ', '_');
  return RStringCT(name.c_str());
}

bool IsPlainOrVegetationModel(const char* modelName, int loadFlags) {
  std::string name(modelName ? modelName : "");
  if (name.size() > 255) name.resize(255);
  ToLowerInPlace(name.data());
  const LODShapeWithShadow* shape = ShapeBank::Global().Find(name.c_str(), loadFlags);
  if (!shape) return false;
  const char* modelClass = shape->GetClassName().CStr();
  if (!*modelClass) return true;
  // The loop relies on the vegetation names standing side by side in the table, from kWfBushSoft
  // to kWfTreeHard: an entry put between them would be accepted too.
  for (int c = terrain_tables::kWfBushSoft; c <= terrain_tables::kWfTreeHard; c++) {
    if (strcasecmp(modelClass, terrain_tables::WorldFileClassNames()[c].CStr()) == 0) return true;
  }
  return false;
}

void SetRoadPartPositionTest(RoadPartPositionTest test) { roadPartTest = test; }

float TestRoadPartPosition(const EntityType& type, const Vector3& position) {
  return roadPartTest ? roadPartTest(type, position) : 0.0f;
}

Object* CreateLandscapeObject(LODShape* model, int objectNumber, ObjectId id) {
  // A null model gets an empty class, skips the whole chain and becomes a plain object.
  const RStringCT modelClass = model ? model->GetClassName() : RStringCT();
  if (modelClass.CStr()[0] != 0) {
    using namespace terrain_tables;
    if (strcasecmp(modelClass.CStr(), ForestClassName().CStr()) == 0) return new ForestPlain(model, objectNumber, id);
    if (IsClass(modelClass, kLoRoad)) return new Road(model, objectNumber, id, false);
    if (IsClass(modelClass, kLoTreeHard)) return new ObjectWindAnimPar<WindAnimParTreeHard>(model, objectNumber, id);
    if (IsClass(modelClass, kLoTreeSoft)) return new ObjectWindAnimPar<WindAnimParTreeSoft>(model, objectNumber, id);
    if (IsClass(modelClass, kLoBushHard)) return new ObjectWindAnimPar<WindAnimParBushHard>(model, objectNumber, id);
    if (IsClass(modelClass, kLoBushSoft)) return new ObjectWindAnimPar<WindAnimParBushSoft>(model, objectNumber, id);
    const bool typed = IsClass(modelClass, kLoHouse) || IsClass(modelClass, kLoVehicle) ||
                       IsClass(modelClass, kLoTower) || IsClass(modelClass, kLoChurch) ||
                       IsClass(modelClass, kLoStreetLamp);
    // A null from the creator is no failure: control falls through to the plain object, so the
    // model still gets an object.
    if (typed && typedCreator) {
      if (Object* object = typedCreator(model, modelClass, objectNumber, id)) return object;
    }
  }
  return new ObjectPlain(model, objectNumber, id);
}
