#include "terrain/landscape_object_factory.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/strings/path_utils.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/road.hpp"

namespace {

TypedLandscapeObjectCreator typedCreator = nullptr;
LandTypeKeepLoadedTest keepLoadedTest = nullptr;
RoadPartPositionTest roadPartTest = nullptr;

bool IsClass(const RStringCT& modelClass, const char* name) { return strcasecmp(modelClass.CStr(), name) == 0; }

}  // namespace

void SetTypedLandscapeObjectCreator(TypedLandscapeObjectCreator creator) { typedCreator = creator; }

void SetLandTypeKeepLoadedTest(LandTypeKeepLoadedTest test) { keepLoadedTest = test; }

bool LandTypeKeepsCellLoaded(const char* landClass) { return keepLoadedTest && keepLoadedTest(landClass); }

RStringCT LandClassOfModel(const char* modelName) {
  char title[256];
  GetFileTitle(title, modelName ? modelName : "", sizeof(title));
  std::string name = std::string("Land_") + title;
  std::replace(name.begin(), name.end(), ' ', '_');
  return RStringCT(name.c_str());
}

void SetRoadPartPositionTest(RoadPartPositionTest test) { roadPartTest = test; }

float TestRoadPartPosition(const EntityType& type, const Vector3& position) {
  return roadPartTest ? roadPartTest(type, position) : 0.0f;
}

Object* CreateLandscapeObject(LODShape* model, int objectNumber, ObjectId id) {
  const RStringCT modelClass = model ? model->GetClassName() : RStringCT();
  if (modelClass.CStr()[0] != 0) {
    if (IsClass(modelClass, "forest")) return new ForestPlain(model, objectNumber, id);
    if (IsClass(modelClass, "road")) return new Road(model, objectNumber, id, false);
    if (IsClass(modelClass, "treehard")) return new ObjectWindAnimPar<WindAnimParTreeHard>(model, objectNumber, id);
    if (IsClass(modelClass, "treesoft")) return new ObjectWindAnimPar<WindAnimParTreeSoft>(model, objectNumber, id);
    if (IsClass(modelClass, "bushhard")) return new ObjectWindAnimPar<WindAnimParBushHard>(model, objectNumber, id);
    if (IsClass(modelClass, "bushsoft")) return new ObjectWindAnimPar<WindAnimParBushSoft>(model, objectNumber, id);
    const bool typed = IsClass(modelClass, "house") || IsClass(modelClass, "vehicle") ||
                       IsClass(modelClass, "tower") || IsClass(modelClass, "church") ||
                       IsClass(modelClass, "streetlamp");
    if (typed && typedCreator) {
      if (Object* object = typedCreator(model, modelClass, objectNumber, id)) return object;
    }
  }
  return new ObjectPlain(model, objectNumber, id);
}
