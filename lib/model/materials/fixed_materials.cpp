#include <cstdio>

#include "model/materials/tex_material.hpp"

namespace {

constexpr int kFixedMaterials = 6;

}  // namespace

TexMaterial* GetFixedMaterial(int index) {
  if (index < 0 || index >= kFixedMaterials) return nullptr;
  // Made once and kept for the program's life: every level may point at them.
  static TexMaterial** materials = [] {
    auto** list = new TexMaterial*[kFixedMaterials];
    for (int i = 0; i < kFixedMaterials; i++) {
      char name[16];
      std::snprintf(name, sizeof(name), "#fixed%d", i);
      list[i] = new TexMaterial(name);
      list[i]->AddRef();
    }
    return list;
  }();
  return materials[index];
}

TexMaterial* HitMarkMaterial() {
  static TexMaterial* material = [] {
    auto* m = new TexMaterial("#hitmarks");
    m->AddRef();
    return m;
  }();
  return material;
}
