/*
 * Grows a Delaunay mesh by locating the triangle or edge under a new point, joining the point to
 * the surrounding corners and flipping edges until the circle test holds. Faces are not stored;
 * they are implied by the rings of next links, which Splice alone rewires once an edge is made.
 * Create must run first, since it supplies the edge from which walks start. Each insertion leaves
 * its first spoke as the next starting edge, so nearby successive points are found quickly.
 */
#include "terrain/analysis/triangulation.hpp"

#include <cmath>
#include <utility>

namespace {

// Twice the signed area, positive when a, b, c run counter-clockwise: (0,0), (1,0), (0,1) gives 1.
double TriArea(const TriPoint& a, const TriPoint& b, const TriPoint& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// True when d lies strictly inside the circle through a, b, c, which must be counter-clockwise.
// Four points on one circle give 0 in exact arithmetic and so cause no flip.
bool InCircle(const TriPoint& a, const TriPoint& b, const TriPoint& c, const TriPoint& d) {
  const auto sq = [](const TriPoint& p) { return double(p.x) * p.x + double(p.y) * p.y; };
  return sq(a) * TriArea(b, c, d) - sq(b) * TriArea(a, c, d) + sq(c) * TriArea(a, b, d) - sq(d) * TriArea(a, b, c) >
         0.0;
}

float Distance(const TriPoint& a, const TriPoint& b) {
  return static_cast<float>(std::hypot(double(a.x) - b.x, double(a.y) - b.y));
}

bool Coincide(const TriPoint& a, const TriPoint& b) { return Distance(a, b) < Triangulation::kEps; }

}  // namespace

Triangulation::Edge* Triangulation::MakeEdge() {
  QuadEdge* q;
  if (!free_.empty()) {
    q = free_.back();
    free_.pop_back();
  } else {
    // A deque never moves its elements when it grows at the end, so edge pointers held elsewhere
    // stay valid.
    q = &records_.emplace_back();
  }
  for (int8_t i = 0; i < 4; i++) {
    q->e[i].r = i;
    q->e[i].org = nullptr;
  }
  // A lone edge is alone in the ring at each end, while its two duals share a ring because the
  // same face lies on both sides.
  q->e[0].next = &q->e[0];
  q->e[2].next = &q->e[2];
  q->e[1].next = &q->e[3];
  q->e[3].next = &q->e[1];
  q->mark = 1;
  liveEdges_++;
  return &q->e[0];
}

// Joins the origin rings of a and b if they are separate and splits them if they are one, so a
// second call undoes the first. The duals must be read before the swap, as they depend on the old
// next links.
void Triangulation::Splice(Edge* a, Edge* b) {
  Edge* alpha = a->Onext()->Rot();
  Edge* beta = b->Onext()->Rot();
  std::swap(a->next, b->next);
  std::swap(alpha->next, beta->next);
}

void Triangulation::SetEndPoints(Edge* e, const TriPoint* org, const TriPoint* dest) {
  e->org = org;
  e->Sym()->org = dest;
}

void Triangulation::DeleteEdge(Edge* e) {
  Splice(e, e->Oprev());
  Splice(e->Sym(), e->Sym()->Oprev());
  // Stepping back by r reaches e[0], the first member of the record, so its address is the
  // record's own.
  QuadEdge* q = reinterpret_cast<QuadEdge*>(e - e->r);
  q->mark = 0;
  free_.push_back(q);
  liveEdges_--;
}

// The new edge runs from a's destination to b's origin and keeps the same left face as both.
Triangulation::Edge* Triangulation::Connect(Edge* a, Edge* b) {
  Edge* e = MakeEdge();
  Splice(e, a->Lnext());
  Splice(e->Sym(), b);
  SetEndPoints(e, a->Dest(), b->Org());
  return e;
}

// Unhooks the diagonal and refits it between the other two corners of its quadrilateral. The
// record is reused, so the edge count does not change.
void Triangulation::Swap(Edge* e) {
  Edge* a = e->Oprev();
  Edge* b = e->Sym()->Oprev();
  Splice(e, a);
  Splice(e->Sym(), b);
  Splice(e, a->Lnext());
  Splice(e->Sym(), b->Lnext());
  SetEndPoints(e, a->Dest(), b->Dest());
}

namespace {

// A point exactly on the line is not to the right, which lets the walk stop on an edge that
// contains x.
bool RightOfEdge(const TriPoint& x, const TriPoint& org, const TriPoint& dest) { return TriArea(x, dest, org) > 0.0; }

}  // namespace

Triangulation::Edge* Triangulation::Locate(const TriPoint& x) const {
  const auto rightOf = [&x](Edge* e) { return RightOfEdge(x, *e->Org(), *e->Dest()); };
  // The walk; a structure of n undirected edges is crossed in fewer than 2n steps unless
  // rounding makes it circle.
  Edge* e = start_;
  const long limit = 2L * liveEdges_ + 8;
  for (long step = 0; step < limit; step++) {
    if (Coincide(x, *e->Org()) || Coincide(x, *e->Dest())) return e;
    if (rightOf(e)) {
      e = e->Sym();
    } else if (!rightOf(e->Onext())) {
      e = e->Onext();
    } else if (!rightOf(e->Dprev())) {
      e = e->Dprev();
    } else {
      // Here x is on e or left of it and strictly inside the other two sides of its left triangle.
      // For e from (0,0) to (1,0) with apex (0,1), both (0.2,0.2) and (0.5,0) end here.
      return e;
    }
  }
  // The walk circled: the first primal edge that ends it.
  for (const QuadEdge& q : records_) {
    if (!q.mark) continue;
    for (int k = 0; k < 4; k += 2) {
      Edge* c = const_cast<Edge*>(&q.e[k]);
      if (Coincide(x, *c->Org()) || Coincide(x, *c->Dest())) return c;
      if (!rightOf(c) && rightOf(c->Onext()) && rightOf(c->Dprev())) return c;
    }
  }
  return e;
}

void Triangulation::Create(const TriPoint& a, const TriPoint& b, const TriPoint& c) {
  Destroy();
  const TriPoint* pa = &vertices_.emplace_back(a);
  const TriPoint* pb = &vertices_.emplace_back(b);
  const TriPoint* pc = &vertices_.emplace_back(c);
  Edge* ea = MakeEdge();
  SetEndPoints(ea, pa, pb);
  Edge* eb = MakeEdge();
  Splice(ea->Sym(), eb);
  SetEndPoints(eb, pb, pc);
  Edge* ec = MakeEdge();
  Splice(eb->Sym(), ec);
  SetEndPoints(ec, pc, pa);
  // Closes the ring at a; the counter-clockwise order puts the interior left of ea, eb and ec.
  Splice(ec->Sym(), ea);
  start_ = ea;
}

float Triangulation::InsertSite(const TriPoint& x) {
  if (!start_) return 0.0f;
  Edge* e = Locate(x);
  if (Coincide(x, *e->Org()) || Coincide(x, *e->Dest())) return 0.0f;
  const TriPoint& o = *e->Org();
  const TriPoint& d = *e->Dest();
  // On the edge: the edge goes, the new point joins the four corners of the two triangles.
  const float t1 = Distance(x, o), t2 = Distance(x, d), t3 = Distance(o, d);
  bool onEdge = false;
  // Neither end may be farther from x than the edge is long; the line test alone would also accept
  // points beyond the ends.
  if (t1 <= t3 && t2 <= t3 && t3 > 0.0f) {
    const double dx = double(d.x) - o.x, dy = double(d.y) - o.y;
    const double len = t3;
    // Normalised line coefficients, so the expression below is a distance: from (0,0) to (4,0), la
    // = 0 and lb = -1, and x = (1,0) gives 0.
    const double la = dy / len, lb = -dx / len, lc = -(la * o.x + lb * o.y);
    onEdge = std::fabs(la * x.x + lb * x.y + lc) < kEps;
  }
  if (onEdge) {
    // Step to the neighbour first, because the edge being deleted leaves the ring that leads to
    // it.
    e = e->Oprev();
    DeleteEdge(e->Onext());
  }
  const TriPoint* p = &vertices_.emplace_back(x);
  Edge* base = MakeEdge();
  SetEndPoints(base, e->Org(), p);
  Splice(base, e);
  start_ = base;
  // Each pass adds a spoke from the next corner: two passes in a triangle, three in the
  // quadrilateral left by a deleted edge. Either way an insertion adds three edges net.
  do {
    base = Connect(e, base->Sym());
    e = base->Oprev();
  } while (e->Lnext() != start_);
  // Flips until every edge of the new neighbourhood is Delaunay; the origins met are x's
  // neighbours.
  float result = 3.4028235e38f;
  for (;;) {
    Edge* t = e->Oprev();
    result = std::min(result, Distance(x, *e->Org()));
    // The first test fails on the sides of the enclosing triangle, which have no triangle beyond
    // them, so they are never flipped.
    if (RightOfEdge(*t->Dest(), *e->Org(), *e->Dest()) && InCircle(*e->Org(), *t->Dest(), *e->Dest(), x)) {
      Swap(e);
      // The flip exposes two new outer sides; go back to the first of them, and the loop reaches
      // the other later.
      e = e->Oprev();
    } else if (e->Onext() == start_) {
      return result;
    } else {
      e = e->Onext()->Lprev();
    }
  }
}

void Triangulation::Destroy() {
  // Every quad-edge belongs to the pool: freeing the pool frees them all, the reachable ones and
  // any a circling walk could have missed.
  start_ = nullptr;
  records_.clear();
  free_.clear();
  vertices_.clear();
  liveEdges_ = 0;
}

std::vector<Triangulation::Triangle> Triangulation::Triangles() const {
  std::vector<Triangle> out;
  if (vertices_.size() < 3) return out;
  for (const QuadEdge& q : records_) {
    if (!q.mark) continue;
    for (int k = 0; k < 4; k += 2) {
      Edge* e = const_cast<Edge*>(&q.e[k]);
      Edge* f = e->Lnext();
      Edge* g = f->Lnext();
      // Only three-sided faces are reported.
      if (g->Lnext() != e) continue;
      // Each face once: from its edge of the lowest address.
      if (f < e || g < e) continue;
      const TriPoint &a = *e->Org(), &b = *f->Org(), &c = *g->Org();
      // The outer face runs clockwise; a flat face inside is kept so that it shows.
      if (TriArea(a, b, c) < 0.0) continue;
      out.push_back(Triangle{a, b, c});
    }
  }
  return out;
}
