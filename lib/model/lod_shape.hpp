#pragma once

// LODShape: a model with its levels of detail. Least form: the level choice that the scene asks
// for by squared distance and screen area, and the model values objects derive their kind,
// destruction and mass from (file name, destruction property, mass, bounding radius); the model
// library grows it into the loaded model with its levels, selections and animations.
//
// Shared through counted references. Main thread only.

#include <utility>

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

class LODShape : public RefCount {
public:
  LODShape() = default;
  // A model of that file name; the destruction property is kept in lower case.
  LODShape(const char* name, float mass, const char* destruction = "", float radius = 0.0f)
      : name_(name), mass_(mass), radius_(radius) {
    RStringCT lower(destruction);
    lower.Lower();
    destruction_ = std::move(lower);
  }
  ~LODShape() override = default;

  // The level to draw at the squared distance (m^2) and screen area (pixels) with the scene's
  // detail factor; negative when no level is ready. A shape without levels has none.
  virtual int FindLevelByDistance2(float distance2, float area, float lodFactor) const { return -1; }

  const RStringCT& GetName() const { return name_; }
  // Mass in kg; the inverse is 1 for a massless model.
  float GetMass() const { return mass_; }
  float GetInvMass() const { return mass_ > 0.0f ? 1.0f / mass_ : 1.0f; }
  // The model's destruction property ("building", "tree", ...), lower case; empty when unset.
  const RStringCT& GetDestructionType() const { return destruction_; }
  // Bounding-sphere radius, metres.
  float BoundingSphere() const { return radius_; }

private:
  RStringCT name_;
  float mass_ = 0.0f;
  RStringCT destruction_;
  float radius_ = 0.0f;
};
