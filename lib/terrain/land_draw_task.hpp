#pragma once

// Landscape::LandDrawTask: the drawing of one visible land segment level as a micro-job. Made
// on the main thread, which collects the segment's lights, marks its shapes used, requests
// their textures and builds its roads there; Run then only records into the command buffer the
// engine hands out for the task's number and worker. With threaded drawing off the task runs at
// once with number -1 on the immediate context.

#include "core/math/vector3.hpp"
#include "core/threads/micro_jobs.hpp"
#include "render_base/light_list.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"

class Landscape::LandDrawTask : public IMicroJob {
public:
  LandDrawTask(int taskIndex, Landscape& landscape, LandSegment& segment, int x, int z, const LandCellRect& shadowArea,
               const Scene& scene, bool depthPass, int level, const Vector3& cameraPos, float distance,
               const Vector3& centre, float radius);
  ~LandDrawTask() override;
  // The command buffer for the task on this worker, the segment drawn into it, the buffer back.
  void Run(IMicroJobContext* context, int worker) override;

  int TaskIndex() const { return taskIndex_; }
  int Level() const { return level_; }
  float Distance() const { return distance_; }
  const LandSegment& Segment() const { return *segment_; }
  const LightList& Lights() const { return *lights_; }

private:
  int32_t taskIndex_;
  int32_t context_ = -1;
  LightList localLights_;
  Landscape& landscape_;
  Ref<LandSegment> segment_;
  int32_t x_, z_;
  LandCellRect shadowArea_;
  const Scene& scene_;
  bool depthPass_;
  int32_t level_;
  Vector3 cameraPos_;
  float distance_;
  const LightList* lights_;
};
