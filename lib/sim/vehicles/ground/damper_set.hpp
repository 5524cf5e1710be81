#pragma once

// The wheel suspension of cars and motorcycles: the dampers their model declares (animations
// whose source is "damper"), the map of the contact points to them, and one spring per damper
// sized from the vehicle's mass distribution. The positions live in each vehicle's visual
// state (-damperSize fully extended to +damperSize fully compressed); the set answers the
// spring and damping forces of a touching point and relaxes the dampers that touch nothing.
//
// Main thread only (the type's set is filled while its model loads).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "entity/animation/animation_source.hpp"

class AnimationType;
class LODShape;
class ParamEntry;
class Skeleton;

// Shows a damper's position on the model.
class AnimationSourceDamper : public AnimationSource {
public:
  AnimationSourceDamper(int index, const char* selection) : AnimationSource("damper"), damperIndex(index), selection(selection) {}
  // The damper's position in the visual state (0 for a negative index).
  float GetPhase(const Entity* entity, const EntityVisualState& state) const override;

  int damperIndex = -1;
  int bone = -1;  // the model skeleton's bone, -1 until the model is initialised
  bool noContact = true;
  RStringCT selection;
  // The animation this source drives, for an unnamed selection (may be null).
  const AnimationType* animation = nullptr;
};

struct DampedSpring {
  float stiffness = 0.0f;  // force per metre
  float travel = 0.0f;     // 2 x damperSize
  float damping = 0.0f;
  float quadDamping = 0.0f;  // of the velocity-squared term
};

// Which dampers answered a contact in this step: room for 32 without allocating.
class DamperTouched {
public:
  void Clear() {
    inline_ = 0;
    more_.Resize(0);
  }
  bool Test(int i) const {
    if (i < 32) return (inline_ >> i) & 1u;
    return i - 32 < more_.Size() && more_[i - 32];
  }
  void Set(int i) {
    if (i < 32) {
      inline_ |= 1u << i;
      return;
    }
    const int old = more_.Size();
    if (i - 32 >= old) {
      more_.Resize(i - 32 + 1);
      for (int k = old; k < more_.Size(); k++) more_[k] = false;
    }
    more_[i - 32] = true;
  }

private:
  uint32_t inline_ = 0;
  AutoArray<bool> more_;
};

// The static load of each point: an even share of `mass`, shifted between the points ahead of
// and behind `centerZ` so that the loads have no moment about it. `loads` gets one per point.
void DamperStaticLoads(const float* z, int n, float mass, float centerZ, float* loads);

class DamperSet {
public:
  void SetParams(float size, float force, float damping) {
    damperSize = size;
    damperForce = force;
    damperDamping = damping;
  }
  // A source for the next damper, bound to the bone named by the class's "selection".
  AnimationSourceDamper* CreateSource(const ParamEntry& animationClass);
  AnimationSourceDamper* CreateSourceUnnamed(const char* name);
  // Maps the points of a level (the land-contact level) to the dampers and sizes the springs.
  void InitFromLevel(const LODShape& model, int level);
  // Maps the points of a second level through the skeleton: a point belongs to a damper whose
  // bone is its bone or lies above it.
  void InitFromSkeleton(const LODShape& model, int level);
  // The same from the points' data: the skeleton bone of each point (-1 for none), their z
  // and the model's mass and centre of mass; `InitFromLevel` reads these from the model.
  void MapPoints(const int* pointBones, const float* z, int n, float mass, float centerZ);
  void MapPointsThroughSkeleton(const int* pointBones, int n, const Skeleton* skeleton);
  void Clear();

  float RestPosition() const;
  void InitPositions(AutoArray<float>& positions) const;
  // The spring force `f` and damping force `d` of point `k` (of the land-contact level when
  // `landContact`, else of the skeleton-mapped level) pushed in by `x` at velocity `v`; `x`
  // keeps what the damper cannot take. A damper answers once per step (`touched`).
  void DamperStep(float& f, float& d, AutoArray<float>& positions, int k, bool landContact, float& x, float v,
                  DamperTouched& touched) const;
  // Extends every damper that carries points and was not touched this step.
  void Relax(AutoArray<float>& positions, float deltaT, const DamperTouched& touched) const;
  bool IsWheelPoint(int k, bool landContact) const {
    return landContact || (k >= 0 && k < pointDamperOther.Size() && pointDamperOther[k] >= 0);
  }
  float StoredEnergy(const AutoArray<float>& positions) const;
  int Count() const { return sources.Size(); }

  AutoArray<Ref<AnimationSourceDamper>> sources;
  AutoArray<int32_t> pointDamper;
  AutoArray<int32_t> pointDamperOther;
  AutoArray<DampedSpring> springs;
  float damperSize = 0.0f;
  float damperForce = 1.0f;
  float damperDamping = 1.0f;
  bool hasDampers = false;
};
