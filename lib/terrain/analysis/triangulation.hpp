#pragma once

// Triangulation: a planar Delaunay triangulation grown one point at a time on the quad-edge
// structure (four directed edges per record: the primal edge, its dual, their reverses), with
// walking point location and incircle flips. It starts from one enclosing triangle the caller
// builds around its points; each insertion answers the distance from the new point to the
// nearest of its new neighbours, which is its distance to the nearest point inserted before it.
//
// The triangulation owns its quad-edges and a copy of every vertex. Predicates are evaluated in
// double precision on the float coordinates. Point location walks at most as many steps as there
// are edges and then scans every edge, so rounding on degenerate input cannot make it loop.
//
// Single-threaded; no allocation failure is reported (the global allocator's).

#include <cstdint>
#include <deque>
#include <vector>

struct TriPoint {
  float x = 0.0f, y = 0.0f;
};

class Triangulation {
public:
  // Points closer than this coincide; a point this close to an edge's line lies on the edge.
  static constexpr float kEps = 0.000001f;

  Triangulation() = default;
  ~Triangulation() { Destroy(); }
  Triangulation(const Triangulation&) = delete;
  Triangulation& operator=(const Triangulation&) = delete;

  // Starts over from the triangle a, b, c (counter-clockwise).
  void Create(const TriPoint& a, const TriPoint& b, const TriPoint& c);
  // Inserts x; the distance from x to the nearest vertex of its new neighbourhood, 0 (and nothing
  // changed) when x coincides with a vertex. Before Create: 0, nothing inserted.
  float InsertSite(const TriPoint& x);
  // Frees every quad-edge and vertex.
  void Destroy();

  // The triangles inside the enclosing one, each as three vertices counter-clockwise.
  struct Triangle {
    TriPoint a, b, c;
  };
  std::vector<Triangle> Triangles() const;
  // How many undirected edges the structure holds.
  int EdgeCount() const { return liveEdges_; }

private:
  struct QuadEdge;
  struct Edge {
    Edge* next = nullptr;        // Onext
    const TriPoint* org = nullptr;
    int8_t r = 0;
    Edge* Rot() { return r < 3 ? this + 1 : this - 3; }
    Edge* InvRot() { return r > 0 ? this - 1 : this + 3; }
    Edge* Sym() { return r < 2 ? this + 2 : this - 2; }
    Edge* Onext() { return next; }
    Edge* Oprev() { return Rot()->Onext()->Rot(); }
    Edge* Dnext() { return Sym()->Onext()->Sym(); }
    Edge* Dprev() { return InvRot()->Onext()->InvRot(); }
    Edge* Lnext() { return InvRot()->Onext()->Rot(); }
    Edge* Lprev() { return Onext()->Sym(); }
    const TriPoint* Org() { return org; }
    const TriPoint* Dest() { return Sym()->org; }
  };
  struct QuadEdge {
    Edge e[4];
    uint8_t mark = 0;  // 1 while the record is in use
  };

  Edge* MakeEdge();
  void DeleteEdge(Edge* e);
  static void Splice(Edge* a, Edge* b);
  static void SetEndPoints(Edge* e, const TriPoint* org, const TriPoint* dest);
  Edge* Connect(Edge* a, Edge* b);
  static void Swap(Edge* e);
  Edge* Locate(const TriPoint& x) const;

  Edge* start_ = nullptr;
  std::deque<QuadEdge> records_;
  std::vector<QuadEdge*> free_;
  std::deque<TriPoint> vertices_;
  int liveEdges_ = 0;
};
