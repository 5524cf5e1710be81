#pragma once

// EffectVariables: the named inputs an effect supplies to the expressions of its configured
// parameters ("timeBeforeHiding", "radiusRatio", "brightness", cloudlet values, ...). Each kind
// has a fixed list of input names; a record holds one value per name of its kind.
//
// Kinds and their inputs, in index order:
//   0 hit effects: intensity interval fireIntensity fireInterval lifeTime surfNormalX..Z inSpeed
//     inDirX..Z outSpeed outDirX..Z (16)
//   1 intensity damage positionX..Z speedX..Z (8)
//   2 density dustColor positionX..Z speedX..Z (8)
//   3 density size positionX..Z speedX..Z (8)
//   4 damage speed positionX..Z (5)
//   5 speed density positionX..Z (5)
//   6 burning power (2)
//   7 colorR colorG colorB colorA (4)
//   8 time (1): seconds since the owner started (countermeasure flares)
//
// Main thread only (compiling an expression uses the shared expression state).

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"

class EffectVariables {
public:
  static constexpr int kKindCount = 9;

  // The kind's count of values, each set to fill. An unknown kind has no inputs.
  EffectVariables(int kind, float fill);
  // Kind 0 filled with fill, then the hit's surface normal, incoming and outgoing velocities
  // (each speed as its length and unit direction).
  static EffectVariables FromHit(const Vector3& surfaceNormal, const Vector3& inVelocity, const Vector3& outVelocity,
                                 float fill);

  int Kind() const { return kind_; }
  int Count() const { return values_.Size(); }
  const float* Values() const { return values_.Data(); }
  float Get(int index) const { return index >= 0 && index < values_.Size() ? values_[index] : 0.0f; }
  // Values outside the kind's inputs are ignored.
  void SetValue(int index, float value);
  void SetFirstFive(float a, float b, float c, float d, float e);
  // Writes the vector from index on (3 values), or its length and then the unit vector (4).
  void Set(int index, const Vector3& vector, bool asLengthAndDirection);

  // The input names of a kind (null for an unknown kind) and their count.
  static const char* const* InputNames(int kind);
  static int InputCount(int kind);

private:
  int kind_;
  AutoArray<float> values_;
};

// A configured parameter: the entry's text as an expression over the variables' inputs. The
// former polynomial form (an array) is refused with "Polynoms no longer supported - used in %s"
// and gives 0; a text that does not compile gives 0.
float EvaluateEffectParameter(const EffectVariables& variables, const ParamEntryPtr& entry);
// The text as an expression over the variables' inputs; 0 when it does not compile.
float EvaluateEffectExpression(const EffectVariables& variables, const char* text);
