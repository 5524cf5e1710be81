#pragma once

// RecoilFunction: a piecewise-linear curve of the three recoil components over the time since a
// shot, read from a class of "CfgRecoils". The configured array holds triples (d, a, b): the
// first point lies d seconds after the shot, each next one d seconds after the previous; its
// components are (b, -0.33 b, a). One or two numbers left at the end are ignored.
//
// Functions are shared (the armed code's bank keeps one per class name) and never change after
// construction. Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"

class RecoilFunction : public RefCount {
public:
  struct Point {
    float time = 0.0f;  // seconds after the shot
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
  };
  // One segment of the curve: where it starts, how long it lasts and the component sums at its
  // ends.
  struct SegmentInfo {
    float start = 0.0f;
    float duration = 0.0f;
    float sumStart = 0.0f;
    float sumEnd = 0.0f;
  };

  // Reads "CfgRecoils" >> name of the main configuration; a missing class or an entry that is
  // no array is reported by the configuration and gives a curve without points.
  explicit RecoilFunction(const char* name);
  // Reads the given entry (an array of numbers).
  explicit RecoilFunction(const ParamEntryPtr& entry);

  const AutoArray<Point>& Points() const { return points_; }
  const ParamEntryPtr& GetEntry() const { return entry_; }

  // The last point whose time is not after t; -1 before the first point or without points.
  int GetSegment(float t) const;
  // The components at t within segment i (linear between its two points); all 0 for a segment
  // index that has no following point.
  void GetComponents(int i, float t, float& c1, float& c2, float& c3) const;
  // Whether t lies past the end of segment i (also for an index without a following point).
  bool PastSegment(int i, float t) const;
  // The segment containing t; after the last point a 0.2 s tail down to 0, then an endless
  // segment with sums 0. Before the first point (or without points) a 1000 s segment of sums 0,
  // and false.
  bool GetSegmentInfo(float t, SegmentInfo& info) const;
  // Whether the curve is over at t: at the last point's time with two or more points, at once
  // with fewer.
  bool IsFinished(float t) const;

private:
  void Load(const ParamEntryPtr& entry);
  static float Sum(const Point& p) { return p.c1 + p.c2 + p.c3; }

  AutoArray<Point> points_;
  ParamEntryPtr entry_;
};
