// The model viewer's side of the world: models a model tool sends as file bytes, the types and
// entities made for them and the animations played on them. The input is the main
// configuration's text up to the first 0x01 byte, then a 32-bit little-endian length and that
// many bytes of the first model, the same for the second model, then (the rest) a
// motion-capture file written to a temporary file. Both models are shown in turn (the first on
// a fresh view with a free camera, the second in its place, or read again by the camera's
// entity type, or previewed as the vehicle class its ".viewclass" names), and the viewed type
// reads its model again from the first bytes; then every animation source of the viewed type is
// set, the phase set, the motion-capture file played as a custom animation, and the viewed
// object stepped and posed at every level. Whatever the bytes, this
// ends, and the view, types and configuration are cleared for the next input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"
#include "platform/os/process.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

struct ViewFixture {
  ViewFixture() {
    TheEngine = &engine;
    world = new World(&engine, true);
    TheWorld = world;
    landscape = new Landscape(&engine, world);
    TheScene->SetLandscape(landscape);
    TheLandscape = landscape;
    animation = (std::filesystem::temp_directory_path() / "model_view_fuzz_").string() +
                std::to_string(platform::CurrentProcessId()) + ".rtm";
  }
  EngineDummy engine;
  // Kept for the process's life (reachable from this static).
  World* world = nullptr;
  Landscape* landscape = nullptr;
  std::string animation;
};

// The next part of the input: a 32-bit length and at most that many of the bytes left.
std::string Counted(const uint8_t* data, size_t size, size_t& at) {
  if (size - at < 4) {
    at = size;
    return std::string();
  }
  const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                          uint32_t(data[at + 3]) << 24;
  at += 4;
  const size_t taken = length < size - at ? length : size - at;
  std::string out(reinterpret_cast<const char*>(data + at), taken);
  at += taken;
  return out;
}

ObjectViewer* Viewed(World& world) {
  Object* camera = world.GetCameraObject();
  if (CameraViewer* viewer = DynCast<CameraViewer>(camera)) return DynCast<ObjectViewer>(viewer->GetViewed());
  return DynCast<ObjectViewer>(camera);
}

void Pose(World& world) {
  ObjectViewer* object = Viewed(world);
  if (!object) return;
  object->Simulate(0.25f, 0);
  LODShape* shape = object->GetShape();
  for (int level = 0; shape && level < shape->NLevels(); level++) {
    AnimationContext context;
    object->Animate(context, level, false, object, 0.0f);
  }
}

void ClearView(World& world) {
  if (Entity* entity = DynCast<Entity>(world.GetCameraObject())) world.RemoveVehicle(entity);
  world.SetCameraObject(nullptr);
  world.Clear();
  for (const char* name : {"qxs_brakkor_zero", "qxs_brakkor_cursor"}) {
    GGameState().GetDefaultNamespace()->_variables.Remove(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static ViewFixture* fixture = new ViewFixture();
  World& world = *fixture->world;
  size_t at = 0;
  while (at < size && data[at] != 0x01) at++;
  const std::string config(reinterpret_cast<const char*>(data), at);
  if (at < size) at++;
  const std::string first = Counted(data, size, at);
  const std::string second = Counted(data, size, at);
  {
    std::ofstream out(fixture->animation, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(size - at));
  }
  QIStrStream source(config.data(), static_cast<uint32_t>(config.size()));
  MainConfig().Clear();
  MainConfig().ParseStream(source);

  world.ViewModel(first.data(), static_cast<int>(first.size()), "house", "first.p3d");
  world.ViewModel(second.data(), static_cast<int>(second.size()), "house", "second.p3d");
  // The viewed type reads its model again from the first bytes, as the camera's entity type
  // does when the model names that type.
  if (ObjectViewer* object = Viewed(world)) {
    if (EntityType* type = object->GetEntityType()) {
      QIStrStream in(first.data(), static_cast<uint32_t>(first.size()));
      type->ReloadViewerShape(in, "first.p3d");
    }
  }
  AutoArray<RStringCT> names;
  world.GetViewerAnimationSources(names);
  for (int i = 0; i < names.Size() && i < 16; i++) {
    float lo = 0.0f, hi = 0.0f;
    world.SetViewerAnimationSource(names[i].CStr(), 0.5f, lo, hi);
  }
  world.SetViewerAnimationPhase(1.75f);
  Pose(world);
  // The custom animation may show the model again (a new viewed object).
  world.SetViewerAnimation(fixture->animation.c_str());
  Pose(world);
  world.SetViewerAnimation("");

  ClearView(world);
  VehicleTypes().Clear();
  ShapeBank::Global().ReleaseAll();
  GTexMaterialBank().ReleaseCache();
  SkeletonSourceBank::Clear();
  MainConfig().Clear();
  return 0;
}
