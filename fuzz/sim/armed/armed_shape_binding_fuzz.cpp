// The model binding of armed types: the input is the main configuration's text; each of the
// first 16 classes of `CfgVehicles` becomes an armed type bound to a fixed model (a visual level
// with named selections, a level of resolution 1100, a memory level with points and a geometry
// box), which reads its selections, supply point, marker lights, hidden selections, damage
// textures and materials, reflectors and their groups, handlers and user actions; an entity of
// it is stepped with its marker lights on and drawn at three damages, then the model is unbound.
// Whatever the text, this ends, and nothing of one input stays for the next.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

Ref<Shape> PointLevel(const std::vector<std::pair<const char*, Vector3>>& points) {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const auto& [name, p] : points) {
    const int16_t index = static_cast<int16_t>(level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0));
    level->AddNamedSel(NamedSelection(name, IndexSelection(&index, 1), IndexSelection()));
  }
  return level;
}

Ref<LODShape> Model() {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->SetName("fuzz\\truck.t3d");
  Ref<Shape> visual = new Shape;
  visual->Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 3; i++) visual->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, 0, 0);
  visual->Faces().Add({0, 1, 2});
  const char* names[] = {"camo", "clan", "lamp", "damage"};
  for (int s = 0; s < 4; s++) {
    ShapeSection section;
    section.texture = LoadTextureByName(s == 3 ? "paint.tac" : "plain.tac");
    visual->Sections().Add(section);
    NamedSelection sel(names[s], IndexSelection(), IndexSelection());
    sel.Sections().Add(s);
    visual->AddNamedSel(sel);
  }
  model->AddShape(visual, 1.0f);
  model->AddShape(PointLevel({{"poskozeni", Vector3(0, 1, 2)}}), 1100.0f);
  model->AddShape(PointLevel({{"supply", Vector3(0, 1, 3)}, {"tail", Vector3(1, 1, -3)}, {"pos", Vector3(1, 1, 2)},
                              {"dir", Vector3(1, 1, 4)}, {"up", Vector3(1, 2, 2)}}),
                  Resolution::kMemory);
  model->ScanSpecialLevels();
  model->SetBoundingSphere(4.0f);
  return model;
}

std::vector<std::string> ClassNames() {
  std::vector<std::string> names;
  const ParamEntryPtr r = MainConfig().FindEntry("CfgVehicles");
  if (r.IsNull() || !r->IsClass()) return names;
  for (int i = 0; i < r->GetEntryCount() && names.size() < 16; i++) {
    const ParamEntryPtr e = r->GetEntry(i);
    if (e.NotNull() && e->IsClass()) names.emplace_back(e->GetName().CStr());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  MainConfig().Clear();
  {
    QIStrStream source(data, static_cast<uint32_t>(size));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("config.cpp"), 1);
    MainConfig().SetName("config.cpp");
    if (MainConfig().ParseStream(in) != 0) {
      MainConfig().Clear();
      return 0;
    }
  }
  const std::vector<std::string> names = ClassNames();
  for (const std::string& name : names) {
    const ParamEntryPtr cls = MainConfig().FindEntry("CfgVehicles")->FindEntry(name.c_str());
    Ref<EntityAIType> type(new EntityAIType(cls));
    type->_armor = 10.0f;
    type->_transportFuel = name.size() % 2 ? 1.0f : 0.0f;
    Ref<LODShape> model = Model();
    type->SetViewerShape(model);
    {
      Ref<EntityAIFull> entity(new EntityAIFull(type, model));
      entity->SetPilotLight(true);
      entity->Simulate(0.05f, 0);
      for (float damage : {0.0f, 0.6f, 1.0f}) {
        entity->SetTotalDamage(damage);
        AnimationContext context;
        entity->Animate(context, 0, false, nullptr, 25.0f);
      }
      entity->SetPilotLight(false);
      entity->Simulate(0.05f, 0);
    }
    if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
  }
  VehicleTypes().Clear();
  MainConfig().Clear();
  // The textures the input named go too.
  ClearTextureBank();
  return 0;
}
