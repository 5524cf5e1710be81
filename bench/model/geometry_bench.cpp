// Model geometry against established code doing the same work on the same input.
//
// ConvexSweep: how far one box moves along a direction before it touches another, with the
// contact normal: our component sweep against Bullet's GJK convex cast (collision margins of
// 1 cm), on 256 box pairs of random sizes, turns and places.
// BoxContacts: the contact points of two overlapping boxes, ours alone on 256 overlapping pairs
// (no peer: our general polyhedral clipping gives every point of the overlap, 7.8 a pair on
// these boxes, where Bullet's box-box detector keeps at most 4, which is other work).
// PolygonClip: Sutherland-Hodgman clipping of 1,000 camera-space triangles and quads (positions,
// two packed colours and four texture floats per vertex) by the six view-volume planes in one
// order: ours against a plain reference written here.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "model/convex_component.hpp"
#include "model/geometry/convex_sweep.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kPairs = 256;
// Bullet's convex cast misses contacts between sharp boxes (margin 0); with 1 cm of rounding it
// finds every contact our sweep finds, at fractions within 1 % of ours.
constexpr float kBulletMargin = 0.01f;

// A box centred on the origin as a level with one convex component.
struct BoxModel {
  Vector3 half;
  Ref<Shape> level;
  Ref<ConvexComponent> component;
};

BoxModel MakeBox(const Vector3& half) {
  BoxModel box;
  box.half = half;
  box.level = new Shape;
  Shape& level = *box.level;
  level.Data().uv[0].SetRange(0, 0, 1, 1);
  for (int i = 0; i < 8; i++) {
    level.AddVertex(Vector3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z),
                    Vector3(0, 1, 0), 0, 0, 0);
  }
  static const int kQuads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : kQuads) {
    int v[4] = {q[0], q[1], q[2], q[3]};
    const int o = level.Faces().Add(v, 4);
    Vector3 mean;
    for (int k = 0; k < 4; k++) mean += level.Pos(v[k]) * 0.25f;
    if (Face::NormalNewell(level, o).DotProduct(-mean) < 0.0f) Face::Reverse(level.Faces(), o);
  }
  ShapeSection section;
  section.end = level.Faces().Bytes();
  level.Sections().Add(section);
  const int16_t points[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int16_t faces[6] = {0, 1, 2, 3, 4, 5};
  level.AddNamedSel(NamedSelection("component01", IndexSelection(points, 8), IndexSelection(faces, 6)));
  level.RecalculateBounds();
  level.RecalculatePlanes();
  level.UpdateFaceIndex();
  box.component = new ConvexComponent;
  box.component->Init(level, level.NamedSel(0), 1);
  return box;
}

// One pair: A placed in B's space by toB, B moving by d (for the sweeps).
struct Pair {
  BoxModel a, b;
  Matrix4P toB, toA;
  Vector3 d;
};

float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// Sweep pairs start apart (a gap of up to 2 m beyond the boxes' spheres) with B moving towards A
// by 1.5 times the centre distance, slightly off the line; contact pairs overlap by up to 30 %.
std::vector<Pair> MakePairs(bool overlapping) {
  std::mt19937 rng(overlapping ? 11 : 7);
  std::vector<Pair> pairs;
  for (int i = 0; i < kPairs; i++) {
    Pair p;
    p.a = MakeBox(Vector3(Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2)));
    p.b = MakeBox(Vector3(Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2), Uniform(rng, 0.5f, 2)));
    Matrix3 turn;
    turn.SetRotationAxis(Vector3(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)),
                         Uniform(rng, 0, 3.14159f));
    Vector3 dir(Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1));
    dir.Normalize();
    const float reach = p.a.half.Size() + p.b.half.Size();
    const float distance = overlapping ? reach * Uniform(rng, 0.3f, 0.6f) : reach + Uniform(rng, 0.1f, 2.0f);
    p.toB = Matrix4P(turn, dir * distance);
    p.toA.SetInvertRotation(p.toB);
    p.d = (dir + Vector3(Uniform(rng, -0.1f, 0.1f), Uniform(rng, -0.1f, 0.1f), 0)) * (1.5f * distance);
    pairs.push_back(p);
  }
  return pairs;
}

btTransform ToBullet(const Matrix4P& m) {
  const Matrix3& o = m.Orientation();
  const btMatrix3x3 basis(o.Get(0, 0), o.Get(0, 1), o.Get(0, 2), o.Get(1, 0), o.Get(1, 1), o.Get(1, 2), o.Get(2, 0),
                          o.Get(2, 1), o.Get(2, 2));
  return btTransform(basis, btVector3(m.Position().x, m.Position().y, m.Position().z));
}

struct BulletPair {
  btBoxShape* a;
  btBoxShape* b;
  btTransform toB;
  btVector3 d;
};

std::vector<BulletPair> ToBulletPairs(const std::vector<Pair>& pairs) {
  std::vector<BulletPair> out;
  for (const Pair& p : pairs) {
    BulletPair q;
    q.a = new btBoxShape(btVector3(p.a.half.x, p.a.half.y, p.a.half.z));
    q.b = new btBoxShape(btVector3(p.b.half.x, p.b.half.y, p.b.half.z));
    q.a->setMargin(kBulletMargin);
    q.b->setMargin(kBulletMargin);
    q.toB = ToBullet(p.toB);
    q.d = btVector3(p.d.x, p.d.y, p.d.z);
    out.push_back(q);
  }
  return out;
}

void FreeBulletPairs(std::vector<BulletPair>& pairs) {
  for (BulletPair& q : pairs) {
    delete q.a;
    delete q.b;
  }
}

void BM_Ours_ConvexSweep(benchmark::State& state) {
  std::vector<Pair> pairs = MakePairs(false);
  int hits = 0;
  for (auto _ : state) {
    for (Pair& p : pairs) {
      float t = 1.0f;
      Vector3 normal;
      hits += ComponentSweep(t, normal, nullptr, nullptr, *p.a.level, *p.b.level, *p.a.component, *p.b.component,
                             p.toB, p.d) != 0;
      benchmark::DoNotOptimize(normal);
    }
  }
  state.counters["hits/pair"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kPairs);
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Ours_ConvexSweep);

void BM_Peer_ConvexSweep(benchmark::State& state) {
  std::vector<BulletPair> pairs = ToBulletPairs(MakePairs(false));
  btVoronoiSimplexSolver simplex;
  btTransform identity;
  identity.setIdentity();
  int hits = 0;
  for (auto _ : state) {
    for (const BulletPair& p : pairs) {
      btGjkConvexCast cast(p.b, p.a, &simplex);
      btConvexCast::CastResult result;
      result.m_fraction = 1;
      btTransform to(identity);
      to.setOrigin(p.d);
      hits += cast.calcTimeOfImpact(identity, to, p.toB, p.toB, result);
      benchmark::DoNotOptimize(result.m_normal);
    }
  }
  state.counters["hits/pair"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kPairs);
  state.SetItemsProcessed(state.iterations() * kPairs);
  FreeBulletPairs(pairs);
}
BENCHMARK(BM_Peer_ConvexSweep);

void BM_Ours_BoxContacts(benchmark::State& state) {
  std::vector<Pair> pairs = MakePairs(true);
  AutoArray<ContactRecord> contacts;
  contacts.Reserve(64, 64);
  size_t points = 0;
  for (auto _ : state) {
    for (Pair& p : pairs) {
      contacts.Resize(0);
      ComponentContacts(p.toB, contacts, nullptr, nullptr, nullptr, *p.a.level, *p.b.level, *p.a.component,
                        *p.b.component, p.toA, 0);
      points += contacts.Size();
    }
  }
  state.counters["points/pair"] = static_cast<double>(points) / (static_cast<double>(state.iterations()) * kPairs);
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Ours_BoxContacts);

// ---- Clipping

constexpr int kPolygons = 1000;

struct ClipInput {
  std::vector<Vector3> positions;
  std::vector<TLVertex> vertices;
  std::vector<std::vector<int>> polygons;
};

// Triangles and quads of a few metres in front of and around a camera (near 1, far 100), so
// that about half of them cross a plane.
ClipInput MakeClipInput() {
  std::mt19937 rng(3);
  ClipInput in;
  for (int i = 0; i < kPolygons; i++) {
    const int n = 3 + (i & 1);
    const Vector3 centre(Uniform(rng, -60, 60), Uniform(rng, -60, 60), Uniform(rng, -5, 110));
    std::vector<int> poly;
    for (int k = 0; k < n; k++) {
      const float a = 6.2831853f * (k + Uniform(rng, 0, 0.5f)) / n;
      in.positions.push_back(centre + Vector3(8 * std::cos(a), 8 * std::sin(a), Uniform(rng, -4, 4)));
      TLVertex v;
      v.color = PackedColor(static_cast<uint32_t>(rng()));
      v.specular = PackedColor(static_cast<uint32_t>(rng()));
      for (float& t : v.t) t = Uniform(rng, 0, 1);
      in.vertices.push_back(v);
      poly.push_back(static_cast<int>(in.positions.size()) - 1);
    }
    in.polygons.push_back(poly);
  }
  return in;
}

void BM_Ours_PolygonClip(benchmark::State& state) {
  const ClipInput in = MakeClipInput();
  Camera camera;
  TLVertexTable table;
  for (size_t i = 0; i < in.positions.size(); i++) table.Add(in.positions[i], 0, in.vertices[i]);
  const int base = table.NVertices();
  size_t out = 0;
  for (auto _ : state) {
    table.Truncate(base);
    for (const std::vector<int>& p : in.polygons) {
      FacePolygon face;
      for (int v : p) face.Add(v);
      ClipToFrustum(face, table, camera, kClipCodeMask);
      out += face.Size();
    }
  }
  state.counters["vertices/polygon"] =
      static_cast<double>(out) / (static_cast<double>(state.iterations()) * kPolygons);
  state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_Ours_PolygonClip);

// The reference: textbook Sutherland-Hodgman over plain arrays, the same planes in the same
// order, the crossing taken from the edge's previous end.
struct RefVertex {
  float p[3];
  uint32_t c[2];
  float t[4];
};

uint32_t LerpPacked(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = static_cast<float>((a >> shift) & 0xFF) * (1.0f / 255.0f);
    const float y = static_cast<float>((b >> shift) & 0xFF) * (1.0f / 255.0f);
    const float v = (x * (1 - t) + y * t) * 255.0f;
    const uint32_t byte = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(std::lrintf(v));
    out |= byte << shift;
  }
  return out;
}

void BM_Peer_PolygonClip(benchmark::State& state) {
  const ClipInput in = MakeClipInput();
  PeerVector<RefVertex> vertices;
  for (size_t i = 0; i < in.positions.size(); i++) {
    const Vector3& p = in.positions[i];
    const TLVertex& v = in.vertices[i];
    vertices.push_back(RefVertex{{p.x, p.y, p.z}, {v.color.Value(), v.specular.Value()}, {v.t[0], v.t[1], v.t[2], v.t[3]}});
  }
  const size_t base = vertices.size();
  const float planes[6][4] = {{0, 0, 1, -1}, {0, 0, -1, 100}, {1, 0, 1, 0}, {-1, 0, 1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0}};
  PeerVector<int> poly, next;
  size_t out = 0;
  for (auto _ : state) {
    vertices.resize(base);
    for (const std::vector<int>& p : in.polygons) {
      poly.assign(p.begin(), p.end());
      for (const auto& pl : planes) {
        auto dist = [&](int i) {
          const float* q = vertices[i].p;
          return pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] + pl[3];
        };
        next.clear();
        if (poly.size() >= 3) {
          int prev = poly.back();
          float dp = dist(prev);
          for (int cur : poly) {
            const float dc = dist(cur);
            if ((dc >= 0) != (dp >= 0)) {
              const float t = dp / (dp - dc);
              const RefVertex a = vertices[prev], b = vertices[cur];
              RefVertex v;
              for (int k = 0; k < 3; k++) v.p[k] = a.p[k] * (1 - t) + b.p[k] * t;
              for (int k = 0; k < 2; k++) v.c[k] = LerpPacked(a.c[k], b.c[k], t);
              for (int k = 0; k < 4; k++) v.t[k] = a.t[k] * (1 - t) + b.t[k] * t;
              vertices.push_back(v);
              next.push_back(static_cast<int>(vertices.size()) - 1);
            }
            if (dc >= 0) next.push_back(cur);
            prev = cur;
            dp = dc;
          }
        }
        if (next.size() < 3) next.clear();
        poly.swap(next);
      }
      out += poly.size();
    }
  }
  state.counters["vertices/polygon"] =
      static_cast<double>(out) / (static_cast<double>(state.iterations()) * kPolygons);
  state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_Peer_PolygonClip);

}  // namespace
