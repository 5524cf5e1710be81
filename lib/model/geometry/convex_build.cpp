// The convex-component sets of a model's geometry levels, the grounding of the geometry
// components, the occluder edges of the view geometry and the tree-crown box.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"

namespace {

constexpr float kFlatNormal = 0.001f;

bool IsComponentName(const char* name) {
  static const char kPrefix[] = "component";
  for (int i = 0; i < 9; i++) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

void BuildSet(LODShape& model, Shape& level, ConvexComponents& set) {
  set.Clear();
  level.EnsurePlanes();
  level.UpdateFaceIndex();
  for (int s = 0; s < level.NamedSelections().Size(); s++) {
    const NamedSelection& sel = level.NamedSel(s);
    const char* name = sel.GetName().CStr();
    if (!IsComponentName(name)) continue;
    const int points = sel.Points().Size();
    if (points > 3) {
      int index = 0;
      std::sscanf(name + 9, "%d", &index);
      Ref<ConvexComponent> component = new ConvexComponent;
      component->Init(level, sel, index);
      set.Add(component);
    } else if (points > 0) {
      LogMessage("Strange convex %s in %s:%s", name, model.GetName().CStr(), model.LevelName(&level));
    }
  }
  set.SetValid(true);
}

// The faces among a component's planes whose normal points up into it (the piece lies above
// them) and that have a vertex at or above the ground height.
void RaisedBottomFaces(const Shape& level, const ConvexComponent& c, float ground, AutoArray<int>& out) {
  out.Resize(0);
  const FaceData& faces = *level.GetFaces();
  for (int i = 0; i < c.NFaces(); i++) {
    const Plane& plane = c.GetPlane(level.FacePlanes(), i);
    if (!(plane.normal.y > kFlatNormal)) continue;
    const int o = level.FaceOffset(c.GetFace(i));
    bool above = false;
    for (int k = 0; k < faces.VertexCount(o) && !above; k++) above = level.Pos(faces.Vertex(o, k)).y >= ground;
    if (above) out.Add(o);
  }
}

// The first done component that holds every vertex of the faces, or null.
const ConvexComponent* Support(const Shape& level, const AutoArray<const ConvexComponent*>& done,
                               const AutoArray<int>& faceOffsets) {
  const FaceData& faces = *level.GetFaces();
  for (const ConvexComponent* d : done) {
    bool all = true;
    for (int f = 0; f < faceOffsets.Size() && all; f++) {
      const int o = faceOffsets[f];
      for (int k = 0; k < faces.VertexCount(o) && all; k++) {
        all = d->IsInside(level.FacePlanes(), level.Pos(faces.Vertex(o, k)));
      }
    }
    if (all) return d;
  }
  return nullptr;
}

// The passes shared by grounding and the occluder edges: a component with raised bottom faces
// joins the done list once a done component supports them. onDone is told of every component as
// it joins, with its raised bottom faces.
template <class OnDone>
void SupportPasses(Shape& level, const ConvexComponents& set, float ground, OnDone onDone) {
  level.UpdateFaceIndex();
  AutoArray<ConvexComponent*> pending;
  for (int i = 0; i < set.Size(); i++) pending.Add(set[i]);
  AutoArray<const ConvexComponent*> done;
  AutoArray<int> raised;
  bool moved = true;
  while (moved && pending.Size() > 0) {
    moved = false;
    for (int i = 0; i < pending.Size();) {
      ConvexComponent* c = pending[i];
      RaisedBottomFaces(level, *c, ground, raised);
      if (raised.Size() > 0 && !Support(level, done, raised)) {
        i++;
        continue;
      }
      onDone(*c, raised);
      done.Add(c);
      pending.Delete(i);
      moved = true;
    }
  }
}

bool SameIndices(const IndexSelection& a, const IndexSelection& b, bool aInB) {
  // Both ascending: every index of the smaller one is in the other.
  const IndexSelection& small = aInB ? a : b;
  const IndexSelection& large = aInB ? b : a;
  int j = 0;
  for (int i = 0; i < small.Size(); i++) {
    while (j < large.Size() && large[j] < small[i]) j++;
    if (j >= large.Size() || large[j] != small[i]) return false;
  }
  return true;
}

}  // namespace

void LODShape::BuildConvexComponents(bool handOn) {
  (void)handOn;  // the renderer's flag; the sets do not depend on it
  for (int s : {kGeomComponents, kFireComponents, kViewComponents}) {
    if (!convex_[s]) convex_[s] = new ConvexComponents;
  }
  Shape* geometry = GeometryLevel();
  if (geometry) {
    BuildSet(*this, *geometry, *convex_[kGeomComponents]);
    GroundComponents();
  }
  struct Shared {
    uint8_t level;
    ConvexSet set;
  };
  const Shared built[] = {{geometry_, kGeomComponents}};
  auto buildShared = [&](uint8_t index, ConvexSet set, const Shared* earlier, int n) {
    Shape* level = SpecialLevel(index);
    if (!level) return;
    for (int i = 0; i < n; i++) {
      if (earlier[i].level == index && convex_[earlier[i].set]) {
        convex_[set] = convex_[earlier[i].set];
        return;
      }
    }
    convex_[set] = new ConvexComponents;
    BuildSet(*this, *level, *convex_[set]);
  };
  buildShared(geometryView_, kViewComponents, built, 1);
  const Shared builtFire[] = {{geometry_, kGeomComponents}, {geometryView_, kViewComponents}};
  buildShared(geometryFire_, kFireComponents, builtFire, 2);
  if (canOcclude_) BuildOccluderEdges();
  if (geometry) {
    geometryCenter_ = (geometry->Min() + geometry->Max()) * 0.5f;
    geometrySphere_ = (geometry->Max() - geometry->Min()).Size() * 0.5f;
    aimingCenter_ = geometryCenter_;
    if (Shape* memory = MemoryLevel()) {
      const int point = memory->FindNamedSel("zamerny");
      if (point >= 0 && memory->NamedSel(point).Points().Size() > 0) {
        aimingCenter_ = memory->Pos(memory->NamedSel(point).Points()[0]);
      }
    }
  } else {
    geometrySphere_ = boundingSphere_;
    geometryCenter_ = aimingCenter_ = Vector3();
  }
  const Shared crew[] = {{geometryViewPilot_, kViewPilotComponents},
                         {geometryViewGunner_, kViewGunnerComponents},
                         {geometryViewCargo_, kViewCargoComponents}};
  for (const Shared& c : crew) buildShared(c.level, c.set, nullptr, 0);
}

void LODShape::GroundComponents() {
  Shape* level = GeometryLevel();
  if (!level || !convex_[kGeomComponents] || !level->GetFaces()) return;
  const float c = boundingCenter_.y;
  const float ground = -c;
  bool movedAny = false;
  SupportPasses(*level, *convex_[kGeomComponents], ground, [&](ConvexComponent& component, const AutoArray<int>& raised) {
    if (raised.Size() == 0) return;
    const FaceData& faces = *level->GetFaces();
    for (int o : raised) {
      for (int k = 0; k < faces.VertexCount(o); k++) level->SetPos(faces.Vertex(o, k)).y = ground - 0.5f;
    }
    component.RecalculateBounds(*level);
    movedAny = true;
  });
  // The faces that moved carry new planes: collision tests read them.
  if (movedAny) level->CalculatePlanes(true);
}

void LODShape::BuildOccluderEdges() {
  occluderEdges_.Clear();
  Shape* level = ViewGeometryLevel();
  if (!level || !convex_[kViewComponents] || !level->GetFaces()) {
    canOcclude_ = false;
    return;
  }
  level->EnsurePlanes();
  const float c = boundingCenter_.y;
  AutoArray<OccluderEdge> edges;
  SupportPasses(*level, *convex_[kViewComponents], -c, [&](ConvexComponent& component, const AutoArray<int>&) {
    const FaceData& faces = *level->GetFaces();
    for (int i = 0; i < component.NFaces(); i++) {
      if (!(component.GetPlane(level->FacePlanes(), i).normal.y < -kFlatNormal)) continue;
      const int o = level->FaceOffset(component.GetFace(i));
      const int n = faces.VertexCount(o);
      for (int k = 0; k < n; k++) {
        const int a = faces.Vertex(o, k == 0 ? n - 1 : k - 1), b = faces.Vertex(o, k);
        const OccluderEdge e{std::min(a, b), std::max(a, b)};
        bool seen = false;
        for (const OccluderEdge& x : edges) seen = seen || (x.a == e.a && x.b == e.b);
        if (!seen) edges.Add(e);
      }
    }
  });
  struct Weighted {
    OccluderEdge edge;
    float weight;
  };
  AutoArray<Weighted> kept;
  for (const OccluderEdge& e : edges) {
    const Vector3& a = level->Pos(e.a);
    const Vector3& b = level->Pos(e.b);
    const float dx = a.x - b.x, dz = a.z - b.z;
    const float weight = ((a.y + c) + (b.y + c)) * 0.5f * (dx * dx + dz * dz);
    if (weight > 1.0f) kept.Add(Weighted{e, weight});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Weighted& x, const Weighted& y) { return x.weight > y.weight; });
  for (const Weighted& w : kept) occluderEdges_.Add(w.edge);
  if (occluderEdges_.Size() == 0) canOcclude_ = false;
}

bool LODShape::IsInside(const Vector3& point) {
  ConvexComponents* set = convex_[kGeomComponents];
  Shape* level = GeometryLevel();
  if (!set || set->Size() == 0 || !level) return false;
  level->EnsurePlanes();
  set->Update(*level);
  for (int i = 0; i < set->Size(); i++) {
    if ((*set)[i]->IsInside(level->FacePlanes(), point)) return true;
  }
  return false;
}

void LODShape::TreeCrown(Vector3& min, Vector3& max) {
  if (!hasCrownBox_) {
    LogMessage("Tree crown?");
    Shape* view = ViewGeometryLevel();
    if (!view) {
      crownMin_ = min_;
      crownMax_ = max_;
    } else {
      bool any = false;
      Vector3 lo(1e10f, 1e10f, 1e10f), hi(-1e10f, -1e10f, -1e10f);
      if (ConvexComponents* set = convex_[kViewComponents]) {
        set->Update(*view);
        for (int i = 0; i < set->Size(); i++) {
          const ConvexComponent& c = *(*set)[i];
          if (!c.GetSurfaceInfo()) continue;
          any = true;
          lo.SaturateMin(c.Min());
          hi.SaturateMax(c.Max());
        }
      }
      crownMin_ = any ? lo : view->Min();
      crownMax_ = any ? hi : view->Max();
    }
    hasCrownBox_ = true;
  }
  min = crownMin_;
  max = crownMax_;
}

bool LODShape::GetTreeCrown(Vector3* min, Vector3* max) const {
  if (!HasTreeCrown()) return EngineShapeProperties::GetTreeCrown(min, max);
  Vector3 lo, hi;
  const_cast<LODShape*>(this)->TreeCrown(lo, hi);
  if (min) *min = lo;
  if (max) *max = hi;
  return true;
}

void LODShape::ComponentsOfSelection(AutoArray<int>& out, const char* selection) const {
  out.Resize(0);
  const Shape* fire = FireGeometryLevel();
  const ConvexComponents* set = convex_[kFireComponents];
  if (fire && set) {
    const int s = fire->FindNamedSel(selection);
    if (s >= 0) {
      const IndexSelection& named = fire->NamedSel(s).Points();
      for (int i = 0; i < set->Size(); i++) {
        const IndexSelection& points = (*set)[i]->Points();
        if (SameIndices(named, points, true) || SameIndices(points, named, true)) out.Add(i);
      }
    }
  }
  out.Realloc(out.Size());
}
