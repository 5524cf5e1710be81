#pragma once

// FrameDrawLists: the per-frame scratch lists of one drawing pass (objects, lights, shadow
// casters, ... of the scene's passes), taken from the calling thread's scratch stack. It lives
// on the stack of the simulation step or of the preloading loop and must be destroyed before
// anything else reserved from the scratch stack after it: its twelve arrays give their blocks
// back in the reverse order of their declaration, each putting the stack top back to where it
// was when the array was made.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/memory/mem_alloc.hpp"

class Object;

class FrameDrawLists {
public:
  // A range of one of the scene's passes within the lists.
  struct Slot {
    int32_t first = -1;
    int32_t last = -1;
    uint8_t flag = 1;
  };
  static constexpr int kSlots = 6;

  FrameDrawLists() = default;
  FrameDrawLists(const FrameDrawLists&) = delete;
  FrameDrawLists& operator=(const FrameDrawLists&) = delete;

  const Slot& GetSlot(int i) const { return slots_[i]; }
  Slot& GetSlot(int i) { return slots_[i]; }

  template <class T>
  using Scratch = AutoArray<T, MemAllocStack<T, 64>>;

  Scratch<Object*> objects;
  Scratch<Object*> nearObjects;
  Scratch<Object*> alphaObjects;
  Scratch<Object*> shadowCasters;
  Scratch<Object*> lights;
  Scratch<Object*> particles;
  Scratch<Object*> proxies;
  Scratch<Matrix4P> placements;
  Scratch<float> distances2;
  Scratch<int32_t> levels;
  Scratch<int32_t> clipFlags;
  Scratch<int32_t> passes;

private:
  Slot slots_[kSlots];
};
