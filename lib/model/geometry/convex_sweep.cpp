#include "model/geometry/convex_sweep.hpp"

#include <cmath>

#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"

namespace {

constexpr float kSamePoint2 = 9.999999e-9f;  // (1e-4)^2
constexpr float kMinDepth = 0.001f;

using PointList = AutoArray<Vector3, MemAllocLocal<Vector3, 256>>;

void AddPointOnce(PointList& list, const Vector3& p) {
  for (const Vector3& q : list) {
    if ((q - p).SquareSize() < kSamePoint2) return;
  }
  list.Add(p);
}

// The vertices of face i of a component (through the context), optionally transformed.
void FaceVertices(const AnimationContext* context, const Shape& level, const ConvexComponent& c, int i,
                 const Matrix4P* m, ClipPolygon& out) {
  const FaceData& faces = *level.GetFaces();
  const int o = level.FaceOffset(c.GetFace(i));
  const int n = faces.VertexCount(o);
  out.n = 0;
  for (int k = 0; k < n && k < ClipPolygon::kMax; k++) {
    const Vector3& p = ContextPos(context, level, faces.Vertex(o, k));
    out.Add(m ? m->TransformPoint(p) : p);
  }
}

// A plane carried by a transform.
Plane TransformPlane(const Matrix4P& m, const Plane& plane) {
  const Vector3 n = m.Rotate(plane.normal);
  const Vector3 point = m.TransformPoint(plane.normal * -plane.d);
  return Plane::Through(n, point);
}

// The plane of a component's face i, through the context.
const Plane& ComponentPlane(const AnimationContext* context, const Shape& level, const ConvexComponent& c, int i) {
  return ContextPlanes(context, level)[c.GetFace(i)];
}

// Clips a polygon by every plane of a component; false when fewer than 3 vertices remain.
bool ClipByComponent(ClipPolygon& poly, const AnimationContext* context, const Shape& level, const ConvexComponent& c) {
  ClipPolygon out;
  for (int j = 0; j < c.NFaces(); j++) {
    if (PolygonClip(poly, out, ComponentPlane(context, level, c, j))) poly = out;
    if (poly.n < 3) return false;
  }
  return true;
}

// True when every vertex of every face of the component (moved by m when given) lies on the
// plane's non-positive side.
bool AllOutside(const Plane& plane, const AnimationContext* context, const Shape& level, const ConvexComponent& c,
                const Matrix4P* m) {
  ClipPolygon poly;
  for (int i = 0; i < c.NFaces(); i++) {
    FaceVertices(context, level, c, i, m, poly);
    for (int k = 0; k < poly.n; k++) {
      if (plane.Distance(poly.v[k]) > 0.0f) return false;
    }
  }
  return true;
}

// First pass of both contact generators: A's faces clipped inside B, back in A's space.
template <class OnPolygon>
bool IntersectAIntoB(const Matrix4P& toB, const Matrix4P& toA, const AnimationContext* contextA,
                     const AnimationContext* contextB, const Shape& levelA, const Shape& levelB,
                     const ConvexComponent& a, const ConvexComponent& b, OnPolygon onPolygon) {
  bool found = false;
  ClipPolygon poly;
  for (int i = 0; i < a.NFaces(); i++) {
    FaceVertices(contextA, levelA, a, i, &toB, poly);
    if (!ClipByComponent(poly, contextB, levelB, b)) continue;
    for (int k = 0; k < poly.n; k++) poly.v[k] = toA.TransformPoint(poly.v[k]);
    onPolygon(poly);
    found = true;
  }
  return found;
}

// Second pass: B's faces clipped inside A, in A's space.
template <class OnPoint>
void IntersectBIntoA(const Matrix4P& toA, const AnimationContext* contextA, const AnimationContext* contextB,
                     const Shape& levelA, const Shape& levelB, const ConvexComponent& a, const ConvexComponent& b,
                     OnPoint onPoint) {
  ClipPolygon poly;
  for (int i = 0; i < b.NFaces(); i++) {
    FaceVertices(contextB, levelB, b, i, &toA, poly);
    if (!ClipByComponent(poly, contextA, levelA, a)) continue;
    for (int k = 0; k < poly.n; k++) onPoint(poly.v[k]);
  }
}

bool NoUsablePlanes(const AnimationContext* contextA, const AnimationContext* contextB, const Shape& levelA,
                    const Shape& levelB, const ConvexComponent& a, const ConvexComponent& b) {
  if (a.NFaces() == 0 || b.NFaces() == 0) return true;
  return ComponentPlane(contextA, levelA, a, 0).normal == Vector3() ||
         ComponentPlane(contextB, levelB, b, 0).normal == Vector3();
}

bool RecordNear(const AutoArray<ContactRecord>& contacts, const Vector3& p) {
  for (const ContactRecord& r : contacts) {
    if ((r.position - p).SquareSize() < kSamePoint2) return true;
  }
  return false;
}

}  // namespace

bool PolygonClip(const ClipPolygon& in, ClipPolygon& out, const Plane& plane) {
  if (in.n < 3) {
    out.n = 0;
    return true;
  }
  bool outside = false;
  for (int k = 0; k < in.n && !outside; k++) outside = plane.Distance(in.v[k]) < 0.0f;
  if (!outside) return false;
  out.n = 0;
  const Vector3* prev = &in.v[in.n - 1];
  float prevDist = plane.Distance(*prev);
  for (int k = 0; k < in.n; k++) {
    const Vector3& cur = in.v[k];
    const float curDist = plane.Distance(cur);
    if ((curDist >= 0.0f) != (prevDist >= 0.0f)) {
      float t = prevDist / (prevDist - curDist);
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      out.Add(*prev + (cur - *prev) * t);
    }
    if (curDist >= 0.0f) out.Add(cur);
    prev = &cur;
    prevDist = curDist;
  }
  if (out.n < 3) out.n = 0;
  return true;
}

void PolygonNormal(const ClipPolygon& poly, Vector3& sum) {
  for (int i = 1; i + 1 < poly.n; i++) sum += (poly.v[i] - poly.v[0]).CrossProduct(poly.v[i + 1] - poly.v[0]);
}

int ComponentSweep(float& t, Vector3& normal, const AnimationContext* contextA, const AnimationContext* contextB,
                   Shape& levelA, Shape& levelB, const ConvexComponent& a, const ConvexComponent& b,
                   const Matrix4P& toB, const Vector3& d) {
  normal = Vector3();
  levelA.UpdateFaceIndex();
  levelB.UpdateFaceIndex();
  bool best = false;
  Vector3 bestPoint;
  int bestB = -1;
  AutoArray<int, MemAllocLocal<int, 32>> facesA, facesB;
  ClipPolygon face, poly, out;
  Plane sides[ClipPolygon::kMax];
  for (int k = 0; k < b.NFaces(); k++) {
    const Plane& pk = ComponentPlane(contextB, levelB, b, k);
    const float nd = pk.normal.DotProduct(d);
    if (!(nd < 0.0f)) continue;
    FaceVertices(contextB, levelB, b, k, nullptr, face);
    for (int e = 0; e < face.n; e++) {
      const Vector3& q = face.v[e];
      const Vector3& qPrev = face.v[e == 0 ? face.n - 1 : e - 1];
      const Vector3 sn = (qPrev - q).CrossProduct(d).Normalized();
      sides[e] = Plane::Through(sn, q);
    }
    for (int j = 0; j < a.NFaces(); j++) {
      const Vector3 nj = toB.Rotate(ComponentPlane(contextA, levelA, a, j).normal);
      if (!(nj.DotProduct(d) > 0.0f)) continue;
      FaceVertices(contextA, levelA, a, j, &toB, poly);
      bool kept = true;
      for (int e = 0; e < face.n && kept; e++) {
        if (PolygonClip(poly, out, sides[e])) poly = out;
        kept = poly.n >= 3;
      }
      if (!kept) continue;
      for (int i = 0; i < poly.n; i++) {
        const Vector3& v = poly.v[i];
        const float tv = pk.Distance(v) / nd;
        if (tv < 0.0f) continue;
        const bool same = best && (v - bestPoint).SquareSize() < 1e-6f && std::fabs(tv - t) < 0.01f;
        if (!same) {
          if (tv <= t) {
            t = tv;
            normal = nj;
            bestPoint = v;
            best = true;
            facesA.Resize(0);
            facesB.Resize(0);
            facesA.Add(j);
            facesB.Add(k);
            bestB = k;
          }
          continue;
        }
        if (k == bestB) facesA.Add(j);
        else if (facesB.Size() == 0 || facesB.Last() != k) facesB.Add(k);
        if (nj.DotProduct(d) > normal.DotProduct(d)) normal = nj;
      }
    }
  }
  if (!best) return 0;

  // B is moved to half a centimetre before the contact: in B's space A moves by -s.
  Vector3 s = d * t;
  if (s.SquareSize() > 0.000025f) {
    s -= d * (0.005f / d.Size());
  } else {
    s = Vector3();
  }
  Matrix4P moved = toB;
  moved.SetPosition(toB.Position() - s);

  for (int j : facesA) {
    const Plane plane = TransformPlane(moved, ComponentPlane(contextA, levelA, a, j));
    if (AllOutside(plane, contextB, levelB, b, nullptr)) {
      normal = plane.normal;
      return 1;
    }
  }
  for (int k : facesB) {
    const Plane& plane = ComponentPlane(contextB, levelB, b, k);
    if (AllOutside(plane, contextA, levelA, a, &moved)) {
      normal = -plane.normal;
      return 2;
    }
  }
  Vector3 sum;
  for (int j : facesA) sum += toB.Rotate(ComponentPlane(contextA, levelA, a, j).normal);
  normal = sum.Normalized();
  return 3;
}

bool ComponentContacts(const Matrix4P& toB, AutoArray<ContactRecord>& contacts, SurfaceInfo* surface,
                       const AnimationContext* contextA, const AnimationContext* contextB, Shape& levelA,
                       Shape& levelB, const ConvexComponent& a, const ConvexComponent& b, const Matrix4P& toA,
                       int user) {
  if (NoUsablePlanes(contextA, contextB, levelA, levelB, a, b)) return false;
  levelA.UpdateFaceIndex();
  levelB.UpdateFaceIndex();
  Vector3 normalSum;
  PointList points;
  const bool found = IntersectAIntoB(toB, toA, contextA, contextB, levelA, levelB, a, b, [&](const ClipPolygon& p) {
    PolygonNormal(p, normalSum);
    for (int k = 0; k < p.n; k++) AddPointOnce(points, p.v[k]);
  });
  if (!found || normalSum.SquareSize() < 1e-8f) return false;
  const Vector3 n = normalSum.Normalized();
  float top = -3.4028235e38f;
  for (const Vector3& p : points) top = std::fmax(top, n.DotProduct(p));
  IntersectBIntoA(toA, contextA, contextB, levelA, levelB, a, b, [&](const Vector3& p) {
    const float depth = top - n.DotProduct(p);
    if (!(depth > kMinDepth) || RecordNear(contacts, p)) return;
    ContactRecord& r = contacts.Append();
    r = ContactRecord();
    r.position = p;
    r.direction = n;
    r.normalSum = normalSum;
    r.user = user;
    r.surface = surface;
    r.depth = depth;
  });
  return true;
}

bool ComponentContactsByNormal(const Matrix4P& toB, AutoArray<ContactRecord>& contacts, SurfaceInfo* surface,
                               const AnimationContext* contextA, const AnimationContext* contextB, Shape& levelA,
                               Shape& levelB, const ConvexComponent& a, const ConvexComponent& b,
                               const Matrix4P& toA, int user) {
  if (NoUsablePlanes(contextA, contextB, levelA, levelB, a, b)) return false;
  levelA.UpdateFaceIndex();
  levelB.UpdateFaceIndex();
  Vector3 normalSum;
  PointList p, q;
  AutoArray<Vector3, MemAllocLocal<Vector3, 32>> normals, plain, opposed;
  IntersectAIntoB(toB, toA, contextA, contextB, levelA, levelB, a, b, [&](const ClipPolygon& poly) {
    Vector3 nrm;
    PolygonNormal(poly, nrm);
    normalSum += nrm;
    normals.Add(nrm.Normalized());
    for (int k = 0; k < poly.n; k++) AddPointOnce(p, poly.v[k]);
  });
  auto sort = [&](const Vector3& m) {
    bool against = false;
    for (const Vector3& other : normals) against = against || m.DotProduct(other) < -0.2f;
    (against ? opposed : plain).Add(m);
  };
  for (const Vector3& m : normals) sort(m);
  if (normals.Size() > 1 && normalSum.SquareSize() >= 1e-8f) sort(normalSum.Normalized());
  IntersectBIntoA(toA, contextA, contextB, levelA, levelB, a, b, [&](const Vector3& v) { AddPointOnce(q, v); });
  if (q.Size() == 0) return false;
  auto add = [&](const Vector3& position, const Vector3& m, float depth) {
    ContactRecord& r = contacts.Append();
    r = ContactRecord();
    r.position = position;
    r.direction = m;
    r.normalSum = normalSum;
    r.user = user;
    r.surface = surface;
    r.depth = depth;
  };
  for (const Vector3& m : plain) {
    float high = -100000.0f;
    for (const Vector3& x : p) high = std::fmax(high, m.DotProduct(x));
    float low = high;
    Vector3 at = q[0];
    for (const Vector3& x : q) {
      const float v = m.DotProduct(x);
      if (v <= low) {
        low = v;
        at = x;
      }
    }
    add(at, m, high - low);
  }
  for (const Vector3& m : opposed) {
    float high = -100000.0f;
    Vector3 at;
    for (const Vector3& x : p) {
      const float v = m.DotProduct(x);
      if (v > high) {
        high = v;
        at = x;
      }
    }
    float low = high;
    for (int i = 0; i < b.Points().Size(); i++) {
      const float v = m.DotProduct(toA.TransformPoint(ContextPos(contextB, levelB, b.Points()[i])));
      if (v < low) low = v;
    }
    add(at, m, high - low);
  }
  return true;
}

void SweptBox(const Vector3& min, const Vector3& max, const Vector3& d, Vector3& outMin, Vector3& outMax) {
  outMin = min;
  outMax = max;
  for (int i = 0; i < 3; i++) {
    if (d[i] < 0.0f) outMin[i] += d[i];
    else outMax[i] += d[i];
  }
}

void ClosestPointOnSegment(const Vector3& a, const Vector3& p, const Vector3& b, Vector3& out) {
  const Vector3 ab = b - a;
  const float len2 = ab.SquareSize();
  if (!(len2 > 0.0f)) {
    out = a;
    return;
  }
  float s = (p - a).DotProduct(ab) / len2;
  s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
  out = a + ab * s;
}
