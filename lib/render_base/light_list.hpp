#pragma once

// LightList: the lights the scene selected for one object's draw (the point lights that reach
// it). Least form: their positions; the render front grows it into the full light records.
//
// One list per draw; not shared between threads.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class LightList {
public:
  int Size() const { return positions_.Size(); }
  void Clear() { positions_.Resize(0); }
  void Add(const Vector3& position) { positions_.Add(position); }
  const Vector3& Position(int i) const { return positions_[i]; }

private:
  AutoArray<Vector3> positions_;
};
