// Keyframe animation of a level: vertex positions stored per keyframe time and interpolated
// into an animation context.

#include "model/animation_context.hpp"
#include "model/shape.hpp"

namespace {

// A time relative to the loop origin, brought into 0..1.
float Wrap(float t) {
  t -= static_cast<float>(static_cast<int>(t));
  return t < 0.0f ? t + 1.0f : t;
}

}  // namespace

void Shape::AddKeyframe(const ShapeKeyframe& keyframe) {
  int at = keyframes_.Size();
  for (int i = 0; i < keyframes_.Size(); i++) {
    if (keyframes_[i].time > keyframe.time) {
      at = i;
      break;
    }
  }
  keyframes_.Insert(at, keyframe);
}

void Shape::FindKeyframes(float time, float loopOrigin, int& first, int& second, float& factor) const {
  const int n = keyframes_.Size();
  first = second = 0;
  factor = 1.0f;
  if (n < 2) return;
  if (loopOrigin < 0.0f) {
    if (!(time >= keyframes_[0].time)) return;  // before the first frame (or not a number)
    int k = 0;
    while (k + 1 < n && keyframes_[k + 1].time <= time) k++;
    first = second = k;
    if (k + 1 >= n) return;
    second = k + 1;
    const float span = keyframes_[second].time - keyframes_[first].time;
    factor = span > 0.0f ? (time - keyframes_[first].time) / span : 1.0f;
    return;
  }
  // Looping: the frames in order from the first one later than the origin minus 0.1, each at
  // its time after the origin over a period of 1.
  int start = 0;
  while (start < n && !(keyframes_[start].time > loopOrigin - 0.1f)) start++;
  if (start >= n) start = 0;
  const float at = Wrap(time - loopOrigin);
  int k = start;
  for (int step = 1; step < n; step++) {
    const int next = (start + step) % n;
    if (Wrap(keyframes_[next].time - loopOrigin) > at) break;
    k = next;
  }
  first = k;
  second = (k + 1) % n;
  float span = keyframes_[second].time - keyframes_[first].time;
  if (span < 0.0f) span += 1.0f;
  float into = at - Wrap(keyframes_[first].time - loopOrigin);
  if (into < 0.0f) into += 1.0f;
  factor = span > 0.0f ? into / span : 1.0f;
}

void Shape::SetKeyframePhase(AnimationContext& context, float time, float loopOrigin) const {
  if (keyframes_.Size() < 2) return;
  // The positions are written into the context's own copy: a context not bound yet copies the
  // level's vertices now. One bound without them is left as it is.
  if (!context.IsBound()) context.BindLevel(*this, true);
  if (!context.IsActive()) return;
  int a, b;
  float f;
  FindKeyframes(time, loopOrigin, a, b, f);
  const AutoArray<Vector3>& p1 = keyframes_[a].points;
  const AutoArray<Vector3>& p2 = keyframes_[b].points;
  AutoArray<Vector3>& out = context.Positions();
  const int count = std::min(out.Size(), std::min(p1.Size(), p2.Size()));
  for (int v = 0; v < count; v++) out[v] = p1[v] + (p2[v] - p1[v]) * f;
  context.InvalidatePlanes(*this);
}
