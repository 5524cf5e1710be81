/*
 * Sources are created first, and each one's place in the list is its damper index, which also
 * addresses the springs and every vehicle's positions array. InitFromLevel then finds the sources'
 * bones, maps points to dampers and sizes the springs; InitFromSkeleton relies on those bones to
 * map a second level. During simulation the set itself stays constant: DamperStep and Relax change
 * only the positions and touched marks passed in, with Relax following the step's contacts because
 * it reads their marks.
 */
#include "sim/vehicles/ground/damper_set.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "model/animation/animation_type.hpp"
#include "model/lod_shape.hpp"
#include "model/packed_vertex.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

float AnimationSourceDamper::GetPhase(const Entity*, const EntityVisualState& state) const {
  if (damperIndex < 0) return 0.0f;
  const auto* s = DynCast<const TransportVisualState>(&state);
  return s ? s->GetDamperPosition(damperIndex) : 0.0f;
}

// Points ahead get f + h and the others f + l. Keeping the total needs a * h + i * l = 0, and
// cancelling the moment fixes h. Example: mass 1000, two points 1 ahead and two 3 behind give f =
// 250, a moment term of 1000 and a divisor of 8, so h = 125 and l = -125. The loads are 375 and
// 125, and 375 * 2 equals 125 * 6.
void DamperStaticLoads(const float* z, int n, float mass, float centerZ, float* loads) {
  if (n <= 0) return;
  int a = 0;
  int i = 0;
  float c = 0.0f;
  float b = 0.0f;
  for (int k = 0; k < n; k++) {
    const float dz = z[k] - centerZ;
    if (dz > 0.0f) {
      a++;
      c += dz;
    } else {
      i++;
      b -= dz;
    }
  }
  const float f = mass / static_cast<float>(a + i);
  float h = -(c - b) * f;
  float l = 0.0f;
  // Without a point ahead or behind (or with a zero lever sum) no shift balances the moment:
  // every point takes the even share.
  const float divisor = i > 0 ? static_cast<float>(a) * b / static_cast<float>(i) + c : 0.0f;
  if (std::fabs(h) > 0.01f && i > 0 && divisor != 0.0f) {
    // Until here h held the moment to cancel; from here on it is the load shift of one point
    // ahead.
    h /= divisor;
    l = -static_cast<float>(a) * h / static_cast<float>(i);
  } else {
    h = 0.0f;
  }
  // This must be the same test as in the counting loop, where a point exactly at centerZ counts as
  // behind; otherwise the shifts no longer sum to zero.
  for (int k = 0; k < n; k++) loads[k] = f + (z[k] - centerZ > 0.0f ? h : l);
}

AnimationSourceDamper* DamperSet::CreateSource(const ParamEntry& animationClass) {
  RStringCT selection;
  if (animationClass.IsClass()) {
    if (const ParamEntryPtr e = animationClass.FindEntry("selection")) selection = e->GetValue();
  }
  // The index is the list position at creation, so taking a single source out of the list later
  // would misalign the maps, springs and positions. The list holds the reference; the caller gets
  // a plain pointer.
  auto* source = new AnimationSourceDamper(sources.Size(), selection.CStr());
  sources.Add(Ref<AnimationSourceDamper>(source));
  return source;
}

AnimationSourceDamper* DamperSet::CreateSourceUnnamed(const char*) {
  // With an empty selection the bone can only come from the source's animation, so that has to be
  // set before InitFromLevel runs.
  auto* source = new AnimationSourceDamper(sources.Size(), "");
  sources.Add(Ref<AnimationSourceDamper>(source));
  return source;
}

namespace {

// The model skeleton's bone of each point of a level: its first skinning entry (255: none)
// through the level's bone table.
AutoArray<int> PointBones(const LODShape& model, const Shape& level) {
  AutoArray<int> bones;
  const int n = level.NVertices();
  bones.Resize(n);
  const VertexTableData* data = level.GetData();
  for (int k = 0; k < n; k++) {
    bones[k] = -1;
    if (!model.GetSkeleton() || !data || k >= data->boneWeights.Size()) continue;
    const VertexBoneWeights& w = data->boneWeights[k];
    if (w.count <= 0 || w.entries[0].bone == 255) continue;
    // Skinning entries number the bones of their own level; this converts to the skeleton's
    // numbering, in which the sources' bones are compared.
    bones[k] = level.GetSkeletonIndex(w.entries[0].bone);
  }
  return bones;
}

}  // namespace

void DamperSet::InitFromLevel(const LODShape& model, int level) {
  Shape* shape = level >= 0 && level < model.NLevels() ? model.GetLevelLocked(level) : nullptr;
  if (!shape) return;
  const Skeleton* skeleton = model.GetSkeleton();
  for (const Ref<AnimationSourceDamper>& s : sources) {
    // The bones have to be settled before MapPoints, which matches points against them.
    if (s->selection.IsEmpty()) {
      s->bone = s->animation ? s->animation->GetBone(level) : -1;
    } else {
      s->bone = skeleton ? skeleton->FindBone(s->selection.CStr()) : -1;
    }
  }
  const int n = shape->NVertices();
  const AutoArray<int> bones = PointBones(model, *shape);
  AutoArray<float> z;
  z.Resize(n);
  for (int k = 0; k < n; k++) z[k] = shape->Pos(k).z;
  MapPoints(bones.Data(), z.Data(), n, model.GetMass(), model.CenterOfMass().z);
}

void DamperSet::MapPoints(const int* pointBones, const float* z, int n, float mass, float centerZ) {
  pointDamper.Resize(n);
  for (int k = 0; k < n; k++) {
    pointDamper[k] = -1;
    if (pointBones[k] < 0) continue;
    for (const Ref<AnimationSourceDamper>& s : sources) {
      if (s->bone == pointBones[k]) {
        // The first source with this bone wins, and clearing noContact is what lets Relax move the
        // damper later.
        pointDamper[k] = s->damperIndex;
        s->noContact = false;
        hasDampers = true;
        break;
      }
    }
  }
  AutoArray<float> loads;
  loads.Resize(n);
  // The mass is spread over all points of the level, including those that belong to no damper.
  DamperStaticLoads(z, n, mass, centerZ, loads.Data());
  springs.Resize(sources.Size());
  for (DampedSpring& s : springs) s = DampedSpring();
  const float travel = 2.0f * damperSize;
  for (int k = 0; k < n; k++) {
    const int o = pointDamper[k];
    if (o < 0 || o >= springs.Size()) continue;
    const float t = loads[k];
    DampedSpring& s = springs[o];
    // The stiffness makes the force at RestPosition independent of damperForce. With size 0.1 and
    // force 2 the rest position is -0.05, a compression of 0.05; the stiffness is 196.132 * t, so
    // the force is 9.8066 * t. Several points on one damper do not add up: the last one sets its
    // spring.
    s.stiffness = travel != 0.0f ? damperForce * t * 19.6132f / travel : 0.0f;
    s.travel = travel;
    s.damping = damperDamping * t * 4.0f;
    s.quadDamping = travel != 0.0f ? damperDamping * t * 0.5f / travel : 0.0f;
  }
}

void DamperSet::InitFromSkeleton(const LODShape& model, int level) {
  Shape* shape = level >= 0 && level < model.NLevels() ? model.GetLevelLocked(level) : nullptr;
  if (!shape) {
    pointDamperOther.Resize(0);
    hasDampers = false;
    return;
  }
  const AutoArray<int> bones = PointBones(model, *shape);
  MapPointsThroughSkeleton(bones.Data(), bones.Size(), model.GetSkeleton());
}

void DamperSet::MapPointsThroughSkeleton(const int* pointBones, int n, const Skeleton* skeleton) {
  pointDamperOther.Resize(n);
  hasDampers = false;
  const int nBones = skeleton ? skeleton->NBones() : 0;
  for (int k = 0; k < n; k++) {
    pointDamperOther[k] = -1;
    const int b = pointBones[k];
    if (!skeleton || b < 0 || b >= nBones) continue;
    for (const Ref<AnimationSourceDamper>& s : sources) {
      if (s->bone < 0) continue;
      // Up the parents from the point's bone; as many steps as bones at most.
      bool below = false;
      // The step limit ends the walk even if the parent links form a loop. If several sources lie
      // above the point, the first in the list wins, not the nearest bone.
      for (int x = b, steps = 0; x >= 0 && x < nBones && steps <= nBones; x = skeleton->GetParent(x), steps++) {
        if (x == s->bone) {
          below = true;
          break;
        }
      }
      if (below) {
        pointDamperOther[k] = s->damperIndex;
        s->noContact = false;
        break;
      }
    }
  }
}

void DamperSet::Clear() {
  hasDampers = false;
  sources.Resize(0);
  pointDamper.Resize(0);
  pointDamperOther.Resize(0);
  springs.Resize(0);
}

float DamperSet::RestPosition() const {
  // A force of 1 rests in the middle, larger values nearer to full extension. Below 0.5 the result
  // would pass full compression and is clamped: 0.4 gives 1.5 * damperSize.
  const float p = damperForce != 0.0f ? -(1.0f - 1.0f / damperForce) * damperSize : -damperSize;
  // std::clamp needs ordered bounds, which a negative damperSize would otherwise reverse.
  const float lo = std::min(-damperSize, damperSize);
  const float hi = std::max(-damperSize, damperSize);
  return std::clamp(p, lo, hi);
}

void DamperSet::InitPositions(AutoArray<float>& positions) const {
  positions.Resize(sources.Size());
  const float rest = RestPosition();
  for (float& p : positions) p = rest;
}

void DamperSet::DamperStep(float& f, float& d, AutoArray<float>& positions, int k, bool landContact, float& x,
                           float v, DamperTouched& touched) const {
  // Every early return leaves zero forces and an unchanged x, so the whole push stays with the
  // caller. That includes a second point of a damper that has already answered.
  f = d = 0.0f;
  const AutoArray<int32_t>& map = landContact ? pointDamper : pointDamperOther;
  if (k < 0 || k >= map.Size()) return;
  const int o = map[k];
  if (o < 0 || o >= positions.Size() || o >= springs.Size() || touched.Test(o)) return;
  touched.Set(o);
  float p = positions[o] + x;
  if (x > 0.0f) {
    if (p > damperSize) {
      // With size 0.1, position 0.08 and x = 0.05, the damper stops at 0.1 and hands back 0.03.
      x = p - damperSize;
      p = damperSize;
    } else {
      x = 0.0f;
    }
  }
  p = std::max(p, -damperSize);
  positions[o] = p;
  const DampedSpring& s = springs[o];
  // The bracket is the compression from full extension: 0 at -damperSize, the full travel at
  // +damperSize.
  f = (s.travel - (damperSize - p)) * s.stiffness;
  // Taking the absolute value of one factor only keeps the sign of v in the squared term.
  d = v * (std::fabs(v) * s.quadDamping + s.damping);
}

void DamperSet::Relax(AutoArray<float>& positions, float deltaT, const DamperTouched& touched) const {
  const int n = std::min(positions.Size(), sources.Size());
  for (int o = 0; o < n; o++) {
    // Dampers without mapped points keep their position, since nothing would ever push them back
    // in.
    if (touched.Test(o) || sources[o]->noContact) continue;
    positions[o] = std::max(std::min(positions[o] - 0.15f * deltaT, damperSize), -damperSize);
  }
}

float DamperSet::StoredEnergy(const AutoArray<float>& positions) const {
  float sum = 0.0f;
  const int n = std::min(positions.Size(), springs.Size());
  for (int o = 0; o < n; o++) {
    // The same compression as in DamperStep, so the energy matches the force given there.
    const float e = springs[o].travel - (damperSize - positions[o]);
    sum += 0.5f * springs[o].stiffness * e * e;
  }
  return sum;
}
