// An editable model read with the configuration around it: the input is cut at each 0x01 byte
// into the texts of the data root's "model.cfg", "veh\model.cfg", "veh\tank\tank.cfg", the
// model's own "veh\tank\m.cfg", the main configuration, the material files "veh\tank\a.kvmat"
// and "veh\tank\b.kvmat", and (the rest) the bytes of the model "veh\tank\m.t3d". The files
// are written to a temporary folder made once per process, which becomes the working folder
// (the data root). Loading the model climbs the folder chain, reads its class (values, the
// skeleton from the chain's or the global skeleton classes, the `Animations` class, the
// section lists) and resolves the faces' materials (material files and their next passes,
// `CfgMaterials`, `CfgTextureToMaterial`). Whatever the texts, the model loads with
// consistent levels or fails with one empty level, and every pass chain ends within the cap.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/skeleton_source.hpp"
#include "platform/os/file.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void Enter() {
  static const bool entered = [] {
    char pattern[] = "/tmp/model_config_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    const std::string made(pattern);
    if (!platform::CreateFolders(made + "/veh/tank")) std::abort();
    if (chdir(made.c_str()) != 0) std::abort();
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

void CheckLevel(Shape& level) {
  const int nv = level.NVertices();
  const FaceData* faces = level.GetFaces();
  if (faces) {
    int offset = 0;
    for (int f = 0; f < faces->FaceCount(); f++) {
      for (int k = 0; k < faces->VertexCount(offset); k++) {
        if (faces->Vertex(offset, k) >= nv) std::abort();
      }
      offset = faces->Next(offset);
    }
    for (const ShapeSection& s : level.Sections()) {
      if (s.beg < 0 || s.end > faces->Bytes() || s.beg > s.end) std::abort();
      if (s.material) {
        AutoArray<TexMaterial*> chain;
        s.material->GetPassChain(chain);
        if (chain.Size() > 1 + TexMaterial::kMaxNextPassDepth) std::abort();
      }
    }
  }
  for (const NamedSelection& sel : level.NamedSelections()) {
    for (int i = 0; i < sel.Points().Size(); i++) {
      if (sel.Points()[i] < 0 || sel.Points()[i] >= nv) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Enter();
  static const char* const kFiles[] = {"model.cfg",       "veh/model.cfg",     "veh/tank/tank.cfg", "veh/tank/m.cfg",
                                       nullptr,           "veh/tank/a.kvmat",  "veh/tank/b.kvmat"};
  constexpr int kParts = 8;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  std::string main;
  const char* model = text;
  size_t modelSize = 0;
  for (int i = 0; i < kParts; i++) {
    size_t end = start;
    if (i == kParts - 1) {
      end = size;
    } else {
      while (end < size && data[end] != 0x01) end++;
    }
    const size_t length = start < size ? end - start : 0;
    if (i == kParts - 1) {
      model = text + start;
      modelSize = length;
    } else if (kFiles[i]) {
      Write(kFiles[i], text + start, length);
    } else {
      main.assign(text + start, length);
    }
    start = end < size ? end + 1 : size;
  }
  QIStrStream source(main.data(), static_cast<uint32_t>(main.size()));
  MainConfig().Clear();
  MainConfig().ParseStream(source);

  {
    QIStrStream in(model, static_cast<uint32_t>(modelSize));
    Ref<LODShape> shape = new LODShape;
    const bool ok = shape->Load(in, "veh\\tank\\m.t3d", false);
    if (!ok && shape->NLevels() != 1) std::abort();
    for (int i = 0; i < shape->NLevels(); i++) {
      if (Shape* level = shape->GetLevelLocked(i)) CheckLevel(*level);
    }
    shape->ReleaseLevels();
  }
  // Nothing of this input is kept for the next one.
  GTexMaterialBank().ReleaseCache();
  SkeletonSourceBank::Clear();
  MainConfig().Clear();
  return 0;
}
