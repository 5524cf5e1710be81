#pragma once

// A shotgun load: eleven pellets flown as points inside one bullet entity. The entity keeps the
// muzzle position and velocity it was fired with (its hits take their energy from it); the
// pellets open round it by the firing muzzle's spread angle on the first step, each flying with
// drag and gravity until it meets an object or the ground. Pellets never ricochet or pass
// through anything; once none flies the load is finished.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "sim/effects/shots/shot.hpp"

class MuzzleType;

struct ShotPellet {
  Vector3 position;
  Vector3 velocity;
  bool active = true;
};

class ShotSpread : public ShotBullet {
  SIM_CLASS_TOKEN(ShotSpread, ShotBullet)
  static constexpr int kPellets = 11;

  // The spread angle is the muzzle's "fireSpreadAngle" (degrees); 0 without a muzzle.
  ShotSpread(AmmoType* type, LODShape* shape, const MuzzleType* muzzle, bool hitsEnabled);
  int GetClassSize() const override { return static_cast<int>(sizeof(ShotSpread)); }
  float SpreadAngle() const { return spreadAngle_; }
  int PelletCount() const { return pellets_.Size(); }
  const ShotPellet& Pellet(int i) const { return pellets_[i]; }

  // The life runs down; the pellets are made on the first step and then flown.
  void Simulate(float deltaT, int precision) override;
  // One step of every flying pellet.
  virtual void SimulatePellets(float deltaT);

private:
  // Pellet 0 along the velocity, an inner ring of 4 within a quarter to a half of the spread
  // angle and an outer ring of 6 within three quarters to the whole of it.
  void CreatePellets();
  void SimulatePellet(ShotPellet& pellet, float deltaT);

  AutoArray<ShotPellet> pellets_;
  float spreadAngle_ = 0.0f;
};
