/*
 * Turns a flat array of configuration numbers into points at increasing offsets and answers
 * questions about the curve at a time t. Callers find a segment with GetSegment and pass its index
 * to GetComponents and PastSegment, or get start, length and sums together from GetSegmentInfo.
 * The points are filled once, by Load from either constructor; the queries only read them.
 */
#include "entity/recoil/recoil_function.hpp"

#include <algorithm>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"

namespace {

// The length of the fade from the last point's sums to 0, and of the segment that never ends.
constexpr float kTail = 0.2f;
constexpr float kEndless = 1000.0f;

}  // namespace

RecoilFunction::RecoilFunction(const char* name) { Load(MainConfig() >> "CfgRecoils" >> name); }

RecoilFunction::RecoilFunction(const ParamEntryPtr& entry) { Load(entry); }

void RecoilFunction::Load(const ParamEntryPtr& entry) {
  entry_ = entry;
  if (entry.IsNull() || !entry->IsArray()) return;
  const int n = entry->GetSize() / 3;
  points_.Realloc(n);
  for (int i = 0; i < n; i++) {
    const float d = (*entry)[3 * i].GetFloat();
    const float a = (*entry)[3 * i + 1].GetFloat();
    const float b = (*entry)[3 * i + 2].GetFloat();
    Point p;
    // Delays add up to times. The array {0, 2, 1, 0.1, 0, 0} gives n = 2: a point at 0 with
    // components (1, -0.33, 2), then zeros at 0.1.
    p.time = i == 0 ? d : points_[i - 1].time + d;
    p.c1 = b;
    p.c2 = -0.33f * b;
    p.c3 = a;
    points_.Add(p);
  }
  points_.Realloc(points_.Size());
}

int RecoilFunction::GetSegment(float t) const {
  if (points_.Size() == 0 || t < points_[0].time) return -1;
  int i = 0;
  while (i + 1 < points_.Size() && points_[i + 1].time <= t) i++;
  return i;
}

void RecoilFunction::GetComponents(int i, float t, float& c1, float& c2, float& c3) const {
  if (i < 0 || i + 1 >= points_.Size()) {
    c1 = c2 = c3 = 0.0f;
    return;
  }
  const Point& p0 = points_[i];
  const Point& p1 = points_[i + 1];
  const float span = p1.time - p0.time;
  // Two points at the same time have no span to divide by, so the later point's values are taken.
  float u = span > 0.0f ? (t - p0.time) / span : 1.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  c1 = p0.c1 * (1.0f - u) + p1.c1 * u;
  c2 = p0.c2 * (1.0f - u) + p1.c2 * u;
  c3 = p0.c3 * (1.0f - u) + p1.c3 * u;
}

bool RecoilFunction::PastSegment(int i, float t) const {
  if (i < 0 || i + 1 >= points_.Size()) return true;
  return t >= points_[i + 1].time;
}

bool RecoilFunction::GetSegmentInfo(float t, SegmentInfo& info) const {
  const int i = GetSegment(t);
  if (i < 0) {
    info = SegmentInfo{0.0f, kEndless, 0.0f, 0.0f};
    return false;
  }
  const Point& p = points_[i];
  if (i + 1 < points_.Size()) {
    const Point& next = points_[i + 1];
    info = SegmentInfo{p.time, next.time - p.time, Sum(p), Sum(next)};
  } else if (t > p.time + kTail) {
    // The duration counts from the last point, not from the end of the tail.
    info = SegmentInfo{p.time, kEndless, 0.0f, 0.0f};
  } else {
    info = SegmentInfo{p.time, kTail, Sum(p), 0.0f};
  }
  return true;
}

bool RecoilFunction::IsFinished(float t) const {
  if (points_.Size() <= 1) return true;
  // This ignores the tail, which GetSegmentInfo still reports after this time.
  return t >= points_[points_.Size() - 1].time;
}
