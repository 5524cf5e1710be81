#pragma once

// The small classes that derive from Object beside the entity branch: a bare static object, an
// object drawn with its own colour, trees and bushes that sway in the wind, and the list of
// destruction animations a model can play. Plain landscape objects also present themselves by
// the model's map type (display name and radio word, object_subclasses.cpp).
//
// The sway of one tree is a pure function of its object id and the simulation time, so every
// load of a world, and every machine, shows the same tree in the same pose.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "model/animation/animation_rt.hpp"

class ParamEntry;

// A bare static object of the landscape.
class ObjectPlain : public Object {
  SIM_CLASS_TOKEN(ObjectPlain, Object)
  ObjectPlain(LODShape* shape, int objectNumber, ObjectId id) : Object(shape, objectNumber, id, true) {}
};

// An object drawn with its own colour and extra special drawing flags.
class ObjectColored : public Object {
  SIM_CLASS_TOKEN(ObjectColored, Object)
  // Colour (1, 1, 1, 1), no extra flags. The model's own preparation for coloured objects comes
  // with the model's Parts; nothing of the model is changed here yet.
  ObjectColored(LODShape* shape, int objectNumber, ObjectId id);
  void SetConstantColor(const Color& color) override { color_ = color; }
  Color GetConstantColor() const override { return color_; }
  // The model's special flags (0 without a model) with the extra flags.
  uint32_t GetSpecialFlags() const;
  uint32_t AdjustSpecialFlags(uint32_t flags) const override { return flags | extraFlags_; }
  void SetExtraSpecialFlags(uint32_t flags) { extraFlags_ = flags; }
  bool CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const override { return false; }

private:
  Color color_{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t extraFlags_ = 0;
};

// How a tree or bush sways.
struct WindAnimParams {
  float speed = 0.0f;      // frequency factor
  float secondValue = 0.0f;  // kept with the parameters; the sway does not use it
  float amplitude = 0.0f;  // tilt amplitude
  float bias = 0.0f;       // constant tilt along the wind
  int32_t mode = 0;        // 0 shear in world space (trees), 1 in model space (bushes)
  float maxTilt = 0.0f;    // sqrt((0.2 amplitude)^2 + (amplitude + bias)^2)

  WindAnimParams(float speed, float second, float amplitude, float bias, int mode);
};

// The four parameter sets and their view densities.
struct WindAnimParTreeHard {
  static WindAnimParams Params() { return WindAnimParams(0.25f, 0.25f, 0.002f, 0.0f, 0); }
  static constexpr float kViewDensity = -2.3025851f;
};
struct WindAnimParTreeSoft {
  static WindAnimParams Params() { return WindAnimParams(0.25f, 0.35f, 0.003f, 0.005f, 0); }
  static constexpr float kViewDensity = -2.3025851f;
};
struct WindAnimParBushHard {
  static WindAnimParams Params() { return WindAnimParams(0.35f, 0.7f, 0.003f, 0.02f, 1); }
  static constexpr float kViewDensity = -4.6051702f;
};
struct WindAnimParBushSoft {
  static WindAnimParams Params() { return WindAnimParams(0.5f, 1.0f, 0.004f, 0.1f, 1); }
  static constexpr float kViewDensity = -4.6051702f;
};

// Tilts a transform by the wind: `wind` at the object (world space), the object's id (the seed
// of its phase), the simulation time in ms and the model's centre offset.
void WindSway(Matrix4P& transform, const WindAnimParams& params, const Vector3& wind, ObjectId id, int64_t timeMs,
              const Vector3& centreOffset);

class ObjectWindAnim : public Object {
  SIM_CLASS_TOKEN(ObjectWindAnim, Object)
  ObjectWindAnim(LODShape* shape, int objectNumber, ObjectId id) : Object(shape, objectNumber, id, true) {}

  virtual const WindAnimParams& GetWindParams() const = 0;
  virtual float GetViewDensity() const = 0;

  // The transform drawn now: the object's, swayed by the wind at its position.
  Matrix4P SwayedTransform(const Matrix4P& transform, ObjectId id) const;
  // How much the bounds widen horizontally for a world wind factor w (at most 5 percent).
  float WindBoundsFactor(float w) const;
  // Object's bounds with the box's x and z bounds and the radius widened by the factor of the
  // world's w (EntityServices::WindBoundsWeight).
  float GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool fullBox = true) const override;

  Color GetHitMarkColor() const override { return Color(0.45f, 0.375f, 0.18f, 0.7f); }
  float GetCollisionRadius(const ObjectVisualState& state) const override {
    return Object::GetCollisionRadius(state) * 1.05f;
  }
  int IsDrawable() const override { return 2; }
  // The share of the scene's detail budget the object asks for (1 for other objects).
  float DetailBudgetFactor() const { return 0.5f; }
  // Whether the path planner's field builder enters the object's components again: no.
  bool EntersFieldTwice() const { return false; }
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override;
  void DrawLevelInstanced(int context, int level, const Matrix4P& transform, uint32_t clipFlags,
                          const DrawParameters& dp, const ObjectInstanceInfo* instances, int count, float distance2,
                          uint32_t specialFlags, const ProxyDrawContext* proxy, float last) override;
};

template <class Par>
class ObjectWindAnimPar : public ObjectWindAnim {
public:
  ObjectWindAnimPar(LODShape* shape, int objectNumber, ObjectId id) : ObjectWindAnim(shape, objectNumber, id) {}
  const WindAnimParams& GetWindParams() const override {
    static const WindAnimParams params = Par::Params();
    return params;
  }
  float GetViewDensity() const override { return Par::kViewDensity; }
};

// The destruction animations a model can play: each a run-time animation for the model's
// skeleton, with its weight and a value that the destruction effects read (the duration).
class ObjectDestroyAnim : public RefCount {
public:
  struct Entry {
    RStringCT file;
    Ref<AnimationRT> animation;
    float weight = 0.0f;
    float value = 0.0f;
  };

  // Reads the class's `animations`: every item an array {file, weight, value}.
  ObjectDestroyAnim(LODShape* shape, const ParamEntry& cls);

  int Size() const { return entries_.Size(); }
  const Entry& operator[](int i) const { return entries_[i]; }
  // The entry that r in [0, 1] picks by the weights (-1 for an empty list).
  int SelectDestroyAnimation(float r) const;
  // The entry of an object: picked by the landscape's random value of the object, so every copy
  // of a world picks the same animation for the same object.
  int SelectFor(const Object& object) const;
  // The value of the entry r picks (0 for an empty list).
  float GetDestroyAnimationValue(float r) const;

private:
  AutoArray<Entry> entries_;
};

// The names by which a plain object of a model's map type presents itself: the string-table key
// of its display name and its radio word; both empty for other map types.
struct MapTypeNames {
  const char* displayKey;
  const char* radioWord;
};
MapTypeNames NamesOfMapType(int mapType);
// The localised display name (the short name is the same), the radio word, and whether the
// object has both.
RStringCT GetDisplayName(const Object& object);
RStringCT GetNameSound(const Object& object);
bool HasNames(const Object& object);
