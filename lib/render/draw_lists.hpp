#pragma once

// SceneDrawLists: one frame's pass lists, turned out of the scene's draw list by
// Scene::PrepareDrawLists and walked, in their order, by the scene's passes and the
// landscape's drawing. Each list holds counted references to draw-list entries; a list keeps
// its capacity from frame to frame and only its count is cleared, so steady frames do not
// allocate. Beside the lists, the recorded command stretches of the passes that are recorded
// early in a frame and replayed at their place.
//
// The world owns one instance for its lifetime. Main thread; the drawing jobs only read the
// lists while the main thread waits for them.

#include <cstdint>

#include "core/containers/ref_array.hpp"
#include "core/math/vector3.hpp"

class SortObject;

using SceneDrawList = RefArray<SortObject>;

// A stretch of the engine's command ring: [first, end). A first position below 0 means that
// nothing is recorded.
struct RecordedCommandRange {
  int32_t first = -1;
  int32_t end = -1;
  bool flag = false;

  bool IsRecorded() const { return first >= 0; }
  void Set(int32_t f, int32_t e) {
    first = f;
    end = e;
  }
};

struct SceneDrawLists {
  // Out of line: the records are complete only in the render front's own sources.
  SceneDrawLists();
  ~SceneDrawLists();
  SceneDrawLists(const SceneDrawLists&) = delete;
  SceneDrawLists& operator=(const SceneDrawLists&) = delete;

  // Pass type -3 within the shadow range, not in a level transition / in one.
  SceneDrawList nearOpaque;
  SceneDrawList nearOpaqueBlend;
  // Pass type -3 and -2 beyond the shadow range (and every type without a list of its own).
  SceneDrawList farOpaque;
  SceneDrawList farOpaqueBlend;
  // Pass types 0 and -2 within the shadow range; pass type 0 beyond it.
  SceneDrawList nearSemi;
  SceneDrawList farSemi;
  SceneDrawList surfaceObjects;
  SceneDrawList alphaObjects;
  SceneDrawList pass3Objects;
  SceneDrawList pass4Objects;
  SceneDrawList shadowBufferCasters;
  SceneDrawList shadowVolumeCasters;

  RecordedCommandRange nearOpaqueRecording;
  RecordedCommandRange nearSemiRecording;
  RecordedCommandRange pass3Recording;
  RecordedCommandRange pass4Recording;
  RecordedCommandRange landscapeRecording;
  // The landscape's further pair of command positions, tested like a range.
  int32_t landscapeFirst = -1;
  int32_t landscapeEnd = -1;

  static constexpr int kLists = 12;
  // The lists in their member order.
  SceneDrawList& List(int i);
  const SceneDrawList& List(int i) const { return const_cast<SceneDrawLists*>(this)->List(i); }
  // Every reference released, every count 0; capacities stay.
  void ClearLists();
};

// What every drawing job is given and hands unchanged to the object's level drawing.
struct ObjectDrawParams {
  bool shadowMapPass = false;
  bool recorded = false;
  bool shadowReceiving = true;
  bool fourthFlag = false;
  // 0, or 1 for pass 3 and 2 for pass 4.
  int32_t passNumber = 0;
  int32_t value0 = 0;
  float value1 = 1.0f;
  float dayLength = 86400.0f;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t value2 = 0;
  uint8_t byte0 = 0;
  Vector3 vector = Vector3(0.0f, 0.0f, 0.0f);
};

struct DrawParameters;
// The pass's share of the record in the parameters an object's draw is given.
DrawParameters ObjectDrawParameters(const ObjectDrawParams& params);
