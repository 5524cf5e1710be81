// Entity types loaded from configuration with their models: the input is the main
// configuration's text up to the first 0x01 byte, then a 32-bit little-endian length and that
// many bytes of the model "m.t3d", then the model "chair.t3d" (the rest), the models written
// to a temporary folder made once per process, which becomes the working folder (the data
// root). Every class of `CfgVehicles` and `CfgNonAIVehicles` (the
// first 16 of each) is asked of the type bank; each type is preloaded (its model, the proxies'
// types and models; by distance too), then its model data is built (the proxy list of every
// level and whether its proxies are ready, each proxy's object made from its own type or
// model, the animation sources bound to the type's animations) and dropped again.
// Whatever the texts and models, this ends, and nothing of one input stays for the next.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void Enter() {
  static const bool entered = [] {
    char pattern[] = "/tmp/entity_type_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    if (chdir(pattern) != 0) std::abort();
    return true;
  }();
  (void)entered;
}

void Write(const char* path, const char* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

std::vector<std::string> ClassNames(const char* root) {
  std::vector<std::string> names;
  const ParamEntryPtr r = MainConfig().FindEntry(root);
  if (r.IsNull() || !r->IsClass()) return names;
  for (int i = 0; i < r->GetEntryCount() && names.size() < 16; i++) {
    const ParamEntryPtr e = r->GetEntry(i);
    if (e.NotNull() && e->IsClass()) names.emplace_back(e->GetName().CStr());
  }
  return names;
}

void Exercise(EntityType& type) {
  type.IsShapeReady(0);
  for (const float distance : {0.0f, 50.0f, 1e30f, -1.0f}) type.IsShapeReadyAt(distance);
  type.AddShapeRef();
  if (LODShape* shape = type.GetShape()) {
    for (int level = 0; level < shape->NLevels(); level++) {
      type.ProxiesReady(level, 100.0f, 1.0f, true);
      for (int i = 0; i < type.ProxyCount(level); i++) {
        if (Object* object = type.ProxyObject(level, i)) object->GetShape();
      }
    }
  }
  for (int i = 0; i < type.NAnimationSources(); i++) {
    if (!type.GetAnimationSource(i)) std::abort();
  }
  type.ReleaseShapeRef();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Enter();
  const char* text = reinterpret_cast<const char*>(data);
  std::string parts[3];
  size_t at = 0;
  while (at < size && data[at] != 0x01) at++;
  parts[0].assign(text, at);
  if (at < size) at++;
  if (size - at >= 4) {
    const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                            uint32_t(data[at + 3]) << 24;
    at += 4;
    const size_t first = length < size - at ? length : size - at;
    parts[1].assign(text + at, first);
    parts[2].assign(text + at + first, size - at - first);
  }
  Write("m.t3d", parts[1].data(), parts[1].size());
  Write("chair.t3d", parts[2].data(), parts[2].size());
  QIStrStream source(parts[0].data(), static_cast<uint32_t>(parts[0].size()));
  MainConfig().Clear();
  MainConfig().ParseStream(source);
  for (const char* root : {"CfgVehicles", "CfgNonAIVehicles"}) {
    for (const std::string& name : ClassNames(root)) {
      const Ref<EntityType> type = VehicleTypes().New(name.c_str());
      if (type) Exercise(*type);
    }
  }
  VehicleTypes().Clear();
  ShapeBank::Global().ReleaseAll();
  GTexMaterialBank().ReleaseCache();
  SkeletonSourceBank::Clear();
  MainConfig().Clear();
  return 0;
}
