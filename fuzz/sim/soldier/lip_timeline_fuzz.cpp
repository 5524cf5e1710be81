// Plays arbitrary bytes as a spoken sound's lip file: the whole file read into a timeline at a
// pitch taken from the first byte, then stepped to its end with the mouth asked at every step.
// Visemes outside 0..7, times out of order, empty files and random lip-sync on top must give
// mouth shapes 0..7 and end the timeline, never crash.

#include <cstddef>
#include <cstdint>

#include "core/math/random_generator.hpp"
#include "sim/soldier/face/face_animation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HeadState head;
  RandomGenerator random(size > 1 ? data[1] : 1u);
  const float pitch = size > 0 ? 0.25f + static_cast<float>(data[0]) / 64.0f : 1.0f;
  head.StartLipSync(reinterpret_cast<const char*>(data), size, pitch);
  if (size > 2 && (data[2] & 1)) head.SetRandomLipSync(true, random);
  for (int step = 0; step < 2000; step++) {
    head.Update(0.05f, false, random);
    int a = -1, b = -1;
    float weight = 0.0f;
    head.LipSyncQuery(a, b, weight);
    if (a < 0 || a > 7 || b < 0 || b > 7) __builtin_trap();
    const FacePose pose = head.Pose(nullptr);
    if (pose.visemeA < 0 || pose.visemeA > 7 || pose.visemeB < 0 || pose.visemeB > 7) __builtin_trap();
    if (pose.lidClosure < 0.0f || pose.lidClosure > 1.0f) __builtin_trap();
    if (!head.lips && !head.randomLipSync) break;
  }
  return 0;
}
