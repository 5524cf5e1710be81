// The hand-steered bird's collision step: the sweep along its move, the depth of what it
// overlaps and the shortest push that takes it out.

#include <algorithm>
#include <cmath>

#include "entity/placement/landscape_surface.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// The first fraction of the segment from a to b inside the sphere (centre c, radius r); 1 when
// the segment misses it.
float GullSegmentSphereFraction(const Vector3& a, const Vector3& b, const Vector3& c, float r) {
  // Solves for the parameter t where a + d * t lies on the sphere, with bb as half the usual
  // linear term. From (0,0,0) to (10,0,0) with radius 2 at (6,0,0): aa 100, bb -60, cc 32, disc
  // 400, so t is 0.4.
  const Vector3 d = b - a;
  const Vector3 m = a - c;
  const float cc = m.SquareSize() - r * r;
  // A start inside the sphere gives 0, so only an entry from outside is left for the smaller root
  // below.
  if (cc <= 0.0f) return 0.0f;
  const float aa = d.SquareSize();
  if (aa <= 0.0f) return 1.0f;
  const float bb = m.DotProduct(d);
  const float disc = bb * bb - aa * cc;
  if (disc < 0.0f) return 1.0f;
  const float t = (-bb - std::sqrt(disc)) / aa;
  return t >= 0.0f && t <= 1.0f ? t : 1.0f;
}

Matrix4P GullMoved(const Matrix4P& t, const Vector3& offset) {
  Matrix4P out = t;
  out.SetPosition(t.Position() + offset);
  return out;
}

}  // namespace

// Depth-first search that takes one contact per group. Level counts from 1 and handles the group
// at level - 1; candidate is the push gathered so far, and best and bestLength change only when
// the last group is reached. The caller sets bestLength to a large start value.
void FindShortestPushOut(const AutoArray<SeaGullContact>& contacts, const AutoArray<int>& groupStart, int level,
                         AutoArray<Vector3>& chosen, const Vector3& candidate, Vector3& best, float& bestLength) {
  const int groups = groupStart.Size() - 1;
  if (level < 1 || level > groups) return;
  if (chosen.Size() < groups) chosen.Resize(groups);
  for (int i = groupStart[level - 1]; i < groupStart[level]; i++) {
    const SeaGullContact& c = contacts[i];
    if (c.depth == 0.0f) continue;
    bool allowed = true;
    // Directions that oppose an already chosen one are refused, since pushing along them would
    // undo the earlier push. This also keeps the length from shrinking noticeably with depth,
    // which the cut-off below relies on.
    for (int k = 0; k < level - 1 && allowed; k++) allowed = c.direction.DotProduct(chosen[k]) >= -0.01f;
    if (!allowed) continue;
    Vector3 next = candidate;
    // Only the missing part is added: with depth 0.3 and a candidate that already moves 0.1 along
    // the direction, m is 0.2.
    const float m = c.depth - candidate.DotProduct(c.direction);
    if (m > 0.0f) next = candidate + c.direction * m;
    const float length = next.Size();
    if (!(length < bestLength)) continue;
    if (level < groups) {
      chosen[level - 1] = c.direction;
      FindShortestPushOut(contacts, groupStart, level + 1, chosen, next, best, bestLength);
    } else {
      best = next;
      bestLength = length;
    }
  }
}

Vector3 GreedyPushOut(const AutoArray<SeaGullContact>& contacts, const AutoArray<int>& groupStart) {
  Vector3 push(0, 0, 0);
  for (int g = 0; g + 1 < groupStart.Size(); g++) {
    // The group's shallowest contact that has a depth.
    const SeaGullContact* pick = nullptr;
    for (int i = groupStart[g]; i < groupStart[g + 1]; i++) {
      if (contacts[i].depth != 0.0f && (!pick || contacts[i].depth < pick->depth)) pick = &contacts[i];
    }
    if (!pick) continue;
    const Vector3& n = pick->direction;
    // The push gathered from earlier groups may already clear this one, wholly or in part; v is
    // what remains.
    const float v = pick->depth - push.DotProduct(n);
    if (!(v > 0.0f)) continue;
    if (push.DotProduct(n) >= 0.0f) {
      push += n * v;
      continue;
    }
    // The push has a negative part along n here, so it is not zero and can be normalized. Bent is
    // n without its part along the push, so adding it keeps the clearance already won.
    const Vector3 unit = push.Normalized();
    const Vector3 bent = n - unit * unit.DotProduct(n);
    // Dividing by along makes the push gain exactly v along n. If unit and n have a dot product of
    // -0.6, along is 0.64; near-opposite directions fall under 0.1 and give no push.
    const float along = n.DotProduct(bent);
    if (along < 0.1f) return Vector3(0, 0, 0);
    push += bent * (v / along);
  }
  return push;
}

// Returns the largest of the groups' smallest depths: groups {0.3, 0.1} and {0.2} give 0.2. A null
// push asks for the depth alone and skips the search.
float SeaGull::Penetration(const ObjectVisualState& state, Vector3* push) const {
  if (push) *push = Vector3(0, 0, 0);
  if (!IsLocal() || !GetShape() || !GetShape()->GeometryLevel()) return 0.0f;
  AutoArray<CollisionContact> found;
  GLandscapeSurface().ObjectCollision(found, const_cast<SeaGull*>(this), state, false, nullptr);
  // Runs of contacts with one (object, component) pair, light objects left out.
  AutoArray<SeaGullContact> contacts;
  AutoArray<int> groupStart;
  AutoArray<float> groupMin;
  const Object* lastObject = nullptr;
  int lastComponent = 0;
  for (const CollisionContact& c : found) {
    if (!c.object || c.object == this || c.object->IsLightweight()) continue;
    if (groupStart.Size() == 0 || c.object != lastObject || c.otherComponent != lastComponent) {
      groupStart.Add(contacts.Size());
      groupMin.Add(1000000.0f);
      lastObject = c.object;
      lastComponent = c.otherComponent;
    }
    SeaGullContact s;
    s.direction = c.direction;
    s.depth = c.under;
    contacts.Add(s);
    groupMin[groupMin.Size() - 1] = std::min(groupMin[groupMin.Size() - 1], c.under);
  }
  if (groupStart.Size() == 0) return 0.0f;
  float depth = 0.0f;
  for (float m : groupMin) depth = std::max(depth, m);
  // The closing entry lets group g span groupStart[g] to groupStart[g + 1], the last one included.
  groupStart.Add(contacts.Size());
  if (!push) return depth;

  const int groups = groupStart.Size() - 1;
  Vector3 best(0, 0, 0);
  // The full search can try every combination of contacts, so it runs for at most seven groups.
  // The greedy way also steps in when the search finds nothing, as when a group has only zero
  // depths.
  if (groups < 8) {
    AutoArray<Vector3> chosen;
    float bestLength = 100000.0f;
    FindShortestPushOut(contacts, groupStart, 1, chosen, Vector3(0, 0, 0), best, bestLength);
  }
  if (groups >= 8 || best.SquareSize() == 0.0f) best = GreedyPushOut(contacts, groupStart);
  if (best.SquareSize() > 0.0f) best += best.Normalized() * 0.01f;
  *push = best;
  return depth;
}

Ref<EntityVisualState> SeaGull::PredictBirdState(float dt, int precision) {
  const EntityVisualState& current = CurrentState();
  if (landed) {
    Ref<EntityVisualState> sitting(static_cast<EntityVisualState*>(current.Clone()));
    Matrix3 upright;
    upright.SetUpAndDirection(Vector3(0, 1, 0), current.Orientation().Direction());
    Matrix4P t = current.Transform();
    t.SetOrientation(upright);
    sitting->SetTransform(t);
    return sitting;
  }
  Ref<EntityVisualState> s = PredictVisualState(*this, dt);
  if (precision > 0 || !IsLocal() || !GetManual() || !(dt > 0.0f)) return s;
  const Vector3 from = current.Position();

  // The sweep: the move ends at the first solid object on its way.
  if (Speed().SquareSize() * dt * dt > 0.06f) {
    AutoArray<Object*> along;
    const Vector3 to = s->Position();
    GLandscapeSurface().ObjectsAlongSegment(along, from, to, 0.0f, this);
    float f = 1.0f;
    for (Object* o : along) {
      if (!o || o == this || o->IsLightweight()) continue;
      f = std::min(f, GullSegmentSphereFraction(from, to, o->RenderVisualState().Position(), o->GetRadius()));
    }
    // Position becomes from + (to - from) * f: with f 0.25 three quarters of the move are taken
    // back.
    s->SetTransform(GullMoved(s->Transform(), (to - from) * (f - 1.0f)));
  }

  Vector3 push;
  float e = Penetration(*s, &push);
  if (e > 0.0f) {
    if (push.SquareSize() > 0.0f) {
      // The push is tried on a clone and kept only if it lessens the depth.
      Ref<EntityVisualState> t(static_cast<EntityVisualState*>(s->Clone()));
      t->SetTransform(GullMoved(s->Transform(), push));
      const float e2 = Penetration(*t, nullptr);
      if (e > e2) {
        s->SetTransform(t->Transform());
        e = e2;
      }
    }
    // A depth more than a tenth above that of the current state cancels the move, while a bird
    // already overlapping something may still work its way out.
    if (e > 0.0f && e > 1.1f * Penetration(current, nullptr)) s->SetTransform(current.Transform());
    SetSpeed((s->Position() - from) * (1.0f / dt));
  }
  return s;
}
