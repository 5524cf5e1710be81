#pragma once

// LightList: a list of counted lights (room for 32 inside the list, the heap beyond): the
// lights one object is drawn with, a light-grid cell's lights, the scene's visible lights. A
// listed light stays alive while the list holds it.
//
// Built on the main thread; drawing jobs only read lists while the main thread waits.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/mem_alloc.hpp"
#include "render_base/light.hpp"

class LightList {
public:
  static constexpr int kInline = 32;

  int Size() const { return lights_.Size(); }
  bool Empty() const { return lights_.Size() == 0; }
  void Clear() { lights_.Resize(0); }
  void Reserve(int n) { lights_.Reserve(n); }
  void Resize(int n) { lights_.Resize(n); }
  int Add(Light* light) { return lights_.Add(Ref<Light>(light)); }
  Light* operator[](int i) const { return lights_[i].GetRef(); }
  const Vector3& Position(int i) const { return lights_[i]->GetPosition(); }
  // The slots themselves, for sorting in place (swapping references keeps their counts).
  Ref<Light>* Data() { return lights_.Data(); }
  const Ref<Light>* Data() const { return lights_.Data(); }
  void CopyFrom(const LightList& src) {
    lights_.Resize(0);
    for (int i = 0; i < src.Size(); i++) lights_.Add(src.lights_[i]);
  }

private:
  AutoArray<Ref<Light>, MemAllocLocal<Ref<Light>, kInline>> lights_;
};
