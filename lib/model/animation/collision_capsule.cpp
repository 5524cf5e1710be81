/*
 * Turns a small collision model into a list of points and on/off flags, then stamps these onto
 * another level's vertices and convex components through an animation context. Pattern, loaded
 * points and the index arrays given to Apply are matched by position: entry i of one belongs to
 * entry i of the others. A capsule must be loaded before it is applied, and its outcome, good or
 * bad, is kept for its lifetime. The bank at the end shares capsules and remembers which model
 * files need no further preload request.
 */
#include "model/animation/collision_capsule.hpp"

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"

void CollisionPattern::ReadCollisionPattern(const ParamEntry& cls) {
  // A half-filled pattern is read again, so each array is cleared before it is refilled.
  if (vertices.Size() > 0 && components.Size() > 0) return;
  const ParamEntryPtr v = cls.FindEntry("collisionVertexPattern");
  if (v.IsNull()) return;
  if (v->IsArray()) {
    vertices.Clear();
    for (int i = 0; i < v->GetSize(); i++) vertices.Add((*v)[i].GetValue());
  }
  const ParamEntryPtr c = cls.FindEntry("collisionGeomCompPattern");
  if (c.NotNull() && c->IsArray()) {
    components.Clear();
    for (int i = 0; i < c->GetSize(); i++) components.Add((*c)[i].GetInt());
  }
}

// Order counts because points and flags are stored by pattern position: {a, b} and {b, a} would
// put the same points on different vertices.
bool CollisionPattern::SameAs(const CollisionPattern& other) const {
  if (vertices.Size() != other.vertices.Size() || components.Size() != other.components.Size()) return false;
  for (int i = 0; i < vertices.Size(); i++) {
    if (CompareNoCase(vertices[i].CStr(), other.vertices[i].CStr()) != 0) return false;
  }
  for (int i = 0; i < components.Size(); i++) {
    if (components[i] != other.components[i]) return false;
  }
  return true;
}

bool CollisionCapsule::Load(const CollisionPattern& pattern) {
  if (initialized_) return true;
  if (failed_) return false;
  // A temporary model outside the shape bank, freed on return: the capsule keeps only the
  // points and flags it reads. (A bank model would wait in the bank's cache instead.)
  Ref<LODShape> model = new LODShape;
  model->LoadFromFile(name_.CStr(), ShapeBank::kReversed);
  return LoadFrom(*model, pattern);
}

bool CollisionCapsule::LoadFrom(const LODShape& model, const CollisionPattern& pattern) {
  if (initialized_) return true;
  if (failed_) return false;
  const Shape* geometry = model.GeometryLevel();
  if (!geometry) {
    WarningMessage("No geometry level found in collision shape %s", model.GetName().CStr());
    failed_ = true;
    return false;
  }
  points_.Resize(pattern.vertices.Size());
  // A pattern name that no selection matches keeps this zero point, and Apply still writes it.
  for (Vector3& p : points_) p = Vector3(0, 0, 0);
  for (const NamedSelection& sel : geometry->NamedSelections()) {
    // Only a single-vertex selection names one position; larger ones are passed over without a
    // warning.
    if (sel.Points().Size() != 1) continue;
    int at = -1;
    // The search stops at the first match, so a name repeated in the pattern fills only its first
    // slot.
    for (int i = 0; i < pattern.vertices.Size() && at < 0; i++) {
      if (CompareNoCase(pattern.vertices[i].CStr(), sel.GetName().CStr()) == 0) at = i;
    }
    if (at < 0) {
      WarningMessage("Unknown selection %s in collision geometry pattern.", sel.GetName().CStr());
      continue;
    }
    const int vertex = sel.Points()[0];
    if (vertex >= 0 && vertex < geometry->NVertices()) points_[at] = geometry->Pos(vertex) + model.BoundingCenter();
  }
  const ConvexComponents* comps = model.GetConvexComponents(model.FindGeometryLevel());
  const int have = comps ? comps->Size() : 0;
  components_.Resize(pattern.components.Size());
  for (int i = 0; i < pattern.components.Size(); i++) {
    const int c = pattern.components[i];
    // A flag tells whether the collision model has a component of that number: with 3 components,
    // pattern {0, 2, 5} gives flags 1, 1, 0. Without components every flag is 0.
    components_[i] = c >= 0 && c < have ? 1 : 0;
  }
  initialized_ = true;
  return true;
}

void CollisionCapsule::Apply(AnimationContext& context, const Shape& level, const ConvexComponents* components,
                             const AutoArray<int>& vertexIndexes, const AutoArray<int>& componentIndexes) const {
  if (!initialized_) {
    ReportMessage("Collision capsule %s not initialized.", name_.CStr());
    return;
  }
  // Init comes first, since the positions and component records changed below belong to the
  // context, not to the shared level.
  context.Init(level, components, true);
  AutoArray<Vector3>& positions = context.Positions();
  for (int i = 0; i < points_.Size() && i < vertexIndexes.Size(); i++) {
    const int v = vertexIndexes[i];
    if (v >= 0 && v < positions.Size()) positions[v] = points_[i];
  }
  context.CopyComponents();
  AutoArray<AnimationContext::ComponentRecord>& records = context.Components();
  for (int i = 0; i < components_.Size() && i < componentIndexes.Size(); i++) {
    const int c = componentIndexes[i];
    if (c >= 0 && c < records.Size()) records[c].enabled = components_[i];
  }
  // Comes after the position writes, because planes worked out from the earlier positions would no
  // longer fit.
  context.InvalidatePlanes(level);
}

namespace {

AutoArray<Ref<CollisionCapsule>>& CapsuleBankItems() {
  // Allocated once and never deleted, so the list stays usable while other static objects are
  // destroyed at exit.
  static auto* items = new AutoArray<Ref<CollisionCapsule>>;
  return *items;
}

// Model files whose preload has answered (read in, or missing and reported): not asked again.
AutoArray<RStringCT>& CapsulePreloadsDone() {
  static auto* names = new AutoArray<RStringCT>;
  return *names;
}

bool IsCapsulePreloadDone(const char* name) {
  for (const Ref<CollisionCapsule>& capsule : CapsuleBankItems()) {
    // The pattern is ignored here: one finished capsule settles the file for all patterns of that
    // name.
    if ((capsule->IsInitialized() || capsule->HasFailed()) && CompareNoCase(capsule->GetName().CStr(), name) == 0) {
      return true;
    }
  }
  for (const RStringCT& done : CapsulePreloadsDone()) {
    if (CompareNoCase(done.CStr(), name) == 0) return true;
  }
  return false;
}

}  // namespace

namespace CollisionCapsuleBank {

Ref<CollisionCapsule> New(const char* name, const CollisionPattern& pattern) {
  const char* key = name ? name : "";
  AutoArray<Ref<CollisionCapsule>>& items = CapsuleBankItems();
  for (int i = 0; i < items.Size(); i++) {
    if (CompareNoCase(items[i]->GetName().CStr(), key) == 0 && items[i]->GetPattern().SameAs(pattern)) return items[i];
  }
  Ref<CollisionCapsule> capsule(new CollisionCapsule(key, pattern));
  items.Add(capsule);
  return capsule;
}

bool Preload(const char* name) {
  const char* key = name ? name : "";
  if (IsCapsulePreloadDone(key)) return true;
  ShapeBank* bank = ShapeBank::Instance();
  // Nothing is recorded on this return, so the caller can ask again later. With no bank the name
  // counts as done at once.
  if (bank && !bank->PreloadFile(key, 100)) return false;
  CapsulePreloadsDone().Add(RStringCT(key));
  return true;
}

int Count() { return CapsuleBankItems().Size(); }

// Capsules still referenced elsewhere live on, but New then creates a separate object for the same
// name and pattern.
void Clear() {
  CapsuleBankItems().Clear();
  CapsulePreloadsDone().Clear();
}

}  // namespace CollisionCapsuleBank
