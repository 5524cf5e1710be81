#pragma once

// Effects composed in configuration. A particle class of "CfgCloudlets" is compiled once per
// variable set into a ParticleSourceType whose values are expressions over the owner's
// variables (EffectVariables, entity/effect_params); an effect class of the main configuration
// lists its "light", "particles" and "sound" entries (EffectsSourceType). Owners embed:
//   - EffectsSource, a one-shot set: expressions evaluated once at Init, every entry living its
//     own time, finished once none is alive (explosions, craters);
//   - DynamicEffects, a continuous set: expressions evaluated every frame with the owner's
//     current values, switched on and off (exhausts, dust, fires).
// Both banks keep what they compiled for the life of the program (until ClearEffectTypeBanks).
//
// The particle entries emit, the sound entries play a dynamic sound at the owner and the light
// entries make point lights of "CfgLights" classes in the scene, carried with the owner.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "entity/effect_params/effect_variables.hpp"
#include "render_base/light.hpp"
#include "script/simple_expr/simple_expression.hpp"
#include "sim/effects/particles/particle_source.hpp"
#include "sim/effects/sounds/sound_objects.hpp"

class ParamArchive;

// The value owners give the variables they never set: a NaN of its own bit pattern.
float EffectNaNMarker();

// One compiled value. A text that does not compile evaluates to 0 and fails.
struct EffectExpression {
  SimpleExpression expression;
  bool compiled = false;
  // The value over `count` inputs: false with 0 when it cannot run, false with the value when
  // that is not finite.
  bool Evaluate(float& out, const float* values, int count) const;
  // Compiled to a finite value that reads no variable.
  bool IsConstant() const { return compiled && expression.IsConstant(); }
  void SetConstant(float value) {
    expression.SetConstant(value);
    compiled = true;
  }
};
// The per-frame form of one compiled value, worked out once from its steps: a constant, an input
// alone, an input times a constant plus a constant (in[i] * a + b: the shapes "x * c", "c * x",
// "x + c", "c + x", "x - c" and the product of an input and a constant plus or minus a
// constant, which compute that value to the last bit), a constant over an input plus a constant
// (a / (in[i] + b)), a value that cannot run (0, failed) or, for any other, the expression's
// own evaluator. Constants in a form are finite.
struct EffectValueForm {
  enum Kind : uint8_t { kConstant, kInput, kLinear, kReciprocal, kFailed, kGeneral };
  Kind kind = kFailed;
  int32_t input = 0;
  float a = 0.0f;
  float b = 0.0f;
  // The expression a general form runs (it outlives the form).
  const SimpleExpression* general = nullptr;

  static EffectValueForm Of(const EffectExpression& e);
  // Exactly what EffectExpression::Evaluate gives.
  bool Evaluate(float& out, const float* values, int count) const;
  // Inputs the form reads: highest index + 1 (0 for none; a general form's own count).
  int InputsNeeded() const;
};

// Three expressions; any other count in configuration gives the constant zero vector.
struct EffectVectorExpression {
  EffectExpression c[3];
  bool Evaluate(Vector3& out, const float* values, int count) const;
  bool IsConstant() const;
};
// Four expressions (three with alpha the constant 1); any other count gives constant white.
struct EffectColorExpression {
  EffectExpression c[4];
  bool Evaluate(Color& out, const float* values, int count) const;
  bool IsConstant() const;
};

// The compiled form of a "CfgCloudlets" class for one variable set.
class ParticleSourceType : public RefCount {
public:
  ParticleSourceType(const ParamEntryPtr& cls, int variableSet);
  const RStringCT& GetName() const { return name_; }
  int VariableSet() const { return variableSet_; }

  // Copies the static part into the source's parameters with a new particle type and evaluates
  // every expression once with the variables (failures name the value and the class).
  void InitSource(CParticleSourceBase& source, const float* values, int count) const;
  // The per-frame evaluation of what changes with the owner's values (messages without the
  // class name).
  void UpdateSource(CParticleSourceBase& source, const float* values, int count) const;

  // The extra per-frame values of a continuous set.
  EffectVectorExpression position;
  EffectExpression sizeCoef;
  EffectColorExpression colorCoef;
  EffectExpression animationSpeedCoef;

private:
  void Evaluate(CParticleSourceBase& source, const float* values, int count, bool once) const;
  // The per-frame plan: what UpdateSource writes, in the order of the once-only evaluation
  // then the extras. The values that cannot change (constant scalars and vectors and colours
  // of constants) are not in it: the once-only evaluation set them. A slot writes one float at
  // `offset` bytes into the source or (onType) into its particle type; the slots of one value
  // share its `group`, whose name a failure reports once.
  struct FrameSlot {
    EffectValueForm form;
    uint32_t offset = 0;
    bool onType = false;
    uint8_t group = 0;
    uint8_t index = 0;  // in frame_
    // False for a constant left in place (see above).
    bool written = true;
  };
  void BuildFramePlan();
  void PlanValue(const EffectExpression* c, int n, const void* base, const float* const* targets, bool onType,
                 const char* name, bool always);
  void ReportFrameFailures(const CParticleSourceBase& source, uint64_t generalFailed) const;

  AutoArray<FrameSlot> frame_;
  // The same slots by form, run in tight loops: the constants and the linear ones of the source
  // and of its type, and the rest (inputs, reciprocals, general and failed forms). A constant
  // part of a value that varies is not written again unless the value is an extra (which the
  // once-only evaluation does not set).
  struct FrameConstant {
    uint32_t offset;
    float value;
  };
  struct FrameLinear {
    uint32_t offset;
    int32_t input;
    float a, b;
  };
  AutoArray<FrameConstant> frameConstants_[2];
  AutoArray<FrameLinear> frameLinear_[2];
  // The linear slots four at a time (the rest stay in frameLinear_): the same products and
  // sums in the four lanes of one register.
  struct FrameLinearBlock {
    int32_t input[4];
    uint32_t offset[4];
    float a[4];
    float b[4];
  };
  AutoArray<FrameLinearBlock> frameLinearBlocks_[2];
  AutoArray<FrameSlot> frameOthers_;
  AutoArray<const char*> frameNames_;
  // Inputs every slot but the general ones reads (the fast run needs count >= this).
  int frameInputs_ = 0;

  RStringCT name_;
  int variableSet_;
  // Static part.
  RStringCT shapeName_;
  int ntieth_ = 1, index_ = 0, frameCount_ = 1;
  bool loop_ = true;
  RStringCT animationName_;
  int32_t kind_ = ParticleBillboard;
  RStringCT onTimerScript_, beforeDestroyScript_;
  bool onSurface_ = true;
  float angleVar_ = 0.0f, sizeVar_ = 0.0f;
  // Expressions.
  EffectExpression interval_, circleRadius_;
  EffectVectorExpression circleVelocity_;
  EffectExpression timerPeriod_, lifeTime_;
  EffectVectorExpression moveVelocity_;
  EffectExpression rotationVelocity_, weight_, volume_, rubbing_, angle_;
  AutoArray<EffectExpression> size_;
  AutoArray<EffectColorExpression> color_;
  AutoArray<EffectExpression> animationSpeed_;
  EffectExpression randomDirectionPeriod_, randomDirectionIntensity_, lifeTimeVar_;
  EffectVectorExpression positionVar_, moveVelocityVar_;
  EffectExpression rotationVelocityVar_;
  EffectColorExpression colorVar_;
  EffectExpression randomDirectionPeriodVar_, randomDirectionIntensityVar_;
};

// The compiled form of a "CfgLights" class for one variable set. A one-shot set's light takes
// its diffuse colour from "color", a continuous set's from "diffuse", with its "position" on
// the owner; both read "ambient" and "brightness".
class LightEffectType : public RefCount {
public:
  LightEffectType(const ParamEntryPtr& cls, int variableSet, bool continuous);
  const RStringCT& GetName() const { return name_; }
  EffectVectorExpression position;
  EffectColorExpression diffuse;
  EffectColorExpression ambient;
  EffectExpression brightness;

private:
  RStringCT name_;
};

// One entry of an effect class.
struct EffectEntry {
  RStringCT type;
  float intensity = 0.0f;
  float interval = 0.0f;
  float lifeTime = 0.0f;
  // The entry's position: a memory point of the owner's model, or an offset in its model space.
  RStringCT positionName;
  Vector3 positionOffset;
  bool named = false;
};

class EffectsSourceType : public RefCount {
public:
  explicit EffectsSourceType(const char* name);
  const RStringCT& GetName() const { return name_; }
  AutoArray<EffectEntry> lights;
  AutoArray<EffectEntry> particles;
  AutoArray<EffectEntry> sounds;

private:
  RStringCT name_;
};

// Find or create by name (the particle types per variable set as well).
Ref<ParticleSourceType> FindParticleSourceType(const char* cloudletClass, int variableSet);
Ref<EffectsSourceType> FindEffectsSourceType(const char* effectClass);
Ref<LightEffectType> FindLightEffectType(const char* lightClass, int variableSet, bool continuous);
void ClearEffectTypeBanks();

class EffectsSource : public SerializeClass {
public:
  // Nothing without an entity. For each entry the first five variables of set 0 become the
  // entry's intensity, interval, intensity, interval and life time times the five factors.
  void Init(const RStringCT& name, Entity* entity, const EffectVariables& variables, float intensity, float interval,
            float fireIntensity, float fireInterval, float lifeTime);
  // True once no entry was alive in this step (at once when the entity is gone).
  bool Simulate(float deltaT, int precision);
  LSError Serialize(ParamArchive& ar) override;
  int ParticleSourceCount() const { return particleSources_.Size(); }
  const CParticleSourceBase& GetParticleSource(int i) const { return particleSources_[i].source; }

  struct ParticleEntry : SerializeClass {
    bool doUnderWater = false;
    CParticleSourceBase source;
    float timeToLive = 0.0f;
    LSError Serialize(ParamArchive& ar) override;
  };
  // A light entry: the light in the scene at the offset on the owner, released when its time
  // is over. Lights are not saved.
  struct LightEntry {
    bool doUnderWater = false;
    Ref<LightPoint> light;
    Vector3 offset;
    float timeToLive = 0.0f;
  };
  // A sound entry: its sound, released when its time is over; saved by the sound's name.
  struct SoundEntry : SerializeClass {
    bool doUnderWater = false;
    RStringCT name;
    Ref<DynSoundObject> sound;
    float timeToLive = 0.0f;
    LSError Serialize(ParamArchive& ar) override;
  };
  int SoundCount() const { return sounds_.Size(); }
  const DynSoundObject* GetSound(int i) const { return sounds_[i].sound.GetRef(); }
  float SoundTimeToLive(int i) const { return sounds_[i].timeToLive; }
  int LightCount() const { return lights_.Size(); }
  // Null once the light's time is over.
  const LightPoint* GetLight(int i) const { return lights_[i].light.GetRef(); }

private:
  SoftLink<Object> entity_;
  AutoArray<ParticleEntry> particleSources_;
  AutoArray<LightEntry> lights_;
  AutoArray<SoundEntry> sounds_;
};

class DynamicEffects {
public:
  // The "particles", "light" and "sound" subclasses of `classes` (each "simulation" and
  // "type"), compiled for the variable set, their sources attached to the entity; the lights
  // join the scene switched off.
  void Init(const ParamEntryPtr& classes, Entity* entity, int variableSet);
  // Every light takes its position, colours and brightness from the values and is switched on
  // while active. With active, every particle source evaluates its expressions with the values
  // and emits, and every sound plays at the entity.
  void Simulate(float deltaT, int precision, const float* values, int count, bool active);
  int ParticleSourceCount() const { return particles_.Size(); }
  const CParticleSourceBase& GetParticleSource(int i) const { return particles_[i].source; }
  int SoundCount() const { return sounds_.Size(); }
  int LightCount() const { return lights_.Size(); }
  const LightPoint* GetLight(int i) const { return lights_[i].light.GetRef(); }

private:
  struct Particles {
    Ref<ParticleSourceType> type;
    CParticleSourceBase source;
  };
  struct Light {
    Ref<LightEffectType> type;
    Ref<LightPoint> light;
  };
  SoftLink<Object> entity_;
  int variableSet_ = 0;
  AutoArray<Particles> particles_;
  AutoArray<Light> lights_;
  // The "sound" subclasses: played at the entity while the set is active.
  AutoArray<Ref<DynSoundObject>> sounds_;
};
