// The ground-vehicle and car type load from configuration text: the input is the body of one
// vehicle class (its model named first, so that the input may name another). The class is loaded
// as a car type and bound to a small model made here (memory points "p0" to "p3", a land-contact
// and a geometry level, a skeleton): the steering curve, the gear box, the exhausts, the
// countermeasure and water points, the dampers its animations declare, the launcher's models,
// sounds and proxies (the first level holds two proxies, one of them the missile's) and the
// path-planning prices are used as the vehicles use them. Whatever the text, this ends, and nothing of one
// input stays for the next.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton.hpp"
#include "model/special_levels.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

constexpr const char* kModelPath = "fuzz\\ground";

// A level of four points, each with a selection "p<i>".
Ref<Shape> PointLevel(float z0) {
  Ref<Shape> level = new Shape;
  const Vector3 points[] = {{-1, 0, z0}, {1, 0, z0}, {-1, 0, -z0}, {1, 1, -z0}};
  for (int i = 0; i < 4; i++) {
    level->AddVertex(points[i], Vector3(0, 1, 0), 0, 0, 0);
    const int16_t index = static_cast<int16_t>(i);
    const std::string name = "p" + std::to_string(i);
    level->AddNamedSel(NamedSelection(name.c_str(), IndexSelection(&index, 1), IndexSelection()));
  }
  for (int b = 0; b < 2; b++) level->SubSkeletonToSkeleton().Add(b);
  return level;
}

void FillModel(LODShape& model) {
  Ref<Shape> first = PointLevel(2.0f);
  first->Proxies().Add(Ref<ProxyObject>(new ProxyObject("\\proxy\\scud")));
  first->Proxies().Add(Ref<ProxyObject>(new ProxyObject("\\proxy\\crate")));
  model.AddShape(first, 1.0f);
  model.AddShape(PointLevel(1.5f), Resolution::kMemory);
  model.AddShape(PointLevel(2.0f), Resolution::kLandContact);
  model.AddShape(PointLevel(1.0f), Resolution::kGeometry);
  model.ScanSpecialLevels();
  model.SetModelKind(2);
  Ref<Skeleton> skeleton = new Skeleton("fuzzSkeleton");
  skeleton->AddBone("body", -1);
  skeleton->AddBone("wheel", 0);
  model.SetSkeleton(skeleton);
}

void Exercise(CarType& type) {
  for (float speed : {-5.0f, 0.0f, 7.5f, 1e30f}) (void)type.inputTurnCurve.Evaluate(speed, 0.5f);
  const ParamEntryPtr cls = type.GetParamClass();
  if (const ParamEntryPtr gears = cls.NotNull() && cls->IsClass() ? cls->FindEntry("gearBox") : ParamEntryPtr()) {
    Gearbox box;
    box.Load(*gears, 1.0f);
    for (int step = 0; step < 8; step++) (void)box.Change(step * 3.0f - 3.0f, 1.0f, Time(step * 400));
  }
  int remainder = 0;
  for (int steps : {40, -3, 0, 300, -100000}) (void)type.TurnCost(steps, remainder, (steps & 1) != 0);
  for (int kind = -1; kind < 13; kind++) (void)type.FieldKindCost(kind, kind & 7);
  for (int flags : {0, 0x7F, 0x3FFF, -1}) (void)type.TerrainCostFactor(flags, (flags & 1) != 0, true);
  for (const TankOrCarType::Exhaust& e : type.exhausts) (void)(e.position + e.direction);
  Ref<Object> object(type.CreateEntity(0));
  auto* car = DynCast<Car>(object.GetRef());
  if (!car) return;
  Vector3 position, direction;
  for (int i = 0; i < 5; i++) car->NextCountermeasure(position, direction);
  auto* state = DynCast<CarVisualState>(&car->CurrentState());
  if (!state) return;
  DamperTouched touched;
  for (int k = -1; k < 6; k++) {
    float f = 0.0f, d = 0.0f, x = 0.3f;
    type.dampers.DamperStep(f, d, state->damperPositions, k, (k & 1) != 0, x, 2.0f, touched);
  }
  type.dampers.Relax(state->damperPositions, 0.1f, touched);
  (void)type.dampers.StoredEnergy(state->damperPositions);
  const LODShape* shape = type.GetShape();
  for (int level = -1; shape && level <= shape->NLevels(); level++) {
    for (int k = 0; k < type.ScudProxies(level).Size(); k++) (void)type.GetProxy(level, type.ScudProxies(level)[k]);
  }
  if (type.scudModel) (void)type.scudModel->NLevels();
  if (type.scudFireModel) (void)type.scudFireModel->NLevels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const std::string text = std::string("class Vehicle\n{\nmodel = \"") + kModelPath + "\";\n" +
                           std::string(reinterpret_cast<const char*>(data), size) + "\n};\n";
  ParamFile file;
  {
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("config.cpp"), 1);
    if (file.ParseStream(in) != 0) return 0;
  }
  const ParamEntryPtr cls = file.FindEntry("Vehicle");
  if (cls.IsNull() || !cls->IsClass()) return 0;
  {
    Ref<CarType> type(new CarType(cls));
    type->Load(cls);
    // The model the bank gives for the type's path (no such file: an empty one) is made here.
    for (int flags : {0, static_cast<int>(ShapeBank::kShadow)}) {
      if (type->GetModelPath().IsEmpty()) break;
      Ref<LODShape> model = ShapeBank::Global().New(type->GetModelPath().CStr(), flags).GetRef();
      if (model && model->NLevels() == 0) FillModel(*model);
    }
    type->AddShapeRef();
    Exercise(*type);
    type->ReleaseShapeRef();
  }
  ShapeBank::Global().ReleaseAll();
  return 0;
}
