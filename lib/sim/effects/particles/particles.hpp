#pragma once

// Particles: short-lived entities drawn as camera-facing sprites (billboards) or as small
// oriented models (space objects), moved by light-weight physics (gravity, drag, buoyancy, wind,
// random kicks). Size, colour and animation speed follow tables over the normalised age; a
// particle may run a script periodically and once before it dies. They live in the world's
// per-frame effect list, are stepped every frame and never leave the machine that made them.
//
// The world steps the particles of its effect list in batches (SimulateParticles): the flight,
// spin and animation of each, in the list's order. What only drawing needs (the transform with
// its size and spin, the colour) is built where the particle is drawn (UpdateVisual), once per
// drawn frame however many steps ran since; Simulate, the step of one particle, builds it at once.
//
// The random draws of the particle step and of construction come from CRand (core/math), the
// per-thread 15-bit generator: a value / 32767 lies in [0, 1], both ends included. Tests seed
// it with CSRand.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "entity/entity.hpp"

struct ValueNameEntry;
class EntityServices;

enum ParticleKind : int32_t { ParticleBillboard = 0, ParticleSpaceObject = 1 };
// "Billboard", "SpaceObject".
const ValueNameEntry* ParticleKindNames();

// What a drop or a source's emission describes: one per drop, shared by the particles of a
// source until the source is given new parameters (particles in flight keep theirs).
class CParticleType : public RefCount {
public:
  int32_t kind = ParticleBillboard;
  float timerPeriod = 0.0f;
  float lifeTime = 0.0f;
  // Emission point: world, or relative to the emitting or attached object.
  Vector3 position;
  Vector3 moveVelocity;
  float rotationVelocity = 0.0f;  // turns per second
  float weight = 0.0f;
  float volume = 0.0f;
  float rubbing = 0.0f;
  float angle = 0.0f;
  AutoArray<float> size;
  AutoArray<Color> color;
  AutoArray<float> animationSpeed;
  // Multipliers of the three tables (set by effect sets only).
  float sizeCoef = 1.0f;
  Color colorCoef{1.0f, 1.0f, 1.0f, 1.0f};
  float animationSpeedCoef = 1.0f;
  float randomDirectionPeriod = 0.0f;
  float randomDirectionIntensity = 0.0f;
  RStringCT onTimerScript;
  RStringCT beforeDestroyScript;
  SoftLink<Object> object;
  // position (and velocity) are relative to `object`.
  bool attached = false;
};

// The shape and frame sequence of the particles of a drop or a source, copied by value.
struct ParticleParams {
  RStringCT className;
  // Normalised with the model extension.
  RStringCT shapeName;
  // Sprite frames: a grid of ntieth x ntieth cells, frameCount cells read row by row from row
  // `index`.
  int ntieth = 1;
  int index = 0;
  int frameCount = 1;
  bool loop = true;
  Ref<LODShape> shape;
  RStringCT animationName;
  Ref<CParticleType> type;
  bool onSurface = false;
};

// The per-particle values of one emission.
struct ParticleInit {
  float lifeTime = 0.0f;
  Vector3 position;
  Vector3 moveVelocity;
  float rotationVelocity = 0.0f;
  float angle = 0.0f;
  float sizeFactor = 1.0f;
  Color colorFactor{1.0f, 1.0f, 1.0f, 1.0f};
  float randomDirectionPeriod = 0.0f;
  float randomDirectionIntensity = 0.0f;
  // The type's values with factors 1 (a drop).
  static ParticleInit FromType(const CParticleType& type);
};

// Table lookups at normalised age t: x = (n - 1) t, entry i = the whole part of x, blended
// towards entry i + 1. An empty table gives `empty` (sizes 1, animation speeds 0, colours 0).
float ParticleTableValue(const AutoArray<float>& table, float t, float empty);
Color ParticleTableColor(const AutoArray<Color>& table, float t);

// Loads a particle model through the shape bank; as a sprite it must have one level with one
// section of four vertices (otherwise one of the "cannot be used as a sprite" lines is reported
// and false returned). A name without an extension gets ".t3d".
bool LoadParticleShape(const RStringCT& name, bool asSprite, Ref<LODShape>& out);
// The model name a ParticleArray or class gives, normalised (lower case, ".t3d" added when
// there is no extension); empty for an empty name.
RStringCT NormalizeParticleShapeName(const char* name);

class CParticle final : public Entity {
  SIM_CLASS_TOKEN(CParticle, Entity)

  CParticle(const ParticleParams& params, const ParticleInit& init, float scale);
  int GetClassSize() const override { return static_cast<int>(sizeof(CParticle)); }

  // One step and the visual update after it.
  void Simulate(float deltaT, int precision) override;
  // Steps the particles in the given order (their random draws follow it), leaving the visual
  // update to UpdateVisual. A particle whose life ended runs its script and is marked deleted.
  static void SimulateParticles(CParticle* const* particles, int count, float deltaT);
  // The transform (size, spin, position) and colour for the last step, when a batch step left
  // them behind; drawing calls it before it reads the frame.
  void UpdateVisual() {
    if (visualStale_) ApplyVisual(VisualAt(visualT_));
  }
  bool IsVisualStale() const { return visualStale_; }
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  void Deanimate(int level, bool engineSkinned) override;
  int GetAlphaPass(int level) const override;
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  float GetRadius(const ObjectVisualState& state) const override;
  // Billboards draw one sprite each, with their own colour, where the pass runs (the sprites
  // are screen drawing, not a worker's model drawing).
  bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const override;
  bool CanDrawOnWorker(int level) const override { return !IsBillboard(); }

  // The sprite frame sequence (ntieth, index, frameCount, loop) and the current phase 0..1.
  bool GetFrameSequence(int& ntieth, int& index, int& frameCount, bool& loop) const override;
  float GetAnimationPhase() const override { return animationPhase_; }
  // The current sprite angle: the start angle plus the current (decaying) spin.
  float GetSpriteAngle() const override { return angle_ + rotationVelocity_; }

  bool IsBillboard() const { return type_->kind == ParticleBillboard; }
  float GetAge() const { return age_; }
  float GetLifeTime() const { return lifeTime_; }
  const Vector3& GetVelocity() const { return velocity_; }
  const Vector3& GetParticlePosition() const { return position_; }
  // The size at the last step (table * coefficients, at least 1e-6), whether or not its visual
  // update ran yet.
  float GetCurrentSize() const { return SizeAt(visualT_); }
  float GetScaleFactor() const { return scale_; }
  const CParticleType& GetType() const { return *type_; }

private:
  // The visual update at normalised age t: the size (kept as the current size), the spin's
  // cosine and sine times the scaled size and the colour, worked out from the particle's own
  // values; then the transform and colour set from them at the current position.
  struct Visual {
    float k, c, s;
    Color color;
  };
  Visual VisualAt(float t) const;
  void ApplyVisual(const Visual& v);
  float SizeAt(float t) const;
  // The step without the visual update: false when the particle's life ended (it is deleted).
  bool Step(float deltaT, const EntityServices& services);

  // What the step reads and writes, kept together.
  Ref<CParticleType> type_;
  float lifeTime_;
  float age_ = 0.0f;
  float nextTimer_ = 0.0f;
  float timerPeriod_;
  Vector3 position_;
  Vector3 velocity_;
  float rotationVelocity_;
  float rotation_ = 0.0f;
  // From the type's rubbing, weight and volume: the drag factor rubbing / (weight + 1) and the
  // buoyancy volume / weight * the air density (0 without weight).
  float drag_;
  float lift_;
  float animationPhase_ = 0.0f;
  float animationSpeedCoef_;
  float randomDirectionPeriod_;
  float randomDirectionIntensity_;
  // The normalised age the visual update stands for, and whether it is still to be applied.
  float visualT_ = 0.0f;
  bool visualStale_ = false;
  bool loop_;

  // What only the visual update and the accessors read.
  float angle_;
  Color colorFactor_;
  // The type's size coefficient times the emission's size factor (the size is their product
  // times the table's value).
  float sizeScale_;
  Color colorCoef_;
  float scale_;
  // The orientation O * Rz(spin) * A (O the random start orientation times the spin axis
  // frame, A that frame's transpose) as spinCos_ * cos + spinSin_ * sin + spinFixed_, the three
  // parts fixed at construction, so that the step builds it without a matrix product: each the
  // nine elements of its matrix (aside, up, direction).
  float spinCos_[9] = {};
  float spinSin_[9] = {};
  float spinFixed_[9] = {};
  int ntieth_;
  int index_;
  int frameCount_;
};

// Runs a particle's script with its position as the argument ([x, z, height above the
// surface]): a ".sqf" name (any case) as a compiled script, any other as a sequential one.
void RunParticleScript(const RStringCT& name, const Vector3& position);
